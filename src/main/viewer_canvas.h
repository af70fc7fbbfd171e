#pragma once

#include "viewer/tile_loader.h"
#include "viewer/tile_pyramid.h"

#include <QCache>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <memory>

class QTimer;

// Paints a tile pyramid at any scale: the overview stands in wherever the
// tiles of the level in use are not decoded yet. The scale is screen pixels
// per picture pixel; `origin` is the picture point at the top-left corner.
class ViewerCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxScale = 2.0;  // 2:1 past the picture's own pixels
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
    // The pyramid level the current scale is drawn from.
    int level() const { return m_pyramid ? levelFor(m_scale) : 0; }

    void fit();
    void zoomTo(double scale, const QPointF &anchor);
    void zoomBy(double factor, const QPointF &anchor) { zoomTo(m_scale * factor, anchor); }

signals:
    void painted(bool sharp);
    void failed(const QString &error);
    void scaleChanged(double scale);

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
    void setScale(double scale);
    QPointF keyAnchor() const;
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
