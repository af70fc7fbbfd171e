#pragma once

#include <QString>

// The per-user settings of the program.
namespace settings {

// The settings file, $XDG_CONFIG_HOME/songloom/songloom.conf (INI, read and
// written through QSettings).
QString filePath();

} // namespace settings
