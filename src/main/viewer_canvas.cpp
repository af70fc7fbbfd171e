#include "viewer_canvas.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

using viewer::TileKey;
using viewer::TilePyramid;

namespace {

// Decoded tiles kept for panning back: enough for twice the tiles a large
// screen shows at once, a small part of the memory the program may take.
constexpr int kTileCacheKiB = 48 * 1024;

} // namespace

ViewerCanvas::ViewerCanvas(QWidget *parent) : QWidget(parent), m_refresh(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, [this] { refreshOverview(true); });
    m_tiles.setMaxCost(kTileCacheKiB);
}

ViewerCanvas::~ViewerCanvas() = default;

void ViewerCanvas::setPyramid(std::shared_ptr<const TilePyramid> pyramid)
{
    m_pyramid = std::move(pyramid);
    m_loader = std::make_unique<viewer::TileLoader>(m_pyramid);
    connect(m_loader.get(), &viewer::TileLoader::loaded, this, [this](const TileKey &key, const QImage &image) {
        m_tiles.insert(key, new QImage(image), int(image.sizeInBytes() / 1024));
        update();
    });
    connect(m_loader.get(), &viewer::TileLoader::failed, this, &ViewerCanvas::failed);
    m_overview = QImage(m_pyramid->levelSize(m_pyramid->overviewLevel()), QImage::Format_ARGB32_Premultiplied);
    m_overview.fill(Qt::transparent);
    m_overviewRows = m_pyramid->copyOverview(&m_overview, 0);
    m_message.clear();
    sizeCache();
    fit();
}

void ViewerCanvas::clear(const QString &message)
{
    m_refresh->stop();
    m_loader.reset();
    m_tiles.clear();
    m_pyramid.reset();
    m_overview = QImage();
    m_message = message;
    update();
}

void ViewerCanvas::refreshOverview(bool now)
{
    if (!m_pyramid)
        return;
    if (!now) {
        if (!m_refresh->isActive())
            m_refresh->start();
        return;
    }
    m_refresh->stop();
    m_overviewRows = m_pyramid->copyOverview(&m_overview, m_overviewRows);
    update();
}

double ViewerCanvas::fitScale() const
{
    if (!m_pyramid)
        return 1.0;
    const QSize size = m_pyramid->size();
    return qMin(kMaxScale, qMin(double(width()) / size.width(), double(height()) / size.height()));
}

void ViewerCanvas::setScale(double scale)
{
    m_scale = scale;
    emit scaleChanged(scale);
}

void ViewerCanvas::fit()
{
    setScale(fitScale());
    m_fitted = true;
    keepInView();
    update();
}

void ViewerCanvas::zoomTo(double scale, const QPointF &anchor)
{
    const QPointF under = pictureAt(anchor);
    setScale(qBound(qMin(fitScale(), 1.0), scale, kMaxScale));
    m_origin = under - anchor / m_scale;
    m_fitted = false;
    keepInView();
    update();
}

// A picture narrower than the view is centred; a wider one cannot be pulled
// past its edges.
void ViewerCanvas::keepInView()
{
    if (!m_pyramid)
        return;
    const QSizeF picture = m_pyramid->size();
    const QSizeF view = QSizeF(size()) / m_scale;
    auto place = [](double origin, double extent, double shown) {
        return shown >= extent ? (extent - shown) / 2 : qBound(0.0, origin, extent - shown);
    };
    m_origin = QPointF(place(m_origin.x(), picture.width(), view.width()),
                       place(m_origin.y(), picture.height(), view.height()));
}

// The coarsest level with at least one of its pixels per screen pixel.
int ViewerCanvas::levelFor(double scale) const
{
    int level = 0;
    while (level < m_pyramid->overviewLevel() && scale * (2 << level) <= 1.0 + 1e-9)
        ++level;
    return level;
}

// At a level's coarsest scale it takes up to twice the screen's pixels in
// each direction; the cache holds twice those tiles.
void ViewerCanvas::sizeCache()
{
    if (!m_pyramid)
        return;
    const int side = m_pyramid->tileSide();
    const int shown = (2 * width() / side + 2) * (2 * height() / side + 2);
    m_tiles.setMaxCost(qMax(kTileCacheKiB, 2 * shown * side * side * 4 / 1024));
}

void ViewerCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(64, 64, 64));
    if (!m_pyramid) {
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        m_sharp = false;
        emit painted(false);
        return;
    }
    const int top = m_pyramid->overviewLevel();
    const int level = levelFor(m_scale);
    const double levelScale = m_scale * (1 << level); // screen pixels per level pixel
    const double overviewScale = m_scale * (1 << top);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, levelScale < 1.0);

    // Screen rectangle of a rectangle of level pixels; neighbours share edges,
    // and at 1:1 every tile moves by the same whole pixels (floor, not lround,
    // whose ties go both ways).
    auto onScreen = [&](const QRect &r, double perPixel) {
        const auto x = [&](int v) { return int(std::floor(v * perPixel - m_origin.x() * m_scale + 0.5)); };
        const auto y = [&](int v) { return int(std::floor(v * perPixel - m_origin.y() * m_scale + 0.5)); };
        return QRect(QPoint(x(r.left()), y(r.top())), QPoint(x(r.right() + 1) - 1, y(r.bottom() + 1) - 1));
    };
    auto drawOverview = [&](const QRect &levelRect, int fromLevel) {
        // The same place in the overview, scaled up (blurred) to stand in.
        const double f = double(1 << fromLevel) / (1 << top);
        const QRectF source(levelRect.left() * f, levelRect.top() * f, levelRect.width() * f, levelRect.height() * f);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, overviewScale < 1.0);
        painter.drawImage(QRectF(onScreen(levelRect, m_scale * (1 << fromLevel))), m_overview, source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, levelScale < 1.0);
    };

    bool sharp = true;
    const QSize levelSize = m_pyramid->levelSize(level);
    if (level == top) {
        drawOverview(QRect(QPoint(0, 0), levelSize), top);
        sharp = m_overviewRows == levelSize.height();
    } else {
        const int side = m_pyramid->tileSide();
        const QRectF shown(m_origin / (1 << level), QSizeF(size()) / levelScale);
        const QRect visible = shown.toAlignedRect().intersected(QRect(QPoint(0, 0), levelSize));
        QVector<TileKey> missing;
        for (int row = visible.top() / side; row <= visible.bottom() / side; ++row) {
            for (int column = visible.left() / side; column <= visible.right() / side; ++column) {
                const QRect tileRect = m_pyramid->tileRect(level, column, row);
                const TilePyramid::TileInfo info = m_pyramid->info(level, column, row);
                const TileKey key{level, column, row};
                if (info.state == TilePyramid::State::Uniform) {
                    painter.fillRect(onScreen(tileRect, levelScale), QColor::fromRgba(qUnpremultiply(info.color)));
                } else if (const QImage *tile =
                               info.state == TilePyramid::State::Stored ? m_tiles.object(key) : nullptr) {
                    painter.drawImage(QRectF(onScreen(tileRect, levelScale)), *tile);
                } else {
                    drawOverview(tileRect, level);
                    if (info.state == TilePyramid::State::Stored)
                        missing.append(key);
                    sharp = false;
                }
            }
        }
        if (m_loader)
            m_loader->request(missing);
    }
    m_sharp = sharp;
    emit painted(sharp);
}

void ViewerCanvas::resizeEvent(QResizeEvent *)
{
    sizeCache();
    if (m_fitted)
        fit();
    else
        keepInView();
}

void ViewerCanvas::wheelEvent(QWheelEvent *event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (m_pyramid && notches != 0)
        zoomBy(std::pow(kZoomStep, notches), event->position());
    event->accept();
}

void ViewerCanvas::mousePressEvent(QMouseEvent *event)
{
    m_dragFrom = event->pos();
    event->accept();
}

void ViewerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_pyramid)
        return;
    m_origin -= QPointF(event->pos() - m_dragFrom) / m_scale;
    m_dragFrom = event->pos();
    m_fitted = false;
    keepInView();
    update();
}

// Keys zoom around the pointer while it is over the picture, else around the
// middle of the view.
QPointF ViewerCanvas::keyAnchor() const
{
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    const QRectF picture(-m_origin * m_scale, QSizeF(m_pyramid->size()) * m_scale);
    if (rect().contains(pointer) && picture.contains(pointer))
        return pointer;
    return QPointF(width(), height()) / 2;
}

void ViewerCanvas::keyPressEvent(QKeyEvent *event)
{
    if (!m_pyramid) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_0: fit(); break;
    case Qt::Key_1: zoomTo(1.0, QPointF(width(), height()) / 2); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoomBy(kZoomStep, keyAnchor()); break;
    case Qt::Key_Minus: zoomBy(1 / kZoomStep, keyAnchor()); break;
    default: QWidget::keyPressEvent(event);
    }
}
