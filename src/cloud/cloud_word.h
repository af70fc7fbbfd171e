#pragma once

#include <QColor>
#include <QRect>
#include <QString>

// One word as the layout placed it.
struct CloudWord {
    QString text;
    int fontSize = 0;
    bool vertical = false; // turned to read upwards
    QRect box;             // canvas pixels holding the word's ink
    QColor color;
};
