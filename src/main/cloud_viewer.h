#pragma once

#include "viewer/tile_loader.h"
#include "viewer/tile_pyramid.h"

#include <QCache>
#include <QFuture>
#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QSpinBox;

namespace viewer {
class PyramidPass;
}

// Paints a tile pyramid at any scale: the overview stands in wherever the
// tiles of the level in use are not decoded yet. The scale is screen pixels
// per picture pixel; `origin` is the picture point at the top-left corner.
class ViewerCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxScale = 2.0; // 2:1 past the picture's own pixels
    static constexpr double kZoomStep = 1.25; // a wheel notch or a +/- key
    // Repainting the fitted picture for every band would take a core of its
    // own from the pass.
    static constexpr int kRefreshMs = 100;

    explicit ViewerCanvas(QWidget *parent = nullptr);
    ~ViewerCanvas() override;

    void setPyramid(std::shared_ptr<const viewer::TilePyramid> pyramid);
    // Lets go of the pyramid and stops decoding tiles.
    void clear(const QString &message);
    // The pass added rows to the overview: shown within kRefreshMs, or at
    // once when `now` (the pass has ended).
    void refreshOverview(bool now = false);

    QSize pictureSize() const { return m_pyramid ? m_pyramid->size() : QSize(); }
    double scale() const { return m_scale; }
    double fitScale() const;
    QPointF pictureAt(const QPointF &widgetPoint) const { return m_origin + widgetPoint / m_scale; }
    // Whether the last frame showed every pixel at the level its scale needs.
    bool isSharp() const { return m_sharp; }

    void fit();
    void zoomTo(double scale, const QPointF &anchor);
    void zoomBy(double factor, const QPointF &anchor) { zoomTo(m_scale * factor, anchor); }

signals:
    void painted(bool sharp);
    void failed(const QString &error);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int levelFor(double scale) const;
    void keepInView();
    void sizeCache();

    std::shared_ptr<const viewer::TilePyramid> m_pyramid;
    std::unique_ptr<viewer::TileLoader> m_loader;
    QCache<viewer::TileKey, QImage> m_tiles; // cost in KiB
    QImage m_overview;
    int m_overviewRows = 0;
    QTimer *m_refresh;
    QString m_message;
    double m_scale = 1.0;
    QPointF m_origin;
    bool m_fitted = true; // follows the window's size until zoomed or panned
    bool m_sharp = false;
    QPoint m_dragFrom;
};

// A window on one picture file: its path and pixel size, the picture (read
// once into a tile pyramid off the GUI thread) and a scaled copy to save.
// Closing it stops the pass and removes the tile cache.
class CloudViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultCopySide = 4096;

    explicit CloudViewer(const QString &path, const viewer::PyramidOptions &options = {}, QWidget *parent = nullptr);
    ~CloudViewer() override;

    ViewerCanvas *canvas() const { return m_canvas; }
    QString path() const { return m_path; }
    QString cachePath() const;
    // From the start until the pass has ended or the viewer was closed.
    bool isReading() const { return m_reading; }
    // Writes a copy scaled to fit `longestSide` off the GUI thread; ends with copySaved().
    void saveCopy(const QString &path, int longestSide);

signals:
    void opened();
    void finished(const QString &error); // the pass ended: empty once the whole picture is in
    void copySaved(const QString &path, const QString &error);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void chooseCopy();
    void showStatus(const QString &status);
    void shutdown();

    const QString m_path;
    viewer::PyramidPass *m_pass;
    std::shared_ptr<viewer::TilePyramid> m_pyramid;
    bool m_reading = true;
    bool m_copying = false; // from saveCopy() until copySaved()
    QFuture<void> m_saving;
    ViewerCanvas *m_canvas;
    QLabel *m_info;
    QSpinBox *m_side;
    QPushButton *m_save;
};
