#include "png_rows.h"

#include <QFile>
#include <QFileInfo>

#include "util/png_errors.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace viewer {

// Owns the file and libpng's structures, so that a constructor that throws
// half way still lets go of them.
struct PngRowReader::Impl {
    ~Impl()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
    QString path;
    std::FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    util::PngErrorText errors;
    QSize size;
    bool alpha = false;
    int rowsLeft = 0;
};

namespace {

// The reason a read came up short: the system's error, or the file's end.
void onRead(png_structp png, png_bytep data, png_size_t length)
{
    auto *d = static_cast<PngRowReader::Impl *>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, d->file) == length)
        return;
    if (std::ferror(d->file))
        png_error(png, std::strerror(errno));
    png_error(png, "the file ends early (truncated)");
}

// Every libpng call that can fail goes through the two functions below,
// which hold no C++ object that needs a destructor.
bool readHeader(PngRowReader::Impl *d)
{
    if (setjmp(png_jmpbuf(d->png)))
        return false;
    png_read_info(d->png, d->info);
    if (png_get_interlace_type(d->png, d->info) != PNG_INTERLACE_NONE)
        png_error(d->png, "interlaced PNG files are not supported; save the picture without interlacing");
    png_set_expand(d->png); // palette, low bit depths and tRNS to 8-bit RGB(A)
    png_set_scale_16(d->png);
    png_set_gray_to_rgb(d->png);
    png_read_update_info(d->png, d->info);
    return true;
}

bool readRowsSafely(PngRowReader::Impl *d, unsigned char *rows, int count, qsizetype stride)
{
    if (setjmp(png_jmpbuf(d->png)))
        return false;
    for (int i = 0; i < count; ++i)
        png_read_row(d->png, rows + i * stride, nullptr);
    return true;
}

} // namespace

PngRowReader::PngRowReader(const QString &path) : d(new Impl)
{
    d->path = path;
    // Opening a FIFO or a device waits for a writer that may never come.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw ViewerError(QStringLiteral("%1 is not a regular file").arg(path));
    d->file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!d->file)
        throw ViewerError(
            QStringLiteral("cannot open %1 (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    unsigned char signature[8] = {};
    const size_t got = std::fread(signature, 1, sizeof signature, d->file);
    if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0)
        throw ViewerError(QStringLiteral("%1 is not a PNG file").arg(path));
    d->png = util::createPngReader(&d->errors);
    if (d->png)
        d->info = png_create_info_struct(d->png);
    if (!d->info)
        throw ViewerError(QStringLiteral("cannot read %1 (out of memory)").arg(path));
    png_set_read_fn(d->png, d.get(), onRead);
#ifdef PNG_IGNORE_ADLER32
    // Every IDAT chunk's CRC is still checked, which finds damage as well;
    // the zlib checksum would cost a third of the pass over a large picture.
    png_set_option(d->png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_set_sig_bytes(d->png, sizeof signature);
    if (!readHeader(d.get()))
        throw ViewerError(QStringLiteral("cannot read %1 (%2)").arg(path, QString::fromUtf8(d->errors.message)));
    d->size = QSize(int(png_get_image_width(d->png, d->info)), int(png_get_image_height(d->png, d->info)));
    d->alpha = png_get_channels(d->png, d->info) == 4;
    d->rowsLeft = d->size.height();
}

PngRowReader::~PngRowReader() = default;

QSize PngRowReader::size() const
{
    return d->size;
}
bool PngRowReader::hasAlpha() const
{
    return d->alpha;
}
int PngRowReader::bytesPerPixel() const
{
    return d->alpha ? 4 : 3;
}

void PngRowReader::readRows(unsigned char *rows, int count, qsizetype stride)
{
    if (count > d->rowsLeft)
        throw ViewerError(QStringLiteral("cannot read %1 (no rows left)").arg(d->path));
    if (!readRowsSafely(d.get(), rows, count, stride))
        throw ViewerError(QStringLiteral("cannot read %1 (%2)").arg(d->path, QString::fromUtf8(d->errors.message)));
    d->rowsLeft -= count;
}

} // namespace viewer
