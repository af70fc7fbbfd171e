// Any bytes as a font file, through the cloud settings into a small cloud of
// Latin and Chinese words. A font may only fail with a CloudError.

#include "fuzz_check.h"
#include "fuzz_gui.h"
#include "word_cloud.h"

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
    // A small dark shape keeps each run to a small canvas.
    static const QImage mask = [] {
        QImage image(96, 64, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }();
    const QString path = dir.filePath(QStringLiteral("font.ttf"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the font file");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        CloudRenderer renderer(cloudSettings(mask, path));
        renderer.generate(
            {{QStringLiteral("Baby"), 1.0}, {QStringLiteral("歌词"), 0.6}, {QStringLiteral("u3000"), 0.3}});
        FUZZ_CHECK(renderer.placedWords() <= 3, "more words placed than given");
    } catch (const CloudError &) {
    }
    return 0;
}
