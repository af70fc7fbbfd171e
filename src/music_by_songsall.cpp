#include "music_by_songsall.h"

#include "console.h"
#include "platform/webdriver.h"
#include "settings.h"
#include "util/query_value.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <atomic>

namespace {

#ifdef Q_OS_WIN
const char kDriverPath[] = "./data/chromedriver.exe";
#else
const char kDriverPath[] = "./data/chromedriver";
#endif

html::Element require(const html::Element &element, const QString &what)
{
    if (element.isNull())
        throw RankingPartMissing(QStringLiteral("no %1 element").arg(what).toStdString());
    return element;
}

// The id columns have integer affinity: SQLite stores a whole number beyond
// 64 bits as a rounded real, which later reads back as "1e+20" and names
// another song.
void requireWholeNumberFits(const QString &music_id)
{
    static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    bool fits = false;
    music_id.toLongLong(&fits);
    if (!fits && wholeNumber.match(music_id).hasMatch())
        throw StoreError(QStringLiteral("song id %1 is outside the 64-bit integer range").arg(music_id).toStdString());
}

QString text(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Counts the stop requests: a run is stopped when the count changed since it began.
std::atomic<int> g_stops{0};

void requireNotStopped(int stopsAtStart)
{
    if (g_stops.load() != stopsAtStart)
        throw MusicSpiderStopped("the song spider was stopped");
}

// The browser steps of one run.
void browse(const QString &user_id, int stopsAtStart)
{
    const QString address = rankingAddress(user_id);
    BrowserOptions options;
    options.headless = true;
    // The driver is ended with the browser on every way out of this block.
    WebDriver browser(QDir::current().absoluteFilePath(QString::fromLatin1(kDriverPath)), options);
    // A stop that came while the driver started may have missed it.
    requireNotStopped(stopsAtStart);
    browser.navigate(address);
    browser.switchToFrame(QStringLiteral("g_iframe"));
    browser.setImplicitWait(10000);
    browser.maximizeWindow();
    QThread::msleep(500);
    browser.click(browser.findElementById(QStringLiteral("songsall")));
    browser.setImplicitWait(10000);
    QThread::msleep(500);
    storeRanking(user_id, browser.pageSource());
    browser.close();
}

} // namespace

QString rankingAddress(const QString &user_id)
{
    // Chromium drops tabs and line breaks from an address and reads "#", "&"
    // and "%" as its own, so such an id would reach the page as another one.
    // The page's script decodes the fragment: encoded, every id arrives as typed.
    return QStringLiteral("https://") + settings::serviceHost() + QStringLiteral("/#/user/songs/rank?id=")
        + QString::fromLatin1(queryValue(user_id));
}

QList<html::Element> rankingItems(const html::Element &page)
{
    const html::Element wrap =
        require(page.firstByClass(QStringLiteral("g-wrap p-prf")), QStringLiteral("\"g-wrap p-prf\""));
    const html::Element record = require(wrap.firstByClass(QStringLiteral("m-record")), QStringLiteral("\"m-record\""));
    const html::Element flag = require(record.firstByClass(QStringLiteral("j-flag")), QStringLiteral("\"j-flag\""));
    return flag.allByTag(QStringLiteral("li"));
}

RowRecord rankingEntry(const html::Element &item)
{
    QString artist = require(item.firstByClass(QStringLiteral("s-fc8")), QStringLiteral("\"s-fc8\"")).text();
    artist.remove(u'-');
    const html::Element txt = require(item.firstByClass(QStringLiteral("txt")), QStringLiteral("\"txt\""));
    const html::Element link = require(txt.firstByTag(QStringLiteral("a")), QStringLiteral("a"));
    QString id;
    try {
        id = link.attribute(QStringLiteral("href"));
    } catch (const html::HtmlError &e) {
        throw RankingPartMissing(e.what());
    }
    id.remove(QStringLiteral("/song?id="));
    return {{QStringLiteral("music_id"), id},
            {QStringLiteral("music_name"), link.text()},
            {QStringLiteral("nickname"), artist}};
}

void storeRanking(const QString &user_id, const QString &pageSource)
{
    const html::Document page(pageSource);
    for (const html::Element &item : rankingItems(page.root())) {
        RowRecord entry;
        try {
            entry = rankingEntry(item);
        } catch (const RankingPartMissing &e) {
            console::print({QStringLiteral("unknown error: "), text(e)});
            return;
        }
        try {
            requireWholeNumberFits(entry.value(QStringLiteral("music_id")).toString());
            insert_music(user_id, entry.value(QStringLiteral("music_id")),
                         entry.value(QStringLiteral("music_name")).toString(),
                         entry.value(QStringLiteral("nickname")).toString());
        } catch (const StoreError &e) {
            console::print({QStringLiteral(" inset db error: "), text(e)});
        }
    }
}

void stopMusicSpiders()
{
    ++g_stops;
    WebDriver::endAll();
}

void get_record(const QString &user_id)
{
    const int stopsAtStart = g_stops.load();
    try {
        browse(user_id, stopsAtStart);
    } catch (const WebDriverError &) {
        // The browser ended under the run's command.
        requireNotStopped(stopsAtStart);
        throw;
    }
}

void musicSpider(const QString &user_id)
{
    const QDateTime start = QDateTime::currentDateTime();
    console::print({QStringLiteral("开始爬 歌曲 信息...")});
    get_record(user_id);
    const RowRecord count = get_music_num(user_id);
    console::print({QStringLiteral("歌曲数量:"), count.value(QStringLiteral("num")).toString()});
    console::print({QStringLiteral("结束爬 歌曲 信息...")});
    const QDateTime end = QDateTime::currentDateTime();
    console::print({QStringLiteral("爬歌曲耗时："), console::duration(start, end), QStringLiteral("秒")});
}
