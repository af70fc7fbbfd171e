#include "test_main.h"

#include "lyric_clean.h"

#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// The credit-line rule done literally, step by step over the whole text: the
// reference the real removal must agree with. Nothing when the removal fails.
std::optional<QString> literalClearInf(QString text)
{
    const QChar colons[2] = {QLatin1Char(':'), QChar(0xFF1A)};
    const auto hasColon = [&] { return text.contains(colons[0]) || text.contains(colons[1]); };
    for (;;) {
        bool removed = false;
        for (const QChar colon : colons) {
            const int at = text.indexOf(colon);
            if (at < 0)
                continue;
            const int start = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
            const int end = text.indexOf(QLatin1Char('\n'), at);
            QString found;
            if (end >= 0)
                found = text.mid(start, end - start + 1);
            else if (at < text.size() - 1)
                found = text.mid(start);
            if (found.isEmpty())
                continue;
            QString rest;
            int from = 0;
            for (int hit = text.indexOf(found); hit >= 0; hit = text.indexOf(found, from)) {
                rest += text.mid(from, hit - from);
                from = hit + found.size();
            }
            text = rest + text.mid(from);
            removed = true;
        }
        if (!hasColon())
            return text;
        if (!removed)
            return std::nullopt;
    }
}

// Ends the test binary when one cleaning runs longer than any case may: a
// rule that loops fails at once, naming its text, instead of hanging.
class Watchdog {
public:
    Watchdog() : m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    QString run(QString (*clean)(const QString &), const QString &text)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_text = text;
            m_deadline = std::chrono::steady_clock::now() + kBound;
            ++m_armed;
        }
        m_changed.notify_all();
        struct Disarm {
            Watchdog &dog;
            ~Disarm()
            {
                std::lock_guard<std::mutex> lock(dog.m_mutex);
                dog.m_text.clear();
                ++dog.m_armed;
            }
        } disarm{*this};
        return clean(text);
    }

private:
    // Far beyond any case here, also under the sanitizers.
    static constexpr std::chrono::seconds kBound{20};

    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            // Odd: a cleaning runs.
            const quint64 armed = m_armed;
            if (armed % 2 == 0) {
                m_changed.wait(lock, [&] { return m_quit || m_armed != armed; });
                continue;
            }
            if (!m_changed.wait_until(lock, m_deadline, [&] { return m_quit || m_armed != armed; }))
                qFatal("the cleaning did not end within %lld s on \"%s\"", qlonglong(kBound.count()),
                       qPrintable(m_text.left(300)));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QString m_text;
    std::chrono::steady_clock::time_point m_deadline;
    quint64 m_armed = 0;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

// A null text in the `cleaned` column means the cleaning must fail.
class TestLyricClean : public QObject {
    Q_OBJECT
private slots:
    void cleanLyric_data()
    {
        QTest::addColumn<QString>("timed");
        QTest::addColumn<QString>("cleaned");
        const QString fails;
        const QString ideographicSpace = QString(QChar(0x3000));

        // Tag removal.
        QTest::newRow("one tag") << "[00:01.00]hello"
                                 << "hello";
        QTest::newRow("text between tags goes") << "[00:01.00][00:02.00]a [b] c"
                                                << "c";
        QTest::newRow("] before [ untouched") << "a]b[c"
                                              << "a]b[c";
        QTest::newRow("[ without ]") << "[la la\n[00.02]lo"
                                     << "[la la\nlo";
        QTest::newRow("tags on every line") << "[00:01]one\n[00:02]two\n[00:03]"
                                            << "one\ntwo";
        QTest::newRow("colon only inside tags") << "[ti:Song]\n[00:01.00]la"
                                                << "la";
        // Trim: exactly the listed white space, inside kept.
        QTest::newRow("ideographic space trimmed")
            << ideographicSpace + QStringLiteral("[00:01]la") + ideographicSpace << "la";
        QTest::newRow("separators and controls trimmed") << QString(QChar(0x1C)) + QChar(0x85) + QChar(0x2028)
                + QStringLiteral("la  la") + QChar(0x202F)
                + QChar(0x205F) << "la  la";
        QTest::newRow("zero width space is text")
            << QString(QChar(0x200B)) + QStringLiteral("la") << QString(QChar(0x200B)) + QStringLiteral("la");
        QTest::newRow("empty lyric") << ""
                                     << "";
        QTest::newRow("only tags and blanks") << "[00:01]\n[00:02]  \r\n"
                                              << "";
        // Credit lines.
        QTest::newRow("consecutive credits") << "Mix: A\nMaster: B\nla la"
                                             << "la la";
        QTest::newRow("found text removed inside other lines") << "by: X\nfoo by: X\nbar"
                                                               << "foo bar";
        QTest::newRow("credit on last line leaves line feed") << "la la\nend: x"
                                                              << "la la\n";
        QTest::newRow("both colons, ASCII step") << "A: x：y\nz"
                                                 << "z";
        QTest::newRow("carriage return goes with its line") << "[00:01]Mix: A\r\n[00:02]la\r\n[00:03]lo"
                                                            << "la\r\nlo";
        QTest::newRow("full-width credit") << "词：某\n歌"
                                           << "歌";
        QTest::newRow("timed credits") << "[00:00.00]作词：甲\n[00:00.50]作曲：乙\n[00:01.00]歌词"
                                       << "歌词";
        QTest::newRow("credit line in the middle") << "la\nby: X\nlo"
                                                   << "la\nlo";
        QTest::newRow("every line a credit") << "a: 1\nb: 2"
                                             << "";
        QTest::newRow("joined occurrence stays for the next cycle") << "k:\nxk:k:\n\nend"
                                                                    << "end";
        QTest::newRow("other colon-like characters are text") << "ratio 1∶2 ﹕"
                                                              << "ratio 1∶2 ﹕";
        QTest::newRow("last colon last character") << "la la\nthanks:" << fails;
        QTest::newRow("last colon left by first cycle") << "a: b\nc：" << fails;
        QTest::newRow("single colon line") << "x:" << fails;
    }

    void cleanLyric()
    {
        QFETCH(QString, timed);
        QFETCH(QString, cleaned);
        if (cleaned.isNull()) {
            QVERIFY_EXCEPTION_THROWN(m_watchdog.run(::cleanLyric, timed), std::exception);
        } else {
            QCOMPARE(m_watchdog.run(::cleanLyric, timed), cleaned);
        }
    }

    // clearInf alone: no tag removal and no trim, before or after.
    void clearInf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("no colon unchanged") << "  [a] b \n"
                                            << "  [a] b \n";
        QTest::newRow("colons inside tags count") << "[00:01]la\nby: X"
                                                  << "";
        QTest::newRow("leading blank line kept") << "\nby: X\n la"
                                                 << "\n la";
        QTest::newRow("last line with colon before its end") << "la\na:b"
                                                             << "la\n";
        QTest::newRow("full-width step after ASCII step") << "a: 1\nb：2\nc"
                                                          << "c";
        QTest::newRow("fails on a trailing colon") << "la:" << QString();
    }

    void clearInf()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        if (cleaned.isNull()) {
            QVERIFY_EXCEPTION_THROWN(m_watchdog.run(::clearInf, text), std::exception);
        } else {
            QCOMPARE(m_watchdog.run(::clearInf, text), cleaned);
        }
    }

    // Random texts over a few characters make every kind of overlap: lines
    // ending with the found line, neighbouring hits, joins forming new
    // credit lines, both colons on one line, a colon last.
    void agreesWithTheLiteralRule_data()
    {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<int>("maxLength");
        QTest::newRow("ASCII colon, short lines") << "ab:\n" << 12;
        QTest::newRow("both colons") << QStringLiteral("a:\uFF1A\n") << 16;
        QTest::newRow("repeating lines") << "k:\n\n" << 24;
        QTest::newRow("longer texts") << QStringLiteral("ab :\uFF1A\n\r") << 60;
        // Lines around a thousand characters, long lines ending with short
        // credits, and long credits found in long lines.
        QTest::newRow("long lines") << QStringLiteral("a:\uFF1A") << -1;
    }
    void agreesWithTheLiteralRule()
    {
        QFETCH(QString, alphabet);
        QFETCH(int, maxLength);
        QRandomGenerator random(20261224);
        const auto randomText = [&](int length) {
            QString text;
            for (int i = 0; i < length; ++i)
                text += alphabet.at(random.bounded(alphabet.size()));
            return text;
        };
        const int rounds = maxLength < 0 ? 300 : 20000;
        for (int round = 0; round < rounds; ++round) {
            QString text;
            if (maxLength >= 0) {
                text = randomText(random.bounded(maxLength + 1));
            } else {
                QStringList pool;
                for (int i = 0; i < 6; ++i) {
                    pool << randomText(1 + random.bounded(4));
                    if (random.bounded(3) == 0)
                        pool.last().prepend(QString(1018 + random.bounded(12), QLatin1Char('z')));
                }
                QStringList lines;
                for (int i = random.bounded(12); i >= 0; --i) {
                    lines << pool.at(random.bounded(pool.size()));
                    if (random.bounded(4) == 0)
                        lines.last().prepend(QString(1000 + random.bounded(30), QLatin1Char('y')));
                }
                text = lines.join(QLatin1Char('\n'));
            }
            const std::optional<QString> expected = literalClearInf(text);
            std::optional<QString> actual;
            try {
                actual = m_watchdog.run(::clearInf, text);
            } catch (const std::exception &) {
            }
            if (actual != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\" gave \"%2\", the rule \"%3\"")
                                     .arg(text, actual.value_or(QStringLiteral("<fails>")),
                                          expected.value_or(QStringLiteral("<fails>")))));
        }
    }

    // A long line that takes in the credit line after it at every step,
    // among colon lines of many lengths: the shape in which a changed line
    // is compared directly before it is filed anew.
    void absorbingLineAgreesWithTheLiteralRule()
    {
        for (const int lengths : {0, 3, 40}) {
            QString text;
            for (int i = 0; i < 300; ++i)
                text += QStringLiteral("%1:x\n").arg(i, 4, 10, QLatin1Char('0'));
            text += QString(60, QLatin1Char('z'));
            for (int i = 0; i < 300; ++i)
                text += QStringLiteral("%1:x\n").arg(i, 4, 10, QLatin1Char('0'));
            for (int i = 0; i < lengths; ++i)
                text += QStringLiteral("y:") + QString(i, QLatin1Char('y')) + QLatin1Char('\n');
            text += QStringLiteral("end");
            const std::optional<QString> expected = literalClearInf(text);
            QVERIFY(expected);
            QCOMPARE(m_watchdog.run(::clearInf, text), *expected);
        }
    }

private:
    Watchdog m_watchdog;
};

SONGLOOM_TEST_MAIN(TestLyricClean)
#include "test_lyric_clean.moc"
