#include "run_feedback.h"

#include "failed_songs_dialog.h"
#include "failure_words.h"
#include "lyric_by_music.h"
#include "lyric_run_outcome.h"
#include "music_by_songsall.h"
#include "plain_tooltip.h"
#include "sql_sqlite.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <climits>

namespace {

const int kTickMs = 1000;
const int kBarWidth = 120;
const int kGap = 10;
// 停止 right of the running text, its centre at x 1075 of the window, in
// the look of the pink buttons it stops.
const QSize kStopSize(60, 24);
const int kStopRightMargin = 17;
const QString kStopStyle = QStringLiteral(
    "QPushButton{background-color:#FFF0F5;color:#a05e7a;border-radius:8px;font-family:\"微软雅黑\";font-size:13px}"
    "QPushButton:hover{background-color:#fff6f9}"
    "QPushButton:pressed{border:1px solid #FFC0CB}"
    "QPushButton:disabled{color:#c8a3b3}");
const int kDetailsWidth = 40;

const QString kPlainStyle = QStringLiteral("color: #595866;");
const QString kFailureStyle = QStringLiteral("color: #b03a2e;");

QString seconds(qint64 ms)
{
    return QStringLiteral("%1 秒").arg(ms / 1000);
}

using SongsEnded = std::function<void(const QString &outcome, bool failure)>;

void endWithStoredCount(const QString &user_id, const QString &prefix, const SongsEnded &ended)
{
    try {
        const qlonglong stored = get_music_num(user_id).value(QStringLiteral("num")).toLongLong();
        ended(prefix + QStringLiteral("已存储 %1 首歌曲").arg(stored), false);
    } catch (const std::exception &e) {
        ended(plainWords(e), true);
    }
}

} // namespace

void setFeedbackText(QLabel *label, const QString &text, bool failure, int lines)
{
    label->setStyleSheet(failure ? kFailureStyle : kPlainStyle);
    const QFontMetrics metrics = label->fontMetrics();
    const int room = qMin(label->height(), metrics.lineSpacing() * lines + metrics.lineSpacing() / 2);
    const auto fits = [&](const QString &candidate) {
        return metrics.boundingRect(QRect(0, 0, label->width(), 0), Qt::TextWordWrap, candidate).height() <= room;
    };
    QString shown = text;
    if (!fits(text)) {
        // The longest cut that fits, by bisection over its length.
        int low = 0;
        int high = text.size();
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (fits(text.left(middle) + QChar(0x2026)))
                low = middle;
            else
                high = middle - 1;
        }
        shown = text.left(low) + QChar(0x2026);
    }
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

StatusStrip::StatusStrip(QWidget *page, const QRect &geometry, const QString &objectName)
    : QWidget(page), m_bar(new QProgressBar(this)), m_text(new QLabel(this)), m_stopButton(new QPushButton(this)),
      m_detailsLink(new QLabel(this))
{
    setObjectName(objectName);
    setGeometry(geometry);
    QFont small = font();
    small.setPointSize(10);
    setFont(small);
    m_bar->setGeometry(0, (geometry.height() - 18) / 2, kBarWidth, 18);
    m_bar->setTextVisible(false);
    m_text->setWordWrap(true);
    m_text->installEventFilter(this);
    usePlainToolTip(m_text);

    m_stopButton->setObjectName(objectName + QStringLiteral("Stop"));
    m_stopButton->setText(QStringLiteral("停止"));
    m_stopButton->setToolTip(QStringLiteral("停止这次运行：已取得的数据保留"));
    m_stopButton->setGeometry(QRect(
        QPoint(geometry.width() - kStopRightMargin - kStopSize.width(), (geometry.height() - kStopSize.height()) / 2),
        kStopSize));
    m_stopButton->setFocusPolicy(Qt::NoFocus);
    m_stopButton->setStyleSheet(kStopStyle);
    m_stopButton->hide();
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        m_stopButton->setEnabled(false);
        if (m_stop)
            m_stop();
    });

    m_detailsLink->setObjectName(objectName + QStringLiteral("Details"));
    m_detailsLink->setText(QStringLiteral("<a href=\"details\">详情</a>"));
    m_detailsLink->setToolTip(QStringLiteral("列出每首失败的歌曲和原因"));
    m_detailsLink->setGeometry(geometry.width() - kDetailsWidth, 0, kDetailsWidth, geometry.height());
    m_detailsLink->setAlignment(Qt::AlignCenter);
    m_detailsLink->hide();
    connect(m_detailsLink, &QLabel::linkActivated, this, &StatusStrip::openDetails);

    m_hold.setSingleShot(true);
    m_hold.setInterval(kOutcomeHoldMs);
    connect(&m_hold, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void StatusStrip::setStop(std::function<void()> stop)
{
    m_stop = std::move(stop);
}

void StatusStrip::showProgress(qlonglong value, qlonglong maximum, const QString &text)
{
    m_hold.stop();
    m_details = nullptr;
    m_detailsLink->hide();
    m_text->setCursor(Qt::ArrowCursor);
    // QProgressBar counts in int.
    m_bar->setRange(0, int(qMin<qlonglong>(maximum, INT_MAX)));
    m_bar->setValue(int(qMin(value, maximum)));
    m_bar->show();
    const int textRight = m_stop ? m_stopButton->x() - kGap : width();
    m_text->setGeometry(kBarWidth + kGap, 0, textRight - kBarWidth - kGap, height());
    m_failure = false;
    setFeedbackText(m_text, text, false, 1);
    m_stopButton->setVisible(bool(m_stop));
    show();
}

void StatusStrip::showOutcome(const QString &text, bool failure, std::function<void()> details)
{
    m_bar->hide();
    m_stopButton->hide();
    m_stopButton->setEnabled(true);
    m_details = std::move(details);
    m_detailsLink->setVisible(bool(m_details));
    m_text->setCursor(m_details ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The outcome takes the whole strip, on two lines.
    m_text->setGeometry(0, 0, m_details ? width() - kDetailsWidth : width(), height());
    m_failure = failure;
    setFeedbackText(m_text, text, failure, 2);
    show();
    if (m_details)
        m_hold.stop();
    else
        m_hold.start();
}

bool StatusStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::MouseButtonRelease && m_details) {
        openDetails();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void StatusStrip::openDetails()
{
    if (!m_details)
        return;
    m_details();
    m_hold.start();
}

LyricRunView::LyricRunView(StatusStrip *strip) : QObject(strip), m_strip(strip)
{
    m_strip->setStop(stopLyricSpiders);
    LyricProgress &progress = LyricProgress::instance();
    connect(&progress, &LyricProgress::changed, this, &LyricRunView::update, Qt::QueuedConnection);
    connect(&progress, &LyricProgress::finished, this, &LyricRunView::finish, Qt::QueuedConnection);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] { update(m_state); });
}

void LyricRunView::update(const LyricRunState &state)
{
    m_state = state;
    if (!m_tick.isActive())
        m_tick.start();
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - state.startedMs;
    m_strip->showProgress(
        state.handled(), state.counted,
        QStringLiteral("歌词 %1 / %2 首, %3").arg(state.handled()).arg(state.counted).arg(seconds(elapsed)));
}

void LyricRunView::finish(const LyricRunState &state)
{
    m_state = state;
    m_tick.stop();
    std::function<void()> details;
    if (!state.songFailures.isEmpty()) {
        details = [this, failures = state.songFailures] {
            auto *dialog = new FailedSongsDialog(failures, m_strip->window());
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
        };
    }
    m_strip->showOutcome(lyricRunOutcome(state), lyricRunFailed(state), details);
}

void runSongsJob(const QString &user_id, const SongsEnded &ended)
{
    try {
        ::musicSpider(user_id);
    } catch (const MusicSpiderStopped &) {
        // The rows read before the stop stay.
        endWithStoredCount(user_id, QStringLiteral("已停止: "), ended);
        throw;
    } catch (const std::exception &e) {
        ended(plainWords(e), true);
        throw;
    } catch (...) {
        ended(QStringLiteral("unknown failure"), true);
        throw;
    }
    // The run has written its own count; this one is for the strip.
    endWithStoredCount(user_id, QString(), ended);
}

SongsRunView::SongsRunView(StatusStrip *strip) : QObject(strip), m_strip(strip)
{
    m_strip->setStop(stopMusicSpiders);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &SongsRunView::update);
}

void SongsRunView::started()
{
    if (m_running++ == 0) {
        m_elapsed.start();
        m_tick.start();
    }
    update();
}

void SongsRunView::ended(const QString &outcome, bool failure)
{
    if (--m_running == 0) {
        m_tick.stop();
        m_strip->showOutcome(outcome, failure);
    }
}

void SongsRunView::update()
{
    m_strip->showProgress(0, 0, QStringLiteral("正在读取听歌排行, %1").arg(seconds(m_elapsed.elapsed())));
}

CloudBuildView::CloudBuildView(QWidget *page, const QRect &preview)
    : QObject(page), m_overlay(new QLabel(page)), m_caption(new QLabel(page))
{
    m_overlay->setObjectName(QStringLiteral("cloudBusy"));
    m_overlay->setGeometry(preview);
    m_overlay->setAlignment(Qt::AlignCenter);
    // Clicks reach the preview under it.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Translucent, so the previous picture shows dimmed under it.
    m_overlay->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 170); color: #595866;"
                                            "font-size: 18px;"));
    m_overlay->hide();
    m_caption->setObjectName(QStringLiteral("cloudCaption"));
    m_caption->setGeometry(preview.x(), preview.bottom() + 4, preview.width(), 40);
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont small = m_caption->font();
    small.setPointSize(10);
    m_caption->setFont(small);
    m_caption->hide();
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &CloudBuildView::update);
}

void CloudBuildView::started()
{
    if (m_running++ == 0) {
        m_elapsed.start();
        m_tick.start();
    }
    update();
    m_overlay->raise();
    m_overlay->show();
}

void CloudBuildView::ended()
{
    if (--m_running > 0)
        return;
    m_tick.stop();
    m_overlay->hide();
}

void CloudBuildView::showCaption(const QString &text, bool failure)
{
    setFeedbackText(m_caption, text, failure, 2);
    m_caption->show();
}

void CloudBuildView::showWritten(const QString &path, const QSize &pixels)
{
    showCaption(QStringLiteral("%1, %2 × %3 像素").arg(path).arg(pixels.width()).arg(pixels.height()), false);
}

void CloudBuildView::update()
{
    m_overlay->setText(QStringLiteral("正在生成词云, %1").arg(seconds(m_elapsed.elapsed())));
}
