#include "settings.h"

#include "songloom_config.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace settings {

namespace {

const QString kHostKey = QStringLiteral("service/host");
const QString kHomeUrlKey = QStringLiteral("service/homeUrl");

// Read by static initialisers of other files too (the lyric fetchers'
// headers): made on first use.
Service &current()
{
    static Service service = builtIn();
    return service;
}

// host, host:port, [IPv6] or [IPv6]:port, as an address's authority has
// them: QUrl parses it, and what it gives back must be the text itself (no
// user, path or shorthand address slips through).
bool isServiceHost(const QString &text)
{
    const QUrl url(QStringLiteral("http://") + text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && url.path().isEmpty() && url.port() != 0
        && url.authority().compare(text, Qt::CaseInsensitive) == 0;
}

bool isHomeUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

// QSettings reads an unquoted value with commas as a list.
QString textOf(const QVariant &value)
{
    return value.type() == QVariant::StringList ? value.toStringList().join(u',') : value.toString();
}

QString refusal(const QString &path, const QString &key, const QString &value, const QString &expected,
                const QString &used)
{
    return QStringLiteral("设置文件 %1 中 %2 的值 \"%3\" 无效（应为%4），改用默认值 %5")
        .arg(path, key, value, expected, used);
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/songloom/songloom.conf");
}

Service builtIn()
{
    return {QStringLiteral(SONGLOOM_SERVICE_HOST), QStringLiteral(SONGLOOM_HOME_URL)};
}

Service read(const QString &path, QStringList *problems)
{
    Service service = builtIn();
    const QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        problems->append(QStringLiteral("无法读取设置文件 %1（%2），使用默认设置")
                             .arg(path,
                                  file.status() == QSettings::AccessError ? QStringLiteral("access error")
                                                                          : QStringLiteral("format error")));
        return service;
    }
    if (file.contains(kHostKey)) {
        const QString host = textOf(file.value(kHostKey));
        if (isServiceHost(host))
            service.host = host;
        else
            problems->append(refusal(path, kHostKey, host, QStringLiteral(" 主机 或 主机:端口"), service.host));
    }
    if (file.contains(kHomeUrlKey)) {
        const QString url = textOf(file.value(kHomeUrlKey));
        if (isHomeUrl(url))
            service.homeUrl = url;
        else
            problems->append(refusal(path, kHomeUrlKey, url, QStringLiteral(" http 或 https 网址"), service.homeUrl));
    }
    return service;
}

void load(QStringList *problems)
{
    current() = read(filePath(), problems);
}

QString serviceHost()
{
    return current().host;
}

QString homeUrl()
{
    return current().homeUrl;
}

} // namespace settings
