#include "remembered_choices.h"

#include "ui/ui_mainwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>

#include <functional>

namespace {

const QString kUserId = QStringLiteral("window/userId");
const QString kShape = QStringLiteral("window/shape");
const QString kFont = QStringLiteral("window/font");

void restoreChoice(QComboBox *box, const QSettings &settings, const QString &key)
{
    const int index = box->findText(settings.value(key).toString());
    if (index >= 0)
        box->setCurrentIndex(index);
}

// Written through at once: the program may end without a word (a killed
// process, or the exit that skips destructors).
std::function<void(const QString &)> writeThrough(QSettings *settings, const QString &key)
{
    return [settings, key](const QString &text) {
        settings->setValue(key, text);
        settings->sync();
    };
}

} // namespace

void rememberChoices(Ui_MainWindow &ui, const QString &path, QObject *owner)
{
    auto *settings = new QSettings(path, QSettings::IniFormat, owner);
    ui.user_idEdit->setText(settings->value(kUserId).toString());
    restoreChoice(ui.shapeBox, *settings, kShape);
    restoreChoice(ui.fontBox, *settings, kFont);
    QObject::connect(ui.user_idEdit, &QLineEdit::textChanged, settings, writeThrough(settings, kUserId));
    QObject::connect(ui.shapeBox, &QComboBox::currentTextChanged, settings, writeThrough(settings, kShape));
    QObject::connect(ui.fontBox, &QComboBox::currentTextChanged, settings, writeThrough(settings, kFont));
}
