#pragma once

#include "console.h"
#include "main/mymainform.h"

#include <QPointer>
#include <QTextBrowser>
#include <QThread>
#include <QtTest>

#include <memory>

// A shown main window in the current directory. Its console sinks are taken
// out again when it goes, so later writes reach the real standard streams.
struct ShownWindow {
    std::unique_ptr<MyMainForm> window = std::make_unique<MyMainForm>();
    ShownWindow()
    {
        window->move(100, 100);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~ShownWindow()
    {
        console::setOut(nullptr);
        console::setErr(nullptr);
    }
    MyMainForm *operator->() const { return window.get(); }
    QString pane() const { return window->textBrowser->toPlainText(); }
};

// Waits until the latest job thread has ended, then applies what it handed
// to the GUI thread (queued before it ended).
inline void waitForLatestJob(MyMainForm *window)
{
    QPointer<QThread> job = window->th;
    QVERIFY(job);
    QTRY_VERIFY_WITH_TIMEOUT(job.isNull() || job->isFinished(), 20000);
    QCoreApplication::processEvents();
}
