#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

class CloudBuildView;
struct CloudPreview;
struct CloudVariant;
class QThread;
class Ui_MainWindow;

// The word-cloud tab: the shape and font lists, the two builds with the busy
// overlay and caption, the preview decoded off the GUI thread, and the viewer
// opened from the preview or the caption.
class CloudTab : public QObject {
    Q_OBJECT
public:
    // `ui` is the window's widget tree; the tab lives as long as `window`.
    CloudTab(Ui_MainWindow &ui, QWidget *window);

    // Throw when the shape or font folder cannot be listed.
    void fillShapes();
    void fillFonts();

    // Start a build with the values the fields hold now; the job's thread.
    QThread *buildLyricCloud();
    QThread *buildArtistCloud();

    // Shows "./data/wordcloud/" + the user-id field + suffix on the preview,
    // decoded off the GUI thread; an unloadable file shows an empty picture.
    void showCloud(const QString &suffix);

    void openOutputFolder();
    void openShapeFolder();
    void openFontFolder();

signals:
    // A picture reached the GUI thread, shown or superseded: a build's own
    // preview or a decoded file.
    void cloudDecoded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QThread *startBuild(const QString &jobName, const CloudVariant &variant);
    // Runs a build on the job thread, with the busy overlay around it.
    void buildCloudJob(const CloudVariant &variant, const QString &user_id, const QString &shape,
                       const QString &font_choice, const QSize &previewSize);
    // Once a build of `user_id` has written its file: its preview when the
    // user-id field still names that user, else the field's user's file, decoded.
    void showBuiltCloud(const QString &suffix, const QString &user_id, const CloudPreview &preview);
    void setCloudImage(quint64 sequence, const QString &user_id, const QString &path, const QImage &image,
                       const QSize &fileSize, const QString &readError);
    void cloudFailed(const QString &user_id, const QString &description);
    void openViewer();
    // The caption names the file on show: a click on it opens the viewer.
    void setCaptionNamesFile(bool namesFile);

    Ui_MainWindow &m_ui;
    QWidget *m_window;
    CloudBuildView *m_build;
    // Compared only, never followed: the window's teardown sends the label
    // its last events after the caption and its view are gone.
    const QObject *m_caption;
    quint64 m_requested = 0; // last sequence number handed out
    quint64 m_shown = 0;     // sequence number of the picture on show
    QString m_user;          // whose picture is on show
    QString m_path;          // its file, opened by a double click
    // Writes the last cloud built as SVG, for a viewer on its file.
    std::function<void(const QString &path)> m_builtSvg;
    QString m_builtPath; // that cloud's file
    bool m_captionNamesFile = false;
};
