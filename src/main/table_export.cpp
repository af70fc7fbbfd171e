#include "table_export.h"

#include <QSet>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>

namespace table_export {

namespace {

QString field(const QString &text, QChar separator)
{
    const bool quoted = text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r'));
    if (!quoted)
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString cellText(const QTableWidgetItem *item)
{
    return item ? item->text() : QString();
}

QString record(const QStringList &fields, QChar separator)
{
    QStringList quoted;
    for (const QString &text : fields)
        quoted << field(text, separator);
    return quoted.join(separator) + QStringLiteral("\r\n");
}

} // namespace

QString rowsText(const QTableWidget *table, const QList<int> &rows, QChar separator)
{
    QString text;
    for (int row : rows) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << cellText(table->item(row, column));
        text += record(cells, separator);
    }
    return text;
}

QList<int> selectedRows(const QTableWidget *table)
{
    QSet<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    QList<int> ordered = rows.values();
    std::sort(ordered.begin(), ordered.end());
    return ordered;
}

QByteArray csvFile(const QTableWidget *table)
{
    QStringList header;
    for (int column = 0; column < table->columnCount(); ++column)
        header << cellText(table->horizontalHeaderItem(column));
    QList<int> all;
    for (int row = 0; row < table->rowCount(); ++row)
        all << row;
    const QChar comma(QLatin1Char(','));
    return QByteArray("\xEF\xBB\xBF") + (record(header, comma) + rowsText(table, all, comma)).toUtf8();
}

} // namespace table_export
