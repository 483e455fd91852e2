#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QThread>
#include <QThreadPool>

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

// Runs the event loop until the fill has ended (its text made and put in); false after two minutes.
bool waitForFill(const DataBoardFill& fill) {
    QElapsedTimer clock;
    clock.start();
    while (fill.filling()) {
        if (clock.elapsed() > 120000) return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop until every text still being made has been made and delivered.
void settle() {
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// What the degree table of `rows` nodes lists (ids from `first`).
DataBoardSnapshot degrees(int rows, int first = 0) {
    DataBoardSnapshot s;
    s.mode = 3;
    s.nodeTable = true;
    for (int i = 0; i < rows; ++i) s.nodes.push_back({first + i, double(i % 7)});
    return s;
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

// A short table is made and shown at once; a long one's text is made on another thread (the call
// only starts it) and then goes in a slice at a time. Either way the board ends holding the
// table's text as dataBoardText makes it.
TEST(DataBoardFill, AShortTableIsMadeAtOnceALongOneOnAnotherThread) {
    for (int rows : {0, 5, DataBoardFill::kLinesPerTurn - 1, DataBoardFill::kLinesPerTurn, 25000, 200000}) {
        SCOPED_TRACE(rows);
        QPlainTextEdit board;
        board.setPlainText(QStringLiteral("the table before"));
        DataBoardFill fill(&board);
        const DataBoardSnapshot table = degrees(rows);
        const QString text = dataBoardText(table);
        fill.show(table);
        if (rows < DataBoardFill::kLinesPerTurn) {
            EXPECT_FALSE(fill.filling());
            EXPECT_EQ(board.toPlainText(), text);
            continue;
        }
        EXPECT_TRUE(fill.filling());
        EXPECT_EQ(board.toPlainText(), QStringLiteral("the table before"));
        ASSERT_TRUE(waitForFill(fill));
        EXPECT_EQ(board.toPlainText(), text);
    }
}

// A table asked for later replaces one whose text is still being made: only the newer one is shown,
// also after the older one's text is ready. finish() waits for the text and puts it all in.
TEST(DataBoardFill, ANewerTableReplacesOneStillBeingMade) {
    QPlainTextEdit board;
    DataBoardFill fill(&board);
    const DataBoardSnapshot newer = degrees(30000, 7);
    fill.show(degrees(200000));
    fill.show(newer);
    ASSERT_TRUE(waitForFill(fill));
    settle();
    EXPECT_EQ(board.toPlainText(), dataBoardText(newer));

    // A text shown directly (a short table) replaces one being made as well.
    fill.show(degrees(200000));
    fill.show(degrees(3, 50));
    EXPECT_FALSE(fill.filling());
    settle();
    EXPECT_EQ(board.toPlainText(), dataBoardText(degrees(3, 50)));

    fill.show(degrees(100000));
    fill.finish();
    EXPECT_FALSE(fill.filling());
    EXPECT_EQ(board.toPlainText(), dataBoardText(degrees(100000)));
    settle();
    EXPECT_EQ(board.toPlainText(), dataBoardText(degrees(100000)));
}

// Closing the board, deleting it, or deleting the fill (the program quits) while a text is being made
// harms nothing: the text's thread owns what it reads.
TEST(DataBoardFill, TheBoardOrTheFillMayGoWhileTheTextIsMade) {
    {
        QPlainTextEdit board;
        board.show();
        DataBoardFill fill(&board);
        fill.show(degrees(50000));
        board.close();
        ASSERT_TRUE(waitForFill(fill));
        EXPECT_EQ(board.toPlainText(), dataBoardText(degrees(50000)));
    }
    {
        auto* board = new QPlainTextEdit;
        DataBoardFill fill(board);
        fill.show(degrees(200000));
        delete board;
        ASSERT_TRUE(waitForFill(fill));
        fill.show(degrees(200000));
        fill.finish();
        EXPECT_FALSE(fill.filling());
    }
    {
        QPlainTextEdit board;
        auto* fill = new DataBoardFill(&board);
        fill->show(degrees(200000));
        delete fill;
        settle();
        EXPECT_TRUE(board.toPlainText().isEmpty());
    }
    {
        auto* board = new QPlainTextEdit;
        auto* fill = new DataBoardFill(board, board);  // as the scene owns it: deleted with its owner
        fill->show(degrees(200000));
        delete board;
        settle();
    }
}

}  // namespace
