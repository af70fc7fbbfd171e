#include "mymainform.h"

#include "cloud_tab.h"
#include "console.h"
#include "failure_words.h"
#include "job.h"
#include "lyric_by_music.h"
#include "output_streams.h"
#include "record_tables.h"
#include "remembered_choices.h"
#include "run_feedback.h"
#include "search_queue.h"
#include "settings.h"
#include "ui/focus_free_style.h"

#include <QDesktopServices>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>

MyMainForm::MyMainForm(QWidget *parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setupUi(this);
    setWindowTitle(QStringLiteral("Songloom"));
    setWindowIcon(QIcon(QStringLiteral("./data/icon/icon.png")));
    m_cloud = new CloudTab(*this, this);
    connect(m_cloud, &CloudTab::cloudDecoded, this, &MyMainForm::cloudDecoded);
    m_search = new SearchQueue(*this, this);
    connect(m_search, &SearchQueue::searchFinished, this, &MyMainForm::searchFinished);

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

    // The tables' columns are set up as the part is made.
    m_tables = new RecordTables(*this, this);
    connect(tableinf_Button, &QPushButton::clicked, this, &MyMainForm::getinf);
    connect(tableinf_Button_2, &QPushButton::clicked, this, &MyMainForm::getinf_2);

    connect(search_lyric, &QPushButton::clicked, this, &MyMainForm::searchlyr);
    connect(clear_Button, &QPushButton::clicked, this, &MyMainForm::clear);
    connect(clear_Button_2, &QPushButton::clicked, this, &MyMainForm::clear2);
    connect(clear_Button_3, &QPushButton::clicked, this, &MyMainForm::clear3);

    // Keyboard focus changes nothing of a button's look.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setStyle(FocusFreeStyle::instance());

    // Free space of the first tab: right of the 类型 group, above the console.
    new LyricRunView(new StatusStrip(tab, QRect(570, 4, 481, 44), QStringLiteral("lyricProgress")));
    m_songsRun = new SongsRunView(new StatusStrip(tab, QRect(570, 50, 481, 44), QStringLiteral("songsProgress")));

    m_out = new EmittingStr(this);
    connect(m_out, &EmittingStr::textWritten, this, &MyMainForm::outputWritten);
    console::setOut(m_out);
    auto *err = new EmittingStr(this);
    connect(err, &EmittingStr::textWritten, this, &MyMainForm::outputWritten);
    console::setErr(err);
}

// At the very end whatever the user selected, and scrolled into view.
void MyMainForm::outputWritten(const QString &text)
{
    QTextCursor cursor = textBrowser->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    textBrowser->setTextCursor(cursor);
    textBrowser->ensureCursorVisible();
}

void MyMainForm::rememberChoices(const QString &path)
{
    ::rememberChoices(*this, path, this);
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
    th = startJob(
        QStringLiteral("musicSpider"),
        [this, user_id] {
            runSongsJob(user_id, [this](const QString &outcome, bool failure) {
                QMetaObject::invokeMethod(
                    this, [this, outcome, failure] { m_songsRun->ended(outcome, failure); }, Qt::QueuedConnection);
            });
        },
        plainWords);
}

void MyMainForm::lyricSpider()
{
    const QString user_id = user_idEdit->text();
    th = startJob(
        QStringLiteral("lyricSpider"), [user_id] { ::lyricSpider(user_id); }, plainWords);
}

void MyMainForm::meBtn()
{
    QDesktopServices::openUrl(QUrl(settings::homeUrl()));
}

// ---- the parts' slots ----

void MyMainForm::cloudLyric()
{
    th = m_cloud->buildLyricCloud();
}

void MyMainForm::cloudArtist()
{
    th = m_cloud->buildArtistCloud();
}

void MyMainForm::showCloud(const QString &suffix)
{
    m_cloud->showCloud(suffix);
}

void MyMainForm::shapeFile()
{
    m_cloud->fillShapes();
}

void MyMainForm::fontFile()
{
    m_cloud->fillFonts();
}

void MyMainForm::open_file()
{
    m_cloud->openOutputFolder();
}

void MyMainForm::open_Shapefile()
{
    m_cloud->openShapeFolder();
}

void MyMainForm::open_Fontfile()
{
    m_cloud->openFontFolder();
}

void MyMainForm::getinf()
{
    th = m_tables->readMusic();
}

void MyMainForm::getinf_2()
{
    th = m_tables->readLyrics();
}

void MyMainForm::clear()
{
    m_tables->clearMusic();
}

void MyMainForm::clear2()
{
    m_tables->clearLyrics();
}

void MyMainForm::searchlyr()
{
    m_search->search();
}

void MyMainForm::clear3()
{
    m_search->clear();
}
