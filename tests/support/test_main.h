#pragma once

#ifndef SONGLOOM_ENGINE_TEST
#include "lyric_by_music.h"
#include "platform/driver_guard.h"
#endif

#include <QtTest>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
using SongloomTestApplication = QApplication;
#else
// Tests of the core link no widgets, so they run on a QGuiApplication.
#include <QGuiApplication>
using SongloomTestApplication = QGuiApplication;
#endif

// For test binaries without a role of their own beyond the program's.
inline int songloomNoOtherRole(int, char **)
{
    return -1;
}

// The roles of the program's own processes; an engine's tests, which link
// the engine alone, have none.
#ifdef SONGLOOM_ENGINE_TEST
#define SONGLOOM_TEST_PROGRAM_ROLES(argc, argv)
#else
#define SONGLOOM_TEST_PROGRAM_ROLES(argc, argv)                                                                        \
    if (isLyricWorkerProcess(argc, argv))                                                                              \
        return runLyricWorker(argc, argv);                                                                             \
    if (driverguard::isGuardProcess(argc, argv))                                                                       \
        return driverguard::runGuard(argc, argv);
#endif

// Like QTEST_MAIN, but a test binary started by the lyric pool serves as a
// lyric worker first, and one started to guard a browser driver as that
// guard, as the program itself does. `otherRole(argc, argv)` may serve a
// role of the test's own and return its exit code, or -1.
#define SONGLOOM_TEST_MAIN_WITH(TestClass, otherRole)                                                                  \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        SONGLOOM_TEST_PROGRAM_ROLES(argc, argv)                                                                        \
        const int roleExit = otherRole(argc, argv);                                                                    \
        if (roleExit >= 0)                                                                                             \
            return roleExit;                                                                                           \
        SongloomTestApplication app(argc, argv);                                                                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

#define SONGLOOM_TEST_MAIN(TestClass) SONGLOOM_TEST_MAIN_WITH(TestClass, songloomNoOtherRole)
