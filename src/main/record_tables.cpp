#include "record_tables.h"

#include "failure_words.h"
#include "job.h"
#include "table_export.h"
#include "ui/ui_mainwindow.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QSaveFile>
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
    addTableActions(m_ui.music_table, QStringLiteral("music.csv"));
    addTableActions(m_ui.music_table_2, QStringLiteral("lyrics.csv"));
}

void RecordTables::addTableActions(QTableWidget *table, const QString &fileName)
{
    auto *copy = new QAction(QStringLiteral("复制所选行"), table);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this, table] { copyRows(table); });
    auto *exportAll = new QAction(QStringLiteral("导出 CSV…"), table);
    connect(exportAll, &QAction::triggered, this, [this, table, fileName] { exportCsv(table, fileName); });
    table->addActions({copy, exportAll});
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Tab-separated, as spreadsheet programs take pasted rows.
void RecordTables::copyRows(const QTableWidget *table)
{
    const QList<int> rows = table_export::selectedRows(table);
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(table_export::rowsText(table, rows, QLatin1Char('\t')));
}

void RecordTables::exportCsv(const QTableWidget *table, const QString &fileName)
{
    QWidget *window = table->window();
    const QString path =
        QFileDialog::getSaveFileName(window, QStringLiteral("导出 CSV"), fileName, QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    const QString failure = saveCsv(table, path);
    if (!failure.isEmpty())
        QMessageBox::warning(window, QStringLiteral("导出 CSV"), failure);
}

QString RecordTables::saveCsv(const QTableWidget *table, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(table_export::csvFile(table)) < 0 || !file.commit())
        return QStringLiteral("无法写入 %1 (%2)").arg(QDir::toNativeSeparators(path), file.errorString());
    return QString();
}

QThread *RecordTables::readMusic()
{
    const QString user_id = m_ui.user_idEdit->text();
    const int rows = m_ui.music_table->rowCount();
    return startJob(
        QStringLiteral("getinf"), [this, user_id, rows] { readMusicJob(user_id, rows); }, plainWords);
}

QThread *RecordTables::readLyrics()
{
    const QString user_id = m_ui.user_idEdit->text();
    const int rows = m_ui.music_table_2->rowCount();
    return startJob(
        QStringLiteral("getinf_2"), [this, user_id, rows] { readLyricsJob(user_id, rows); }, plainWords);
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
