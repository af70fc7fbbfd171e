#include "cloud/band_writer.h"

#include "cloud/band_crew.h"
#include "cloud/png_stream.h"
#include "cloud/renderer.h"

#include <QImage>
#include <QSaveFile>

#include <memory>
#include <vector>

namespace cloud {

namespace {

constexpr int kBandRows = 64;
constexpr int kDeflateLevel = 3;

// What a thread of the crew draws and deflates into.
struct BandBuffers {
    QImage image;
    png::PieceDeflater deflater{kDeflateLevel};
};

CloudError writeError(const QString &path, const QSaveFile &file)
{
    return CloudError(
        QStringLiteral("cannot write word cloud \"%1\": %2").arg(path, file.errorString()).toStdString());
}

} // namespace

void writeBandedPng(const QString &path, QSize size, int threads, const DrawBand &draw)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw writeError(path, file);
    png::StreamWriter writer(file, size);

    const int bands = (size.height() + kBandRows - 1) / kBandRows;
    threads = qBound(1, threads, bands);
    std::vector<std::unique_ptr<BandBuffers>> buffers(static_cast<size_t>(threads));
    auto make = [&](int band, int thread) {
        std::unique_ptr<BandBuffers> &own = buffers[size_t(thread)];
        if (!own) {
            own = std::make_unique<BandBuffers>();
            own->image = QImage(size.width(), kBandRows, QImage::Format_RGB32);
            if (own->image.isNull())
                throw CloudError(QStringLiteral("out of memory for a %1x%2 band")
                                     .arg(size.width())
                                     .arg(kBandRows)
                                     .toStdString());
        }
        const int top = band * kBandRows, rows = qMin(kBandRows, size.height() - top);
        draw(top, rows, own->image);
        for (int y = 0; y < rows; ++y)
            own->deflater.addRow(own->image.constScanLine(y), size.width());
        return own->deflater.finish(band == bands - 1);
    };
    // On a failure the unfinished temporary file goes with `file`.
    const bool ok = runBandCrew(bands, threads, make, [&](const png::Piece &piece) { return writer.add(piece); });
    if (!ok || !writer.finish() || !file.commit())
        throw writeError(path, file);
}

} // namespace cloud
