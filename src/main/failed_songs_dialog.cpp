#include "failed_songs_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

FailedSongsDialog::FailedSongsDialog(const QList<SongFailure> &failures, QWidget *parent)
    : QDialog(parent), m_table(new QTableWidget(failures.size(), 4, this))
{
    setObjectName(QStringLiteral("failedSongs"));
    setWindowTitle(QStringLiteral("失败的歌曲 (%1 首)").arg(failures.size()));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("歌曲id"), QStringLiteral("歌曲名"), QStringLiteral("原因"), QStringLiteral("详情")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    for (int row = 0; row < failures.size(); ++row) {
        const SongFailure &failure = failures.at(row);
        const QStringList cells{failure.musicId, failure.name, failure.words, failure.detail};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            // A detail can be longer than its column: the whole text is a hover away.
            item->setToolTip(cells.at(column));
            m_table->setItem(row, column, item);
        }
    }
    // Id, name and cause as wide as they are; the detail takes the rest.
    for (int column = 0; column < 3; ++column)
        m_table->resizeColumnToContents(column);
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(900, 420);
}
