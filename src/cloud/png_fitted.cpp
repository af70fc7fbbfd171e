#include "cloud/png_fitted.h"

#include "util/png_errors.h"

#include <QFile>

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The ancillary chunks libpng knows, but tRNS.
const png_byte kSkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
                                  "sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kSkippedChunkCount = 18;

// Per target pixel: the sums of the premultiplied channels of the source
// pixels that fall into it, and their count.
struct Buckets {
    QSize size;
    std::vector<uint32_t> sums; // 4 per pixel: b, g, r, a
    std::vector<uint32_t> counts;
    std::vector<uint32_t> column; // per source column: its target column
};

// One decoded row of RGBA pixels at source row `y` of `height`, pixel i at
// column x0 + i * dx (interlaced passes hold every dx-th pixel).
void addRow(Buckets &b, const png_byte *row, uint32_t pixels, uint32_t y, uint32_t x0, uint32_t dx, uint32_t height)
{
    const uint32_t ty = uint32_t(uint64_t(y) * uint32_t(b.size.height()) / height);
    uint32_t *sums = b.sums.data() + size_t(ty) * b.size.width() * 4;
    uint32_t *counts = b.counts.data() + size_t(ty) * b.size.width();
    for (uint32_t i = 0; i < pixels; ++i) {
        const uint32_t tx = b.column[x0 + i * dx];
        const png_byte *p = row + size_t(i) * 4;
        const uint32_t a = p[3];
        const auto pm = [a](uint32_t c) { return a == 255 ? c : (c * a + 127) / 255; };
        sums[tx * 4 + 0] += pm(p[2]);
        sums[tx * 4 + 1] += pm(p[1]);
        sums[tx * 4 + 2] += pm(p[0]);
        sums[tx * 4 + 3] += a;
        ++counts[tx];
    }
}

} // namespace

QImage decodePngFitted(const QString &path, QSize size, QString *error)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return QImage();
    }
    util::PngErrorText failure;
    png_structp png = util::createPngReader(&failure);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(file);
        *error = QStringLiteral("out of memory");
        return QImage();
    }
    // Everything setjmp may come back to lives outside this frame's registers.
    auto *buckets = new Buckets{size,
                                std::vector<uint32_t>(size_t(size.width()) * size.height() * 4, 0),
                                std::vector<uint32_t>(size_t(size.width()) * size.height(), 0),
                                {}};
    auto *row = new std::vector<png_byte>;
    QImage image;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
        // A shape needs none of the ancillary chunks but the transparency,
        // and unpacking their text and profiles can cost gigabytes: they
        // are skipped unread, and what is kept of any chunk stays small.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
        png_set_chunk_cache_max(png, 64);
        png_set_chunk_malloc_max(png, 1 << 20);
        png_read_info(png, info);
        const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        row->resize(size_t(width) * 4);
        buckets->column.resize(width);
        for (uint32_t x = 0; x < width; ++x)
            buckets->column[x] = uint32_t(uint64_t(x) * uint32_t(size.width()) / width);
        if (png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7) {
            // Without libpng's interlace handling each pass comes as a
            // picture of its own: every pixel still lands in its bucket.
            for (int pass = 0; pass < 7; ++pass) {
                const uint32_t cols = PNG_PASS_COLS(width, pass), rows = PNG_PASS_ROWS(height, pass);
                if (cols == 0 || rows == 0)
                    continue;
                for (uint32_t r = 0; r < rows; ++r) {
                    png_read_row(png, row->data(), nullptr);
                    const uint32_t y = PNG_PASS_START_ROW(pass) + (r << PNG_PASS_ROW_SHIFT(pass));
                    addRow(*buckets, row->data(), cols, y, PNG_PASS_START_COL(pass), 1u << PNG_PASS_COL_SHIFT(pass),
                           height);
                }
            }
        } else {
            for (uint32_t y = 0; y < height; ++y) {
                png_read_row(png, row->data(), nullptr);
                addRow(*buckets, row->data(), width, y, 0, 1, height);
            }
        }
        png_read_end(png, nullptr);

        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            const uint32_t *sums = buckets->sums.data() + size_t(y) * size.width() * 4;
            const uint32_t *counts = buckets->counts.data() + size_t(y) * size.width();
            for (int x = 0; x < size.width(); ++x) {
                const uint32_t n = counts[x] ? counts[x] : 1;
                const auto avg = [&](int c) { return (sums[x * 4 + c] + n / 2) / n; };
                line[x] = qRgba(int(avg(2)), int(avg(1)), int(avg(0)), int(avg(3)));
            }
        }
    } else {
        image = QImage();
        *error = QString::fromUtf8(failure.message);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    delete row;
    delete buckets;
    return image;
}
