#include "test_main.h"
#include "testdir.h"

#include "cloud/renderer.h"
#include "cloud/svg_writer.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Sixty words with falling weights.
WordWeights sampleWords()
{
    const QString chars = QStringLiteral("春风明月花落人间天涯归去相思流水江南故乡长夜星河烟雨");
    WordWeights words;
    for (int i = 0; i < 60; ++i)
        words.append({chars.mid(i % chars.size(), 1) + chars.mid((i * 7 + 3) % chars.size(), 1), 1.0 / (1 + i)});
    return words;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCloudSvg : public QObject {
    Q_OBJECT
private slots:
    void refusals_data()
    {
        QTest::addColumn<QString>("at");      // the place written to, in the working folder
        QTest::addColumn<QString>("refusal"); // what the failure says, empty when written
        QTest::addColumn<QString>("written"); // the file that then holds the SVG
        QTest::newRow("link out of the folder") << QStringLiteral("out.svg") << QStringLiteral("out of") << QString();
        QTest::newRow("link in the folder") << QStringLiteral("in.svg") << QString() << QStringLiteral("kept.svg");
        QTest::newRow("folder") << QStringLiteral("data") << QStringLiteral("not a regular file") << QString();
        QTest::newRow("missing folder") << QStringLiteral("none/cloud.svg") << QStringLiteral("cannot write word cloud")
                                        << QString();
        QTest::newRow("earlier file") << QStringLiteral("kept.svg") << QString() << QStringLiteral("kept.svg");
    }

    // A link out of the working folder or anything but a regular file is
    // left as it is; a link inside has its file replaced.
    void refusals()
    {
        QFETCH(QString, at);
        QFETCH(QString, refusal);
        QFETCH(QString, written);
        TestDir dir;
        QTemporaryDir outside;
        const QString foreign = outside.filePath(QStringLiteral("foreign.svg"));
        QVERIFY(writes(foreign, "foreign"));
        QVERIFY(writes(dir.filePath(QStringLiteral("kept.svg")), "earlier"));
        QVERIFY(QFile::link(foreign, dir.filePath(QStringLiteral("out.svg"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("kept.svg")), dir.filePath(QStringLiteral("in.svg"))));

        CloudSettings settings;
        settings.fontPath = systemCjkFont();
        settings.width = 120;
        settings.height = 80;
        settings.scale = 2;
        CloudRenderer renderer(settings);
        renderer.generate(sampleWords());
        const QString path = dir.filePath(at);
        try {
            cloud::writeSvg(renderer.drawing(), path, dir.path());
            QVERIFY2(refusal.isEmpty(), "written");
        } catch (const CloudError &e) {
            QVERIFY2(!refusal.isEmpty(), e.what());
            QVERIFY2(QString::fromUtf8(e.what()).contains(refusal), e.what());
            QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
            QCOMPARE(e.kind(), CloudError::Kind::Output);
        }
        QCOMPARE(contents(foreign), QByteArray("foreign"));
        if (written.isEmpty()) {
            QCOMPARE(contents(dir.filePath(QStringLiteral("kept.svg"))), QByteArray("earlier"));
        } else {
            QVERIFY(contents(dir.filePath(written)).endsWith("</svg>\n"));
        }
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("in.svg"))).isSymLink());
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.svg*")}, QDir::Files | QDir::System).size(), 3);
    }
};

SONGLOOM_TEST_MAIN(TestCloudSvg)
#include "test_cloud_svg.moc"
