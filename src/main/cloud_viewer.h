#pragma once

#include "viewer/tile_pyramid.h"

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ElidedPathLabel;
class QLabel;
class QPushButton;
class QScreen;
class QSpinBox;
class ViewerCanvas;

namespace viewer {
class PyramidPass;
}

// A window on one picture file: its path and pixel size, the picture (read
// once into a tile pyramid off the GUI thread) and a scaled copy to save;
// an SVG copy too when it is given a way to write one.
// It opens centred over the window that opens it, sized to fit the screen.
// Closing it (also by Esc or Ctrl+W) stops the pass and removes the tile
// cache.
class CloudViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultCopySide = 4096;
    // Writes the picture as SVG to the path given; throws with the reason.
    using SvgExport = std::function<void(const QString &path)>;

    explicit CloudViewer(const QString &path, const viewer::PyramidOptions &options = {}, QWidget *parent = nullptr);
    ~CloudViewer() override;

    ViewerCanvas *canvas() const { return m_canvas; }
    QString path() const { return m_path; }
    // The bytes in the tile cache; 0 once the pyramid is gone.
    qint64 cacheBytes() const;
    // From the start until the pass has ended or the viewer was closed.
    bool isReading() const { return m_reading; }
    // Writes a copy scaled to fit `longestSide` off the GUI thread; ends with copySaved().
    void saveCopy(const QString &path, int longestSide);
    // Offers "另存为 SVG…", which writes with `write`.
    void setSvgExport(SvgExport write);
    // Writes the SVG copy off the GUI thread; ends with svgSaved().
    void saveSvg(const QString &path);

    // The zoom as the status bar shows it: "1:1", "2:1", else a percentage.
    static QString zoomText(double scale);
    // The size it opens at on `screen`: 1200x800 where the screen has room.
    static QSize preferredSize(const QScreen *screen);

signals:
    void opened();
    void finished(const QString &error); // the pass ended: empty once the whole picture is in
    void copySaved(const QString &path, const QString &error);
    void svgSaved(const QString &path, const QString &error);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void chooseCopy();
    void chooseSvg();
    void showSavedCopy();
    void showStatus(const QString &status);
    void shutdown();

    const QString m_path;
    viewer::PyramidPass *m_pass;
    std::shared_ptr<viewer::TilePyramid> m_pyramid;
    bool m_reading = true;
    bool m_copying = false; // from saveCopy() until copySaved()
    bool m_placed = false;  // positioned at the first show
    QString m_savedCopy;    // the last copy saved, for showing in its folder
    QFuture<void> m_saving;
    SvgExport m_svgExport;
    bool m_exporting = false; // from saveSvg() until svgSaved()
    QFuture<void> m_exportingSvg;
    ViewerCanvas *m_canvas;
    ElidedPathLabel *m_info;
    QPushButton *m_showSaved;
    QLabel *m_zoom;
    QSpinBox *m_side;
    QPushButton *m_save;
    QPushButton *m_saveSvg;
};
