// The main window shows ./data/wordcloud/1_lyricCloud.png on its cloud tab;
// a double click on the preview opens the viewer, which then zooms to 1:1 at
// three places and pans across the picture at 1:1.
//   viewer_bench          (in a folder with data/wordcloud/{shape,font}/ and that picture)
// Prints seconds since the double click and the peak resident memory of the
// whole program.
#include "main/cloud_viewer.h"
#include "main/viewer_canvas.h"
#include "main/mymainform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Runs the event loop until the canvas paints a frame with every tile of its
// level, or gives up after `timeoutMs`.
bool waitSharp(ViewerCanvas *canvas, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    canvas->update();
    QSignalSpy painted(canvas, &ViewerCanvas::painted);
    while (timer.elapsed() < timeoutMs) {
        if (!painted.wait(timeoutMs - int(timer.elapsed())))
            return false;
        for (const QList<QVariant> &frame : painted)
            if (frame.first().toBool())
                return true;
        painted.clear();
    }
    return false;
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(icon);
    MyMainForm window;
    window.show();
    window.user_idEdit->setText(QStringLiteral("1"));
    QElapsedTimer clock;
    clock.start();
    auto seconds = [&] { return clock.nsecsElapsed() / 1e9; };
    QSignalSpy decoded(&window, &MyMainForm::cloudDecoded);
    window.showCloud(QStringLiteral("_lyricCloud.png"));
    if (!decoded.wait(60000))
        return 1;
    std::printf("label decode (the cloud tab)   %.3f s, peak_rss %.1f MiB\n", seconds(), peakMiB());

    clock.restart();
    QTest::mouseDClick(window.cloud_label, Qt::LeftButton);
    auto *view = window.findChild<CloudViewer *>();
    if (!view) {
        std::fprintf(stderr, "no viewer opened\n");
        return 1;
    }
    QSignalSpy opened(view, &CloudViewer::opened);
    QSignalSpy finished(view, &CloudViewer::finished);
    view->resize(1600, 1000);
    ViewerCanvas *canvas = view->canvas();
    if (!opened.wait(30000)) {
        std::fprintf(stderr, "the viewer did not open: %s\n",
                     finished.isEmpty() ? "no answer" : qPrintable(finished.first().first().toString()));
        return 1;
    }
    std::printf("opened (size known)            %.3f s\n", seconds());
    QSignalSpy painted(canvas, &ViewerCanvas::painted);
    if (painted.wait(30000))
        std::printf("first fitted frame (partial)   %.3f s\n", seconds());
    if (finished.isEmpty() && !finished.wait(60000)) {
        std::fprintf(stderr, "the pass did not end\n");
        return 1;
    }
    const QString error = finished.first().first().toString();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    waitSharp(canvas, 30000);
    std::printf("fitted frame complete          %.3f s (scale %.4f), peak_rss so far %.1f MiB\n", seconds(),
                canvas->scale(), peakMiB());

    // Three places, as fractions of the picture.
    const QPointF places[] = {{0.2, 0.25}, {0.5, 0.5}, {0.85, 0.8}};
    for (const QPointF &place : places) {
        canvas->fit();
        const QSize picture = canvas->pictureSize();
        const QPointF target(place.x() * picture.width(), place.y() * picture.height());
        const QPointF at = (target - canvas->pictureAt(QPointF(0, 0))) * canvas->scale();
        const double start = seconds();
        canvas->zoomTo(1.0, at);
        const bool sharp = waitSharp(canvas, 30000);
        std::printf("1:1 at (%.2f, %.2f)             %s in %.3f s\n", place.x(), place.y(),
                    sharp ? "sharp" : "NOT sharp", seconds() - start);
    }

    // Across the middle at 1:1, then from there down the right edge, a screen
    // less a margin per step.
    canvas->fit();
    canvas->zoomTo(1.0, QPointF(0, canvas->height() / 2.0));
    waitSharp(canvas, 30000);
    const QPoint across(canvas->width() - 100, 0);
    const QPoint down(0, canvas->height() - 100);
    for (const QPoint &step : {across, down}) {
        const double panStart = seconds();
        double slowest = 0;
        int steps = 0;
        auto position = [&] {
            return step.x() ? canvas->pictureAt(QPointF(0, 0)).x() : canvas->pictureAt(QPointF(0, 0)).y();
        };
        for (double before = -1; position() > before; ++steps) {
            before = position();
            const double t = seconds();
            drag(canvas, QPoint(50, 50) + step, QPoint(50, 50));
            if (!waitSharp(canvas, 30000)) {
                std::fprintf(stderr, "pan step %d never sharp\n", steps);
                return 1;
            }
            slowest = qMax(slowest, seconds() - t);
        }
        std::printf("pan %-6s at 1:1              %d steps of %d px in %.3f s, slowest step to sharp %.3f s\n",
                    step.x() ? "across" : "down", steps, step.x() + step.y(), seconds() - panStart, slowest);
    }
    {
        QSignalSpy saved(view, &CloudViewer::copySaved);
        const QString copy = QStringLiteral("copy-4096.png");
        const double start = seconds();
        view->saveCopy(copy, CloudViewer::kDefaultCopySide);
        if (!saved.wait(60000) || !saved.first().at(1).toString().isEmpty())
            return 1;
        const QSize size = QImageReader(copy).size();
        std::printf("copy of %dx%d saved          in %.3f s\n", size.width(), size.height(), seconds() - start);
    }
    std::printf("tile cache file                %.1f MB\n", view->cacheBytes() / 1e6);
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Again, now asking for 1:1 low in the picture as soon as it opens, while
    // the pass has not reached there yet.
    clock.restart();
    QTest::mouseDClick(window.cloud_label, Qt::LeftButton);
    view = window.findChild<CloudViewer *>();
    if (!view || !QSignalSpy(view, &CloudViewer::opened).wait(30000))
        return 1;
    view->resize(1600, 1000);
    canvas = view->canvas();
    canvas->fit();
    const QPointF low(0.5 * canvas->pictureSize().width(), 0.85 * canvas->pictureSize().height());
    canvas->zoomTo(1.0, (low - canvas->pictureAt(QPointF(0, 0))) * canvas->scale());
    const bool sharp = waitSharp(canvas, 60000);
    std::printf("1:1 at (0.50, 0.85) from open  %s at %.3f s after the double click (pass %s)\n",
                sharp ? "sharp" : "NOT sharp", seconds(), view->isReading() ? "still reading" : "done");
    view->close();
    std::printf("peak_rss %.1f MiB\n", peakMiB());
    return 0;
}
