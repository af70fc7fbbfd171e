#include "cloud_viewer.h"

#include "viewer/pyramid_builder.h"
#include "viewer/scaled_copy.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent>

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

void ViewerCanvas::fit()
{
    m_scale = fitScale();
    m_fitted = true;
    keepInView();
    update();
}

void ViewerCanvas::zoomTo(double scale, const QPointF &anchor)
{
    const QPointF under = pictureAt(anchor);
    m_scale = qBound(qMin(fitScale(), 1.0), scale, kMaxScale);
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
                } else if (const QImage *tile = info.state == TilePyramid::State::Stored ? m_tiles.object(key) : nullptr) {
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

void ViewerCanvas::keyPressEvent(QKeyEvent *event)
{
    const QPointF centre = QPointF(width(), height()) / 2;
    if (!m_pyramid) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_0:
        fit();
        break;
    case Qt::Key_1:
        zoomTo(1.0, centre);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(kZoomStep, centre);
        break;
    case Qt::Key_Minus:
        zoomBy(1 / kZoomStep, centre);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

CloudViewer::CloudViewer(const QString &path, const viewer::PyramidOptions &options, QWidget *parent)
    : QWidget(parent, Qt::Window), m_path(path), m_pass(new viewer::PyramidPass(path, options, this)),
      m_canvas(new ViewerCanvas(this)), m_info(new QLabel(this)), m_side(new QSpinBox(this)),
      m_save(new QPushButton(QStringLiteral("保存副本…"), this))
{
    setWindowTitle(QStringLiteral("Songloom - %1").arg(QFileInfo(path).fileName()));
    resize(1200, 800);
    m_side->setRange(16, 65536);
    m_side->setValue(kDefaultCopySide);
    m_side->setSuffix(QStringLiteral(" px"));
    m_side->setToolTip(QStringLiteral("副本的最长边"));
    m_save->setEnabled(false);
    m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_info, 1);
    bar->addWidget(new QLabel(QStringLiteral("最长边"), this));
    bar->addWidget(m_side);
    bar->addWidget(m_save);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_canvas, 1);
    layout->addLayout(bar);
    m_canvas->clear(QStringLiteral("正在读取 %1 …").arg(path));
    showStatus(QStringLiteral("正在读取"));

    connect(m_pass, &viewer::PyramidPass::opened, this, [this] {
        m_pyramid = m_pass->pyramid();
        m_canvas->setPyramid(m_pyramid);
        showStatus(QStringLiteral("读取中 0%"));
        emit opened();
    });
    connect(m_pass, &viewer::PyramidPass::progressed, this, [this](int rows) {
        m_canvas->refreshOverview();
        showStatus(QStringLiteral("读取中 %1%").arg(rows * 100 / qMax(1, m_pyramid->size().height())));
    });
    connect(m_pass, &viewer::PyramidPass::finished, this, [this](const QString &error) {
        m_reading = false;
        if (error.isEmpty()) {
            m_canvas->refreshOverview(true);
            showStatus(QString());
            m_save->setEnabled(true);
        } else {
            m_canvas->clear(QStringLiteral("无法显示这张图片\n(%1)").arg(error));
            m_pyramid.reset();
            showStatus(QStringLiteral("无法读取 (%1)").arg(error));
        }
        emit finished(error);
    });
    connect(m_canvas, &ViewerCanvas::failed, this,
            [this](const QString &error) { showStatus(QStringLiteral("无法显示部分图块 (%1)").arg(error)); });
    connect(m_save, &QPushButton::clicked, this, &CloudViewer::chooseCopy);
    connect(this, &CloudViewer::copySaved, this, [this](const QString &path, const QString &error) {
        m_save->setEnabled(m_pyramid && !m_reading && !m_copying);
        showStatus(error.isEmpty() ? QStringLiteral("副本已保存: %1").arg(path)
                                   : QStringLiteral("副本未保存 (%1)").arg(error));
    });
    // The program ends without running destructors: the cache goes first.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { shutdown(); });
    m_pass->start();
    m_canvas->setFocus();
}

CloudViewer::~CloudViewer()
{
    shutdown();
}

QString CloudViewer::cachePath() const
{
    return m_pyramid ? m_pyramid->cachePath() : QString();
}

void CloudViewer::showStatus(const QString &status)
{
    QString text = m_path;
    if (m_pyramid)
        text += QStringLiteral("  %1 × %2 像素").arg(m_pyramid->size().width()).arg(m_pyramid->size().height());
    if (!status.isEmpty())
        text += QStringLiteral("  ·  ") + status;
    m_info->setText(text);
}

void CloudViewer::chooseCopy()
{
    const QFileInfo source(m_path);
    const QString suggested =
        source.absoluteDir().filePath(source.completeBaseName() + QStringLiteral("_%1.png").arg(m_side->value()));
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("保存副本"), suggested, QStringLiteral("PNG (*.png)"));
    if (!path.isEmpty())
        saveCopy(path, m_side->value());
}

void CloudViewer::saveCopy(const QString &path, int longestSide)
{
    if (!m_pyramid || m_reading || m_copying) {
        emit copySaved(path, m_copying ? QStringLiteral("another copy is being saved")
                                       : QStringLiteral("the picture is not read yet"));
        return;
    }
    m_copying = true;
    m_save->setEnabled(false);
    showStatus(QStringLiteral("正在保存副本"));
    std::shared_ptr<const TilePyramid> pyramid = m_pyramid;
    m_saving = QtConcurrent::run([this, pyramid, path, longestSide] {
        QString error;
        try {
            viewer::saveScaledCopy(*pyramid, path, longestSide);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, path, error] {
                m_copying = false;
                emit copySaved(path, error);
            },
            Qt::QueuedConnection);
    });
}

void CloudViewer::closeEvent(QCloseEvent *event)
{
    shutdown();
    event->accept();
}

// The pass, the tile decoders and a copy being saved all let go of the
// pyramid here, and the last one removes its cache file.
void CloudViewer::shutdown()
{
    m_pass->stop();
    m_reading = false;
    m_canvas->clear(QString());
    m_saving.waitForFinished();
    m_pyramid.reset();
}
