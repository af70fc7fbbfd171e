#include "cloud/band_writer.h"

#include "cloud/band_crew.h"
#include "cloud/cloud_error.h"
#include "cloud/png_stream.h"

#include <QSaveFile>

#include <memory>
#include <vector>

namespace cloud {

namespace {

constexpr int kBandRows = 64;

// What a thread of the crew draws and deflates into. One row at a time: a
// row stays in the cache from its drawing to its deflating, where a band of
// rows of a large picture would not.
struct BandBuffers {
    std::vector<quint32> line;
    int drawn = -1; // the row `line` holds
    png::PieceDeflater deflater;
};

// Hands every write on to `file` whole. A short write carries no reason; the
// retry of the rest fails with one (a full disk says so), which the file then
// holds for its error string.
class WholeWrites : public QIODevice {
public:
    explicit WholeWrites(QSaveFile &file) : m_file(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 size) override
    {
        for (qint64 done = 0; done < size;) {
            const qint64 written = m_file.write(data + done, size - done);
            if (written <= 0)
                return -1;
            done += written;
        }
        return size;
    }

private:
    QSaveFile &m_file;
};

CloudError writeError(const QString &path, const QSaveFile &file)
{
    return CloudError(QStringLiteral("cannot write word cloud \"%1\": %2").arg(path, file.errorString()).toStdString(),
                      CloudError::Kind::Output);
}

} // namespace

void writeBandedPng(const QString &path, QSize size, int threads, const DrawRow &draw)
{
    QSaveFile file(path);
    // Unbuffered: a failed write then keeps the system's description of the
    // failure; behind Qt's write buffer it is lost ("Unknown error"). The PNG
    // stream writes whole chunks, so the writes stay few.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw writeError(path, file);
    WholeWrites out(file);
    png::StreamWriter writer(out, size);

    const int bands = (size.height() + kBandRows - 1) / kBandRows;
    threads = qBound(1, threads, bands);
    std::vector<std::unique_ptr<BandBuffers>> buffers(static_cast<size_t>(threads));
    auto make = [&](int band, int thread) {
        std::unique_ptr<BandBuffers> &own = buffers[size_t(thread)];
        if (!own) {
            own = std::make_unique<BandBuffers>();
            own->line.resize(size_t(size.width()));
        }
        const int top = band * kBandRows, end = qMin(top + kBandRows, size.height());
        for (int y = top; y < end; ++y) {
            draw(y, own->drawn, own->line.data());
            own->drawn = y;
            own->deflater.addRow(reinterpret_cast<const uchar *>(own->line.data()), size.width());
        }
        return own->deflater.finish(band == bands - 1);
    };
    // On a failure the unfinished temporary file goes with `file`.
    const bool ok = runBandCrew(bands, threads, make, [&](const png::Piece &piece) { return writer.add(piece); });
    if (!ok || !writer.finish() || !file.commit())
        throw writeError(path, file);
}

} // namespace cloud
