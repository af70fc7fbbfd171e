// Times Qt's SVG module on a cloud's SVG copy: parsing, then drawing it
// scaled to fit WIDTH pixels across.
//   svg_raster_bench FILE.svg WIDTH [OUT.png]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fprintf(stderr, "usage: %s FILE.svg WIDTH [OUT.png]\n", argv[0]);
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: not an SVG Qt can draw\n", qPrintable(args[1]));
        return 1;
    }
    const double parse = timer.nsecsElapsed() / 1e9;
    const QSize size = svg.defaultSize().scaled(args[2].toInt(), 1 << 30, Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "no memory for a %dx%d picture\n", size.width(), size.height());
        return 1;
    }
    timer.restart();
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    const double render = timer.nsecsElapsed() / 1e9;
    if (args.size() == 4 && !image.save(args[3]))
        return 1;
    std::printf("svg %dx%d drawn at %dx%d parse %.3f s render %.3f s\n", svg.defaultSize().width(),
                svg.defaultSize().height(), size.width(), size.height(), parse, render);
    return 0;
}
