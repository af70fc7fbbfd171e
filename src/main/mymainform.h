#pragma once

#include "sql_sqlite.h"
#include "ui/ui_mainwindow.h"

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QThread>
#include <QStringList>

class CloudBuildView;
class EmittingStr;
class QTableWidget;
class SongsRunView;

// The main window: frameless, translucent, dragged by its background. Its
// buttons start the jobs; a job hands what it shows back to the GUI thread as
// a queued call with the window as context object.
class MyMainForm : public QMainWindow, public Ui::MainWindow {
    Q_OBJECT
public:
    // Throws when the shape or font folder cannot be listed.
    explicit MyMainForm(QWidget *parent = nullptr);

    // The standard-output console sink installed at construction; the tee
    // goes in front of it. It lives as long as the window.
    EmittingStr *outSink() const { return m_out; }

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
    // A decoded cloud picture reached the GUI thread, shown or superseded.
    void cloudDecoded();
    // A Search lookup ended and its text, if any, is in the result area.
    void searchFinished();

protected:
    // A double click on the cloud preview opens a viewer on its file.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // Job bodies, run on their job threads with the values read at the click.
    void lc(const QString &user_id, const QString &shape, const QString &font_choice);
    void ca(const QString &user_id, const QString &shape, const QString &font_choice);
    void gi(const QString &user_id, int rowCount);
    void gi2(const QString &user_id, int rowCount);

    void setCloudImage(quint64 sequence, const QString &user_id, const QString &path, const QImage &image,
                       const QSize &fileSize, const QString &readError);
    void cloudFailed(const QString &user_id, const QString &description);
    // Runs a cloud builder on the job thread, with the busy overlay around it.
    void buildCloudJob(void (*builder)(const QString &, const QString &, const QString &),
                       const QString &suffix, const QString &user_id, const QString &shape,
                       const QString &font_choice);
    void startNextSearch();
    void searchDone(const QString &text, const QString &failure);

    void fillMusicAll(const QList<RowRecord> &rows);
    static void fillRows(QTableWidget *table, const QList<RowRecord> &rows, const QStringList &columns);

    bool flag = false;
    QPoint m_Position;

    EmittingStr *m_out = nullptr;
    EmittingStr *m_err = nullptr;
    quint64 m_cloudRequested = 0; // last sequence number handed out
    quint64 m_cloudShown = 0;     // sequence number of the picture on show
    QString m_cloudUser;          // whose picture is on show
    QString m_cloudPath;          // its file, opened by a double click
    SongsRunView *m_songsRun = nullptr;
    CloudBuildView *m_cloudBuild = nullptr;
    QLabel *m_searchStatus = nullptr;
    // Lookups run one at a time off the GUI thread, in the order clicked.
    QStringList m_searchQueue;
    bool m_searching = false;
};
