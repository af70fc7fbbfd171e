#include "fake_xdg_open.h"
#include "test_main.h"
#include "testdir.h"
#include "viewer_widgets.h"

#include "main/cloud_viewer.h"
#include "main/mymainform.h"
#include "main/viewer_canvas.h"
#include "viewer/pyramid_builder.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <png.h>

#include <cstdio>

namespace {

const QSize kPicture(1000, 600);

viewer::PyramidOptions smallTiles(const QString &folder)
{
    viewer::PyramidOptions options;
    options.tileSide = 64;
    options.overviewSide = 128;
    options.cacheFolder = folder;
    return options;
}

// Every pixel differs from its neighbours, so a tile drawn one pixel off shows.
QString noisePicture(const QString &path)
{
    QImage image(kPicture, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) & 0xff, (x * y) & 0xff, (x ^ y) & 0xff));
    image.save(path, "PNG");
    return path;
}

// A large, mostly white picture, written quickly (level 1) with libpng.
QString largePicture(const QString &path, QSize size)
{
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        qFatal("cannot write %s", qPrintable(path));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    QByteArray row(size.width() * 3, char(0xff));
    for (int y = 0; y < size.height(); ++y) {
        row[(y * 3) % row.size()] = 0;
        png_write_row(png, reinterpret_cast<png_const_bytep>(row.constData()));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return path;
}

void wheel(QWidget *target, QPoint at, int notches)
{
    QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void drag(QWidget *target, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &move);
    QApplication::sendEvent(target, &release);
}

// Open handles of this process on tile caches in `folder`: a nameless cache
// shows as "#inode (deleted)", a named one by its name.
int cacheHandles(const QString &folder)
{
    const QString prefix = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    int open = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (target.startsWith(prefix)) {
            const QString name = target.mid(prefix.size());
            open += name.startsWith(QLatin1Char('#')) || name.startsWith(QStringLiteral("songloom-tiles-"));
        }
    }
    return open;
}

QStringList cacheNames(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("songloom-tiles-*")}, QDir::Files | QDir::Hidden);
}

// A path below `root` far longer than the status line.
QString longFolder(const QString &root)
{
    QString folder = root;
    for (int i = 0; i < 8; ++i)
        folder += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
    return folder;
}

// Opens a viewer on `path` and waits until the pass has ended.
std::unique_ptr<CloudViewer> openViewer(const QString &path, const QString &cache)
{
    auto view = std::make_unique<CloudViewer>(path, smallTiles(cache));
    QSignalSpy finished(view.get(), &CloudViewer::finished);
    view->resize(520, 420);
    view->show();
    if (!finished.wait(10000))
        qWarning("the pass did not end");
    return view;
}

} // namespace

class TestCloudViewer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(icon); }

    // The viewer opens on the file the preview shows, whatever the user-id
    // field says by then, and nothing opens before a picture is shown.
    void doubleClickOnThePreviewOpensTheViewer()
    {
        TestDir dir;
        noisePicture(dir.filePath(QStringLiteral("data/wordcloud/7_lyricCloud.png")));
        MyMainForm window;
        window.show();
        QTest::mouseDClick(window.cloud_label, Qt::LeftButton);
        QVERIFY(!window.findChild<CloudViewer *>());

        window.user_idEdit->setText(QStringLiteral("7"));
        QSignalSpy decoded(&window, &MyMainForm::cloudDecoded);
        window.showCloud(QStringLiteral("_lyricCloud.png"));
        QVERIFY(decoded.wait(10000));
        window.user_idEdit->setText(QStringLiteral("8"));
        QTest::mouseDClick(window.cloud_label, Qt::LeftButton);
        QPointer<CloudViewer> view = window.findChild<CloudViewer *>();
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QCOMPARE(view->path(), QStringLiteral("./data/wordcloud/7_lyricCloud.png"));
        QSignalSpy finished(view.data(), &CloudViewer::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toString(), QString());
        QCOMPARE(view->canvas()->pictureSize(), kPicture);

        QCOMPARE(cacheHandles(QDir::tempPath()), 1);
        view->close();
        QTRY_VERIFY(view.isNull());
        QCOMPARE(cacheHandles(QDir::tempPath()), 0);
    }

    // Steps, blank-separated: a key ("0", "1", "+", "=", "-") or wheel notches ("w+3", "w-10")
    // at a point inside the picture. A negative `scale` is that many times the
    // fitted scale.
    void keysAndWheelSetTheScale_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("scale");
        QTest::newRow("opens fitted") << QString() << -1.0;
        QTest::newRow("1 is 1:1") << QStringLiteral("1") << 1.0;
        QTest::newRow("+ a step in") << QStringLiteral("1 +") << 1.25;
        QTest::newRow("= as +") << QStringLiteral("1 =") << 1.25;
        QTest::newRow("- a step out") << QStringLiteral("1 -") << 0.8;
        QTest::newRow("+ stops at 2:1") << QStringLiteral("1 + + + + +") << 2.0;
        QTest::newRow("- stops at the fit") << QStringLiteral("- -") << -1.0;
        QTest::newRow("0 fits again") << QStringLiteral("1 + 0") << -1.0;
        QTest::newRow("a notch in") << QStringLiteral("w+1") << -1.25;
        QTest::newRow("three notches in at 1:1") << QStringLiteral("1 w+3") << 1.953125;
        QTest::newRow("wheel stops at 2:1") << QStringLiteral("1 w+10") << 2.0;
        QTest::newRow("wheel stops at the fit") << QStringLiteral("1 w-10") << -1.0;
    }
    void keysAndWheelSetTheScale()
    {
        QFETCH(QString, steps);
        QFETCH(double, scale);
        QTemporaryDir dir;
        auto view = openViewer(noisePicture(dir.filePath(QStringLiteral("p.png"))), dir.path());
        ViewerCanvas *canvas = view->canvas();
        const double fit =
            qMin(double(canvas->width()) / kPicture.width(), double(canvas->height()) / kPicture.height());
        QVERIFY(fit < 1);
        QCOMPARE(canvas->fitScale(), fit);

        const QPoint pointer(canvas->width() / 3, canvas->height() / 2);
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step.startsWith(QLatin1Char('w'))) {
                const QPointF under = canvas->pictureAt(pointer);
                const double before = canvas->scale();
                wheel(canvas, pointer, step.mid(1).toInt());
                // The picture point under the pointer stays there while the
                // zoomed picture still covers the view.
                if (before >= 1 && canvas->scale() >= 1) {
                    QVERIFY(qAbs(canvas->pictureAt(pointer).x() - under.x()) < 1e-6);
                    QVERIFY(qAbs(canvas->pictureAt(pointer).y() - under.y()) < 1e-6);
                }
            } else {
                QTest::keyClick(canvas, step.at(0).toLatin1());
            }
        }
        const double expected = scale < 0 ? -scale * fit : scale;
        QVERIFY2(qAbs(canvas->scale() - expected) < 1e-9,
                 qPrintable(QStringLiteral("scale %1, expected %2").arg(canvas->scale()).arg(expected)));
        // The status bar follows every change.
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("zoom"))->text(), CloudViewer::zoomText(canvas->scale()));
    }

    void zoomText_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("1:1") << 1.0 << QStringLiteral("1:1");
        QTest::newRow("2:1") << 2.0 << QStringLiteral("2:1");
        QTest::newRow("a quarter") << 0.25 << QStringLiteral("25 %");
        QTest::newRow("a step in") << 1.25 << QStringLiteral("125 %");
        QTest::newRow("rounded") << 0.5208 << QStringLiteral("52 %");
        QTest::newRow("small, one decimal") << 0.0521 << QStringLiteral("5.2 %");
    }
    void zoomText()
    {
        QFETCH(double, scale);
        QFETCH(QString, text);
        QCOMPARE(CloudViewer::zoomText(scale), text);
    }

    // + and - zoom around the pointer while it is over the picture, else
    // around the middle of the view. Rows: the view fitted or at 1:1, and
    // where the pointer is (a fraction of the canvas; beyond 1 it is outside).
    void keysZoomAroundThePointer_data()
    {
        QTest::addColumn<bool>("oneToOne");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<bool>("aroundPointer");
        QTest::newRow("over the picture") << true << QPointF(0.3, 0.4) << true;
        QTest::newRow("outside the window") << true << QPointF(3.0, 3.0) << false;
        QTest::newRow("beside the fitted picture") << false << QPointF(0.3, 0.99) << false;
    }
    void keysZoomAroundThePointer()
    {
        QFETCH(bool, oneToOne);
        QFETCH(QPointF, pointer);
        QFETCH(bool, aroundPointer);
        QTemporaryDir dir;
        auto view = openViewer(noisePicture(dir.filePath(QStringLiteral("p.png"))), dir.path());
        ViewerCanvas *canvas = view->canvas();
        if (oneToOne)
            QTest::keyClick(canvas, '1');
        const QPoint at(int(pointer.x() * canvas->width()), int(pointer.y() * canvas->height()));
        QCursor::setPos(canvas->mapToGlobal(at));
        const QPointF anchor = aroundPointer ? QPointF(at) : QPointF(canvas->width(), canvas->height()) / 2;
        // Across, the picture covers the view at every scale here, so the
        // point under the anchor stays put.
        for (const char key : {'+', '-'}) {
            const double before = canvas->pictureAt(anchor).x();
            const double scale = canvas->scale();
            QTest::keyClick(canvas, key);
            QVERIFY(canvas->scale() != scale);
            QVERIFY2(qAbs(canvas->pictureAt(anchor).x() - before) < 1e-6,
                     qPrintable(QStringLiteral("%1 moved the anchor from %2 to %3")
                                    .arg(QLatin1Char(key))
                                    .arg(before)
                                    .arg(canvas->pictureAt(anchor).x())));
        }
    }

    // The level a scale is drawn from: the half level from exactly 1:2 on.
    void levelForScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("level");
        QTest::newRow("1:1") << 1.0 << 0;
        QTest::newRow("just above 1:2") << 0.5000001 << 0;
        QTest::newRow("1:2") << 0.5 << 1;
        QTest::newRow("1:4") << 0.25 << 2;
        QTest::newRow("just below 1:4") << 0.2499999 << 2;
        QTest::newRow("1:8, the overview") << 0.125 << 3;
        QTest::newRow("below the overview") << 0.1 << 3;
    }
    void levelForScale()
    {
        QFETCH(double, scale);
        QFETCH(int, level);
        QTemporaryDir dir;
        viewer::PngRowReader reader(noisePicture(dir.filePath(QStringLiteral("p.png"))));
        auto pyramid = std::make_shared<viewer::TilePyramid>(reader.size(), reader.hasAlpha(), smallTiles(dir.path()));
        std::atomic_bool cancelled{false};
        QVERIFY(viewer::buildPyramid(reader, *pyramid, cancelled));
        QCOMPARE(pyramid->overviewLevel(), 3);
        ViewerCanvas canvas;
        canvas.resize(100, 60);
        canvas.setPyramid(pyramid);
        canvas.zoomTo(scale, QPointF(50, 30));
        QCOMPARE(canvas.scale(), scale);
        QCOMPARE(canvas.level(), level);
    }

    // At 1:1 the tiles are the picture's own pixels, in place, also after a drag.
    void oneToOneShowsThePicturePixels()
    {
        QTemporaryDir dir;
        const QString path = noisePicture(dir.filePath(QStringLiteral("p.png")));
        auto view = openViewer(path, dir.path());
        ViewerCanvas *canvas = view->canvas();
        QTest::keyClick(canvas, '1');
        drag(canvas, QPoint(200, 200), QPoint(150, 170));
        const QImage original = QImage(path).convertToFormat(QImage::Format_RGB32);
        QTRY_VERIFY_WITH_TIMEOUT(canvas->isSharp(), 10000);
        const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(canvas->isSharp());
        const QPointF origin = canvas->pictureAt(QPointF(0, 0));
        const QPoint offset(int(std::floor(-origin.x() + 0.5)), int(std::floor(-origin.y() + 0.5)));
        const QRect inPicture = QRect(QPoint(0, 0), kPicture).translated(offset).intersected(shown.rect());
        QVERIFY(inPicture.width() > 100 && inPicture.height() > 100);
        QCOMPARE(shown.copy(inPicture), original.copy(inPicture.translated(-offset)));
    }

    // A drag moves the picture with the pointer, and stops at either edge.
    void dragPans()
    {
        QTemporaryDir dir;
        auto view = openViewer(noisePicture(dir.filePath(QStringLiteral("p.png"))), dir.path());
        ViewerCanvas *canvas = view->canvas();
        QTest::keyClick(canvas, '1');
        drag(canvas, QPoint(100, 100), QPoint(100 + 5000, 100 + 5000));
        QCOMPARE(canvas->pictureAt(QPointF(0, 0)), QPointF(0, 0));
        drag(canvas, QPoint(200, 200), QPoint(150, 170));
        QCOMPARE(canvas->pictureAt(QPointF(0, 0)), QPointF(50, 30));
        drag(canvas, QPoint(100, 100), QPoint(100 - 5000, 100 - 5000));
        QCOMPARE(canvas->pictureAt(QPointF(canvas->width(), canvas->height())),
                 QPointF(kPicture.width(), kPicture.height()));
    }

    // However long the picture's path, the window keeps the size it is given;
    // the path is shortened in the status line and whole in its tooltip.
    void longPathKeepsTheWindowSize()
    {
        QTemporaryDir dir;
        const QString folder = longFolder(dir.path());
        QVERIFY(QDir().mkpath(folder));
        const QString path = noisePicture(folder + QStringLiteral("/p.png"));
        auto view = openViewer(path, dir.path());
        QCOMPARE(view->size(), QSize(520, 420));
        QVERIFY(lineShows(view.get(), path));
        for (const QLabel *label : view->findChildren<QLabel *>())
            QVERIFY(!label->text().contains(path));
    }

    // A saved copy's long path gives way in the status line, not the
    // picture's path; the line and its last button keep off the window's
    // edges.
    void statusLineAfterASavedCopy()
    {
        QTemporaryDir dir;
        const QString folder = longFolder(dir.path());
        QVERIFY(QDir().mkpath(folder));
        const QString path = noisePicture(dir.filePath(QStringLiteral("p.png")));
        auto view = openViewer(path, dir.path());
        view->resize(1400, 420);
        QSignalSpy saved(view.get(), &CloudViewer::copySaved);
        const QString copy = folder + QStringLiteral("/copy.png");
        view->saveCopy(copy, 100);
        QVERIFY(saved.wait(10000));
        QCOMPARE(saved.first().last().toString(), QString());
        QLabel *line = nullptr;
        for (QLabel *label : view->findChildren<QLabel *>())
            if (label->toolTip().contains(copy))
                line = label;
        QVERIFY(line);
        QVERIFY2(line->text().startsWith(path + QStringLiteral("  ")), qPrintable(line->text()));
        QVERIFY2(line->text().contains(QStringLiteral("副本已保存: ")) && !line->text().contains(copy),
                 qPrintable(line->text()));
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());

        QVERIFY2(line->geometry().left() > 0, qPrintable(QString::number(line->geometry().left())));
        int right = 0;
        for (const QPushButton *button : view->findChildren<QPushButton *>())
            if (button->isVisible())
                right = qMax(right, button->geometry().right());
        QVERIFY2(right < view->width() - 1, qPrintable(QString::number(right)));
    }

    // The viewer opens centred over the window that opens it, as large as
    // the screen allows, and wholly on the screen even when that window is
    // partly off it.
    void opensCentredOverTheWindow_data()
    {
        QTest::addColumn<QPointF>("windowCentre"); // a fraction of the screen's free area
        QTest::newRow("window in the middle") << QPointF(0.5, 0.5);
        QTest::newRow("window at the bottom right") << QPointF(1.0, 1.0);
        QTest::newRow("window at the top left") << QPointF(0.0, 0.0);
    }
    void opensCentredOverTheWindow()
    {
        QFETCH(QPointF, windowCentre);
        TestDir dir;
        const QString path = noisePicture(dir.filePath(QStringLiteral("p.png")));
        MyMainForm window;
        const QRect room = window.screen()->availableGeometry();
        QRect frame = window.frameGeometry();
        frame.moveCenter(room.topLeft()
                         + QPoint(int(windowCentre.x() * room.width()), int(windowCentre.y() * room.height())));
        window.move(frame.topLeft());
        window.show();
        CloudViewer view(path, smallTiles(dir.path()), &window);
        view.show();
        const QRect placed = view.frameGeometry();
        QVERIFY2(room.contains(placed),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 off the screen")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(placed.width())
                                .arg(placed.height())));
        QCOMPARE(view.size(), CloudViewer::preferredSize(window.screen()));
        QVERIFY(view.width() <= room.width() && view.height() <= room.height());
        if (windowCentre == QPointF(0.5, 0.5))
            QVERIFY2((placed.center() - window.frameGeometry().center()).manhattanLength() <= 1,
                     qPrintable(QStringLiteral("centred at %1,%2 over a window centred at %3,%4")
                                    .arg(placed.center().x())
                                    .arg(placed.center().y())
                                    .arg(window.frameGeometry().center().x())
                                    .arg(window.frameGeometry().center().y())));
        else
            QVERIFY(placed.topLeft() != room.topLeft() || windowCentre == QPointF(0.0, 0.0));
    }

    void keysCloseTheViewer_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Esc") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    }
    void keysCloseTheViewer()
    {
        QFETCH(QKeySequence, keys);
        QTemporaryDir dir;
        auto view = openViewer(noisePicture(dir.filePath(QStringLiteral("p.png"))), dir.path());
        QApplication::setActiveWindow(view.get());
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTest::keySequence(view->canvas(), keys);
        QVERIFY(!view->isVisible());
        QCOMPARE(cacheHandles(dir.path()), 0);
    }

    // After a copy is saved the status line offers its folder; when no file
    // manager opens it, the line says so and where the copy is.
    void savedCopyShownInItsFolder()
    {
        QTemporaryDir dir;
        auto view = openViewer(noisePicture(dir.filePath(QStringLiteral("p.png"))), dir.path());
        QPushButton *show = buttonOf(view.get(), QStringLiteral("在文件夹中显示"));
        QVERIFY(show && !show->isVisible());
        QSignalSpy saved(view.get(), &CloudViewer::copySaved);
        const QString copy = dir.filePath(QStringLiteral("copy.png"));
        view->saveCopy(copy, 100);
        QVERIFY(saved.wait(10000));
        QVERIFY(show->isVisible());

        {
            FakeXdgOpen desktop(0);
            QTest::mouseClick(show, Qt::LeftButton);
            QTRY_COMPARE(desktop.opened(), QStringList{dir.path()});
            QTest::qWait(300);
            QVERIFY(!lineShows(view.get(), QStringLiteral("无法打开文件夹")));
        }
        FakeXdgOpen noFileManager(3);
        QTest::mouseClick(show, Qt::LeftButton);
        QTRY_VERIFY(lineShows(view.get(), QStringLiteral("无法打开文件夹，副本在 ") + QDir::toNativeSeparators(copy)));
    }

    // The copy is written off the GUI thread once the pass has ended; one
    // asked for while another is written is refused with the reason, and the
    // button comes back when the copy is done.
    void savesAScaledCopy()
    {
        QTemporaryDir dir;
        auto view = openViewer(noisePicture(dir.filePath(QStringLiteral("p.png"))), dir.path());
        QPushButton *button = buttonOf(view.get(), QStringLiteral("保存副本…"));
        QVERIFY(button && button->isEnabled());
        QSignalSpy saved(view.get(), &CloudViewer::copySaved);
        const QString copy = dir.filePath(QStringLiteral("copy.png"));
        const QString second = dir.filePath(QStringLiteral("second.png"));
        view->saveCopy(copy, 100);
        QVERIFY(!button->isEnabled());
        view->saveCopy(second, 100);
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 2, 10000);
        QCOMPARE(saved.at(0).at(0).toString(), second);
        QVERIFY(saved.at(0).at(1).toString().contains(QStringLiteral("another copy")));
        QCOMPARE(saved.at(1).at(0).toString(), copy);
        QCOMPARE(saved.at(1).at(1).toString(), QString());
        QCOMPARE(QImage(copy).size(), QSize(100, 60));
        QVERIFY(!QFile::exists(second));
        QVERIFY(button->isEnabled());
    }

    void cacheFileRemovedOnClose_data()
    {
        QTest::addColumn<bool>("whilePassRuns");
        QTest::newRow("after the pass") << false;
        QTest::newRow("while the pass runs") << true;
    }
    void cacheFileRemovedOnClose()
    {
        QFETCH(bool, whilePassRuns);
        QTemporaryDir dir;
        // Wide enough that its pass takes far longer than delivering the
        // opened signal.
        const QString path = whilePassRuns ? largePicture(dir.filePath(QStringLiteral("large.png")), QSize(12000, 8000))
                                           : noisePicture(dir.filePath(QStringLiteral("p.png")));
        viewer::PyramidOptions options;
        options.cacheFolder = dir.path();
        CloudViewer view(path, options);
        QSignalSpy opened(&view, &CloudViewer::opened);
        QSignalSpy finished(&view, &CloudViewer::finished);
        view.show();
        QVERIFY(opened.wait(10000));
        if (!whilePassRuns)
            QVERIFY(finished.count() == 1 || finished.wait(10000));
        QCOMPARE(cacheHandles(dir.path()), 1);
        QCOMPARE(view.isReading(), whilePassRuns);
        view.close();
        QVERIFY(!view.isReading());
        QCOMPARE(cacheHandles(dir.path()), 0);
        QCOMPARE(cacheNames(dir.path()), QStringList());
        QCOMPARE(finished.count(), whilePassRuns ? 0 : 1);
    }

    // A temporary folder that fills up during the pass: the failure says so
    // and names the folder, and the cache leaves neither a name nor a
    // handle nor a byte behind.
    void fullTempFolderLeavesNothing()
    {
        QTemporaryDir dir;
        const QString small = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(small));
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=4m"), QStringLiteral("songloom-test"), small})
            != 0)
            QSKIP("mounting a small tmpfs needs root");
        struct Unmount {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
        } unmount{small};
        // About 7 MB of tiles that do not pack.
        QImage noise(1600, 1600, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, (quint32(x) * 2654435761u ^ quint32(y) * 40503u) * 0x5bd1e995u);
        const QString path = dir.filePath(QStringLiteral("noise.png"));
        QVERIFY(noise.save(path, "PNG"));

        CloudViewer view(path, smallTiles(small));
        QSignalSpy finished(&view, &CloudViewer::finished);
        view.show();
        QVERIFY(finished.wait(30000));
        const QString error = finished.first().first().toString();
        QVERIFY2(error.contains(QStringLiteral("the temporary folder %1 is full (No space left on device)").arg(small)),
                 qPrintable(error));
        QVERIFY(lineShows(&view, error));
        QCOMPARE(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(cacheHandles(small), 0);
        const QStorageInfo storage(small);
        QCOMPARE(storage.bytesAvailable(), storage.bytesTotal());
    }

    void unreadableFileShowsTheReason()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        CloudViewer view(path, smallTiles(dir.path()));
        QSignalSpy finished(&view, &CloudViewer::finished);
        view.show();
        QVERIFY(finished.wait(10000));
        const QString error = finished.first().first().toString();
        QVERIFY2(error.contains(QStringLiteral("is not a PNG file")), qPrintable(error));
        QVERIFY(lineShows(&view, error));
        QCOMPARE(cacheHandles(dir.path()), 0);
    }
};

SONGLOOM_TEST_MAIN(TestCloudViewer)
#include "test_cloud_viewer.moc"
