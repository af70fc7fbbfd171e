#include "test_main.h"
#include "testdir.h"

#include "failure_words.h"
#include "fake_service.h"
#include "lyric_request.h"
#include "music_by_songsall.h"
#include "platform/http.h"
#include "sql_sqlite.h"
#include "word_cloud_by_artist.h"
#include "word_cloud_by_lyric.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using Failing = std::function<void(TestDir &dir)>;
Q_DECLARE_METATYPE(Failing)

namespace {

http::Error httpFailure(const QByteArray &url, int totalTimeoutMs = 5000)
{
    http::Request request;
    request.url = url;
    request.totalTimeoutMs = totalTimeoutMs;
    try {
        http::send(request);
    } catch (const http::Error &e) {
        return e;
    }
    throw std::logic_error("the request did not fail");
}

// A port that takes connections (the kernel's backlog) and never answers.
class SilentPort {
public:
    SilentPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_fd, 4) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

void linkDictionaries(TestDir &dir)
{
    QFile::link(sourcePath(QStringLiteral("data/jieba")), dir.filePath(QStringLiteral("data/jieba")));
}

void storeLyricRow(const QString &user)
{
    insert_music(user, QStringLiteral("1"), QStringLiteral("song"), QStringLiteral("歌手"));
    insert_lyric(QStringLiteral("1"), QStringLiteral("故事的小黄花\n从出生那年就飘着"));
}

} // namespace

// What a user reads of each failure they can meet: the failure made for real
// where that is cheap, its description in plain words, its own text kept in
// parentheses. Runs in a private network namespace: no host resolves there.
class TestFailureWords : public QObject {
    Q_OBJECT
private slots:
    void plainWords_data()
    {
        QTest::addColumn<Failing>("fail");
        QTest::addColumn<QString>("words"); // empty: the description alone

        QTest::newRow("ranking not public or user unknown") << Failing([](TestDir &) {
            storeRanking(QStringLiteral("1"), QStringLiteral("<html><body>隐私</body></html>"));
        }) << QStringLiteral("找不到该用户的听歌排行：请检查用户 uid，并在隐私设置中把听歌排行设为所有人可见");
        QTest::newRow("no network: the host does not resolve")
            << Failing([](TestDir &) { throw httpFailure("http://music.example/"); })
            << QStringLiteral("找不到音乐服务的地址：请检查网络连接");
        QTest::newRow("service unreachable") << Failing([](TestDir &) { throw httpFailure("http://127.0.0.1:1/"); })
                                             << QStringLiteral("连不上音乐服务：请检查网络连接，稍后再试");
        QTest::newRow("service timed out") << Failing([](TestDir &) {
            const SilentPort silent;
            throw httpFailure("http://127.0.0.1:" + QByteArray::number(silent.port()) + "/", 300);
        }) << QStringLiteral("音乐服务没有及时回应：请稍后再试");
        // From 400 on, the status is the failure; below it, the answer that is not a lyric.
        for (int status : {399, 400, 404, 503}) {
            QTest::addRow("service answers status %d", status)
                << Failing([status](TestDir &) {
                       FakeService fake({{QStringLiteral("7"), raw(QStringLiteral("busy"), status)}}, kServicePort);
                       HeaderSet headers = lyricHeaders();
                       requestLyric(headers, QStringLiteral("7"));
                   })
                << (status >= 400 ? QStringLiteral("音乐服务返回了错误状态 %1：请稍后再试").arg(status)
                                  : QStringLiteral("音乐服务的回答无法识别：请稍后再试"));
        }
        QTest::newRow("answer that is not JSON") << Failing([](TestDir &) {
            FakeService fake({{QStringLiteral("7"), raw(QStringLiteral("<html>"), 200)}}, kServicePort);
            HeaderSet headers = lyricHeaders();
            requestLyric(headers, QStringLiteral("7"));
        }) << QStringLiteral("音乐服务的回答无法识别：请稍后再试");
        QTest::newRow("store locked by another program") << Failing([](TestDir &dir) {
            sqlite3 *other = nullptr;
            sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("data/data.db"))).constData(), &other);
            sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
            const auto release = qScopeGuard([other] { sqlite3_close(other); });
            get_music_num(QStringLiteral("1"));
        }) << QStringLiteral("数据库正被其他程序占用：请稍后再试");
        QTest::newRow("store without its tables") << Failing([](TestDir &dir) {
            QFile::remove(dir.filePath(QStringLiteral("data/data.db")));
            open_store();
            get_music_num(QStringLiteral("1"));
        }) << QStringLiteral("读写数据库 ./data/data.db 失败");
        QTest::newRow("lyric cloud of a user without lyric rows") << Failing([](TestDir &dir) {
            linkDictionaries(dir);
            cloudLyric(QStringLiteral("nobody"), QStringLiteral("heart.jpg"), QStringLiteral("wqy-microhei.ttc"));
        }) << QStringLiteral("该用户还没有已存储的歌词：请先按 歌曲，再按 歌词");
        QTest::newRow("artist cloud of a user without songs") << Failing([](TestDir &dir) {
            linkDictionaries(dir);
            cloudArtist(QStringLiteral("nobody"), QStringLiteral("heart.jpg"), QStringLiteral("wqy-microhei.ttc"));
        }) << QStringLiteral("该用户还没有已存储的歌曲：请先按 歌曲");
        QTest::newRow("shape unreadable") << Failing([](TestDir &dir) {
            QFile notes(dir.filePath(QStringLiteral("data/wordcloud/shape/notes.txt")));
            notes.open(QIODevice::WriteOnly);
            notes.write("not a picture");
            notes.close();
            cloudLyric(QStringLiteral("1"), QStringLiteral("notes.txt"), QStringLiteral("wqy-microhei.ttc"));
        }) << QStringLiteral("无法读取所选的形状图片：请在形状文件夹中放入 JPG 或 PNG 图片后选择它");
        QTest::newRow("shape that is not a regular file") << Failing([](TestDir &dir) {
            const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("data/wordcloud/shape/pipe")));
            QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
            cloudLyric(QStringLiteral("1"), QStringLiteral("pipe"), QStringLiteral("wqy-microhei.ttc"));
        }) << QStringLiteral("无法读取所选的形状图片：请在形状文件夹中放入 JPG 或 PNG 图片后选择它");
        QTest::newRow("font unreadable") << Failing([](TestDir &dir) {
            linkDictionaries(dir);
            storeLyricRow(QStringLiteral("1"));
            QFile font(dir.filePath(QStringLiteral("data/wordcloud/font/broken.ttf")));
            font.open(QIODevice::WriteOnly);
            font.write("not a font");
            font.close();
            cloudLyric(QStringLiteral("1"), QStringLiteral("heart.jpg"), QStringLiteral("broken.ttf"));
        }) << QStringLiteral("无法读取所选的字体：请在字体文件夹中放入 TTF、OTF 或 TTC 字体后选择它");
        QTest::newRow("output not writable") << Failing([](TestDir &dir) {
            linkDictionaries(dir);
            storeLyricRow(QStringLiteral("1"));
            // A folder where the picture goes: the file cannot take its place.
            QDir().mkpath(dir.filePath(QStringLiteral("data/wordcloud/1_lyricCloud.png/x")));
            cloudLyric(QStringLiteral("1"), QStringLiteral("heart.jpg"), QStringLiteral("wqy-microhei.ttc"));
        }) << QStringLiteral("无法写入词云图片：请确认 data/wordcloud 文件夹可写、磁盘还有空间");
        QTest::newRow("any other failure keeps its description")
            << Failing([](TestDir &) { throw std::runtime_error("something else"); }) << QString();
    }

    void plainWords()
    {
        QFETCH(Failing, fail);
        QFETCH(QString, words);
        TestDir dir;
        QString description;
        QString shown;
        FailureWords parts;
        try {
            fail(dir);
        } catch (const std::exception &e) {
            description = QString::fromUtf8(e.what());
            shown = ::plainWords(e);
            parts = failureWords(e);
        }
        QVERIFY2(!description.isEmpty(), "the failure did not happen");
        QCOMPARE(parts.words, words);
        QCOMPARE(parts.detail, description);
        QCOMPARE(shown, words.isEmpty() ? description : words + QStringLiteral(" (") + description + QLatin1Char(')'));
    }
};

SONGLOOM_TEST_MAIN(TestFailureWords)
#include "test_failure_words.moc"
