#pragma once

#include <QString>
#include <QStringList>

// The per-user settings of the program.
namespace settings {

// The settings file, $XDG_CONFIG_HOME/songloom/songloom.conf (INI, read and
// written through QSettings).
QString filePath();

// Where the program reaches the outside: the music service's host (a host
// name or address, optionally ":port"; the ranking page is read from
// https://HOST/…, lyrics from http://HOST/…) and the http or https address
// that the me button opens.
struct Service {
    QString host;
    QString homeUrl;
};

// The values built into the program (CMake's SONGLOOM_SERVICE_HOST and
// SONGLOOM_HOME_URL).
Service builtIn();

// The keys service/host and service/homeUrl of the settings file at `path`.
// A missing file or key keeps the built-in value. So does a malformed value
// or an unreadable file, and then `problems` gets a line saying which value
// was refused and what is used instead.
Service read(const QString &path, QStringList *problems);

// The values this process uses: the built-in ones until load() has read
// filePath(). Call load() once at start, before any other thread runs.
void load(QStringList *problems);
QString serviceHost();
QString homeUrl();

} // namespace settings
