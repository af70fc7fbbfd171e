#pragma once

#include "fake_service.h"
#include "lyric_by_music.h"
#include "main/run_feedback.h"
#include "sql_sqlite.h"
#include "test_window_support.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>

#include <cstdio>
#include <optional>

// Fixtures of the tests that watch the window while real jobs run.

// Songs first, first + 1, ... of one user; those not in `fetched` already
// have a stored lyric and are skipped without a request or a pause.
inline void storeSongs(const QString &user, int first, int count, const QSet<int> &fetched)
{
    for (int id = first; id < first + count; ++id) {
        insert_music(user, QString::number(id), QStringLiteral("song %1").arg(id), QStringLiteral("artist"));
        if (!fetched.contains(id))
            insert_lyric(QString::number(id), QStringLiteral("stored"));
    }
}

// The whole text of a feedback label, which may show it cut.
inline QString fullText(const QLabel *label)
{
    return label->toolTip().isEmpty() ? label->text() : label->toolTip();
}

// The strip shows an outcome: its bar has gone and its text stays.
inline bool showsOutcome(StatusStrip *strip)
{
    return strip->isVisible() && !strip->bar()->isVisible() && !strip->label()->text().isEmpty();
}

// A shown window whose jobs all end before it goes, however the test ends: a
// job still writing to the window's console would crash the next test. Jobs
// started by click() are waited for, and every lyric job with its workers.
struct RunWindow : ShownWindow {
    void click(QPushButton *button)
    {
        button->click();
        jobs << window->th;
    }
    ~RunWindow()
    {
        waitForLyricJobs();
        const QDeadlineTimer deadline(120000);
        for (const QPointer<QThread> &job : qAsConst(jobs))
            while (job && !job->isFinished() && !deadline.hasExpired())
                QTest::qWait(20);
        QCoreApplication::processEvents();
    }
    QList<QPointer<QThread>> jobs;
};

// The lyric workers' output (file descriptor 1, which they share with this
// process) while it lives. QTest writes its report there too, so when the
// test failed the captured text goes back to the real output at the end,
// and the failure's lines with it.
class WorkerOutput {
public:
    WorkerOutput() { m_capture.emplace(); }
    ~WorkerOutput()
    {
        const QString captured = m_capture->text();
        m_capture.reset();
        if (QTest::currentTestFailed()) {
            std::fputs("--- captured output ---\n", stdout);
            std::fputs(captured.toUtf8().constData(), stdout);
            std::fputs("--- end of captured output ---\n", stdout);
            std::fflush(stdout);
        }
    }
    QString text() const { return m_capture->text(); }

private:
    std::optional<StdoutCapture> m_capture;
};
