#pragma once

// The renderer needs a QGuiApplication; the fuzz targets make one offscreen,
// once, before the first input.

#include <QGuiApplication>

#include <cstdlib>

inline void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}
