#include "test_main.h"
#include "testdir.h"

#include "cloud/renderer.h"
#include "cloud/svg_writer.h"

#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#endif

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

CloudDrawing sampleDrawing(int width, int height, int scale)
{
    CloudSettings settings;
    settings.fontPath = systemCjkFont();
    settings.width = width;
    settings.height = height;
    settings.scale = scale;
    CloudRenderer renderer(settings);
    renderer.generate(sampleWords());
    return renderer.drawing();
}

} // namespace

Q_DECLARE_METATYPE(CloudDrawing)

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

        const QString path = dir.filePath(at);
        try {
            cloud::writeSvg(sampleDrawing(120, 80, 2), path, dir.path());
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

#ifdef Q_OS_UNIX
    // A write that fails part-way (a file-size limit, as a full disk would)
    // says why in the system's words and leaves the earlier file whole, for
    // a copy small enough for Qt's write buffer as for a larger one.
    void failedWriteIsDescribed_data()
    {
        QTest::addColumn<CloudDrawing>("drawing");
        QTest::addColumn<bool>("buffered"); // smaller than Qt's write buffer of 16 KB
        CloudWord word;
        word.text = QStringLiteral("春风");
        word.color = QColor(0x1f4e79);
        QPainterPath outline;
        outline.addEllipse(2, 2, 20, 10);
        const CloudDrawing small{QSize(24, 14), 4, Qt::white, {word}, {outline}};
        QTest::newRow("a copy smaller than the write buffer") << small << true;
        QTest::newRow("a whole cloud") << sampleDrawing(400, 300, 4) << false;
    }

    void failedWriteIsDescribed()
    {
        QFETCH(CloudDrawing, drawing);
        QFETCH(bool, buffered);
        const QByteArray text = cloud::svgText(drawing);
        QCOMPARE(text.size() < 16384, buffered);
        TestDir dir;
        const QString path = dir.filePath(QStringLiteral("cloud.svg"));
        QVERIFY(writes(path, "earlier"));

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        small.rlim_cur = rlim_t(text.size() / 2);
        setrlimit(RLIMIT_FSIZE, &small);
        QString failure;
        CloudError::Kind kind = CloudError::Kind::Other;
        try {
            cloud::writeSvg(drawing, path, dir.path());
        } catch (const CloudError &e) {
            failure = QString::fromUtf8(e.what());
            kind = e.kind();
        }
        setrlimit(RLIMIT_FSIZE, &previous);
        QCOMPARE(kind, CloudError::Kind::Output);
        QCOMPARE(failure,
                 QStringLiteral("cannot write word cloud \"%1\": %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
        QCOMPARE(contents(path), QByteArray("earlier"));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.svg*")}, QDir::Files | QDir::System),
                 QStringList{QStringLiteral("cloud.svg")});
    }
#endif
};

SONGLOOM_TEST_MAIN(TestCloudSvg)
#include "test_cloud_svg.moc"
