#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "data_board.h"

class QPlainTextEdit;

// Puts a table into the data board a slice of lines at a time: the first slice at once, each further
// one on a later turn of the event loop, so that a table of 100,000 lines never holds the window while
// it goes in. The lines are added at the end of the board; what the user has selected or scrolled to
// stays. A new table replaces one that is still being made or going in.
class DataBoardFill : public QObject {
    Q_OBJECT
public:
    // Lines put in per turn of the event loop; a table of fewer lines is also made at once.
    static constexpr int kLinesPerTurn = 2000;

    explicit DataBoardFill(QPlainTextEdit* board, QObject* parent = nullptr);

    // Empties the board and puts `text` in, its first slice now.
    void show(const QString& text);
    // Shows the table of `snapshot`: a short one at once; for a longer one the board is emptied on the
    // next turn of the event loop and the text, made on another thread, put in when it is ready
    // (unless a newer table came meanwhile).
    void show(DataBoardSnapshot snapshot);
    // Whether the last table is still being made or part of it is still to go in.
    bool filling() const { return _making || _at < _text.size(); }
    // Puts the rest of the table in now (waiting for its text when it is being made).
    void finish();

private slots:
    void putNext();

private:
    // Adds the next slice of at most kLinesPerTurn lines.
    void putSlice();
    // Leaves the text being made (its thread ends on its own; what it makes is dropped).
    void dropMaking();

    QPointer<QPlainTextEdit> _board;
    QString _text;
    int _at = 0;  // the next character of _text to put in
    QTimer _turn;
    QFutureWatcher<QString>* _making = nullptr;  // the text of the last table, while it is being made
    bool _empty = false;                         // the board is to be emptied on the next turn
};
