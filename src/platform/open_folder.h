#pragma once

#include <QString>

#include <functional>

class QObject;

namespace platform {

// Shows `folder` in the desktop's file manager without waiting for it. When
// no file manager opens it, `failed` gets the reason, unless `context` is
// gone by then; it may be called before openFolder returns.
//
// On Linux and the BSDs this runs xdg-open and watches how it ends: Qt's own
// QDesktopServices starts it detached and reports success even when it finds
// no file manager (it then exits with status 3). Elsewhere the desktop
// services answer at once.
void openFolder(const QString &folder, QObject *context, std::function<void(const QString &failure)> failed);

} // namespace platform
