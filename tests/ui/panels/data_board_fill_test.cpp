#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "data_board_fill.h"

namespace {

// A table of `rows` lines under a header, as the data board lists the nodes.
QString table(int rows, const char* header = "node id,degree,\n") {
    QString text = QString::fromLatin1(header);
    for (int i = 0; i < rows; ++i) text += QStringLiteral("%1,%2\n").arg(i).arg(i % 7);
    return text;
}

// Turns of the event loop until the fill has ended; the number of turns taken.
int turnsToFill(const DataBoardFill& fill) {
    int turns = 0;
    while (fill.filling() && turns < 100000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    return turns;
}

// The call that puts a table in does work for one slice of lines whatever the table's length, and
// the rest follows on later turns of the event loop: in the end the board holds the table exactly.
TEST(DataBoardFill, ALongTableGoesInASliceAtATimeAndEndsWhole) {
    struct Case {
        int rows;
        bool slices;
    };
    for (const Case& c : {Case{0, false}, Case{5, false}, Case{DataBoardFill::kLinesPerTurn - 1, false},
                          Case{DataBoardFill::kLinesPerTurn, true}, Case{25000, true}}) {
        SCOPED_TRACE(c.rows);
        QPlainTextEdit board;
        DataBoardFill fill(&board);
        const QString text = table(c.rows);
        fill.show(text);
        EXPECT_EQ(fill.filling(), c.slices);
        // The first slice only: kLinesPerTurn lines are in, the cursor's block count says so.
        if (c.slices) EXPECT_EQ(board.document()->blockCount(), DataBoardFill::kLinesPerTurn + 1);
        else EXPECT_EQ(board.toPlainText(), text);
        const int turns = turnsToFill(fill);
        EXPECT_FALSE(fill.filling());
        EXPECT_EQ(board.toPlainText(), text);
        if (c.rows == 25000) { EXPECT_GE(turns, (c.rows + 1) / DataBoardFill::kLinesPerTurn - 1); }
    }
}

// What the user selected while the table goes in stays selected; a new table replaces one still
// going in, and finish() puts the rest in at once.
TEST(DataBoardFill, TheSelectionStaysAndANewTableReplacesTheOld) {
    QPlainTextEdit board;
    DataBoardFill fill(&board);
    fill.show(table(10000));
    QTextCursor selection(board.document());
    selection.setPosition(16);
    selection.setPosition(40, QTextCursor::KeepAnchor);
    board.setTextCursor(selection);
    const QString selected = board.textCursor().selectedText();
    turnsToFill(fill);
    EXPECT_EQ(board.textCursor().selectedText(), selected);
    EXPECT_EQ(board.textCursor().selectionStart(), 16);

    fill.show(table(9000, "node id,pass count,\n"));
    ASSERT_TRUE(fill.filling());
    const QString other = table(7000, "node id,sum distance(assuming distance),\n");
    fill.show(other);
    turnsToFill(fill);
    EXPECT_EQ(board.toPlainText(), other);

    fill.show(table(12000));
    fill.finish();
    EXPECT_FALSE(fill.filling());
    EXPECT_EQ(board.toPlainText(), table(12000));
}

}  // namespace
