// Any bytes as the picture file the viewer opens, read as its pass reads it:
// the PNG rows into a tile pyramid with small tiles. A picture may only fail
// with a ViewerError; one that is read whole has every level readable.

#include "fuzz_check.h"
#include "fuzz_gui.h"
#include "viewer/pyramid_builder.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the picture file");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    viewer::PyramidOptions options;
    options.tileSide = 16;
    options.overviewSide = 32;
    options.cacheFolder = dir.path();
    try {
        viewer::PngRowReader reader(path);
        viewer::checkBuildable(reader.size());
        viewer::TilePyramid pyramid(reader.size(), reader.hasAlpha(), options);
        std::atomic_bool cancelled{false};
        FUZZ_CHECK(viewer::buildPyramid(reader, pyramid, cancelled), "an uncancelled pass ended early");
        for (int level = 0; level <= pyramid.overviewLevel(); ++level) {
            const QSize levelSize = pyramid.levelSize(level);
            const QImage whole = pyramid.region(level, QRect(QPoint(0, 0), levelSize));
            FUZZ_CHECK(whole.size() == levelSize, "a level's region has the wrong size");
        }
    } catch (const ViewerError &) {
    }
    return 0;
}
