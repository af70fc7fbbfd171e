#include "mymainform.h"

#include "cloud_viewer.h"
#include "console.h"
#include "failure_words.h"
#include "job.h"
#include "lyric_by_music.h"
#include "music_by_songsall.h"
#include "output_streams.h"
#include "run_feedback.h"
#include "searchLyric.h"
#include "settings.h"
#include "word_cloud.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>

#include <exception>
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
    box->addItems(QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted));
}

// The folder in the platform's form: ".\data\wordcloud" on Windows.
void openFolder(const QString &folder)
{
    const QString path = QDir::toNativeSeparators(folder);
    const QFileInfo info(folder);
    if (!info.isDir()) {
        console::print({QStringLiteral("cannot open folder"), path, QStringLiteral("(no such folder)")});
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
        console::print({QStringLiteral("cannot open folder"), path,
                        QStringLiteral("(the desktop has no handler for it)")});
}

// The first column can be dragged wider; the others share the rest.
void setUpColumns(QTableWidget *table, int columns)
{
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table->setColumnCount(columns);
}

// At the very end whatever the user selected, and scrolled into view.
void appendAtEnd(QTextBrowser *browser, const QString &text)
{
    QTextCursor cursor = browser->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    browser->setTextCursor(cursor);
    browser->ensureCursorVisible();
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

MyMainForm::MyMainForm(QWidget *parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setupUi(this);
    setWindowTitle(QStringLiteral("Songloom"));
    setWindowIcon(QIcon(QStringLiteral("./data/icon/icon.png")));
    th = nullptr;

    connect(musicSpider_Button, &QPushButton::clicked, this, &MyMainForm::musicSpider);
    connect(lyricSpider_Button, &QPushButton::clicked, this, &MyMainForm::lyricSpider);
    connect(cloudLyric_Button, &QPushButton::clicked, this, &MyMainForm::cloudLyric);
    connect(cloudArtist_Button, &QPushButton::clicked, this, &MyMainForm::cloudArtist);

    shapeFile();
    fontFile();

    connect(file_Button, &QPushButton::clicked, this, &MyMainForm::open_file);
    connect(shapefile_Button, &QPushButton::clicked, this, &MyMainForm::open_Shapefile);
    connect(fontfile_Button, &QPushButton::clicked, this, &MyMainForm::open_Fontfile);
    connect(min_Button, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(close_Button, &QPushButton::clicked, this, &QWidget::close);
    connect(meButton, &QPushButton::clicked, this, &MyMainForm::meBtn);

    setUpColumns(music_table, 3);
    connect(tableinf_Button, &QPushButton::clicked, this, &MyMainForm::getinf);
    setUpColumns(music_table_2, 2);
    connect(tableinf_Button_2, &QPushButton::clicked, this, &MyMainForm::getinf_2);

    connect(search_lyric, &QPushButton::clicked, this, &MyMainForm::searchlyr);
    connect(clear_Button, &QPushButton::clicked, this, &MyMainForm::clear);
    connect(clear_Button_2, &QPushButton::clicked, this, &MyMainForm::clear2);
    connect(clear_Button_3, &QPushButton::clicked, this, &MyMainForm::clear3);
    cloud_label->installEventFilter(this);

    // Free space of the first tab: right of the 类型 group, above the console.
    new LyricRunView(new StatusStrip(tab, QRect(570, 4, 481, 44), QStringLiteral("lyricProgress")));
    m_songsRun = new SongsRunView(new StatusStrip(tab, QRect(570, 50, 481, 44), QStringLiteral("songsProgress")));
    m_cloudBuild = new CloudBuildView(tab_2, cloud_label->geometry());
    // Under the result area of the Search tab.
    m_searchStatus = new QLabel(tab_5);
    m_searchStatus->setObjectName(QStringLiteral("searchStatus"));
    m_searchStatus->setGeometry(30, 524, 1021, 24);
    QFont small = m_searchStatus->font();
    small.setPointSize(10);
    m_searchStatus->setFont(small);
    m_searchStatus->hide();

    m_out = new EmittingStr(this);
    connect(m_out, &EmittingStr::textWritten, this, &MyMainForm::outputWritten);
    console::setOut(m_out);
    m_err = new EmittingStr(this);
    connect(m_err, &EmittingStr::textWritten, this, &MyMainForm::outputWritten);
    console::setErr(m_err);
}

void MyMainForm::outputWritten(const QString &text)
{
    appendAtEnd(textBrowser, text);
}

// ---- drag to move ----

void MyMainForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        flag = true;
        m_Position = event->globalPos() - pos();
        event->accept();
    }
}

void MyMainForm::mouseMoveEvent(QMouseEvent *event)
{
    if (flag) {
        move(event->globalPos() - m_Position);
        event->accept();
    }
}

void MyMainForm::mouseReleaseEvent(QMouseEvent *)
{
    flag = false;
    setCursor(QCursor(Qt::ArrowCursor));
}

// ---- collection jobs ----

void MyMainForm::musicSpider()
{
    const QString user_id = user_idEdit->text();
    m_songsRun->started();
    th = startJob(QStringLiteral("musicSpider"), [this, user_id] {
        const auto ended = [this](const QString &outcome, bool failure) {
            QMetaObject::invokeMethod(this, [this, outcome, failure] { m_songsRun->ended(outcome, failure); },
                                      Qt::QueuedConnection);
        };
        passingFailureTo([user_id] { ::musicSpider(user_id); },
                         [ended](const QString &words) { ended(words, true); });
        // The run has written its own count; this one is for the strip.
        try {
            const qlonglong stored = get_music_num(user_id).value(QStringLiteral("num")).toLongLong();
            ended(QStringLiteral("已存储 %1 首歌曲").arg(stored), false);
        } catch (const std::exception &e) {
            ended(plainWords(e), true);
        }
    });
}

void MyMainForm::lyricSpider()
{
    const QString user_id = user_idEdit->text();
    th = startJob(QStringLiteral("lyricSpider"), [user_id] { ::lyricSpider(user_id); });
}

// ---- word clouds ----

void MyMainForm::cloudLyric()
{
    const QString user_id = user_idEdit->text();
    const QString shape = shapeBox->currentText();
    const QString font_choice = fontBox->currentText();
    const QSize previewSize = cloud_label->size();
    m_cloudBuild->started();
    th = startJob(QStringLiteral("cloudLyric"),
                  [this, user_id, shape, font_choice, previewSize] { lc(user_id, shape, font_choice, previewSize); });
}

void MyMainForm::cloudArtist()
{
    const QString user_id = user_idEdit->text();
    const QString shape = shapeBox->currentText();
    const QString font_choice = fontBox->currentText();
    const QSize previewSize = cloud_label->size();
    m_cloudBuild->started();
    th = startJob(QStringLiteral("cloudArtist"),
                  [this, user_id, shape, font_choice, previewSize] { ca(user_id, shape, font_choice, previewSize); });
}

void MyMainForm::lc(const QString &user_id, const QString &shape, const QString &font_choice,
                    const QSize &previewSize)
{
    buildCloudJob(lyricCloudVariant, user_id, shape, font_choice, previewSize);
}

void MyMainForm::ca(const QString &user_id, const QString &shape, const QString &font_choice,
                    const QSize &previewSize)
{
    buildCloudJob(artistCloudVariant, user_id, shape, font_choice, previewSize);
}

void MyMainForm::buildCloudJob(const CloudVariant &variant, const QString &user_id, const QString &shape,
                               const QString &font_choice, const QSize &previewSize)
{
    // The picture is handed over once the file is written: the closing
    // messages still to come hold the job for a while. From then on the
    // build has shown its outcome, and a later failure goes to the console alone.
    bool handedOver = false;
    const auto written = [&](const CloudPreview &preview) {
        handedOver = true;
        QMetaObject::invokeMethod(this, [this, suffix = variant.suffix, user_id, preview] {
            m_cloudBuild->ended();
            showBuiltCloud(suffix, user_id, preview);
        }, Qt::QueuedConnection);
    };
    passingFailureTo([&] { buildCloud(variant, user_id, shape, font_choice, previewSize, written); },
                     [this, user_id, &handedOver](const QString &words) {
                         if (!handedOver)
                             QMetaObject::invokeMethod(this, [this, user_id, words] { cloudFailed(user_id, words); },
                                                       Qt::QueuedConnection);
                     });
}

void MyMainForm::showBuiltCloud(const QString &suffix, const QString &user_id, const CloudPreview &preview)
{
    // The field is read again: the user may have changed it while the job
    // ran, and then the picture to show is the new user's, from its file.
    if (user_idEdit->text() != user_id || preview.image.isNull()) {
        showCloud(suffix);
        return;
    }
    // Shown now, it outranks the decodes still under way.
    setCloudImage(++m_cloudRequested, user_id, preview.path, preview.image, preview.pixels, QString());
}

void MyMainForm::showCloud(const QString &suffix)
{
    // The field is read again: the user may have changed it while the job ran.
    const QString user_id = user_idEdit->text();
    const QString path = cloudImageFolder + user_id + suffix;
    const quint64 sequence = ++m_cloudRequested;
    const QSize size = cloud_label->size();
    startJob(QStringLiteral("cloudImage"), [this, user_id, path, size, sequence] {
        QSize fileSize;
        QString readError;
        const QImage image = decodeScaled(path, size, &fileSize, &readError);
        QMetaObject::invokeMethod(this, [=] { setCloudImage(sequence, user_id, path, image, fileSize, readError); },
                                  Qt::QueuedConnection);
    });
}

void MyMainForm::setCloudImage(quint64 sequence, const QString &user_id, const QString &path,
                               const QImage &image, const QSize &fileSize, const QString &readError)
{
    // Decodes can finish out of order; the job that finished last wins.
    if (sequence > m_cloudShown) {
        m_cloudShown = sequence;
        m_cloudUser = user_id;
        m_cloudPath = path;
        cloud_label->setPixmap(QPixmap::fromImage(image));
        cloud_label->setScaledContents(true);
        if (!image.isNull())
            m_cloudBuild->showWritten(path, fileSize);
        else
            m_cloudBuild->showCaption(QStringLiteral("无法读取词云图片 %1 (%2)").arg(path, readError), true);
    }
    emit cloudDecoded();
}

bool MyMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cloud_label && event->type() == QEvent::MouseButtonDblClick && !m_cloudPath.isEmpty()) {
        auto *viewer = new CloudViewer(m_cloudPath, {}, this);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->show();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MyMainForm::cloudFailed(const QString &user_id, const QString &description)
{
    m_cloudBuild->ended();
    // Another user's picture must not stand beside this user's failure. It
    // also outranks decodes still under way: this build finished after them.
    if (m_cloudUser != user_id && !cloud_label->pixmap(Qt::ReturnByValue).isNull()) {
        m_cloudShown = ++m_cloudRequested;
        m_cloudUser.clear();
        m_cloudPath.clear();
        cloud_label->setPixmap(QPixmap());
    }
    m_cloudBuild->showCaption(description, true);
}

void MyMainForm::shapeFile()
{
    fillBox(shapeBox, kShapeFolder);
}

void MyMainForm::fontFile()
{
    fillBox(fontBox, kFontFolder);
}

void MyMainForm::open_file()
{
    openFolder(cloudImageFolder.chopped(1));
}

void MyMainForm::open_Shapefile()
{
    openFolder(kShapeFolder);
}

void MyMainForm::open_Fontfile()
{
    openFolder(kFontFolder);
}

void MyMainForm::meBtn()
{
    QDesktopServices::openUrl(QUrl(settings::homeUrl()));
}

// ---- record tables ----

void MyMainForm::getinf()
{
    const QString user_id = user_idEdit->text();
    const int rows = music_table->rowCount();
    th = startJob(QStringLiteral("getinf"), [this, user_id, rows] { gi(user_id, rows); });
}

void MyMainForm::getinf_2()
{
    const QString user_id = user_idEdit->text();
    const int rows = music_table_2->rowCount();
    th = startJob(QStringLiteral("getinf_2"), [this, user_id, rows] { gi2(user_id, rows); });
}

void MyMainForm::gi(const QString &user_id, int rowCount)
{
    if (user_id.isEmpty() && rowCount == 0) {
        const QList<RowRecord> rows = get_musics();
        QMetaObject::invokeMethod(this, [this, rows] { fillMusicAll(rows); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(this, [this] { clear(); }, Qt::QueuedConnection);
    const QList<RowRecord> rows = get_music_table(user_id);
    QMetaObject::invokeMethod(
        this,
        [this, rows] {
            fillRows(music_table, rows,
                     {QStringLiteral("music_id"), QStringLiteral("music_name"), QStringLiteral("nickname")});
        },
        Qt::QueuedConnection);
}

void MyMainForm::gi2(const QString &user_id, int rowCount)
{
    const bool allRows = user_id.isEmpty() && rowCount == 0;
    if (!allRows)
        QMetaObject::invokeMethod(this, [this] { clear2(); }, Qt::QueuedConnection);
    const QList<RowRecord> rows = allRows ? get_lyrics() : get_lyric_table(user_id);
    QMetaObject::invokeMethod(
        this,
        [this, rows] {
            fillRows(music_table_2, rows, {QStringLiteral("music_id"), QStringLiteral("lyric")});
        },
        Qt::QueuedConnection);
}

void MyMainForm::fillMusicAll(const QList<RowRecord> &rows)
{
    // A table left with four columns by an earlier all-rows read gets no fifth.
    if (music_table->columnCount() == 3)
        music_table->insertColumn(0);
    music_table->setHorizontalHeaderLabels({QStringLiteral("用户id"), QStringLiteral("歌曲id"),
                                            QStringLiteral("歌曲名"), QStringLiteral("歌手")});
    fillRows(music_table, rows,
             {QStringLiteral("user_id"), QStringLiteral("music_id"), QStringLiteral("music_name"),
              QStringLiteral("nickname")});
}

void MyMainForm::fillRows(QTableWidget *table, const QList<RowRecord> &rows, const QStringList &columns)
{
    for (int row = 0; row < rows.size(); ++row) {
        table->insertRow(row);
        for (int column = 0; column < columns.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(rows.at(row).value(columns.at(column)).toString()));
    }
}

void MyMainForm::clear()
{
    const int rows = music_table->rowCount();
    if (music_table->columnCount() == 4)
        music_table->removeColumn(0);
    for (int i = 0; i < rows; ++i)
        music_table->removeRow(0);
}

void MyMainForm::clear2()
{
    const int rows = music_table_2->rowCount();
    for (int i = 0; i < rows; ++i)
        music_table_2->removeRow(0);
}

// ---- Search tab ----

void MyMainForm::searchlyr()
{
    const QString music_id = music_idEdit->text();
    if (music_id.isEmpty())
        return;
    m_searchQueue.append(music_id);
    if (!m_searching)
        startNextSearch();
}

void MyMainForm::startNextSearch()
{
    const QString music_id = m_searchQueue.takeFirst();
    m_searching = true;
    setFeedbackText(m_searchStatus, QStringLiteral("正在获取歌曲 %1 的歌词").arg(music_id), false, 1);
    m_searchStatus->show();
    // A hung service or a huge lyric holds this thread, never the window.
    // The window is checked on the GUI thread, where it could be deleted.
    const QPointer<MyMainForm> window(this);
    QThread *lookup = QThread::create([window, music_id] {
        QString text;
        QString failure;
        try {
            text = searchLyr(music_id);
        } catch (const std::exception &e) {
            failure = plainWords(e);
        } catch (...) {
            failure = QStringLiteral("unknown failure");
        }
        if (!failure.isEmpty())
            console::printError({failure});
        QMetaObject::invokeMethod(qApp, [window, text, failure] {
            if (window)
                window->searchDone(text, failure);
        }, Qt::QueuedConnection);
    });
    connect(lookup, &QThread::finished, lookup, &QObject::deleteLater);
    lookup->start();
}

void MyMainForm::searchDone(const QString &text, const QString &failure)
{
    if (failure.isEmpty()) {
        appendAtEnd(lyric_Browser, text);
        m_searchStatus->hide();
    } else {
        setFeedbackText(m_searchStatus, failure, true, 1);
    }
    m_searching = false;
    emit searchFinished();
    if (!m_searchQueue.isEmpty())
        startNextSearch();
}

void MyMainForm::clear3()
{
    music_idEdit->setText(QString());
    lyric_Browser->setText(QString());
    if (!m_searching)
        m_searchStatus->hide();
}
