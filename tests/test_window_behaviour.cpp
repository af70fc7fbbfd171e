#include "test_main.h"
#include "fake_xdg_open.h"
#include "test_window_support.h"
#include "testdir.h"

#include "job.h"
#include "main/cloud_viewer.h"
#include "main/output_streams.h"
#include "main/run_feedback.h"
#include "songloom_config.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QToolTip>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace {

// What the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QString &scheme) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }

private:
    QString m_scheme;
};

// The folder's entries in the order the operating system lists them.
QStringList rawListing(const QString &folder)
{
    QStringList names;
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    closedir(dir);
    return names;
}

// The tooltip on show, if any.
QWidget *shownToolTip()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            return top;
    return nullptr;
}

// Whether any pixel of `image` is `colour`.
bool imageHolds(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

QByteArray pngBytes(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

void sendMouse(QWidget *target, QEvent::Type type, Qt::MouseButton button, const QPoint &global)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestWindowBehaviour : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(icon); }

    // ---- shape and font boxes ----

    void boxes()
    {
        TestDir dir;
        writeTestFile(dir.filePath(QStringLiteral("data/wordcloud/shape/.hidden")), "x");
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("data/wordcloud/shape/sub"))));
        writeTestFile(dir.filePath(QStringLiteral("data/wordcloud/shape/notes.txt")), "x");
        // Entries that are neither file nor folder are entries too.
        const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("data/wordcloud/shape/pipe")));
        QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("data/wordcloud/shape/gone.jpg")),
                            dir.filePath(QStringLiteral("data/wordcloud/shape/dangling.jpg"))));
        ShownWindow w;

        QStringList shapes;
        for (int i = 0; i < w->shapeBox->count(); ++i)
            shapes << w->shapeBox->itemText(i);
        QCOMPARE(shapes, rawListing(dir.filePath(QStringLiteral("data/wordcloud/shape"))));
        QStringList sorted = shapes;
        sorted.sort();
        QCOMPARE(sorted,
                 (QStringList{QStringLiteral(".hidden"), QStringLiteral("cloud.jpg"), QStringLiteral("dangling.jpg"),
                              QStringLiteral("heart.jpg"), QStringLiteral("music.jpg"), QStringLiteral("notes.txt"),
                              QStringLiteral("pipe"), QStringLiteral("sub")}));
        QCOMPARE(w->shapeBox->currentIndex(), 0);
        QCOMPARE(w->fontBox->count(), 1);
        QCOMPARE(w->fontBox->currentText(), QStringLiteral("wqy-microhei.ttc"));
    }

    void emptyShapeFolder()
    {
        TestDir::Options options;
        options.shapes = false;
        TestDir dir(options);
        ShownWindow w;
        QCOMPARE(w->shapeBox->count(), 0);
        QCOMPARE(w->shapeBox->currentText(), QString());
    }

    // The shape folder is listed first; construction stops at the first failure.
    void unlistableFolder_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("asFile");
        QTest::addColumn<QString>("named");
        QTest::newRow("no shape folder") << QStringList{QStringLiteral("shape")} << QString()
                                         << "./data/wordcloud/shape";
        QTest::newRow("no font folder") << QStringList{QStringLiteral("font")} << QString() << "./data/wordcloud/font";
        QTest::newRow("neither: the shape folder is named")
            << QStringList{QStringLiteral("shape"), QStringLiteral("font")} << QString() << "./data/wordcloud/shape";
        QTest::newRow("shape folder is a file")
            << QStringList{QStringLiteral("shape")} << QStringLiteral("shape") << "./data/wordcloud/shape";
    }

    void unlistableFolder()
    {
        QFETCH(QStringList, missing);
        QFETCH(QString, asFile);
        QFETCH(QString, named);
        TestDir dir;
        for (const QString &folder : missing)
            QVERIFY(QDir(dir.filePath(QStringLiteral("data/wordcloud/") + folder)).removeRecursively());
        if (!asFile.isEmpty())
            writeTestFile(dir.filePath(QStringLiteral("data/wordcloud/") + asFile), "x");
        QString error;
        try {
            MyMainForm window;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        console::setOut(nullptr);
        console::setErr(nullptr);
        QVERIFY2(error.contains(named), qPrintable(error));
    }

    // ---- drag to move ----

    // Global positions; the window starts at (100, 100).
    void drag_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("button"); // 0: no press
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("left press on the background follows the cursor")
            << QStringLiteral("background") << int(Qt::LeftButton) << QList<QPoint>{{530, 420}, {600, 500}}
            << QPoint(200, 200);
        QTest::newRow("left press on a caption of a tab page")
            << QStringLiteral("console_label") << int(Qt::LeftButton) << QList<QPoint>{{510, 390}} << QPoint(110, 90);
        QTest::newRow("left press on the rich-text caption of the id field")
            << QStringLiteral("user_label") << int(Qt::LeftButton) << QList<QPoint>{{510, 390}} << QPoint(110, 90);
        QTest::newRow("left press on a group box")
            << QStringLiteral("groupBox_4") << int(Qt::LeftButton) << QList<QPoint>{{510, 390}} << QPoint(110, 90);
        QTest::newRow("right press does not drag")
            << QStringLiteral("background") << int(Qt::RightButton) << QList<QPoint>{{600, 500}} << QPoint(100, 100);
        QTest::newRow("move before any press")
            << QStringLiteral("background") << 0 << QList<QPoint>{{600, 500}} << QPoint(100, 100);
        QTest::newRow("press on the user-id field belongs to the field")
            << QStringLiteral("user_idEdit") << int(Qt::LeftButton) << QList<QPoint>{{600, 500}} << QPoint(100, 100);
    }

    void drag()
    {
        QFETCH(QString, target);
        QFETCH(int, button);
        QFETCH(QList<QPoint>, moves);
        QFETCH(QPoint, expected);
        TestDir dir;
        ShownWindow w;
        QCOMPARE(w->pos(), QPoint(100, 100));
        auto *widget = w->findChild<QWidget *>(target);
        const QPoint press = widget->mapToGlobal(QPoint(5, 5));
        // The cursor keeps the offset the press found: (press - window) stays.
        const QPoint offset = press - QPoint(500, 400);
        if (button)
            sendMouse(widget, QEvent::MouseButtonPress, Qt::MouseButton(button), press);
        for (const QPoint &to : moves)
            sendMouse(widget, QEvent::MouseMove, Qt::MouseButton(button), to + offset);
        QCOMPARE(w->pos(), expected);

        // Any release ends the drag.
        sendMouse(widget, QEvent::MouseButtonRelease, Qt::MouseButton(button ? button : 1), press);
        sendMouse(widget, QEvent::MouseMove, Qt::NoButton, press + QPoint(300, 300));
        QCOMPARE(w->pos(), expected);
    }

    // ---- console ----

    void consoleOnGuiThreadShowsAtOnceAtTheEnd()
    {
        TestDir dir;
        ShownWindow w;
        w->outputWritten(QStringLiteral("first line\nsecond"));
        QTextCursor selection(w->textBrowser->document());
        selection.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        w->textBrowser->setTextCursor(selection);
        console::out().write(QStringLiteral(" more"));
        QCOMPARE(w.pane(), QStringLiteral("first line\nsecond more"));
        QCOMPARE(w->textBrowser->textCursor().position(), w.pane().size());
        QVERIFY(!w->textBrowser->textCursor().hasSelection());
    }

    void consoleFromJobThread()
    {
        TestDir dir;
        ShownWindow w;
        w->th = startJob(QStringLiteral("talker"), [] {
            console::print({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
            console::printError({QStringLiteral("e")});
            throw std::runtime_error("broken on purpose");
        });
        waitForLatestJob(w.window.get());
        QCOMPARE(w.pane(), QStringLiteral("x y z\ne\njob talker failed: broken on purpose\n"));
    }

    // The tee appends the standard output, never the error stream, in UTF-8.
    void logFile()
    {
        TestDir dir;
        writeTestFile(dir.filePath(QStringLiteral("log.txt")), "from before\n");
        ShownWindow w;
        Logger tee(w->outSink(), QStringLiteral("./log.txt"));
        QVERIFY(tee.isOpen());
        console::setOut(&tee);
        console::print({QStringLiteral("héllo"), QStringLiteral("世界"), QStringLiteral("\U0001F600 ")});
        console::printError({QStringLiteral("not for the log")});
        w->th = startJob(QStringLiteral("job"), [] { console::print({QStringLiteral("from a job")}); });
        waitForLatestJob(w.window.get());
        console::setOut(nullptr);
        QCOMPARE(readAll(dir.filePath(QStringLiteral("log.txt"))),
                 QStringLiteral("from before\nhéllo 世界 \U0001F600 \nfrom a job\n"));
        QCOMPARE(w.pane(), QStringLiteral("héllo 世界 \U0001F600 \nnot for the log\nfrom a job\n"));
    }

    void logFileNotOpenable()
    {
        TestDir dir;
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("log.txt"))));
        ShownWindow w;
        Logger tee(w->outSink(), QStringLiteral("./log.txt"));
        QVERIFY(!tee.isOpen());
        QVERIFY(!tee.errorString().isEmpty());
    }

    // ---- Search tab ----

    void searchWithEmptyFieldDoesNothing()
    {
        TestDir dir;
        ShownWindow w;
        w->search_lyric->click();
        QCOMPARE(w->lyric_Browser->toPlainText(), QString());
        QCOMPARE(w.pane(), QString());
    }

    // Nothing answers at the service host here: the lookup fails.
    void searchFailure()
    {
        TestDir dir;
        ShownWindow w;
        Logger tee(w->outSink(), QStringLiteral("./log.txt"));
        console::setOut(&tee);
        w->lyric_Browser->setPlainText(QStringLiteral("kept"));
        w->music_idEdit->setText(QStringLiteral("12345"));
        QSignalSpy finished(w.window.get(), &MyMainForm::searchFinished);
        w->search_lyric->click();
        QVERIFY(finished.wait(30000));
        console::setOut(nullptr);
        QCOMPARE(w->lyric_Browser->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(w->music_idEdit->text(), QStringLiteral("12345"));
        const QString pane = w.pane();
        QVERIFY(pane.endsWith(QLatin1Char('\n')));
        const QString report = pane.section(QLatin1Char('\n'), -2, -2);
        QVERIFY(!report.isEmpty());
        QVERIFY2(!readAll(dir.filePath(QStringLiteral("log.txt"))).contains(report), qPrintable(report));
    }

    void searchClear()
    {
        TestDir dir;
        ShownWindow w;
        w->music_idEdit->setText(QStringLiteral("1"));
        w->lyric_Browser->setPlainText(QStringLiteral("a\nb"));
        w->clear_Button_3->click();
        QCOMPARE(w->music_idEdit->text(), QString());
        QCOMPARE(w->lyric_Browser->toPlainText(), QString());
    }

    // ---- desktop: folders and home page ----

    void folderButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("folder");
        QTest::newRow("output folder") << QStringLiteral("file_Button") << QStringLiteral("data/wordcloud");
        QTest::newRow("shape folder") << QStringLiteral("shapefile_Button") << QStringLiteral("data/wordcloud/shape");
        QTest::newRow("font folder") << QStringLiteral("fontfile_Button") << QStringLiteral("data/wordcloud/font");
    }

    void folderButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, folder);
        TestDir dir;
        ShownWindow w;
        FakeXdgOpen desktop(0);
        w->findChild<QPushButton *>(button)->click();
        QTRY_COMPARE(desktop.opened(), QStringList{QDir(dir.filePath(folder)).absolutePath()});
        QTest::qWait(300);
        QCOMPARE(w.pane(), QString());

        // A folder gone since the start is reported, and nothing is opened.
        QVERIFY(QDir(dir.filePath(folder)).removeRecursively());
        w->findChild<QPushButton *>(button)->click();
        QCOMPARE(desktop.opened().size(), 1);
        QVERIFY2(w.pane().startsWith(QStringLiteral("cannot open folder ./") + folder + QLatin1Char(' ')),
                 qPrintable(w.pane()));
    }

    // The choices made last come back at the next start; a shape or font
    // that has gone since leaves its box at the first item.
    void rememberedChoices_data()
    {
        QTest::addColumn<bool>("shapeStillThere");
        QTest::newRow("shape still there") << true;
        QTest::newRow("shape removed since") << false;
    }

    void rememberedChoices()
    {
        QFETCH(bool, shapeStillThere);
        TestDir dir;
        const QString path = dir.filePath(QStringLiteral("config/songloom.conf"));
        QString chosenShape;
        {
            ShownWindow w;
            w->rememberChoices(path);
            QCOMPARE(w->user_idEdit->text(), QString()); // no file yet
            QVERIFY(w->shapeBox->count() > 1);
            chosenShape = w->shapeBox->itemText(w->shapeBox->count() - 1);
            w->user_idEdit->setText(QStringLiteral("用户 42"));
            w->shapeBox->setCurrentIndex(w->shapeBox->count() - 1);
        }
        QSettings written(path, QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("window/userId")).toString(), QStringLiteral("用户 42"));
        QCOMPARE(written.value(QStringLiteral("window/shape")).toString(), chosenShape);
        written.setValue(QStringLiteral("window/font"), QStringLiteral("gone.ttf"));
        written.sync();
        if (!shapeStillThere)
            QVERIFY(QFile::remove(dir.filePath(QStringLiteral("data/wordcloud/shape/")) + chosenShape));

        ShownWindow w;
        const QString firstShape = w->shapeBox->itemText(0);
        w->rememberChoices(path);
        QCOMPARE(w->user_idEdit->text(), QStringLiteral("用户 42"));
        QCOMPARE(w->shapeBox->currentText(), shapeStillThere ? chosenShape : firstShape);
        QCOMPARE(w->fontBox->currentIndex(), 0);
    }

    // No file manager answers: the console line stays, and a dialog names
    // the folder so the user can go there by hand.
    void folderWithoutFileManager_data()
    {
        QTest::addColumn<int>("status"); // of xdg-open; negative: there is none
        QTest::newRow("xdg-open finds no file manager") << 3;
        QTest::newRow("no xdg-open") << -1;
    }
    void folderWithoutFileManager()
    {
        QFETCH(int, status);
        TestDir dir;
        ShownWindow w;
        FakeXdgOpen desktop(status);
        w->file_Button->click();
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = w->findChild<QMessageBox *>()) != nullptr);
        QCOMPARE(w.pane(), QStringLiteral("cannot open folder ./data/wordcloud (the desktop has no handler for it)\n"));
        const QString folder = QDir(dir.filePath(QStringLiteral("data/wordcloud"))).absolutePath();
        QVERIFY2(box->text().contains(folder), qPrintable(box->text()));
        QVERIFY2(box->text().contains(QStringLiteral("文件管理器")), qPrintable(box->text()));
        QVERIFY2(box->detailedText().contains(QStringLiteral("xdg-open")), qPrintable(box->detailedText()));
        box->close();
    }

    // Every button of the window says in Chinese what it does; the layout's
    // buttons each in words of their own, but for the two that clear a table.
    void buttonTooltips()
    {
        TestDir dir;
        ShownWindow w;
        for (QPushButton *button : w->findChildren<QPushButton *>())
            QVERIFY2(button->toolTip().contains(QRegularExpression(QStringLiteral("\\p{Han}"))),
                     qPrintable(button->objectName()));
        const QList<QPushButton *> layout = {
            w->musicSpider_Button, w->lyricSpider_Button, w->cloudLyric_Button, w->cloudArtist_Button,
            w->file_Button,        w->shapefile_Button,   w->fontfile_Button,   w->min_Button,
            w->close_Button,       w->meButton,           w->tableinf_Button,   w->clear_Button,
            w->tableinf_Button_2,  w->clear_Button_2,     w->search_lyric,      w->clear_Button_3};
        QSet<QString> tips;
        for (QPushButton *button : layout)
            tips << button->toolTip();
        QCOMPARE(tips.size(), layout.size() - 1);
    }

    // A button with keyboard focus looks as it does without: no focus frame.
    void focusedButtonKeepsItsLook_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("songs") << QStringLiteral("musicSpider_Button");
        QTest::newRow("lyric cloud") << QStringLiteral("cloudLyric_Button");
        QTest::newRow("grey") << QStringLiteral("search_lyric");
        QTest::newRow("close dot") << QStringLiteral("close_Button");
    }

    void focusedButtonKeepsItsLook()
    {
        QFETCH(QString, button);
        TestDir dir;
        ShownWindow w;
        auto *widget = w->findChild<QPushButton *>(button);
        for (int page = 0; page < w->tabWidget->count(); ++page)
            if (w->tabWidget->widget(page)->isAncestorOf(widget))
                w->tabWidget->setCurrentIndex(page);
        const QImage unfocused = widget->grab().toImage();
        // Focus moved by the keyboard, as Tab does it.
        QTest::keyClick(w->user_idEdit, Qt::Key_Tab);
        widget->setFocus(Qt::TabFocusReason);
        QVERIFY(widget->hasFocus());
        QVERIFY(w->testAttribute(Qt::WA_KeyboardFocusChange));
        QCOMPARE(widget->grab().toImage(), unfocused);
    }

    void meButtonOpensHomePage()
    {
        TestDir dir;
        ShownWindow w;
        const QUrl home(QStringLiteral(SONGLOOM_HOME_URL));
        UrlRecorder browser(home.scheme());
        w->meButton->click();
        QCOMPARE(browser.urls, QList<QUrl>{home});
    }

    // ---- word-cloud picture ----

    void cloudPicture()
    {
        TestDir dir;
        ShownWindow w;
        QSignalSpy decoded(w.window.get(), &MyMainForm::cloudDecoded);
        writeTestFile(dir.filePath(QStringLiteral("data/wordcloud/u1_lyricCloud.png")),
                      pngBytes(QSize(3000, 2000), Qt::red));
        w->user_idEdit->setText(QStringLiteral("u1"));
        w->showCloud(QStringLiteral("_lyricCloud.png"));
        QVERIFY(decoded.wait(20000));
        const QPixmap shown = w->cloud_label->pixmap(Qt::ReturnByValue);
        QCOMPARE(shown.size(), w->cloud_label->size()); // decoded small, not at full size
        QCOMPARE(shown.toImage().pixelColor(10, 10), QColor(Qt::red));
        QVERIFY(w->cloud_label->hasScaledContents());

        writeTestFile(dir.filePath(QStringLiteral("data/wordcloud/u1_artistCloud.png")), "not a picture");
        w->showCloud(QStringLiteral("_artistCloud.png"));
        QVERIFY(decoded.wait(20000));
        QVERIFY(w->cloud_label->pixmap(Qt::ReturnByValue).isNull());
    }

    // The preview hints at the viewer, and the caption naming the file opens
    // it too; a picture that could not be read offers neither.
    void captionOpensTheViewer()
    {
        TestDir dir;
        ShownWindow w;
        QSignalSpy decoded(w.window.get(), &MyMainForm::cloudDecoded);
        auto *caption = w->findChild<QLabel *>(QStringLiteral("cloudCaption"));
        QVERIFY(caption);
        QCOMPARE(w->cloud_label->toolTip(), QString());
        writeTestFile(dir.filePath(QStringLiteral("data/wordcloud/u1_lyricCloud.png")),
                      pngBytes(QSize(300, 200), Qt::red));
        w->tabWidget->setCurrentWidget(w->tab_2);
        w->user_idEdit->setText(QStringLiteral("u1"));
        w->showCloud(QStringLiteral("_lyricCloud.png"));
        QVERIFY(decoded.wait(20000));
        QCOMPARE(w->cloud_label->toolTip(), QStringLiteral("双击预览查看原图"));
        QVERIFY(caption->isVisible());
        QTest::mouseClick(caption, Qt::LeftButton);
        QPointer<CloudViewer> view = w->findChild<CloudViewer *>();
        QVERIFY(view);
        QCOMPARE(view->path(), QStringLiteral("./data/wordcloud/u1_lyricCloud.png"));
        QSignalSpy finished(view.data(), &CloudViewer::finished);
        QVERIFY(finished.wait(10000));
        view->close();
        QTRY_VERIFY(view.isNull());

        writeTestFile(dir.filePath(QStringLiteral("data/wordcloud/u1_artistCloud.png")), "not a picture");
        w->showCloud(QStringLiteral("_artistCloud.png"));
        QVERIFY(decoded.wait(20000));
        QCOMPARE(w->cloud_label->toolTip(), QString());
        QTest::mouseClick(caption, Qt::LeftButton);
        QVERIFY(!w->findChild<CloudViewer *>());
    }

    // The preview's hint and a cut outcome's whole text show in the
    // application's tooltip look, not in their label's grey box or red text.
    void tooltipsInTheApplicationsLook_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QColor>("styleColour"); // of the label's style sheet, which the tip must not show
        QTest::newRow("preview") << QStringLiteral("cloud_label") << QColor(0xC3, 0xC4, 0xC9);
        QTest::newRow("lyric outcome") << QStringLiteral("lyricProgress") << QColor(0xb0, 0x3a, 0x2e);
    }
    void tooltipsInTheApplicationsLook()
    {
        QFETCH(QString, widget);
        QFETCH(QColor, styleColour);
        TestDir dir;
        ShownWindow w;
        QLabel *label = nullptr;
        if (widget == QLatin1String("cloud_label")) {
            QSignalSpy decoded(w.window.get(), &MyMainForm::cloudDecoded);
            writeTestFile(dir.filePath(QStringLiteral("data/wordcloud/u1_lyricCloud.png")),
                          pngBytes(QSize(300, 200), Qt::red));
            w->tabWidget->setCurrentWidget(w->tab_2);
            w->user_idEdit->setText(QStringLiteral("u1"));
            w->showCloud(QStringLiteral("_lyricCloud.png"));
            QVERIFY(decoded.wait(20000));
            label = w->cloud_label;
        } else {
            auto *strip = w->findChild<StatusStrip *>(widget);
            QVERIFY(strip);
            strip->showOutcome(QStringLiteral("歌词取得失败：") + QStringLiteral("连接被对方重置 ").repeated(40), true);
            label = strip->label();
        }
        QVERIFY(!label->toolTip().isEmpty());
        const QPoint at = label->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
        QApplication::sendEvent(label, &help);
        QWidget *tip = nullptr;
        QTRY_VERIFY((tip = shownToolTip()) != nullptr);
        QCOMPARE(tip->property("text").toString().remove(QRegularExpression(QStringLiteral("<[^>]*>"))).simplified(),
                 label->toolTip().simplified());
        const QImage shot = tip->grab().toImage();
        QVERIFY2(!imageHolds(shot, styleColour), qPrintable(styleColour.name()));
        QToolTip::hideText();
        QTRY_VERIFY(!shownToolTip());
    }

    // A decode that finishes after a later one must not replace its picture.
    void cloudPictureOfTheLastFinishedJobWins()
    {
        TestDir dir;
        ShownWindow w;
        QSignalSpy decoded(w.window.get(), &MyMainForm::cloudDecoded);
        // A FIFO holds the first decode until the second one is shown.
        const QString slow = dir.filePath(QStringLiteral("data/wordcloud/slow_lyricCloud.png"));
        QCOMPARE(mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
        writeTestFile(dir.filePath(QStringLiteral("data/wordcloud/fast_lyricCloud.png")),
                      pngBytes(QSize(100, 100), Qt::blue));
        w->user_idEdit->setText(QStringLiteral("slow"));
        w->showCloud(QStringLiteral("_lyricCloud.png"));
        w->user_idEdit->setText(QStringLiteral("fast"));
        w->showCloud(QStringLiteral("_lyricCloud.png"));
        QVERIFY(decoded.wait(20000));
        QCOMPARE(w->cloud_label->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5), QColor(Qt::blue));

        writeTestFile(slow, pngBytes(QSize(100, 100), Qt::red));
        QTRY_COMPARE_WITH_TIMEOUT(decoded.size(), 2, 20000);
        QCOMPARE(w->cloud_label->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5), QColor(Qt::blue));
    }

    // With an empty user id the builder finds no rows and fails: the failure
    // is reported and the label keeps its (empty) picture.
    void cloudJobFailure_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("job");
        QTest::newRow("lyric cloud") << QStringLiteral("cloudLyric_Button") << QStringLiteral("cloudLyric");
        QTest::newRow("artist cloud") << QStringLiteral("cloudArtist_Button") << QStringLiteral("cloudArtist");
    }

    void cloudJobFailure()
    {
        QFETCH(QString, button);
        QFETCH(QString, job);
        TestDir dir;
        ShownWindow w;
        QSignalSpy decoded(w.window.get(), &MyMainForm::cloudDecoded);
        w->findChild<QPushButton *>(button)->click();
        waitForLatestJob(w.window.get());
        QVERIFY2(w.pane().contains(QStringLiteral("job ") + job + QStringLiteral(" failed: ")), qPrintable(w.pane()));
        QCOMPARE(decoded.size(), 0);
        QVERIFY(w->cloud_label->pixmap(Qt::ReturnByValue).isNull());
    }
};

SONGLOOM_TEST_MAIN(TestWindowBehaviour)
#include "test_window_behaviour.moc"
