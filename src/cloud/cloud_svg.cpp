#include "cloud/cloud_svg.h"

#include "cloud/cloud_error.h"
#include "util/replace_target.h"

#include <QSaveFile>

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace cloud {

namespace {

constexpr int kChunk = 1 << 20; // bytes gathered before each write
// Path data is written in thousandths of a canvas pixel, a sixtieth of an
// output pixel at 16x: finer than the rasterisers' own rounding of an edge.
constexpr int kDecimals = 3;
constexpr int kSteps = 1000;

CloudError writeError(const QString &path, const QString &reason)
{
    return CloudError(QStringLiteral("cannot write SVG \"%1\": %2").arg(path, reason).toStdString(),
                      CloudError::Kind::Output);
}

// Outlines as SVG path data in canvas pixels. Each point is rounded where
// it lies on the canvas and written as the step from the point before, so
// the rounding never adds up along a contour. Numbers are written as short
// as SVG reads them ("-.5", "12", no separator before a minus sign) and a
// command letter only where the command changes.
class PathData {
public:
    explicit PathData(QByteArray &out) : m_out(out) {}

    // `outline` with its origin at `origin`.
    void add(const QPainterPath &outline, QPointF origin)
    {
        const auto steps = [&](QPointF p) {
            const QPointF at = (origin + p) * kSteps;
            return Point{std::llround(at.x()), std::llround(at.y())};
        };
        for (int i = 0; i < outline.elementCount(); ++i) {
            const QPainterPath::Element e = outline.elementAt(i);
            if (e.isMoveTo()) {
                command(m_started ? 'm' : 'M');
                points({steps(e)}, m_started ? m_at : Point{0, 0});
                m_started = true;
            } else if (e.isLineTo()) {
                const Point to = steps(e);
                if (to.x == m_at.x && to.y == m_at.y)
                    continue;
                command('l');
                points({to}, m_at);
            } else {
                command('c');
                points({steps(e), steps(outline.elementAt(i + 1)), steps(outline.elementAt(i + 2))}, m_at);
                i += 2;
            }
        }
    }

private:
    struct Point {
        qint64 x, y;
    };
    // Writes `list` relative to `from`; the last is the new current point.
    void points(std::initializer_list<Point> list, Point from)
    {
        for (const Point &point : list) {
            number(point.x - from.x);
            number(point.y - from.y);
            m_at = point;
        }
    }

    // A repeated command goes on with numbers alone; but pairs after a
    // move are lines, so every move has its letter.
    void command(char letter)
    {
        if (letter == m_command && letter != 'm')
            return;
        m_out.append(letter);
        m_command = letter;
        m_afterNumber = false;
    }

    // `value` in steps of 1 / kSteps.
    void number(qint64 value)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        qint64 rest = std::llabs(value);
        bool fraction = false; // a digit after the point written
        for (int i = 0; i < kDecimals; ++i, rest /= 10) {
            if (rest % 10 || fraction)
                digits[n++] = char('0' + rest % 10), fraction = true;
        }
        if (fraction)
            digits[n++] = '.';
        for (; rest; rest /= 10)
            digits[n++] = char('0' + rest % 10);
        if (n == 0)
            digits[n++] = '0';
        if (negative)
            digits[n++] = '-';
        else if (m_afterNumber)
            m_out.append(' ');
        while (n)
            m_out.append(digits[--n]);
        m_afterNumber = true;
    }

    QByteArray &m_out;
    bool m_started = false;
    Point m_at{0, 0};
    char m_command = 0;
    bool m_afterNumber = false; // the next number needs a separator, unless it is negative
};

} // namespace

void writeCloudSvg(const CloudDrawing &drawing, const QString &path, const QString &root)
{
    const util::ReplaceTarget target = util::replaceTarget(path, root);
    if (!target.refusal.isEmpty())
        throw CloudError(target.refusal.toStdString(), CloudError::Kind::Output);
    QSaveFile file(target.path);
    // Unbuffered: a failed write then keeps the system's description.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw writeError(path, file.errorString());
    QByteArray out;
    out.reserve(kChunk + kChunk / 4);
    const auto flush = [&] {
        for (qint64 done = 0; done < out.size();) {
            const qint64 written = file.write(out.constData() + done, out.size() - done);
            if (written <= 0)
                throw writeError(path, file.errorString());
            done += written;
        }
        out.clear();
    };

    // The view box is the canvas: the outlines are drawn at the output
    // scale as the picture's words are, through the same transform.
    const QSize size = drawing.canvas * drawing.scale;
    const QByteArray canvasWidth = QByteArray::number(drawing.canvas.width());
    const QByteArray canvasHeight = QByteArray::number(drawing.canvas.height());
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
        + QByteArray::number(size.width()) + "\" height=\"" + QByteArray::number(size.height()) + "\" viewBox=\"0 0 "
        + canvasWidth + ' ' + canvasHeight + "\">\n<rect width=\"" + canvasWidth + "\" height=\"" + canvasHeight
        + "\" fill=\"" + drawing.background.name().toLatin1() + "\"/>\n";
    for (const PlacedWord &word : drawing.words) {
        out += "<path fill=\"" + word.color.name().toLatin1() + "\" d=\"";
        PathData(out).add(word.path, word.box.topLeft());
        out += "\"/>\n";
        if (out.size() >= kChunk)
            flush();
    }
    out += "</svg>\n";
    flush();
    if (!file.commit())
        throw writeError(path, file.errorString());
}

} // namespace cloud
