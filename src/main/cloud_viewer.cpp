#include "cloud_viewer.h"

#include "viewer_canvas.h"
#include "platform/open_folder.h"
#include "viewer/pyramid_pass.h"
#include "viewer/scaled_copy.h"
#include "viewer/viewer_error.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent>

// The picture's path and what follows it on one line: a long path never
// widens the window. What is too long is shortened in its middle: the path
// keeps its whole width up to half the line, and the rest (a saved copy's
// path, say) gives way first. The whole line is the tooltip.
class ElidedPathLabel : public QLabel {
public:
    explicit ElidedPathLabel(QWidget *parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    void setLine(const QString &path, const QString &rest)
    {
        m_path = path;
        m_rest = rest;
        setToolTip(path + rest);
        fitLine();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        fitLine();
    }

private:
    void fitLine()
    {
        const QFontMetrics metrics = fontMetrics();
        const int room = contentsRect().width();
        const int pathRoom = qMax(room - metrics.horizontalAdvance(m_rest), room / 2);
        const QString path = metrics.elidedText(m_path, Qt::ElideMiddle, pathRoom);
        const int restRoom = qMax(0, room - metrics.horizontalAdvance(path));
        setText(path + metrics.elidedText(m_rest, Qt::ElideMiddle, restRoom));
    }

    QString m_path;
    QString m_rest;
};

namespace {

// Runs `save` on the global pool; `done` gets the failure's text, empty when
// it succeeded, on `context`'s thread.
template <typename Save, typename Done>
QFuture<void> runSaving(QObject *context, Save save, Done done)
{
    return QtConcurrent::run([context, save, done] {
        QString error;
        try {
            save();
        } catch (...) {
            error = currentFailureText();
        }
        QMetaObject::invokeMethod(
            context, [done, error] { done(error); }, Qt::QueuedConnection);
    });
}

} // namespace

CloudViewer::CloudViewer(const QString &path, const viewer::PyramidOptions &options, QWidget *parent)
    : QWidget(parent, Qt::Window), m_path(path), m_pass(new viewer::PyramidPass(path, options, this)),
      m_canvas(new ViewerCanvas(this)), m_info(new ElidedPathLabel(this)),
      m_showSaved(new QPushButton(QStringLiteral("在文件夹中显示"), this)), m_zoom(new QLabel(this)),
      m_side(new QSpinBox(this)), m_save(new QPushButton(QStringLiteral("保存副本…"), this)),
      m_saveSvg(new QPushButton(QStringLiteral("另存为 SVG…"), this))
{
    setWindowTitle(QStringLiteral("Songloom - %1").arg(QFileInfo(path).fileName()));
    resize(preferredSize(parent ? parent->screen() : QGuiApplication::primaryScreen()));
    m_side->setRange(16, 65536);
    m_side->setValue(kDefaultCopySide);
    m_side->setSuffix(QStringLiteral(" px"));
    m_side->setToolTip(QStringLiteral("副本的最长边"));
    m_save->setEnabled(false);
    m_showSaved->setToolTip(QStringLiteral("在文件管理器中打开副本所在的文件夹"));
    m_showSaved->hide();
    m_saveSvg->setToolTip(QStringLiteral("把词云存为矢量图 (SVG)，任意缩放都清晰，不需要字体"));
    m_saveSvg->setEnabled(false);
    m_saveSvg->hide();
    m_zoom->setObjectName(QStringLiteral("zoom"));
    m_zoom->setToolTip(QStringLiteral("缩放比例"));

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0,
                            style()->pixelMetric(QStyle::PM_LayoutRightMargin), 0);
    bar->addWidget(m_info, 1);
    bar->addWidget(m_showSaved);
    bar->addWidget(m_zoom);
    bar->addWidget(new QLabel(QStringLiteral("最长边"), this));
    bar->addWidget(m_side);
    bar->addWidget(m_save);
    bar->addWidget(m_saveSvg);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_canvas, 1);
    layout->addLayout(bar);
    m_canvas->clear(QStringLiteral("正在读取 %1 …").arg(path));
    showStatus(QStringLiteral("正在读取"));

    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    connect(m_canvas, &ViewerCanvas::scaleChanged, this, [this](double scale) { m_zoom->setText(zoomText(scale)); });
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
            m_saveSvg->setEnabled(!m_exporting);
        } else {
            m_canvas->clear(QStringLiteral("无法显示这张图片\n(%1)").arg(error));
            m_pyramid.reset();
            m_zoom->clear();
            showStatus(QStringLiteral("无法读取 (%1)").arg(error));
        }
        emit finished(error);
    });
    connect(m_canvas, &ViewerCanvas::failed, this,
            [this](const QString &error) { showStatus(QStringLiteral("无法显示部分图块 (%1)").arg(error)); });
    connect(m_save, &QPushButton::clicked, this, &CloudViewer::chooseCopy);
    connect(m_showSaved, &QPushButton::clicked, this, &CloudViewer::showSavedCopy);
    connect(this, &CloudViewer::copySaved, this, [this](const QString &path, const QString &error) {
        m_save->setEnabled(m_pyramid && !m_reading && !m_copying);
        if (!error.isEmpty()) {
            showStatus(QStringLiteral("副本未保存 (%1)").arg(error));
            return;
        }
        m_savedCopy = path;
        m_showSaved->show();
        showStatus(QStringLiteral("副本已保存: %1").arg(path));
    });
    connect(m_saveSvg, &QPushButton::clicked, this, &CloudViewer::chooseSvg);
    connect(this, &CloudViewer::svgSaved, this, [this](const QString &path, const QString &error) {
        m_saveSvg->setEnabled(!m_reading && !m_exporting);
        if (!error.isEmpty()) {
            showStatus(QStringLiteral("SVG 未保存 (%1)").arg(error));
            return;
        }
        m_savedCopy = path;
        m_showSaved->show();
        showStatus(QStringLiteral("SVG 已保存: %1").arg(path));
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

QSize CloudViewer::preferredSize(const QScreen *screen)
{
    return QSize(1200, 800).boundedTo(screen->availableGeometry().size() * 9 / 10);
}

// Centred over the window that opened it (else the screen) and wholly on the
// screen. The frame is known once the window exists, before it is mapped;
// where the system tells it only later, the opener's frame stands in for it.
void CloudViewer::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        const QWidget *anchor = parentWidget() ? parentWidget()->window() : nullptr;
        const QRect room = screen()->availableGeometry();
        QSize frameMargins = frameGeometry().size() - size();
        if (frameMargins.isNull() && anchor)
            frameMargins = anchor->frameGeometry().size() - anchor->size();
        QRect frame(QPoint(), size() + frameMargins);
        frame.moveCenter(anchor ? anchor->frameGeometry().center() : room.center());
        frame.moveLeft(qBound(room.left(), frame.left(), room.right() + 1 - frame.width()));
        frame.moveTop(qBound(room.top(), frame.top(), room.bottom() + 1 - frame.height()));
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
}

QString CloudViewer::zoomText(double scale)
{
    if (scale == 1.0 || scale == 2.0)
        return QStringLiteral("%1:1").arg(int(scale));
    const double percent = scale * 100;
    return QStringLiteral("%1 %").arg(percent >= 10 ? QString::number(qRound(percent))
                                                    : QString::number(percent, 'f', 1));
}

qint64 CloudViewer::cacheBytes() const
{
    return m_pyramid ? m_pyramid->cacheBytes() : 0;
}

void CloudViewer::showStatus(const QString &status)
{
    QString rest;
    if (m_pyramid)
        rest += QStringLiteral("  %1 × %2 像素").arg(m_pyramid->size().width()).arg(m_pyramid->size().height());
    if (!status.isEmpty())
        rest += QStringLiteral("  ·  ") + status;
    m_info->setLine(m_path, rest);
}

void CloudViewer::chooseCopy()
{
    const QFileInfo source(m_path);
    const QString suggested =
        source.absoluteDir().filePath(source.completeBaseName() + QStringLiteral("_%1.png").arg(m_side->value()));
    // Qt's own dialog speaks the language of the translations loaded at start.
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("保存副本"), suggested, QStringLiteral("PNG (*.png)"),
                                     nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        saveCopy(path, m_side->value());
}

void CloudViewer::setSvgExport(SvgExport write)
{
    m_svgExport = std::move(write);
    m_saveSvg->setVisible(bool(m_svgExport));
}

void CloudViewer::chooseSvg()
{
    const QFileInfo source(m_path);
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("另存为 SVG"),
                                     source.absoluteDir().filePath(source.completeBaseName() + QStringLiteral(".svg")),
                                     QStringLiteral("SVG (*.svg)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        saveSvg(path);
}

void CloudViewer::saveSvg(const QString &path)
{
    // Like the scaled copy, once the pass has ended: until then its
    // progress holds the status line.
    QString refusal;
    if (!m_svgExport)
        refusal = QStringLiteral("no SVG copy of this picture can be made");
    else if (m_reading)
        refusal = QStringLiteral("the picture is not read yet");
    else if (m_exporting)
        refusal = QStringLiteral("another SVG copy is being saved");
    if (!refusal.isEmpty()) {
        emit svgSaved(path, refusal);
        return;
    }
    m_exporting = true;
    m_saveSvg->setEnabled(false);
    m_showSaved->hide();
    showStatus(QStringLiteral("正在保存 SVG"));
    m_exportingSvg = runSaving(
        this, [write = m_svgExport, path] { write(path); },
        [this, path](const QString &error) {
            m_exporting = false;
            emit svgSaved(path, error);
        });
}

void CloudViewer::showSavedCopy()
{
    const QString folder = QFileInfo(m_savedCopy).absolutePath();
    platform::openFolder(folder, this, [this, copy = m_savedCopy](const QString &) {
        showStatus(QStringLiteral("无法打开文件夹，副本在 %1").arg(QDir::toNativeSeparators(copy)));
    });
}

void CloudViewer::saveCopy(const QString &path, int longestSide)
{
    if (!m_pyramid || m_reading || m_copying) {
        emit copySaved(path,
                       m_copying ? QStringLiteral("another copy is being saved")
                                 : QStringLiteral("the picture is not read yet"));
        return;
    }
    m_copying = true;
    m_save->setEnabled(false);
    m_showSaved->hide();
    showStatus(QStringLiteral("正在保存副本"));
    std::shared_ptr<const viewer::TilePyramid> pyramid = m_pyramid;
    m_saving = runSaving(
        this, [pyramid, path, longestSide] { viewer::saveScaledCopy(*pyramid, path, longestSide); },
        [this, path](const QString &error) {
            m_copying = false;
            emit copySaved(path, error);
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
    m_exportingSvg.waitForFinished();
    m_pyramid.reset();
}
