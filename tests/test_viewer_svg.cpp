#include "test_main.h"
#include "testdir.h"
#include "viewer_widgets.h"
#include "window_run_support.h"

#include "cloud/cloud_error.h"
#include "main/cloud_viewer.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kSaveSvg = QStringLiteral("另存为 SVG…");

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString smallPicture(const QString &path)
{
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "PNG");
    return path;
}

} // namespace

class TestViewerSvg : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(icon); }

    // The action shows only with a way to write the SVG; the copy is written
    // off the GUI thread, one at a time, and the status line says how it went.
    void viewerWritesTheSvgItIsGiven()
    {
        QTemporaryDir dir;
        CloudViewer view(smallPicture(dir.filePath(QStringLiteral("p.png"))));
        QSignalSpy saved(&view, &CloudViewer::svgSaved);
        QPushButton *save = buttonOf(&view, kSaveSvg);
        QVERIFY(save && save->isHidden());
        // Not while the picture is read: its progress holds the status line.
        view.setSvgExport([](const QString &) {});
        QVERIFY(!save->isHidden() && !save->isEnabled());
        view.saveSvg(dir.filePath(QStringLiteral("early.svg")));
        QCOMPARE(saved.count(), 1);
        QVERIFY(saved.takeFirst().at(1).toString().contains(QStringLiteral("not read yet")));
        QSignalSpy finished(&view, &CloudViewer::finished);
        view.show();
        QVERIFY(finished.wait(10000));

        QSemaphore started, release;
        view.setSvgExport([&](const QString &path) {
            started.release();
            release.acquire();
            if (path.endsWith(QStringLiteral("bad.svg")))
                throw CloudError("cannot write word cloud: disk full", CloudError::Kind::Output);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("<svg/>") != 6)
                throw CloudError("not written");
        });
        QVERIFY(save->isVisible() && save->isEnabled());
        const QString svg = dir.filePath(QStringLiteral("p.svg"));
        view.saveSvg(svg);
        QVERIFY(started.tryAcquire(1, 10000));
        QVERIFY(!save->isEnabled());
        QVERIFY(lineShows(&view, QStringLiteral("正在保存 SVG")));
        view.saveSvg(dir.filePath(QStringLiteral("second.svg")));
        QCOMPARE(saved.count(), 1);
        QVERIFY(saved.at(0).at(1).toString().contains(QStringLiteral("another SVG copy")));
        release.release();
        QVERIFY(saved.wait(10000));
        QCOMPARE(saved.at(1), QList<QVariant>({svg, QString()}));
        QCOMPARE(contents(svg), QByteArray("<svg/>"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("second.svg"))));
        QVERIFY(save->isEnabled());
        QVERIFY(lineShows(&view, QStringLiteral("SVG 已保存: ") + svg));
        QVERIFY(buttonOf(&view, QStringLiteral("在文件夹中显示"))->isVisible());

        release.release();
        view.saveSvg(dir.filePath(QStringLiteral("bad.svg")));
        QVERIFY(saved.wait(10000));
        QVERIFY(lineShows(&view, QStringLiteral("SVG 未保存 (cannot write word cloud: disk full)")));
        QVERIFY(save->isEnabled());
    }

    // A viewer opened on the cloud the window built offers the SVG of that
    // layout, also once the same file is shown again from disk; one on a
    // file the window did not build has no layout to draw it from.
    void viewerOfTheBuiltCloudOffersItsSvg()
    {
        TestDir dir;
        QVERIFY(QFile::link(sourcePath(QStringLiteral("data/jieba")), dir.filePath(QStringLiteral("data/jieba"))));
        insert_music(QStringLiteral("u1"), QStringLiteral("1"), QStringLiteral("song"), QStringLiteral("歌手"));
        insert_lyric(QStringLiteral("1"), QStringLiteral("故事的小黄花\n从出生那年就飘着\n刮风这天 我试过握着你手"));
        smallPicture(dir.filePath(QStringLiteral("data/wordcloud/u2_lyricCloud.png")));
        RunWindow w;
        w->tabWidget->setCurrentWidget(w->tab_2);
        QSignalSpy decoded(w.window.get(), &MyMainForm::cloudDecoded);
        w->user_idEdit->setText(QStringLiteral("u1"));
        w.click(w->cloudLyric_Button);
        QVERIFY2(decoded.wait(60000), qPrintable(w.pane()));
        waitForLatestJob(w.window.get());

        const auto openedViewer = [&] {
            QTest::mouseDClick(w->cloud_label, Qt::LeftButton);
            return w->findChild<CloudViewer *>();
        };
        const auto showFile = [&](const QString &user) {
            w->user_idEdit->setText(user);
            w->showCloud(QStringLiteral("_lyricCloud.png"));
            return decoded.wait(10000);
        };
        QPointer<CloudViewer> view = openedViewer();
        QVERIFY(view);
        QVERIFY(buttonOf(view, kSaveSvg)->isVisible());
        QSignalSpy finished(view.data(), &CloudViewer::finished);
        QVERIFY(finished.wait(30000));
        QSignalSpy saved(view.data(), &CloudViewer::svgSaved);
        const QString svg = dir.filePath(QStringLiteral("u1.svg"));
        view->saveSvg(svg);
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.first().at(1).toString(), QString());
        const QByteArray text = contents(svg);
        const QSize picture = QImageReader(QStringLiteral("data/wordcloud/u1_lyricCloud.png")).size();
        QVERIFY(text.contains("width=\"" + QByteArray::number(picture.width()) + "\" height=\""
                              + QByteArray::number(picture.height()) + "\""));
        QVERIFY(text.contains("<path fill=\"#"));
        view->close();
        QTRY_VERIFY(view.isNull());

        QVERIFY(showFile(QStringLiteral("u2")));
        view = openedViewer();
        QVERIFY(view && view->path().endsWith(QStringLiteral("u2_lyricCloud.png")));
        QVERIFY(!buttonOf(view, kSaveSvg)->isVisible());
        view->close();
        QTRY_VERIFY(view.isNull());

        QVERIFY(showFile(QStringLiteral("u1")));
        view = openedViewer();
        QVERIFY(view && view->path().endsWith(QStringLiteral("u1_lyricCloud.png")));
        QVERIFY(buttonOf(view, kSaveSvg)->isVisible());
        view->close();
        QTRY_VERIFY(view.isNull());
    }
};

SONGLOOM_TEST_MAIN(TestViewerSvg)
#include "test_viewer_svg.moc"
