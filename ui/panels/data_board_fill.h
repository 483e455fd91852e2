#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QPlainTextEdit;

// Puts a table into the data board a slice of lines at a time: the first slice at once, each further
// one on a later turn of the event loop, so that a table of 100,000 lines never holds the window while
// it goes in. The lines are added at the end of the board; what the user has selected or scrolled to
// stays. A new table replaces one that is still going in.
class DataBoardFill : public QObject {
    Q_OBJECT
public:
    // Lines put in per turn of the event loop.
    static constexpr int kLinesPerTurn = 2000;

    explicit DataBoardFill(QPlainTextEdit* board, QObject* parent = nullptr);

    // Empties the board and puts `text` in, its first slice now.
    void show(const QString& text);
    // Whether part of the last table is still to go in.
    bool filling() const { return _at < _text.size(); }
    // Puts the rest of the table in now.
    void finish();

private slots:
    void putNext();

private:
    // Adds the next slice of at most kLinesPerTurn lines.
    void putSlice();

    QPointer<QPlainTextEdit> _board;
    QString _text;
    int _at = 0;  // the next character of _text to put in
    QTimer _turn;
};
