#include "word_cloud_source.h"

namespace {

bool isPrintable(uint codePoint)
{
    if (codePoint == ' ')
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: return true;
    }
}

QString hexEscape(uint codePoint)
{
    const auto digits = [codePoint](int width) {
        return QStringLiteral("%1").arg(codePoint, width, 16, QLatin1Char('0'));
    };
    if (codePoint <= 0xFF)
        return QStringLiteral("\\x") + digits(2);
    if (codePoint <= 0xFFFF)
        return QStringLiteral("\\u") + digits(4);
    return QStringLiteral("\\U") + digits(8);
}

// Single quotes unless the value holds a single quote and no double quote;
// inside, only the enclosing quote is escaped.
void appendQuoted(QString &out, const QString &value)
{
    const QChar quote =
        value.contains(QLatin1Char('\'')) && !value.contains(QLatin1Char('"')) ? QLatin1Char('"') : QLatin1Char('\'');
    out += quote;
    for (int i = 0; i < value.size(); ++i) {
        const int start = i;
        uint c = value.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(value.at(i), value.at(i + 1));
            ++i;
        }
        switch (c) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default:
            if (c == quote.unicode())
                out += QLatin1Char('\\') + quote;
            else if (!isPrintable(c))
                out += hexEscape(c);
            else
                out += value.midRef(start, i - start + 1);
        }
    }
    out += quote;
}

} // namespace

QString keywordSourceText(const QStringList &values, const QString &column)
{
    QString out = QStringLiteral("[[");
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QLatin1String(", ");
        out += QLatin1String("{'") + column + QLatin1String("': ");
        appendQuoted(out, values.at(i));
        out += QLatin1Char('}');
    }
    out += QLatin1String("]]");
    return out;
}
