// The data board of 100,000 nodes: building the table text, and showing it in the board's widget.
// Run under xvfb-run or with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "data_board.h"
#include "network.h"

namespace {

struct Town {
    cNetwork net;
    explicit Town(int count) {
        for (int i = 0; i < count; ++i) {
            Node* n = new Node(i, Point3d(i, 0, 0), 0);
            n->_pass_count = (i % 977) * 1.37;
            n->_sum_distance = 12345.678 + i;
            net._nodes.push_back(n);
        }
        for (int i = 0; i + 1 < count; ++i) net.addEdge(net._nodes[i], net._nodes[i + 1], false, 0, 0.0, 0.0);
    }
};

Town& town() {
    static Town t(100000);
    return t;
}

DataBoardSource source(int mode) {
    DataBoardSource s;
    s.mode = mode;
    s.nodes = &town().net._nodes;
    return s;
}

void BM_DataBoardText(benchmark::State& state) {
    const DataBoardSource s = source(int(state.range(0)));
    for (auto _ : state) {
        QString text = dataBoardText(s);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DataBoardText)->Arg(3)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// Setting the text of mode 1 into the board as it is shown (the widget laid out).
template <class Board>
void BM_ShowDataBoard(benchmark::State& state) {
    const QString text = dataBoardText(source(1));
    Board board;
    board.setLineWrapMode(Board::NoWrap);
    board.resize(420, 600);
    board.show();
    for (auto _ : state) {
        board.setPlainText(text);
        QApplication::processEvents();
    }
}
// The board as the scene makes it: read-only plain text without wrapping or an undo stack.
void BM_ShowDataBoardReadOnly(benchmark::State& state) {
    const QString text = dataBoardText(source(1));
    QPlainTextEdit board;
    board.setLineWrapMode(QPlainTextEdit::NoWrap);
    board.setUndoRedoEnabled(false);
    board.setReadOnly(true);
    board.resize(420, 600);
    board.show();
    for (auto _ : state) {
        board.setPlainText(text);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ShowDataBoardReadOnly)->Unit(benchmark::kMillisecond);

// Setting the text and showing its last line: the whole table laid out.
template <class Board>
void BM_ShowDataBoardEnd(benchmark::State& state) {
    const QString text = dataBoardText(source(1));
    Board board;
    board.setLineWrapMode(Board::NoWrap);
    board.resize(420, 600);
    board.show();
    for (auto _ : state) {
        board.setPlainText(text);
        board.moveCursor(QTextCursor::End);
        board.ensureCursorVisible();
        QApplication::processEvents();
    }
}
BENCHMARK_TEMPLATE(BM_ShowDataBoardEnd, QPlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_ShowDataBoardEnd, QTextEdit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_ShowDataBoard, QPlainTextEdit)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ShowDataBoard, QTextEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
