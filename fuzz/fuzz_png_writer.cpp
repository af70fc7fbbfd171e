// The streamed PNG writer round trip: a small picture from the input, cut
// into bands that are deflated as separate pieces (one deflater reused, or a
// fresh one per band as the band threads do), must decode to the same pixels
// with Qt's reader and with libpng.

#include "fuzz_check.h"
#include "cloud/png_stream.h"

#include <QBuffer>
#include <QImage>

#include <png.h>

#include <memory>
#include <vector>

namespace {

// The picture as libpng decodes it, as 8-bit RGB rows; empty when it fails.
std::vector<unsigned char> decodeWithLibpng(const QByteArray &bytes, int &width, int &height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size())))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    if (size < 5)
        return 0;
    const int width = 1 + data[0] % 48;
    const int height = 1 + data[1] % 48;
    const int bandRows = 1 + data[2] % height;
    // data[3] is not read; it stays so that the corpus keeps its layout.
    const bool freshDeflaterPerBand = data[4] & 1;
    const unsigned char *pixels = data + 5;
    const size_t pixelBytes = size - 5;

    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * width + x) * 3;
            const auto byte = [&](size_t i) { return pixelBytes ? pixels[(at + i) % pixelBytes] : 0; };
            picture.setPixel(x, y, qRgb(byte(0), byte(1), byte(2)));
        }
    }

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    png::StreamWriter writer(out, picture.size());
    auto deflater = std::make_unique<png::PieceDeflater>();
    for (int top = 0; top < height; top += bandRows) {
        const int end = qMin(height, top + bandRows);
        if (freshDeflaterPerBand)
            deflater = std::make_unique<png::PieceDeflater>();
        for (int y = top; y < end; ++y)
            deflater->addRow(picture.constScanLine(y), width);
        FUZZ_CHECK(writer.add(deflater->finish(end == height)), "a piece was not written");
    }
    FUZZ_CHECK(writer.finish(), "the picture was not finished");
    const QByteArray bytes = out.data();

    const QImage byQt = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGB32);
    FUZZ_CHECK(byQt.size() == picture.size(), "Qt reads another size");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            FUZZ_CHECK(byQt.pixel(x, y) == picture.pixel(x, y), "Qt reads other pixels");

    int w = 0, h = 0;
    const std::vector<unsigned char> byLibpng = decodeWithLibpng(bytes, w, h);
    FUZZ_CHECK(!byLibpng.empty() && w == width && h == height, "libpng cannot read the picture");
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char *p = byLibpng.data() + (size_t(y) * width + x) * 3;
            FUZZ_CHECK(qRgb(p[0], p[1], p[2]) == picture.pixel(x, y), "libpng reads other pixels");
        }
    }
    return 0;
}
