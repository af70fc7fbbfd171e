#pragma once

#include "sql_sqlite.h"

#include <QObject>
#include <QStringList>

class QTableWidget;
class QThread;
class Ui_MainWindow;

// The Music and Lyric tabs: their tables read from the store off the GUI
// thread and emptied again, their rows copied or exported from a context menu.
class RecordTables : public QObject {
    Q_OBJECT
public:
    RecordTables(Ui_MainWindow &ui, QObject *parent);

    // The rows of the user-id field's user, or every row when the field and
    // the table are empty; the job's thread.
    QThread *readMusic();
    QThread *readLyrics();
    void clearMusic();
    void clearLyrics();

    // The whole table with its header as a CSV file at `path`; the failure's
    // text, or empty.
    static QString saveCsv(const QTableWidget *table, const QString &path);

private:
    // The context menu: copy the selected rows, export the table.
    void addTableActions(QTableWidget *table, const QString &fileName);
    void copyRows(const QTableWidget *table);
    void exportCsv(const QTableWidget *table, const QString &fileName);
    void readMusicJob(const QString &user_id, int rowCount);
    void readLyricsJob(const QString &user_id, int rowCount);
    void fillMusicAll(const QList<RowRecord> &rows);
    static void fillRows(QTableWidget *table, const QList<RowRecord> &rows, const QStringList &columns);

    Ui_MainWindow &m_ui;
};
