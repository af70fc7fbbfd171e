#include "record_tables.h"

#include "job.h"
#include "ui/ui_mainwindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>

namespace {

// The first column can be dragged wider; the others share the rest.
void setUpColumns(QTableWidget *table, int columns)
{
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table->setColumnCount(columns);
}

} // namespace

RecordTables::RecordTables(Ui_MainWindow &ui, QObject *parent) : QObject(parent), m_ui(ui)
{
    setUpColumns(m_ui.music_table, 3);
    setUpColumns(m_ui.music_table_2, 2);
}

QThread *RecordTables::readMusic()
{
    const QString user_id = m_ui.user_idEdit->text();
    const int rows = m_ui.music_table->rowCount();
    return startJob(QStringLiteral("getinf"), [this, user_id, rows] { readMusicJob(user_id, rows); });
}

QThread *RecordTables::readLyrics()
{
    const QString user_id = m_ui.user_idEdit->text();
    const int rows = m_ui.music_table_2->rowCount();
    return startJob(QStringLiteral("getinf_2"), [this, user_id, rows] { readLyricsJob(user_id, rows); });
}

void RecordTables::readMusicJob(const QString &user_id, int rowCount)
{
    if (user_id.isEmpty() && rowCount == 0) {
        const QList<RowRecord> rows = get_musics();
        QMetaObject::invokeMethod(
            this, [this, rows] { fillMusicAll(rows); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { clearMusic(); }, Qt::QueuedConnection);
    const QList<RowRecord> rows = get_music_table(user_id);
    QMetaObject::invokeMethod(
        this,
        [this, rows] {
            fillRows(m_ui.music_table, rows,
                     {QStringLiteral("music_id"), QStringLiteral("music_name"), QStringLiteral("nickname")});
        },
        Qt::QueuedConnection);
}

void RecordTables::readLyricsJob(const QString &user_id, int rowCount)
{
    const bool allRows = user_id.isEmpty() && rowCount == 0;
    if (!allRows)
        QMetaObject::invokeMethod(
            this, [this] { clearLyrics(); }, Qt::QueuedConnection);
    const QList<RowRecord> rows = allRows ? get_lyrics() : get_lyric_table(user_id);
    QMetaObject::invokeMethod(
        this,
        [this, rows] {
            fillRows(m_ui.music_table_2, rows, {QStringLiteral("music_id"), QStringLiteral("lyric")});
        },
        Qt::QueuedConnection);
}

void RecordTables::fillMusicAll(const QList<RowRecord> &rows)
{
    // A table left with four columns by an earlier all-rows read gets no fifth.
    if (m_ui.music_table->columnCount() == 3)
        m_ui.music_table->insertColumn(0);
    m_ui.music_table->setHorizontalHeaderLabels(
        {QStringLiteral("用户id"), QStringLiteral("歌曲id"), QStringLiteral("歌曲名"), QStringLiteral("歌手")});
    fillRows(m_ui.music_table, rows,
             {QStringLiteral("user_id"), QStringLiteral("music_id"), QStringLiteral("music_name"),
              QStringLiteral("nickname")});
}

void RecordTables::fillRows(QTableWidget *table, const QList<RowRecord> &rows, const QStringList &columns)
{
    for (int row = 0; row < rows.size(); ++row) {
        table->insertRow(row);
        for (int column = 0; column < columns.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(rows.at(row).value(columns.at(column)).toString()));
    }
}

void RecordTables::clearMusic()
{
    const int rows = m_ui.music_table->rowCount();
    if (m_ui.music_table->columnCount() == 4)
        m_ui.music_table->removeColumn(0);
    for (int i = 0; i < rows; ++i)
        m_ui.music_table->removeRow(0);
}

void RecordTables::clearLyrics()
{
    const int rows = m_ui.music_table_2->rowCount();
    for (int i = 0; i < rows; ++i)
        m_ui.music_table_2->removeRow(0);
}
