#include "cloud/renderer.h"

#include "cloud/band_writer.h"
#include "cloud/layout.h"
#include "cloud/word_raster.h"
#include "util/available_cores.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <vector>

namespace {

constexpr qreal kOutlineSize = 2048; // glyph outlines are taken once at this size and scaled
// Each drawing thread keeps the coverage buffer of the largest word it drew,
// a few megabytes at 16x: the cap bounds their sum on machines of many cores.
constexpr int kMaxThreads = 16;

int drawingThreads()
{
    return qMin(availableCores(), kMaxThreads);
}

CloudError cloudError(const QString &text, CloudError::Kind kind = CloudError::Kind::Other)
{
    return CloudError(text.toStdString(), kind);
}

bool drawable(const QRawFont &font, const QString &word)
{
    const QVector<uint> characters = word.toUcs4();
    return std::all_of(characters.begin(), characters.end(),
                       [&](uint character) { return font.supportsCharacter(character); });
}

} // namespace

struct CloudRenderer::Impl {
    CloudSettings settings;
    QRawFont font;
    QSize canvas;
    cloud::PixelBits closed;
    std::vector<cloud::PlacedWord> words;
    std::vector<cloud::WordRaster> rasters; // the words at the output scale
    int skipped = 0;
    bool generated = false;
};

CloudRenderer::CloudRenderer(const CloudSettings &settings) : d(std::make_unique<Impl>())
{
    d->settings = settings;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw CloudError("the word-cloud renderer needs a QGuiApplication");
    if (settings.scale < 1 || settings.maxWords < 1)
        throw cloudError(QStringLiteral("invalid word-cloud settings: scale %1, at most %2 words")
                             .arg(settings.scale)
                             .arg(settings.maxWords));
    const QString &path = settings.fontPath;
    if (!QFileInfo(path).isFile())
        throw cloudError(QStringLiteral("cannot open font file \"%1\": no such file").arg(path),
                         CloudError::Kind::Font);
    d->font = QRawFont(path, kOutlineSize, QFont::PreferNoHinting);
    if (!d->font.isValid())
        throw cloudError(QStringLiteral("cannot open font file \"%1\": not a font").arg(path), CloudError::Kind::Font);

    if (settings.mask.isNull()) {
        d->canvas = QSize(settings.width, settings.height);
        d->closed.assign(size_t((qMax(0, settings.width) + 63) / 64) * qMax(0, settings.height), 0);
    } else {
        QImage mask = settings.mask;
        if (mask.width() > settings.width || mask.height() > settings.height)
            mask = mask.scaled(settings.width, settings.height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        d->canvas = mask.size();
        d->closed = cloud::closedPixels(mask.convertToFormat(QImage::Format_RGB32));
    }
    if (d->canvas.isEmpty())
        throw cloudError(
            QStringLiteral("empty word-cloud canvas %1x%2").arg(d->canvas.width()).arg(d->canvas.height()));
}

CloudRenderer::~CloudRenderer() = default;

void CloudRenderer::generate(const WordWeights &frequencies)
{
    d->generated = false;
    d->words.clear();
    d->rasters.clear();
    if (frequencies.isEmpty())
        throw CloudError("no words to draw in the word cloud");
    WordWeights words;
    for (const auto &entry : frequencies)
        if (drawable(d->font, entry.first))
            words.append(entry);
    d->skipped = int(frequencies.size() - words.size());
    if (words.isEmpty())
        throw cloudError(QStringLiteral("the font \"%1\" cannot draw any of the %2 words")
                             .arg(d->settings.fontPath)
                             .arg(frequencies.size()),
                         CloudError::Kind::Font);
    const cloud::LayoutRules rules{d->settings.maxWords, d->settings.maxFontSize, d->settings.seed};
    // Each word is drawn at the output scale as soon as it is placed, on the
    // cores the search leaves, but on two at least: on two cores one drawing
    // thread beside the search left the layout a fifth slower than two.
    const int threads = drawingThreads();
    cloud::RasterCrew crew(d->settings.scale, threads, qMax(2, threads - cloud::searchThreads(d->canvas)));
    d->words = cloud::layOut(words, d->font, d->canvas, d->closed, rules,
                             [&](const cloud::PlacedWord &word) { crew.add(word); });
    if (d->words.empty())
        throw CloudError("the shape leaves no room for words");
    d->rasters = crew.finish();
    d->generated = true;
}

void CloudRenderer::toFile(const QString &path) const
{
    if (!d->generated)
        throw CloudError("no word cloud to write: nothing was generated");
    const int scale = d->settings.scale;
    // The rasters crossing each canvas row, in placing order, the order they blend in.
    std::vector<std::vector<const cloud::WordRaster *>> crossing(size_t(d->canvas.height()));
    for (const cloud::WordRaster &raster : d->rasters)
        for (int row = raster.top() / scale; row * scale < raster.bottom(); ++row)
            crossing[size_t(row)].push_back(&raster);
    const QRgb background = d->settings.background.rgb();
    const int width = outputSize().width();
    const auto forWordsOn = [&](int y, auto &&use) {
        for (const cloud::WordRaster *raster : crossing[size_t(y / scale)])
            if (raster->top() <= y && y < raster->bottom())
                use(*raster);
    };
    cloud::writeBandedPng(path, outputSize(), drawingThreads(), [&](int y, int previous, quint32 *line) {
        // Only the words of the row before left anything but background.
        if (previous < 0)
            std::fill_n(line, width, background);
        else
            forWordsOn(previous, [&](const cloud::WordRaster &raster) {
                std::fill(line + raster.left(), line + raster.right(), background);
            });
        forWordsOn(y, [&](const cloud::WordRaster &raster) { raster.blendRow(line, y); });
    });
}

QImage CloudRenderer::preview(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(d->settings.background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal sx = qreal(size.width()) / d->canvas.width(), sy = qreal(size.height()) / d->canvas.height();
    for (const cloud::PlacedWord &word : d->words) {
        painter.setTransform(QTransform::fromScale(sx, sy).translate(word.box.left(), word.box.top()));
        painter.fillPath(word.path, word.color);
    }
    return image;
}

QSize CloudRenderer::canvasSize() const
{
    return d->canvas;
}

QSize CloudRenderer::outputSize() const
{
    return d->canvas * d->settings.scale;
}

int CloudRenderer::placedWords() const
{
    return int(d->words.size());
}

int CloudRenderer::skippedWords() const
{
    return d->skipped;
}

QVector<CloudWord> CloudRenderer::placements() const
{
    return QVector<CloudWord>(d->words.begin(), d->words.end());
}

CloudDrawing CloudRenderer::drawing() const
{
    CloudDrawing drawing{d->canvas, d->settings.scale, d->settings.background, placements(), {}};
    drawing.outlines.reserve(int(d->words.size()));
    for (const cloud::PlacedWord &word : d->words)
        drawing.outlines.append(word.path.translated(word.box.topLeft()));
    return drawing;
}
