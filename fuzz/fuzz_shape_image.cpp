// Any bytes as a shape image file, named .jpg, .png or .bmp by the first byte
// (the reader trusts the name first, then the content), read as the cloud
// builder reads a shape and made into a cloud with the shipped font. A shape
// may only fail with a null image or a CloudError.

#include "fuzz_check.h"
#include "fuzz_gui.h"
#include "word_cloud.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

constexpr qint64 kWholeDecodePixels = 64 * 1024 * 1024;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static const QTemporaryDir dir;
    static const char *const suffixes[] = {".jpg", ".png", ".bmp"};
    if (size == 0)
        return 0;
    const QString path = dir.filePath(QStringLiteral("shape") + QLatin1String(suffixes[data[0] % 3]));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the shape file");
        file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    }

    QImageReader reader(path);
    // The builder still decodes a shape whole: a declared 30000x30000 JPEG
    // costs gigabytes before the canvas scales it down. Such sizes are left
    // out here until shapes are decoded at canvas size, so that the fuzzer
    // explores the decoders rather than the allocator's limit.
    const QSize declared = reader.size();
    if (qint64(declared.width()) * declared.height() > kWholeDecodePixels)
        return 0;
    const QImage mask = reader.read();
    if (mask.isNull())
        return 0;
    try {
        CloudRenderer renderer(cloudSettings(
            mask, QStringLiteral(SONGLOOM_SOURCE_DIR "/data/wordcloud/font/wqy-microhei.ttc")));
        const QSize canvas = renderer.canvasSize();
        FUZZ_CHECK(!canvas.isEmpty() && canvas.width() <= 1920 && canvas.height() <= 1080,
                   "the canvas is not fitted into 1920x1080");
        renderer.generate({{QStringLiteral("lyric"), 1.0}, {QStringLiteral("歌词"), 0.5}});
        FUZZ_CHECK(renderer.placedWords() <= 2, "more words placed than given");
    } catch (const CloudError &) {
    }
    return 0;
}
