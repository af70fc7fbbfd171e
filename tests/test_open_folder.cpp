#include "fake_xdg_open.h"
#include "platform/open_folder.h"
#include "test_main.h"

#include <QTemporaryDir>

class TestOpenFolder : public QObject {
    Q_OBJECT
private slots:
    // The folder goes to xdg-open; a failure is whatever keeps it from
    // showing the folder: not there, not started, or its status not 0.
    void reportsWhatKeptTheFolderShut_data()
    {
        QTest::addColumn<int>("status"); // negative: no xdg-open on PATH
        QTest::addColumn<QString>("failure");
        QTest::newRow("opened") << 0 << QString();
        QTest::newRow("no file manager")
            << 3 << QStringLiteral("xdg-open exited with status 3: xdg-open: no method available for opening '%1'");
        QTest::newRow("no xdg-open") << -1 << QStringLiteral("cannot start xdg-open: ");
    }
    void reportsWhatKeptTheFolderShut()
    {
        QFETCH(int, status);
        QFETCH(QString, failure);
        QTemporaryDir folder;
        FakeXdgOpen xdgOpen(status);
        QObject context;
        QStringList failures;
        platform::openFolder(folder.path(), &context, [&](const QString &reason) { failures << reason; });
        if (status >= 0)
            QTRY_COMPARE(xdgOpen.opened(), QStringList{folder.path()});
        if (failure.isEmpty()) {
            QTest::qWait(300);
            QCOMPARE(failures, QStringList());
        } else {
            QTRY_COMPARE(failures.size(), 1);
            QVERIFY2(failures.first().startsWith(failure.arg(folder.path())), qPrintable(failures.first()));
        }
    }

    // A failure that comes after its window has gone is dropped.
    void noFailureAfterTheContextIsGone()
    {
        QTemporaryDir folder;
        FakeXdgOpen xdgOpen(3);
        auto context = std::make_unique<QObject>();
        int failures = 0;
        platform::openFolder(folder.path(), context.get(), [&](const QString &) { ++failures; });
        context.reset();
        QTRY_COMPARE(xdgOpen.opened(), QStringList{folder.path()});
        QTest::qWait(300);
        QCOMPARE(failures, 0);
    }
};

SONGLOOM_TEST_MAIN(TestOpenFolder)
#include "test_open_folder.moc"
