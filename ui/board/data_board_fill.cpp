#include "data_board_fill.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

DataBoardFill::DataBoardFill(QPlainTextEdit* board, QObject* parent) : QObject(parent), _board(board) {
    _turn.setSingleShot(true);
    _turn.setInterval(0);
    connect(&_turn, &QTimer::timeout, this, &DataBoardFill::putNext);
}

void DataBoardFill::show(const QString& text) {
    dropMaking();
    _turn.stop();
    _empty = false;
    _at = 0;
    if (!_board) {
        _text.clear();
        return;
    }
    _text = text;
    _board->clear();
    putSlice();
    if (filling()) _turn.start();
}

void DataBoardFill::show(DataBoardSnapshot snapshot) {
    if (snapshot.lineCount() < std::size_t(kLinesPerTurn)) {
        show(dataBoardText(snapshot));
        return;
    }
    dropMaking();
    _turn.stop();
    _text.clear();
    _at = 0;
    if (!_board) return;
    // The board is emptied on the next turn of the event loop: emptying one that holds a long table
    // takes about as long as the snapshot took.
    _empty = true;
    _turn.start();
    // The thread owns the snapshot: neither the board, nor this, nor the network need outlive it.
    auto* making = new QFutureWatcher<QString>(this);
    _making = making;
    connect(making, &QFutureWatcher<QString>::finished, this, [this, making] {
        if (_making != making) return;
        const QString text = making->result();
        show(text);
    });
    auto owned = std::make_shared<const DataBoardSnapshot>(std::move(snapshot));
    making->setFuture(QtConcurrent::run([owned] { return dataBoardText(*owned); }));
}

void DataBoardFill::dropMaking() {
    if (!_making) return;
    _making->disconnect(this);
    _making->deleteLater();
    _making = nullptr;
}

void DataBoardFill::finish() {
    if (_making) {
        _making->waitForFinished();
        const QString text = _making->result();
        show(text);
    }
    _turn.stop();
    while (filling() && _board) putSlice();
}

void DataBoardFill::putNext() {
    if (_empty) {
        _empty = false;
        if (_board) _board->clear();
        return;
    }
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
    for (int line = 0; line < kLinesPerTurn && end < _text.size(); ++line) {
        const int next = _text.indexOf(QLatin1Char('\n'), end);
        end = next < 0 ? _text.size() : next + 1;
    }
    // A cursor of its own at the end: the user's cursor, selection and scroll position stay.
    QTextCursor cursor(_board->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(_text.mid(_at, end - _at));
    _at = end;
    if (_at >= _text.size()) _text.clear(), _at = 0;
}
