#pragma once

#include "lyric_by_music.h"

#include <QtTest>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
using SongloomTestApplication = QApplication;
#else
// Tests of the core link no widgets, so they run on a QGuiApplication.
#include <QGuiApplication>
using SongloomTestApplication = QGuiApplication;
#endif

// Like QTEST_MAIN, but a test binary started by the lyric pool serves as a
// lyric worker first, as the program itself does.
#define SONGLOOM_TEST_MAIN(TestClass)                                   \
    int main(int argc, char **argv)                                     \
    {                                                                   \
        if (isLyricWorkerProcess(argc, argv))                           \
            return runLyricWorker(argc, argv);                          \
        SongloomTestApplication app(argc, argv);                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                        \
        TestClass test;                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                      \
        return QTest::qExec(&test, argc, argv);                         \
    }
