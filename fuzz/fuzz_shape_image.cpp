// Any bytes as a shape image file, named .jpg, .png or .bmp by the first byte
// (the reader trusts the name first, then the content), read as the cloud
// builder reads a shape (readShape) and made into a cloud with the shipped
// font. A shape may only fail with a CloudError.

#include "fuzz_check.h"
#include "fuzz_gui.h"
#include "word_cloud.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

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

    // A shape comes back no larger than the canvas unless the size its file
    // declares is within it: a huge declared size is refused or decoded at
    // the canvas size, never allocated whole.
    const QSize declared = QImageReader(path).size();
    QImage mask;
    try {
        mask = readShape(path);
    } catch (const CloudError &) {
        return 0;
    }
    FUZZ_CHECK(!mask.isNull(), "a null shape returned without an error");
    const QSize bound = declared.isValid() ? declared.expandedTo(cloudCanvas) : cloudCanvas;
    FUZZ_CHECK(mask.width() <= bound.width() && mask.height() <= bound.height(),
               "a shape decoded larger than both its declared size and the canvas");
    try {
        CloudRenderer renderer(
            cloudSettings(mask, QStringLiteral(SONGLOOM_SOURCE_DIR "/data/wordcloud/font/wqy-microhei.ttc")));
        const QSize canvas = renderer.canvasSize();
        FUZZ_CHECK(!canvas.isEmpty() && canvas.width() <= 1920 && canvas.height() <= 1080,
                   "the canvas is not fitted into 1920x1080");
        renderer.generate({{QStringLiteral("lyric"), 1.0}, {QStringLiteral("歌词"), 0.5}});
        FUZZ_CHECK(renderer.placedWords() <= 2, "more words placed than given");
    } catch (const CloudError &) {
    }
    return 0;
}
