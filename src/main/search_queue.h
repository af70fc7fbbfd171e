#pragma once

#include <QObject>
#include <QStringList>

class QLabel;
class Ui_MainWindow;

// The Search tab: lookups run one at a time off the GUI thread, in the order
// clicked, with their state on a line under the result area.
class SearchQueue : public QObject {
    Q_OBJECT
public:
    SearchQueue(Ui_MainWindow &ui, QObject *parent);

    // Queues the song-id field's song; an empty field does nothing.
    void search();
    // Empties the field and the result area.
    void clear();

signals:
    // A lookup ended and its text, if any, is in the result area.
    void searchFinished();

private:
    void startNext();
    void done(const QString &text, const QString &failure);
    void showPieces();
    void finishLookup();

    Ui_MainWindow &m_ui;
    QLabel *m_status;
    QStringList m_queue;
    bool m_searching = false; // from the start of a lookup until its text is shown
    QString m_text;           // the text being shown, and how much of it is
    int m_shown = 0;
};
