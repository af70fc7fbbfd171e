#include "util/parallel_for.h"
#include "util/replace_target.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

class TestUtil : public QObject {
    Q_OBJECT
private slots:
    // Every index runs once, on any number of threads.
    void parallelForRunsEachIndexOnce()
    {
        for (const int threads : {1, 3, 16}) {
            std::vector<std::atomic<int>> runs(100);
            util::parallelFor(100, threads, [&](int i) { ++runs[size_t(i)]; });
            for (const std::atomic<int> &r : runs)
                QCOMPARE(r.load(), 1);
        }
    }

    // A failure of any type reaches the caller, and no index is handed out
    // after it.
    void parallelForRethrows()
    {
        std::atomic<int> after{0};
        bool caught = false;
        try {
            util::parallelFor(1000, 1, [&](int i) {
                if (i == 10)
                    throw 42;
                if (i > 10)
                    ++after;
            });
        } catch (int e) {
            caught = e == 42;
        }
        QVERIFY(caught);
        QCOMPARE(after.load(), 0);
        QVERIFY_EXCEPTION_THROWN(util::parallelFor(50, 4,
                                                   [](int i) {
                                                       if (i == 49)
                                                           throw std::runtime_error("last");
                                                   }),
                                 std::runtime_error);
    }

    void replaceTarget_data()
    {
        QTest::addColumn<QString>("entry");    // what stands at the path
        QTest::addColumn<QString>("writesTo"); // relative to the root; empty: refused
        QTest::addColumn<QString>("refusal");  // a part of the refusal
        QTest::newRow("nothing") << ""
                                 << "out.png"
                                 << "";
        QTest::newRow("regular file") << "file"
                                      << "out.png"
                                      << "";
        QTest::newRow("link to a file inside") << "link:real.png"
                                               << "real.png"
                                               << "";
        QTest::newRow("link to a file outside") << "link:/etc/hostname"
                                                << ""
                                                << "a symbolic link out of";
        QTest::newRow("link to a device") << "link:/dev/zero"
                                          << ""
                                          << "a symbolic link out of";
        QTest::newRow("link to a folder inside") << "link:sub"
                                                 << ""
                                                 << "not a regular file";
        QTest::newRow("dangling link") << "link:missing"
                                       << ""
                                       << "a symbolic link to nothing";
        QTest::newRow("folder") << "folder"
                                << ""
                                << "not a regular file";
    }
    void replaceTarget()
    {
        QFETCH(QString, entry);
        QFETCH(QString, writesTo);
        QFETCH(QString, refusal);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("sub")));
        QFile real(root.filePath(QStringLiteral("real.png")));
        QVERIFY(real.open(QIODevice::WriteOnly));
        real.close();
        const QString path = root.filePath(QStringLiteral("out.png"));
        if (entry == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (entry == QLatin1String("folder")) {
            QVERIFY(QDir(root.path()).mkdir(QStringLiteral("out.png")));
        } else if (entry.startsWith(QLatin1String("link:"))) {
            QVERIFY(QFile::link(entry.mid(5), path));
        }

        const util::ReplaceTarget target = util::replaceTarget(path, root.path());
        if (writesTo.isEmpty()) {
            QVERIFY(target.path.isEmpty());
            QVERIFY2(target.refusal.contains(refusal) && target.refusal.contains(path), qPrintable(target.refusal));
        } else {
            QCOMPARE(target.refusal, QString());
            QCOMPARE(QFileInfo(target.path).canonicalFilePath().isEmpty() ? QFileInfo(target.path).absoluteFilePath()
                                                                          : QFileInfo(target.path).canonicalFilePath(),
                     QFileInfo(root.filePath(writesTo))
                         .absoluteFilePath()
                         .replace(root.path(), QFileInfo(root.path()).canonicalFilePath()));
        }
    }
};

QTEST_GUILESS_MAIN(TestUtil)
#include "test_util.moc"
