#include "cloud/svg_writer.h"

#include "cloud/whole_writes.h"
#include "util/replace_target.h"

namespace cloud {

namespace {

// A coordinate of the written picture to a hundredth of a pixel, without
// trailing zeros.
void appendNumber(QByteArray &out, qreal value)
{
    QByteArray number = QByteArray::number(value, 'f', 2);
    while (number.endsWith('0'))
        number.chop(1);
    if (number.endsWith('.'))
        number.chop(1);
    if (number == "-0")
        number = "0";
    out += number;
}

void appendPoint(QByteArray &out, const QPointF &point, int scale)
{
    appendNumber(out, point.x() * scale);
    out += ' ';
    appendNumber(out, point.y() * scale);
}

// The path's contours as SVG path data, each closed: glyph contours are.
QByteArray pathData(const QPainterPath &path, int scale)
{
    QByteArray data;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (i > 0)
                data += 'Z';
            data += 'M';
            appendPoint(data, e, scale);
        } else if (e.isLineTo()) {
            data += 'L';
            appendPoint(data, e, scale);
        } else {
            data += 'C';
            appendPoint(data, e, scale);
            data += ' ';
            appendPoint(data, path.elementAt(i + 1), scale);
            data += ' ';
            appendPoint(data, path.elementAt(i + 2), scale);
            i += 2;
        }
    }
    if (!data.isEmpty())
        data += 'Z';
    return data;
}

QByteArray colorName(const QColor &color)
{
    return color.name(QColor::HexRgb).toLatin1();
}

} // namespace

QByteArray svgText(const CloudDrawing &drawing)
{
    const QSize size = drawing.canvas * drawing.scale;
    const QByteArray width = QByteArray::number(size.width()), height = QByteArray::number(size.height());
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
        + width + "\" height=\"" + height + "\" viewBox=\"0 0 " + width + ' ' + height + "\">\n";
    out += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"" + colorName(drawing.background) + "\"/>\n";
    for (int i = 0; i < drawing.words.size(); ++i) {
        // The words are the user's text: only the XML's own characters need escaping.
        out += "<path fill=\"" + colorName(drawing.words.at(i).color) + "\" fill-rule=\"nonzero\" d=\""
            + pathData(drawing.outlines.value(i), drawing.scale) + "\"><title>"
            + drawing.words.at(i).text.toHtmlEscaped().toUtf8() + "</title></path>\n";
    }
    out += "</svg>\n";
    return out;
}

void writeSvg(const CloudDrawing &drawing, const QString &path, const QString &root)
{
    const util::ReplaceTarget target = util::replaceTarget(path, root);
    if (!target.refusal.isEmpty())
        throw CloudError(target.refusal.toStdString(), CloudError::Kind::Output);
    const QByteArray text = svgText(drawing);
    QSaveFile file(target.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw writeError(path, file);
    WholeWrites out(file);
    if (out.write(text) != text.size() || !file.commit())
        throw writeError(path, file);
}

} // namespace cloud
