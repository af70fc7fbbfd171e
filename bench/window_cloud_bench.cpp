// The window builds user 1's lyric cloud from clicks on its lyric button,
// one after the other in one process: prints the seconds from each click to
// the cloud shown on cloud_label (a picture set and the caption naming the
// written file), the first click paying every first use.
//   window_cloud_bench SHAPE [CLICKS]
// Run in a folder holding data/data.db (user 1's songs and lyrics),
// data/jieba/ and data/wordcloud/{shape,font}/ with SHAPE in the shapes.
#include "main/mymainform.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextBrowser>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(icon);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s SHAPE [CLICKS]\n", argv[0]);
        return 2;
    }
    const int clicks = args.size() > 2 ? args[2].toInt() : 2;
    MyMainForm window;
    window.show();
    window.tabWidget->setCurrentWidget(window.tab_2);
    window.user_idEdit->setText(QStringLiteral("1"));
    const int shape = window.shapeBox->findText(args[1]);
    if (shape < 0) {
        std::fprintf(stderr, "no shape %s in data/wordcloud/shape\n", qPrintable(args[1]));
        return 2;
    }
    window.shapeBox->setCurrentIndex(shape);
    auto *caption = window.findChild<QLabel *>(QStringLiteral("cloudCaption"));
    const QString path = QStringLiteral("./data/wordcloud/1_lyricCloud.png");

    for (int click = 1; click <= clicks; ++click) {
        QSignalSpy shown(&window, &MyMainForm::cloudDecoded);
        QElapsedTimer clock;
        clock.start();
        window.cloudLyric_Button->click();
        if (!shown.wait(300000) || window.cloud_label->pixmap(Qt::ReturnByValue).isNull()
            || !caption->text().startsWith(path)) {
            std::fprintf(stderr, "click %d: no cloud shown\n%s\n", click,
                         qPrintable(window.textBrowser->toPlainText()));
            return 1;
        }
        const double shownAt = clock.nsecsElapsed() / 1e9;
        // The next click starts when this job has ended (its closing console
        // messages), so that builds never overlap.
        const QPointer<QThread> job = window.th;
        while (job && !job->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::printf("click %d shown %.3f job_end %.3f\n", click, shownAt, clock.nsecsElapsed() / 1e9);
        std::fflush(stdout);
    }
    return 0;
}
