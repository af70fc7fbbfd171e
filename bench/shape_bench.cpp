// Reads one shape image as a cloud build does and prints its decoded size or
// the refusal, for bench/shape_bombs.sh, which times it and takes its peak
// memory. Also writes the JPEGs that script reads.
//   shape_bench SHAPE
//   shape_bench --progressive|--baseline WIDTH HEIGHT OUT.jpg
#include "word_cloud.h"

#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && (args[1] == QLatin1String("--progressive") || args[1] == QLatin1String("--baseline"))) {
        QImage image(args[2].toInt(), args[3].toInt(), QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
            std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)) + image.width() / 4, image.width() / 2,
                        qRgb(0, 0, 0));
        QImageWriter writer(args[4], "jpeg");
        writer.setProgressiveScanWrite(args[1] == QLatin1String("--progressive"));
        writer.setQuality(80);
        return writer.write(image) ? 0 : 1;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s SHAPE | --progressive|--baseline WIDTH HEIGHT OUT.jpg\n", argv[0]);
        return 2;
    }
    try {
        const QImage shape = readShape(args[1]);
        std::printf("read %dx%d\n", shape.width(), shape.height());
    } catch (const std::exception &e) {
        std::printf("refused: %s\n", e.what());
    }
    return 0;
}
