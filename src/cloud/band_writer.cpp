#include "cloud/band_writer.h"

#include "cloud/band_crew.h"
#include "cloud/png_stream.h"
#include "cloud/whole_writes.h"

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

} // namespace

void writeBandedPng(const QString &path, QSize size, int threads, const DrawRow &draw)
{
    QSaveFile file(path);
    // Unbuffered, as WholeWrites needs: the PNG stream writes whole chunks,
    // so the writes stay few.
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
