#pragma once

#include <QString>

class QObject;
class Ui_MainWindow;

// The user id, the shape and the font chosen last, kept in the settings file
// at `path` (keys window/userId, window/shape, window/font): restored into the
// fields now, and written back whenever the user changes one. A shape or font
// no longer in its box leaves the box at its first item. The settings object
// lives as long as `owner`.
void rememberChoices(Ui_MainWindow &ui, const QString &path, QObject *owner);
