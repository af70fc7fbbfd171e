#pragma once

#include "lyric_progress.h"

#include <QElapsedTimer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// Feedback on top of the window's fixed layout: each piece sits in free
// space of a page, is created hidden and shows only while it has something to
// say, so the window at rest is the same with or without it.

// Sets `text` in the colour of its kind, cut to what the label's `lines`
// hold as it wraps; the whole text goes to the tooltip when it was cut.
void setFeedbackText(QLabel *label, const QString &text, bool failure, int lines);

// A bar with a line of text beside it: the count or the busy state of a run,
// then its outcome for a few seconds. A run that can be stopped has a 停止
// button right of the text while it runs; an outcome with details has a 详情
// link beside it and stays until the details were opened.
class StatusStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOutcomeHoldMs = 5000;

    StatusStrip(QWidget *page, const QRect &geometry, const QString &objectName);
    // A click on 停止 calls `stop` once; the button then stays disabled until
    // the run's outcome shows.
    void setStop(std::function<void()> stop);
    // maximum 0: a busy bar without a count.
    void showProgress(qlonglong value, qlonglong maximum, const QString &text);
    // The bar goes; the text stays for the hold time, then the strip hides.
    // With `details`, a click on the text or on 详情 calls it, and the hold
    // starts only then.
    void showOutcome(const QString &text, bool failure, std::function<void()> details = {});
    void setHoldMs(int ms) { m_hold.setInterval(ms); }

    QProgressBar *bar() const { return m_bar; }
    QLabel *label() const { return m_text; }
    QPushButton *stopButton() const { return m_stopButton; }
    QLabel *detailsLink() const { return m_detailsLink; }
    bool showsFailure() const { return m_failure; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openDetails();

    QProgressBar *m_bar;
    QLabel *m_text;
    QPushButton *m_stopButton;
    QLabel *m_detailsLink;
    QTimer m_hold;
    std::function<void()> m_stop;
    std::function<void()> m_details;
    bool m_failure = false;
};

// The lyric spider jobs of this process, summed, as LyricProgress reports
// them: songs handled of songs counted and the elapsed time; 停止 stops
// every job, and an outcome with failed songs lists them on request.
class LyricRunView : public QObject {
    Q_OBJECT
public:
    explicit LyricRunView(StatusStrip *strip);

private:
    void update(const LyricRunState &state);
    void finish(const LyricRunState &state);

    StatusStrip *m_strip;
    LyricRunState m_state;
    QTimer m_tick; // the elapsed time moves on between songs
};

// The Songs job as the window runs it, on its job thread: the song spider for
// `user_id`, then `ended` with the outcome for the strip: the stored count
// (after "已停止: " when a stop ended the run) or the failure in plain words.
// Whatever escapes the song spider, the stop too, goes on to the job's report.
void runSongsJob(const QString &user_id, const std::function<void(const QString &outcome, bool failure)> &ended);

// The Songs runs: busy while any runs, then the outcome of the last to end;
// 停止 ends every run.
class SongsRunView : public QObject {
    Q_OBJECT
public:
    explicit SongsRunView(StatusStrip *strip);
    void started();
    void ended(const QString &outcome, bool failure);

private:
    void update();

    StatusStrip *m_strip;
    int m_running = 0;
    QElapsedTimer m_elapsed;
    QTimer m_tick;
};

// Over the cloud preview while builds run (the picture under it dimmed),
// and a caption under it for the last outcome.
class CloudBuildView : public QObject {
    Q_OBJECT
public:
    CloudBuildView(QWidget *page, const QRect &preview);
    void started();
    void ended();
    void showCaption(const QString &text, bool failure);
    // The written file, as a path relative to the working directory, and its size.
    void showWritten(const QString &path, const QSize &pixels);

    QLabel *overlay() const { return m_overlay; }
    QLabel *caption() const { return m_caption; }

private:
    void update();

    QLabel *m_overlay;
    QLabel *m_caption;
    int m_running = 0;
    QElapsedTimer m_elapsed;
    QTimer m_tick;
};
