#include "cloud_tab.h"

#include "cloud_viewer.h"
#include "cloud/svg_writer.h"
#include "console.h"
#include "failure_words.h"
#include "job.h"
#include "plain_tooltip.h"
#include "platform/open_folder.h"
#include "run_feedback.h"
#include "ui/ui_mainwindow.h"
#include "word_cloud.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>

#include <stdexcept>

namespace {

// Without the trailing separator, as the console messages name them.
const QString kShapeFolder = cloudShapeFolder.chopped(1);
const QString kFontFolder = cloudFontFolder.chopped(1);

// Every entry, hidden ones too, in the order the file system gives them;
// System keeps the entries that are neither file nor folder (FIFOs, dangling
// links).
void fillBox(QComboBox *box, const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        throw std::runtime_error("cannot list " + folder.toStdString() + ": no such folder");
    if (!info.isDir())
        throw std::runtime_error("cannot list " + folder.toStdString() + ": not a folder");
    if (!info.isReadable())
        throw std::runtime_error("cannot list " + folder.toStdString() + ": not readable");
    // QDir::NoSort would fall back to the QDir's default name order.
    box->addItems(
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted));
}

// The folder in the platform's form: ".\data\wordcloud" on Windows. When no
// file manager answers, a dialog over `window` says so and gives the folder's
// whole path, to be copied.
void openFolder(const QString &folder, QWidget *window)
{
    const QString path = QDir::toNativeSeparators(folder);
    const QFileInfo info(folder);
    if (!info.isDir()) {
        console::print({QStringLiteral("cannot open folder"), path, QStringLiteral("(no such folder)")});
        return;
    }
    platform::openFolder(info.absoluteFilePath(), window, [path, info, window](const QString &failure) {
        console::print(
            {QStringLiteral("cannot open folder"), path, QStringLiteral("(the desktop has no handler for it)")});
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("无法打开文件夹"),
                                    QStringLiteral("没有可用的文件管理器来打开这个文件夹。它在：\n%1")
                                        .arg(QDir::toNativeSeparators(info.absoluteFilePath())),
                                    QMessageBox::Ok, window);
        box->setDetailedText(failure);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

// Decodes straight to the label's size: a cloud image can be 30720x17280.
// The file is opened once (it need not be a regular file); its pixel size
// comes from the header alone.
QImage decodeScaled(const QString &path, const QSize &size, QSize *fileSize, QString *error)
{
    QImageReader reader(path);
    *fileSize = reader.size();
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (image.isNull())
        *error = reader.errorString();
    return image;
}

} // namespace

CloudTab::CloudTab(Ui_MainWindow &ui, QWidget *window)
    : QObject(window), m_ui(ui), m_window(window), m_build(new CloudBuildView(ui.tab_2, ui.cloud_label->geometry()))
{
    m_caption = m_build->caption();
    m_ui.cloud_label->installEventFilter(this);
    usePlainToolTip(m_ui.cloud_label);
    m_build->caption()->installEventFilter(this);
}

void CloudTab::fillShapes()
{
    fillBox(m_ui.shapeBox, kShapeFolder);
}

void CloudTab::fillFonts()
{
    fillBox(m_ui.fontBox, kFontFolder);
}

QThread *CloudTab::buildLyricCloud()
{
    return startBuild(QStringLiteral("cloudLyric"), lyricCloudVariant);
}

QThread *CloudTab::buildArtistCloud()
{
    return startBuild(QStringLiteral("cloudArtist"), artistCloudVariant);
}

QThread *CloudTab::startBuild(const QString &jobName, const CloudVariant &variant)
{
    const QString user_id = m_ui.user_idEdit->text();
    const QString shape = m_ui.shapeBox->currentText();
    const QString font_choice = m_ui.fontBox->currentText();
    const QSize previewSize = m_ui.cloud_label->size();
    m_build->started();
    return startJob(
        jobName,
        [this, &variant, user_id, shape, font_choice, previewSize] {
            buildCloudJob(variant, user_id, shape, font_choice, previewSize);
        },
        plainWords);
}

void CloudTab::buildCloudJob(const CloudVariant &variant, const QString &user_id, const QString &shape,
                             const QString &font_choice, const QSize &previewSize)
{
    // The picture is handed over once the file is written: the closing
    // messages still to come hold the job for a while. From then on the
    // build has shown its outcome, and a later failure goes to the console alone.
    bool handedOver = false;
    const auto written = [&](const CloudPreview &preview) {
        handedOver = true;
        QMetaObject::invokeMethod(
            this,
            [this, suffix = variant.suffix, user_id, preview] {
                m_build->ended();
                showBuiltCloud(suffix, user_id, preview);
            },
            Qt::QueuedConnection);
    };
    passingFailureTo([&] { buildCloud(variant, user_id, shape, font_choice, previewSize, written); },
                     [this, user_id, &handedOver](const QString &words) {
                         if (!handedOver)
                             QMetaObject::invokeMethod(
                                 this, [this, user_id, words] { cloudFailed(user_id, words); }, Qt::QueuedConnection);
                     });
}

void CloudTab::showBuiltCloud(const QString &suffix, const QString &user_id, const CloudPreview &preview)
{
    m_builtPath = preview.path;
    m_builtSvg = [drawing = preview.drawing](const QString &path) { cloud::writeSvg(drawing, path); };
    // The field is read again: the user may have changed it while the job
    // ran, and then the picture to show is the new user's, from its file.
    if (m_ui.user_idEdit->text() != user_id || preview.image.isNull()) {
        showCloud(suffix);
        return;
    }
    // Shown now, it outranks the decodes still under way.
    setCloudImage(++m_requested, user_id, preview.path, preview.image, preview.pixels, QString());
}

void CloudTab::showCloud(const QString &suffix)
{
    // The field is read again: the user may have changed it while the job ran.
    const QString user_id = m_ui.user_idEdit->text();
    const QString path = cloudImageFolder + user_id + suffix;
    const quint64 sequence = ++m_requested;
    const QSize size = m_ui.cloud_label->size();
    startJob(
        QStringLiteral("cloudImage"),
        [this, user_id, path, size, sequence] {
            QSize fileSize;
            QString readError;
            const QImage image = decodeScaled(path, size, &fileSize, &readError);
            QMetaObject::invokeMethod(
                this, [=] { setCloudImage(sequence, user_id, path, image, fileSize, readError); },
                Qt::QueuedConnection);
        },
        plainWords);
}

void CloudTab::setCloudImage(quint64 sequence, const QString &user_id, const QString &path, const QImage &image,
                             const QSize &fileSize, const QString &readError)
{
    // Decodes can finish out of order; the job that finished last wins.
    if (sequence > m_shown) {
        m_shown = sequence;
        m_user = user_id;
        m_path = path;
        m_ui.cloud_label->setPixmap(QPixmap::fromImage(image));
        m_ui.cloud_label->setScaledContents(true);
        m_ui.cloud_label->setToolTip(image.isNull() ? QString() : QStringLiteral("双击预览查看原图"));
        if (!image.isNull())
            m_build->showWritten(path, fileSize);
        else
            m_build->showCaption(QStringLiteral("无法读取词云图片 %1 (%2)").arg(path, readError), true);
        setCaptionNamesFile(!image.isNull());
    }
    emit cloudDecoded();
}

// The picture on show opens in a viewer by a double click on the preview or
// a click on the caption that names its file. The click's release goes on to
// the window, which ends the drag its press began.
bool CloudTab::eventFilter(QObject *watched, QEvent *event)
{
    if (m_path.isEmpty())
        return QObject::eventFilter(watched, event);
    if (watched == m_ui.cloud_label && event->type() == QEvent::MouseButtonDblClick) {
        openViewer();
        return true;
    }
    if (watched == m_caption && m_captionNamesFile && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        openViewer();
    return QObject::eventFilter(watched, event);
}

void CloudTab::openViewer()
{
    auto *viewer = new CloudViewer(m_path, {}, m_window);
    // A picture shown from a file alone has no layout to draw the SVG from.
    if (m_path == m_builtPath)
        viewer->setSvgExport(m_builtSvg);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
}

void CloudTab::setCaptionNamesFile(bool namesFile)
{
    m_captionNamesFile = namesFile;
    QLabel *caption = m_build->caption();
    if (namesFile)
        caption->setCursor(Qt::PointingHandCursor);
    else
        caption->unsetCursor();
    // A caption cut to its lines keeps the whole text as its tooltip.
    if (namesFile && caption->toolTip().isEmpty())
        caption->setToolTip(QStringLiteral("单击查看原图"));
}

void CloudTab::cloudFailed(const QString &user_id, const QString &description)
{
    m_build->ended();
    // Another user's picture must not stand beside this user's failure. It
    // also outranks decodes still under way: this build finished after them.
    if (m_user != user_id && !m_ui.cloud_label->pixmap(Qt::ReturnByValue).isNull()) {
        m_shown = ++m_requested;
        m_user.clear();
        m_path.clear();
        m_ui.cloud_label->setPixmap(QPixmap());
        m_ui.cloud_label->setToolTip(QString());
    }
    m_build->showCaption(description, true);
    setCaptionNamesFile(false);
}

void CloudTab::openOutputFolder()
{
    openFolder(cloudImageFolder.chopped(1), m_window);
}

void CloudTab::openShapeFolder()
{
    openFolder(kShapeFolder, m_window);
}

void CloudTab::openFontFolder()
{
    openFolder(kFontFolder, m_window);
}
