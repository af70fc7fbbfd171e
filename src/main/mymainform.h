#pragma once

#include "ui/ui_mainwindow.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QThread>

class CloudTab;
class EmittingStr;
class RecordTables;
class SearchQueue;
class SongsRunView;

// The main window: frameless, translucent, dragged by its background. Its
// buttons start the jobs; a job hands what it shows back to the GUI thread as
// a queued call. The cloud tab, the record tables and the Search tab are
// parts of their own; the slots here forward to them.
class MyMainForm : public QMainWindow, public Ui::MainWindow {
    Q_OBJECT
public:
    // Throws when the shape or font folder cannot be listed.
    explicit MyMainForm(QWidget *parent = nullptr);

    // The standard-output console sink installed at construction; the tee
    // goes in front of it. It lives as long as the window.
    EmittingStr *outSink() const { return m_out; }

    // Restores the user id, shape and font chosen last from the settings
    // file at `path`, and keeps them there from now on.
    void rememberChoices(const QString &path);

    // The most recently started job thread (none before the first job, and
    // none again once it has finished and deleted itself). Only the launchers
    // set it; it is readable so a caller can wait for a job.
    QPointer<QThread> th;

public slots:
    void outputWritten(const QString &text);

    void musicSpider();
    void lyricSpider();
    void cloudLyric();
    void cloudArtist();
    void getinf();
    void getinf_2();
    void clear();
    void clear2();
    void searchlyr();
    void clear3();
    void shapeFile();
    void fontFile();
    void open_file();
    void open_Shapefile();
    void open_Fontfile();
    void meBtn();
    // Shows "./data/wordcloud/" + the user-id field + suffix on cloud_label,
    // decoded off the GUI thread; an unloadable file shows an empty picture.
    void showCloud(const QString &suffix);

signals:
    // A cloud picture reached the GUI thread, shown or superseded: a build's
    // own preview or a decoded file.
    void cloudDecoded();
    // A Search lookup ended and its text, if any, is in the result area.
    void searchFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool flag = false;
    QPoint m_Position;

    EmittingStr *m_out = nullptr;
    SongsRunView *m_songsRun = nullptr;
    CloudTab *m_cloud = nullptr;
    RecordTables *m_tables = nullptr;
    SearchQueue *m_search = nullptr;
};
