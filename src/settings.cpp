#include "settings.h"

#include <QStandardPaths>

namespace settings {

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/songloom/songloom.conf");
}

} // namespace settings
