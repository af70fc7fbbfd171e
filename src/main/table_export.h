#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

class QTableWidget;

// A record table's rows as delimited text: fields holding the separator, a
// quote or a line break are quoted, quotes doubled, and records end in CR LF
// (RFC 4180); a line break inside a field is kept as it is.
namespace table_export {

// The given rows' cells, every column, in the table's order; an absent cell is empty.
QString rowsText(const QTableWidget *table, const QList<int> &rows, QChar separator);

// The rows any selected cell lies in, top to bottom.
QList<int> selectedRows(const QTableWidget *table);

// The whole table with its header as a CSV file's bytes: UTF-8 after a
// byte-order mark, which spreadsheet programs need to read it as UTF-8.
QByteArray csvFile(const QTableWidget *table);

} // namespace table_export
