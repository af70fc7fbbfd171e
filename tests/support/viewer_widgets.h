#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

// The viewer's button captioned `text`, or null.
inline QPushButton *buttonOf(const QWidget *widget, const QString &text)
{
    for (QPushButton *button : widget->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Whether the viewer's status line holds `text`: its whole line is its
// tooltip, the label itself may be shortened.
inline bool lineShows(const QWidget *widget, const QString &text)
{
    for (const QLabel *label : widget->findChildren<QLabel *>())
        if (label->toolTip().contains(text))
            return true;
    return false;
}
