// The PNG stream's encoder beside the zlib level-3 writer it replaced, on the
// rows of a real cloud: encode speed on one thread and on all, file size, and
// how fast Qt and libpng read each file back.
//   png_bench CLOUD.png OUT_DIR [BAND_ROWS]
// CLOUD.png is any 8-bit RGB PNG (e.g. one written by cloud_render_bench); its
// rows are decoded once into bands of Format_RGB32, as the renderer hands them over.
#include "cloud/png_stream.h"
#include "util/available_cores.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QRgb>

#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The writer before this encoder, kept here as the yardstick: zlib level 3 on
// filter None rows, pieces ended by a sync flush.
class ZlibPieceDeflater {
public:
    ZlibPieceDeflater()
    {
        if (deflateInit2(&m_zs, 3, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~ZlibPieceDeflater() { deflateEnd(&m_zs); }

    void addRow(const uchar *rgb32, int width)
    {
        m_row.resize(1 + 3 * width);
        uchar *out = reinterpret_cast<uchar *>(m_row.data());
        *out++ = 0;
        const QRgb *pixels = reinterpret_cast<const QRgb *>(rgb32);
        for (int x = 0; x < width; ++x) {
            *out++ = uchar(qRed(pixels[x]));
            *out++ = uchar(qGreen(pixels[x]));
            *out++ = uchar(qBlue(pixels[x]));
        }
        const auto *bytes = reinterpret_cast<const Bytef *>(m_row.constData());
        m_piece.adler = adler32(m_piece.adler, bytes, uInt(m_row.size()));
        m_piece.rawBytes += m_row.size();
        m_zs.next_in = const_cast<Bytef *>(bytes);
        m_zs.avail_in = uInt(m_row.size());
        run(Z_NO_FLUSH);
    }
    png::Piece finish(bool last)
    {
        m_zs.next_in = nullptr;
        m_zs.avail_in = 0;
        run(last ? Z_FINISH : Z_SYNC_FLUSH);
        png::Piece piece = std::move(m_piece);
        m_piece = png::Piece();
        deflateReset(&m_zs);
        return piece;
    }

private:
    void run(int flush)
    {
        Bytef buffer[1 << 16];
        int rc;
        do {
            m_zs.next_out = buffer;
            m_zs.avail_out = sizeof buffer;
            rc = deflate(&m_zs, flush);
            m_piece.deflated.append(reinterpret_cast<const char *>(buffer), int(sizeof buffer - m_zs.avail_out));
        } while (m_zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }

    z_stream m_zs{};
    QByteArray m_row;
    png::Piece m_piece;
};

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// The picture as bands of Format_RGB32 rows, read with libpng row by row.
std::vector<QImage> readBands(const QString &path, int bandRows)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        throw std::runtime_error("cannot open " + path.toStdString());
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    std::vector<QImage> bands;
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        std::fclose(file);
        throw std::runtime_error("libpng failed on " + path.toStdString());
    }
    png_init_io(reader, file);
    png_read_info(reader, info);
    png_set_bgr(reader);
    png_set_filler(reader, 0xff, PNG_FILLER_AFTER); // BGRA bytes: Format_RGB32 on little-endian
    const int width = int(png_get_image_width(reader, info)), height = int(png_get_image_height(reader, info));
    for (int top = 0; top < height; top += bandRows) {
        QImage band(width, qMin(bandRows, height - top), QImage::Format_RGB32);
        for (int y = 0; y < band.height(); ++y)
            png_read_row(reader, band.scanLine(y), nullptr);
        bands.push_back(std::move(band));
    }
    png_destroy_read_struct(&reader, &info, nullptr);
    std::fclose(file);
    return bands;
}

// Encodes every band on `threads` threads, each band with the deflater of
// the thread that took it, as the renderer does.
template <class Deflater>
std::vector<png::Piece> encode(const std::vector<QImage> &bands, int threads)
{
    std::vector<png::Piece> pieces(bands.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        Deflater deflater;
        for (size_t band; (band = next++) < bands.size();) {
            const QImage &image = bands[band];
            for (int y = 0; y < image.height(); ++y)
                deflater.addRow(image.constScanLine(y), image.width());
            pieces[band] = deflater.finish(band + 1 == bands.size());
        }
    };
    std::vector<std::thread> crew;
    for (int i = 1; i < threads; ++i)
        crew.emplace_back(work);
    work();
    for (std::thread &t : crew)
        t.join();
    return pieces;
}

qint64 writeFile(const QString &path, QSize size, const std::vector<png::Piece> &pieces)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    png::StreamWriter writer(file, size);
    for (const png::Piece &piece : pieces)
        writer.add(piece);
    if (!writer.finish())
        throw std::runtime_error("cannot write " + path.toStdString());
    return file.size();
}

// Reads every row with libpng.
double libpngRead(const QString &path)
{
    return seconds([&] {
        FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!file)
            throw std::runtime_error("cannot open " + path.toStdString());
        png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(reader);
        std::vector<png_byte> row; // made before setjmp, so a longjmp skips no constructor
        if (setjmp(png_jmpbuf(reader))) {
            png_destroy_read_struct(&reader, &info, nullptr);
            std::fclose(file);
            throw std::runtime_error("libpng failed on " + path.toStdString());
        }
        png_init_io(reader, file);
        png_read_info(reader, info);
        row.resize(png_get_rowbytes(reader, info));
        for (png_uint_32 y = 0; y < png_get_image_height(reader, info); ++y)
            png_read_row(reader, row.data(), nullptr);
        png_read_end(reader, nullptr);
        png_destroy_read_struct(&reader, &info, nullptr);
        std::fclose(file);
    });
}

double qtRead(const QString &path, QSize scaled)
{
    QImage image;
    const double time = seconds([&] {
        QImageReader reader(path);
        if (scaled.isValid())
            reader.setScaledSize(scaled);
        image = reader.read();
    });
    if (image.isNull())
        throw std::runtime_error("Qt cannot read " + path.toStdString());
    return time;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s CLOUD.png OUT_DIR [BAND_ROWS]\n", argv[0]);
        return 2;
    }
    try {
        const int bandRows = args.size() > 3 ? args[3].toInt() : 64;
        const std::vector<QImage> bands = readBands(args[1], bandRows);
        const QSize size(bands.front().width(), int((bands.size() - 1) * bandRows + bands.back().height()));
        const double rawMB = double(size.height()) * (1 + 3 * size.width()) / 1e6;
        const int cores = availableCores();
        std::printf("%dx%d, %.0f MB of raw rows, %zu bands of %d, %d cores\n", size.width(), size.height(), rawMB,
                    bands.size(), bandRows, cores);

        // The floor: one read of every band's pixels, as any encoder must do.
        quint32 sink = 0;
        const double readOnce = seconds([&] {
            for (const QImage &band : bands) {
                const auto *p = reinterpret_cast<const quint32 *>(band.constBits());
                quint32 acc = 0;
                for (qsizetype i = 0, n = band.sizeInBytes() / 4; i < n; ++i)
                    acc |= p[i];
                sink |= acc;
            }
        });
        std::printf("memory: one read of the bands, 1 thread %.3f s (%.0f MB/s of raw rows)%s\n", readOnce,
                    rawMB / readOnce, sink ? "" : " ");

        struct Encoder {
            const char *name;
            std::function<std::vector<png::Piece>(int)> run;
            QString path;
        };
        const QString out = args[2];
        Encoder encoders[] = {
            {"zlib-3", [&](int threads) { return encode<ZlibPieceDeflater>(bands, threads); },
             out + QStringLiteral("/zlib-3.png")},
            {"runs  ", [&](int threads) { return encode<png::PieceDeflater>(bands, threads); },
             out + QStringLiteral("/runs.png")},
        };
        qint64 sizes[2];
        for (int e = 0; e < 2; ++e) {
            Encoder &encoder = encoders[e];
            std::vector<png::Piece> pieces;
            const double one = seconds([&] { pieces = encoder.run(1); });
            const double all = seconds([&] { pieces = encoder.run(cores); });
            sizes[e] = writeFile(encoder.path, size, pieces);
            std::printf("%s encode 1 thread %.3f s (%.0f MB/s), %d threads %.3f s (%.0f MB/s); file %lld bytes "
                        "(%+.1f %%)\n",
                        encoder.name, one, rawMB / one, cores, all, rawMB / all, static_cast<long long>(sizes[e]),
                        100.0 * (double(sizes[e]) / double(sizes[0]) - 1));
        }
        // Reads alternate between the files, best of five each, so both see the same machine.
        const QSize label(621, 421);
        double qtWhole[2] = {1e9, 1e9}, qtScaled[2] = {1e9, 1e9}, libpng[2] = {1e9, 1e9};
        for (int round = 0; round < 5; ++round)
            for (int e = 0; e < 2; ++e) {
                qtWhole[e] = qMin(qtWhole[e], qtRead(encoders[e].path, QSize()));
                qtScaled[e] = qMin(qtScaled[e], qtRead(encoders[e].path, label));
                libpng[e] = qMin(libpng[e], libpngRead(encoders[e].path));
            }
        for (int e = 0; e < 2; ++e)
            std::printf("%s read: Qt whole %.3f s, Qt scaled to %dx%d %.3f s, libpng rows %.3f s\n", encoders[e].name,
                        qtWhole[e], label.width(), label.height(), qtScaled[e], libpng[e]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
