#include "failure_words.h"

#include "cloud/cloud_error.h"
#include "lyric_request.h"
#include "music_by_songsall.h"
#include "platform/http.h"
#include "platform/webdriver.h"
#include "sql_sqlite.h"
#include "word_cloud.h"

namespace {

QString withDetail(const QString &words, const QString &detail)
{
    return words + QStringLiteral(" (") + detail + QLatin1Char(')');
}

QString networkWords(http::Error::Kind kind)
{
    switch (kind) {
    case http::Error::Kind::CannotResolve: return QStringLiteral("找不到音乐服务的地址：请检查网络连接");
    case http::Error::Kind::CannotConnect: return QStringLiteral("连不上音乐服务：请检查网络连接，稍后再试");
    case http::Error::Kind::TimedOut: return QStringLiteral("音乐服务没有及时回应：请稍后再试");
    case http::Error::Kind::BrokenTransfer: return QStringLiteral("与音乐服务的连接中断了：请稍后再试");
    case http::Error::Kind::BodyTooLarge:
    case http::Error::Kind::Other: break;
    }
    return QStringLiteral("从音乐服务获取数据失败：请稍后再试");
}

QString cloudWords(CloudError::Kind kind)
{
    switch (kind) {
    case CloudError::Kind::Shape:
        return QStringLiteral("无法读取所选的形状图片：请在形状文件夹中放入 JPG 或 PNG 图片后选择它");
    case CloudError::Kind::Font:
        return QStringLiteral("无法读取所选的字体：请在字体文件夹中放入 TTF、OTF 或 TTC 字体后选择它");
    case CloudError::Kind::Output:
        return QStringLiteral("无法写入词云图片：请确认 data/wordcloud 文件夹可写、磁盘还有空间");
    case CloudError::Kind::Other: break;
    }
    return QString();
}

} // namespace

QString noStoredSongsWords(const QString &detail)
{
    const QString words = QStringLiteral("该用户还没有已存储的歌曲：请先按 歌曲");
    return detail.isEmpty() ? words : withDetail(words, detail);
}

void passingFailureTo(const std::function<void()> &body, const std::function<void(const QString &words)> &seen)
{
    try {
        body();
    } catch (const std::exception &e) {
        seen(plainWords(e));
        throw;
    } catch (...) {
        seen(QStringLiteral("unknown failure"));
        throw;
    }
}

QString lyricWorkerEndedWords()
{
    return QStringLiteral("一个歌词进程意外退出，其余歌曲未处理：请再按 歌词 继续");
}

QString FailureWords::text() const
{
    if (words.isEmpty())
        return detail;
    return detail.isEmpty() ? words : withDetail(words, detail);
}

FailureWords failureWords(const std::exception &failure)
{
    const QString detail = QString::fromUtf8(failure.what());
    if (const auto *e = dynamic_cast<const http::Error *>(&failure))
        return {networkWords(e->kind()), detail};
    if (const auto *e = dynamic_cast<const LyricAnswerError *>(&failure)) {
        if (e->status() >= 400)
            return {QStringLiteral("音乐服务返回了错误状态 %1：请稍后再试").arg(e->status()), detail};
        return {QStringLiteral("音乐服务的回答无法识别：请稍后再试"), detail};
    }
    if (dynamic_cast<const RankingPartMissing *>(&failure))
        return {QStringLiteral("找不到该用户的听歌排行：请检查用户 uid，并在隐私设置中把听歌排行设为所有人可见"),
                detail};
    if (dynamic_cast<const WebDriverError *>(&failure))
        return {QStringLiteral("浏览器没能打开听歌排行页：请检查网络连接，并确认 Chromium 和 ChromeDriver 已安装"),
                detail};
    if (const auto *e = dynamic_cast<const StoreError *>(&failure)) {
        if (e->busy())
            return {QStringLiteral("数据库正被其他程序占用：请稍后再试"), detail};
        return {QStringLiteral("读写数据库 ./data/data.db 失败"), detail};
    }
    if (const auto *e = dynamic_cast<const NoCloudRows *>(&failure))
        return {e->rows() == NoCloudRows::Rows::Lyrics
                    ? QStringLiteral("该用户还没有已存储的歌词：请先按 歌曲，再按 歌词")
                    : noStoredSongsWords(QString()),
                detail};
    if (const auto *e = dynamic_cast<const CloudError *>(&failure))
        return {cloudWords(e->kind()), detail};
    return {QString(), detail};
}

QString plainWords(const std::exception &failure)
{
    return failureWords(failure).text();
}
