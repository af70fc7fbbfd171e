#include "search_queue.h"

#include "console.h"
#include "failure_words.h"
#include "run_feedback.h"
#include "searchLyric.h"
#include "ui/ui_mainwindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextBrowser>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include <exception>

namespace {

// A piece of the text inserted at a time, and how long the pieces of one turn
// of the event loop may take together: a 15 MB lyric would hold the window
// for seconds if inserted at once.
constexpr int kPieceChars = 32 * 1024;
constexpr int kTurnMs = 20;

// The end of the piece that starts at `from`: after its last line feed, or
// never between the two halves of a surrogate pair.
int pieceEnd(const QString &text, int from)
{
    const int end = qMin(from + kPieceChars, text.size());
    if (end == text.size())
        return end;
    const int lineFeed = text.lastIndexOf(QLatin1Char('\n'), end - 1);
    if (lineFeed >= from)
        return lineFeed + 1;
    return text.at(end - 1).isHighSurrogate() ? end - 1 : end;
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
    if (!failure.isEmpty()) {
        setFeedbackText(m_status, failure, true, 1);
        finishLookup();
        return;
    }
    m_text = text;
    m_shown = 0;
    showPieces();
}

// At the very end whatever the user selected, and scrolled into view, a
// turn's worth of pieces at a time.
void SearchQueue::showPieces()
{
    QElapsedTimer turn;
    turn.start();
    QTextCursor cursor = m_ui.lyric_Browser->textCursor();
    cursor.movePosition(QTextCursor::End);
    do {
        const int end = pieceEnd(m_text, m_shown);
        cursor.insertText(m_text.mid(m_shown, end - m_shown));
        m_shown = end;
    } while (m_shown < m_text.size() && turn.elapsed() < kTurnMs);
    m_ui.lyric_Browser->setTextCursor(cursor);
    m_ui.lyric_Browser->ensureCursorVisible();
    if (m_shown < m_text.size()) {
        QTimer::singleShot(0, this, &SearchQueue::showPieces);
        return;
    }
    m_text.clear();
    m_status->hide();
    finishLookup();
}

void SearchQueue::finishLookup()
{
    m_searching = false;
    emit searchFinished();
    if (!m_queue.isEmpty())
        startNext();
}

void SearchQueue::clear()
{
    m_ui.music_idEdit->setText(QString());
    m_ui.lyric_Browser->setText(QString());
    // The rest of a text being shown goes too; the lookup then ends.
    m_text.truncate(m_shown);
    if (!m_searching)
        m_status->hide();
}
