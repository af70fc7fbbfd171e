#include "test_main.h"
#include "test_window_support.h"
#include "testdir.h"

#include "main/record_tables.h"
#include "sql_sqlite.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

QStringList headers(const QTableWidget *table)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem *item = table->horizontalHeaderItem(c);
        texts << (item ? item->text() : QStringLiteral("<none>"));
    }
    return texts;
}

QStringList rows(const QTableWidget *table)
{
    QStringList lines;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("<none>"));
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// Songs of users "1" and "2", of the empty id and of a blank id; lyrics of
// two of them, one with line breaks.
void storeFixture()
{
    insert_music(QStringLiteral("1"), 101, QStringLiteral("a"), QStringLiteral("A"));
    insert_music(QStringLiteral("2"), 201, QStringLiteral("c"), QStringLiteral("C"));
    insert_music(QStringLiteral("1"), QStringLiteral("102"), QStringLiteral("b"), QStringLiteral("B"));
    insert_music(QString(), 301, QStringLiteral("d"), QStringLiteral("D"));
    insert_music(QStringLiteral(" "), 401, QStringLiteral("e"), QStringLiteral("E"));
    insert_lyric(201, QStringLiteral("x"));
    insert_lyric(101, QStringLiteral("line 1\nline 2"));
}

const QStringList kMusicBase = {QStringLiteral("歌曲id"), QStringLiteral("歌曲名"), QStringLiteral("歌手")};
const QStringList kMusicAll = {QStringLiteral("用户id"), QStringLiteral("歌曲id"), QStringLiteral("歌曲名"),
                               QStringLiteral("歌手")};
const QStringList kLyric = {QStringLiteral("歌曲id"), QStringLiteral("歌词")};

// The rows Python's csv module reads from `path` with `delimiter`, or a
// skip when there is no python3.
QList<QStringList> pythonCsv(const QString &path, const QString &delimiter)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n"),
                  path, delimiter});
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        qWarning("python3: %s", python.readAllStandardError().constData());
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

QList<QStringList> cells(const QTableWidget *table, const QList<int> &rowNumbers)
{
    QList<QStringList> result;
    for (int r : rowNumbers) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row << (table->item(r, c) ? table->item(r, c)->text() : QString());
        result << row;
    }
    return result;
}

QAction *tableAction(const QTableWidget *table, const QString &text)
{
    for (QAction *action : table->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class TestTables : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(icon); }

    void startState()
    {
        TestDir dir;
        ShownWindow w;
        QCOMPARE(headers(w->music_table), kMusicBase);
        QCOMPARE(headers(w->music_table_2), kLyric);
        QCOMPARE(w->music_table->rowCount(), 0);
        for (QTableWidget *table : {w->music_table, w->music_table_2}) {
            QHeaderView *header = table->horizontalHeader();
            QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
            for (int c = 1; c < table->columnCount(); ++c)
                QCOMPARE(header->sectionResizeMode(c), QHeaderView::Stretch);
            QCOMPARE(table->horizontalHeaderItem(0)->font().pointSize(), 12);
        }
    }

    // Steps: "read:<field>" presses Read with that field text, "clear" presses Clear.
    void reads_data()
    {
        QTest::addColumn<bool>("lyricPage");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expectedHeaders");
        QTest::addColumn<QStringList>("expectedRows");

        const QStringList all = {QStringLiteral("1|101|a|A"), QStringLiteral("2|201|c|C"), QStringLiteral("1|102|b|B"),
                                 QStringLiteral("|301|d|D"), QStringLiteral(" |401|e|E")};
        QTest::newRow("music: empty field, empty table lists every row")
            << false << true << QStringList{QStringLiteral("read:")} << kMusicAll << all;
        QTest::newRow("music: second read with empty field lists the empty id's rows")
            << false << true << QStringList{QStringLiteral("read:"), QStringLiteral("read:")} << kMusicBase
            << QStringList{QStringLiteral("301|d|D")};
        QTest::newRow("music: a user id lists that user in store order")
            << false << true << QStringList{QStringLiteral("read:1")} << kMusicBase
            << QStringList{QStringLiteral("101|a|A"), QStringLiteral("102|b|B")};
        QTest::newRow("music: a user id replaces the all-rows view")
            << false << true << QStringList{QStringLiteral("read:"), QStringLiteral("read:2")} << kMusicBase
            << QStringList{QStringLiteral("201|c|C")};
        QTest::newRow("music: a user id replaces another user's rows")
            << false << true << QStringList{QStringLiteral("read:1"), QStringLiteral("read:2")} << kMusicBase
            << QStringList{QStringLiteral("201|c|C")};
        QTest::newRow("music: an unknown user leaves it empty")
            << false << true << QStringList{QStringLiteral("read:"), QStringLiteral("read:9")} << kMusicBase
            << QStringList{};
        QTest::newRow("music: blanks are a user id, not an empty field")
            << false << true << QStringList{QStringLiteral("read: ")} << kMusicBase
            << QStringList{QStringLiteral("401|e|E")};
        QTest::newRow("music: clear leaves the four-column view")
            << false << true << QStringList{QStringLiteral("read:"), QStringLiteral("clear")} << kMusicBase
            << QStringList{};
        QTest::newRow("music: clear on an empty table changes nothing")
            << false << true << QStringList{QStringLiteral("clear")} << kMusicBase << QStringList{};
        QTest::newRow("music: empty store shows four headers")
            << false << false << QStringList{QStringLiteral("read:")} << kMusicAll << QStringList{};
        QTest::newRow("music: empty store, second read adds no fifth column")
            << false << false << QStringList{QStringLiteral("read:"), QStringLiteral("read:")} << kMusicAll
            << QStringList{};
        QTest::newRow("music: empty store, clear returns to three columns")
            << false << false << QStringList{QStringLiteral("read:"), QStringLiteral("read:"), QStringLiteral("clear")}
            << kMusicBase << QStringList{};

        QTest::newRow("lyric: empty field lists every lyric, line breaks kept")
            << true << true << QStringList{QStringLiteral("read:")} << kLyric
            << QStringList{QStringLiteral("201|x"), QStringLiteral("101|line 1\nline 2")};
        QTest::newRow("lyric: second read with empty field clears")
            << true << true << QStringList{QStringLiteral("read:"), QStringLiteral("read:")} << kLyric << QStringList{};
        QTest::newRow("lyric: a user id lists that user's lyrics")
            << true << true << QStringList{QStringLiteral("read:"), QStringLiteral("read:1")} << kLyric
            << QStringList{QStringLiteral("101|line 1\nline 2")};
        QTest::newRow("lyric: clear") << true << true << QStringList{QStringLiteral("read:"), QStringLiteral("clear")}
                                      << kLyric << QStringList{};
    }

    void reads()
    {
        QFETCH(bool, lyricPage);
        QFETCH(bool, filled);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expectedHeaders);
        QFETCH(QStringList, expectedRows);

        TestDir dir;
        if (filled)
            storeFixture();
        ShownWindow w;
        QTableWidget *table = lyricPage ? w->music_table_2 : w->music_table;
        QPushButton *read = lyricPage ? w->tableinf_Button_2 : w->tableinf_Button;
        QPushButton *clear = lyricPage ? w->clear_Button_2 : w->clear_Button;
        for (const QString &step : steps) {
            if (step == QLatin1String("clear")) {
                clear->click();
                continue;
            }
            w->user_idEdit->setText(step.mid(5));
            read->click();
            waitForLatestJob(w.window.get());
        }
        QCOMPARE(headers(table), expectedHeaders);
        QCOMPARE(rows(table), expectedRows);
        QCOMPARE(w.pane(), QString()); // no failure report
    }

    void demoUser()
    {
        TestDir::Options options;
        options.demo = true;
        TestDir dir(options);
        ShownWindow w;
        w->tableinf_Button->click();
        waitForLatestJob(w.window.get());
        QCOMPARE(w->music_table->rowCount(), 36);
        QCOMPARE(rows(w->music_table).first(), QStringLiteral("10001|900001|月亮海边|The Paper Kites"));

        w->user_idEdit->setText(QStringLiteral("10001"));
        w->tableinf_Button_2->click();
        waitForLatestJob(w.window.get());
        QCOMPARE(w->music_table_2->rowCount(), 30);
        QCOMPARE(w->music_table_2->item(0, 0)->text(), QStringLiteral("900001"));
        QVERIFY(w->music_table_2->item(0, 1)->text().startsWith(QStringLiteral("城市灯火哦\n雨天故事啊\n")));
    }

    // The context menu's export and copy, read back by Python's csv module:
    // quotes, separators, CR LF and LF inside lyrics and Chinese text survive.
    void exportAndCopyRoundTrip()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed: the CSV round trip was not checked");
        TestDir dir;
        insert_music(QStringLiteral("1"), 101, QStringLiteral("a"), QStringLiteral("A"));
        insert_music(QStringLiteral("1"), 102, QStringLiteral("b"), QStringLiteral("B"));
        insert_music(QStringLiteral("1"), 103, QStringLiteral("c"), QStringLiteral("C"));
        insert_music(QStringLiteral("1"), 104, QStringLiteral("d"), QStringLiteral("D"));
        insert_lyric(101, QStringLiteral("第一行\n第二行, \"引号\"\n"));
        insert_lyric(102, QStringLiteral("tab\there\r\nCR LF"));
        insert_lyric(103, QString());
        insert_lyric(104, QStringLiteral("line 1\nline 2"));
        ShownWindow w;
        QTableWidget *table = w->music_table_2;
        w->user_idEdit->setText(QStringLiteral("1"));
        w->tableinf_Button_2->click();
        waitForLatestJob(w.window.get());
        QCOMPARE(table->rowCount(), 4);
        QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(tableAction(table, QStringLiteral("导出 CSV…")));

        const QString path = dir.filePath(QStringLiteral("lyrics.csv"));
        QCOMPARE(RecordTables::saveCsv(table, path), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("\xEF\xBB\xBF\xE6\xAD\x8C")); // the mark, then 歌曲id
        QList<QStringList> expected = {kLyric};
        expected += cells(table, {0, 1, 2, 3});
        QCOMPARE(pythonCsv(path, QStringLiteral(",")), expected);

        // Rows 0 and 2 selected, row 2 by one cell only, and Ctrl+C: both whole
        // rows, in order.
        table->setCurrentCell(2, 1, QItemSelectionModel::Select);
        table->setCurrentCell(0, 0, QItemSelectionModel::Select);
        QAction *copy = tableAction(table, QStringLiteral("复制所选行"));
        QVERIFY(copy);
        QGuiApplication::clipboard()->clear();
        w->tabWidget->setCurrentWidget(w->tab_4);
        table->setFocus();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        const QString copied = dir.filePath(QStringLiteral("copied.tsv"));
        QFile out(copied);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QGuiApplication::clipboard()->text().toUtf8());
        out.close();
        QCOMPARE(pythonCsv(copied, QStringLiteral("\t")), cells(table, {0, 2}));

        // A file that cannot be written says so and names it.
        const QString failure = RecordTables::saveCsv(table, dir.filePath(QStringLiteral("missing/lyrics.csv")));
        QVERIFY2(failure.startsWith(QStringLiteral("无法写入 ")) && failure.contains(QStringLiteral("missing")),
                 qPrintable(failure));
    }

    // A store failure ends the read: the user view has already been cleared,
    // the all-rows view has changed nothing.
    void storeFailure_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("expectedHeaders");
        QTest::newRow("user view") << QStringLiteral("1") << kMusicBase;
        QTest::newRow("all-rows view") << QString() << kMusicBase;
    }

    void storeFailure()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, expectedHeaders);
        TestDir dir;
        storeFixture();
        ShownWindow w;
        w->user_idEdit->setText(QStringLiteral("2"));
        w->tableinf_Button->click();
        waitForLatestJob(w.window.get());
        QCOMPARE(w->music_table->rowCount(), 1);
        const QStringList before = rows(w->music_table);
        if (field.isEmpty())
            w->clear_Button->click();

        QFile db(dir.filePath(QStringLiteral("data/data.db")));
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        db.write(QByteArray(4096, 'x'));
        db.close();
        open_store();

        w->user_idEdit->setText(field);
        w->tableinf_Button->click();
        waitForLatestJob(w.window.get());
        QCOMPARE(headers(w->music_table), expectedHeaders);
        QCOMPARE(w->music_table->rowCount(), 0);
        QVERIFY2(w.pane().startsWith(QStringLiteral("job getinf failed: ")), qPrintable(w.pane()));
        QVERIFY2(w.pane().contains(QStringLiteral("not a database")), qPrintable(w.pane()));
    }
};

SONGLOOM_TEST_MAIN(TestTables)
#include "test_tables.moc"
