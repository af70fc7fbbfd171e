#pragma once

#include "lyric_progress.h"

#include <QDialog>

class QTableWidget;

// Every failed song of a lyric run, one row each: its id, its name, what
// happened in plain words and the failure's own description.
class FailedSongsDialog : public QDialog {
    Q_OBJECT
public:
    FailedSongsDialog(const QList<SongFailure> &failures, QWidget *parent);
    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table;
};
