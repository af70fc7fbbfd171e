#include "search_queue.h"

#include "console.h"
#include "failure_words.h"
#include "run_feedback.h"
#include "searchLyric.h"
#include "ui/ui_mainwindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextBrowser>
#include <QTextCursor>
#include <QThread>

#include <exception>

namespace {

// At the very end whatever the user selected, and scrolled into view.
void appendAtEnd(QTextBrowser *browser, const QString &text)
{
    QTextCursor cursor = browser->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    browser->setTextCursor(cursor);
    browser->ensureCursorVisible();
}

} // namespace

SearchQueue::SearchQueue(Ui_MainWindow &ui, QObject *parent) : QObject(parent), m_ui(ui), m_status(new QLabel(ui.tab_5))
{
    // Under the result area.
    m_status->setObjectName(QStringLiteral("searchStatus"));
    m_status->setGeometry(30, 524, 1021, 24);
    QFont small = m_status->font();
    small.setPointSize(10);
    m_status->setFont(small);
    m_status->hide();
}

void SearchQueue::search()
{
    const QString music_id = m_ui.music_idEdit->text();
    if (music_id.isEmpty())
        return;
    m_queue.append(music_id);
    if (!m_searching)
        startNext();
}

void SearchQueue::startNext()
{
    const QString music_id = m_queue.takeFirst();
    m_searching = true;
    setFeedbackText(m_status, QStringLiteral("正在获取歌曲 %1 的歌词").arg(music_id), false, 1);
    m_status->show();
    // A hung service or a huge lyric holds this thread, never the window.
    // The queue is checked on the GUI thread, where it could be deleted.
    const QPointer<SearchQueue> queue(this);
    QThread *lookup = QThread::create([queue, music_id] {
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
        QMetaObject::invokeMethod(
            qApp,
            [queue, text, failure] {
                if (queue)
                    queue->done(text, failure);
            },
            Qt::QueuedConnection);
    });
    connect(lookup, &QThread::finished, lookup, &QObject::deleteLater);
    lookup->start();
}

void SearchQueue::done(const QString &text, const QString &failure)
{
    if (failure.isEmpty()) {
        appendAtEnd(m_ui.lyric_Browser, text);
        m_status->hide();
    } else {
        setFeedbackText(m_status, failure, true, 1);
    }
    m_searching = false;
    emit searchFinished();
    if (!m_queue.isEmpty())
        startNext();
}

void SearchQueue::clear()
{
    m_ui.music_idEdit->setText(QString());
    m_ui.lyric_Browser->setText(QString());
    if (!m_searching)
        m_status->hide();
}
