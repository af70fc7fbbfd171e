#include "test_main.h"
#include "testdir.h"

#include "sql_sqlite.h"

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void smoke()
    {
        TestDir dir;
        insert_music(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("a"), QStringLiteral("b"));
        QCOMPARE(get_music_num(QStringLiteral("1")).value(QStringLiteral("num")).toInt(), 1);
    }
};

SONGLOOM_TEST_MAIN(TestStore)
#include "test_store.moc"
