/*
 * Streams a long text into a plain text edit a slice of kLinesPerTurn lines at a time. show starts
 * over and puts in the first slice, a zero-interval single-shot timer calls putNext for each later
 * slice, and finish puts in the rest at once.
 */
#include "data_board_fill.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

DataBoardFill::DataBoardFill(QPlainTextEdit* board, QObject* parent) : QObject(parent), _board(board) {
    _turn.setSingleShot(true);
    _turn.setInterval(0);
    connect(&_turn, &QTimer::timeout, this, &DataBoardFill::putNext);
}

void DataBoardFill::show(const QString& text) {
    _turn.stop();
    _text = text;
    _at = 0;
    if (!_board) return;
    _board->clear();
    putSlice();
    if (filling()) _turn.start();
}

void DataBoardFill::finish() {
    _turn.stop();
    while (filling() && _board) putSlice();
}

void DataBoardFill::putNext() {
    if (!filling()) return;
    putSlice();
    if (filling()) _turn.start();
}

void DataBoardFill::putSlice() {
    if (!_board) {
        _at = _text.size();
        return;
    }
    int end = _at;
    // Each pass moves end past one line end, and a last line without one takes the rest, so 4,500
    // lines go in as 2000, 2000 and 500.
    for (int line = 0; line < kLinesPerTurn && end < _text.size(); ++line) {
        const int next = _text.indexOf(QLatin1Char('\n'), end);
        end = next < 0 ? _text.size() : next + 1;
    }
    // A cursor of its own at the end: the user's cursor, selection and scroll position stay.
    QTextCursor cursor(_board->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(_text.mid(_at, end - _at));
    _at = end;
    if (!filling()) _text.clear(), _at = 0;
}
