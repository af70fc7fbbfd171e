#include "cloud/layout.h"

#include "cloud/free_map.h"
#include "cloud/row_crew.h"
#include "cloud/seeded_random.h"
#include "util/available_cores.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>

namespace cloud {

namespace {

constexpr double kRelativeScaling = 0.5;
constexpr double kPreferHorizontal = 0.9;
constexpr int kMinFontSize = 4;
constexpr int kMargin = 2;
// A search on a smaller canvas is over before threads pay for their
// hand-over: at 600x600 four threads save nothing, at 1920x1080 a third.
constexpr qint64 kThreadedArea = 1000 * 1000;
// Past four threads the hand-overs cost more than the split saves.
constexpr int kMaxThreads = 4;
// Deep, saturated colours that read well on white.
const QRgb kPalette[] = {0x1f4e79, 0xb03a2e, 0x117a65, 0x6c3483, 0xca6f1e,
                         0x2e4053, 0x1e8449, 0xa93265, 0x2874a6, 0x9a7d0a};

// A word at one font size and orientation, its outline moved so that the
// top-left corner of its pixel box is the origin.
struct WordShape {
    QPainterPath path;
    QSize size;

    WordShape(const QPainterPath &outline, qreal outlineSize, int fontSize, bool vertical)
    {
        QTransform transform = QTransform::fromScale(fontSize / outlineSize, fontSize / outlineSize);
        if (vertical)
            transform *= QTransform(0, -1, 1, 0, 0, 0); // reads upwards
        path = transform.map(outline);
        const QRectF bounds = path.boundingRect();
        // The ink's corner goes on a pixel corner: the box is the smallest that holds it.
        size = QSize(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())));
        path.translate(-bounds.topLeft());
    }

    // The glyphs' ink at 1x, once painted. Painted only for a shape that
    // is placed or being searched for on threads to spare: the sizes tried
    // on the way down need the box alone, and a box too large for the
    // canvas (a font with huge glyphs) is never painted at all.
    QImage ink;

    void paint()
    {
        if (!ink.isNull())
            return;
        ink = QImage(size, QImage::Format_Alpha8);
        ink.fill(0);
        QPainter painter(&ink);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, Qt::black);
    }
};

// Words' outlines from the glyphs of `font`. The glyphs are loaded once
// each: the words of a cloud share many characters, and loading a glyph
// runs the font's programs.
class Outlines {
public:
    explicit Outlines(const QRawFont &font) : m_font(font) {}

    // Draws the outline of `word` ahead of its word().
    void prepare(const QString &word)
    {
        if (!m_prepared.contains(word))
            m_prepared.insert(word, draw(word));
    }

    QPainterPath word(const QString &word)
    {
        const auto prepared = m_prepared.find(word);
        if (prepared == m_prepared.end())
            return draw(word);
        const QPainterPath outline = *prepared;
        m_prepared.erase(prepared);
        return outline;
    }

private:
    QPainterPath draw(const QString &word)
    {
        const QVector<quint32> glyphs = m_font.glyphIndexesForString(word);
        const QVector<QPointF> advances =
            m_font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
        QPainterPath outline;
        // Glyph contours may overlap; only the winding rule fills them whole.
        outline.setFillRule(Qt::WindingFill);
        QPointF pen;
        for (int i = 0; i < glyphs.size(); ++i) {
            auto glyph = m_glyphs.find(glyphs[i]);
            if (glyph == m_glyphs.end())
                glyph = m_glyphs.insert(glyphs[i], m_font.pathForGlyph(glyphs[i]));
            outline.addPath(glyph->translated(pen));
            pen += advances.value(i);
        }
        return outline;
    }

    const QRawFont &m_font;
    QHash<quint32, QPainterPath> m_glyphs;
    QHash<QString, QPainterPath> m_prepared;
};

} // namespace

// On two cores a second search thread slows the drawing down more than it
// speeds the search up.
int searchThreads(QSize canvas)
{
    if (qint64(canvas.width()) * canvas.height() < kThreadedArea)
        return 1;
    return qBound(1, availableCores() / 2, kMaxThreads);
}

PixelBits closedPixels(const QImage &mask)
{
    constexpr int kNearWhite = 250; // JPEG noise keeps "white" mask pixels a little below 255
    const int words = (mask.width() + 63) / 64;
    PixelBits closed(size_t(words) * mask.height(), 0);
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        quint64 *bits = closed.data() + size_t(y) * words;
        for (int x = 0; x < mask.width(); ++x) {
            const bool white =
                qRed(line[x]) >= kNearWhite && qGreen(line[x]) >= kNearWhite && qBlue(line[x]) >= kNearWhite;
            bits[x / 64] |= quint64(white) << (x % 64);
        }
    }
    return closed;
}

std::vector<PlacedWord> layOut(const WordWeights &input, const QRawFont &font, QSize canvas, const PixelBits &closed,
                               const LayoutRules &rules, const std::function<void(const PlacedWord &)> &onPlaced)
{
    WordWeights words = input;
    std::stable_sort(words.begin(), words.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    words = words.mid(0, rules.maxWords);
    std::vector<PlacedWord> placed;
    if (words.isEmpty())
        return placed;
    const double heaviest = words.first().second;

    RowCrew crew(rules.threads > 0 ? rules.threads : searchThreads(canvas));
    FreeMap freeMap(canvas, closed, crew);
    Outlines outlines(font);
    // With threads to spare, a crew thread paints the ink of the shape
    // searched for and this one draws the next word's outline while the
    // rows are searched. On one thread the ink is painted once placed.
    const bool overlap = crew.threads() > 1;
    Random random(rules.seed);
    int fontSize = rules.maxFontSize;
    double lastFrequency = 1;
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words[i].first;
        const double frequency = words[i].second / heaviest;
        const QPainterPath outline = outlines.word(word);
        if (!(frequency > 0) || outline.boundingRect().isEmpty())
            continue; // nothing to draw
        fontSize =
            int(std::nearbyint((kRelativeScaling * (frequency / lastFrequency) + (1 - kRelativeScaling)) * fontSize));
        bool vertical = random.uniform() >= kPreferHorizontal;
        bool triedOtherOrientation = false;
        std::optional<WordShape> shape;
        std::optional<QPoint> at;
        std::function<void()> paint, prepareNext;
        if (overlap) {
            paint = [&] { shape->paint(); };
            if (i + 1 < words.size())
                prepareNext = [&] { outlines.prepare(words[i + 1].first); };
        }
        while (fontSize >= kMinFontSize) {
            shape.emplace(outline, font.pixelSize(), fontSize, vertical);
            at = freeMap.sample(shape->size + QSize(kMargin, kMargin), random, paint, prepareNext);
            if (at)
                break;
            if (!triedOtherOrientation) {
                vertical = !vertical;
                triedOtherOrientation = true;
            } else {
                --fontSize;
                vertical = false;
            }
        }
        if (!at)
            break; // no room left even at the smallest size
        const QPoint topLeft = *at + QPoint(kMargin / 2, kMargin / 2);
        shape->paint();
        freeMap.add(shape->ink, topLeft);
        const QColor color = QColor::fromRgb(kPalette[random.below(std::size(kPalette))]);
        placed.push_back({{word, fontSize, vertical, QRect(topLeft, shape->size), color}, shape->path});
        if (onPlaced)
            onPlaced(placed.back());
        lastFrequency = frequency;
    }
    return placed;
}

} // namespace cloud
