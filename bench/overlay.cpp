// The overlay's time per frame at 100,000 nodes: the label checks kept between frames, the red labels,
// the per-node info labels with every node in the window and with the window zoomed in, and the data
// text. Paints onto a raster image of the window size (run under xvfb-run like the other GUI programs).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cfloat>
#include <cmath>
#include <memory>

#include "network.h"
#include "node_label_flags.h"
#include "overlay_painter.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

// A square street grid of about `count` nodes spread over the window; one street in fifty is one-way
// and a few nodes stand alone, so there are red labels to draw.
struct Town {
    cNetwork net;
    explicit Town(int count) {
        const int side = int(std::ceil(std::sqrt(double(count))));
        for (int i = 0; i < count; ++i) {
            Node* n = new Node(i, Point3d(i % side, 0, i / side), 0);
            n->_screen_pos = {{(i % side + 0.5) * kWidth / side, (i / side + 0.5) * kHeight / side, 0.0}};
            n->_pass_count = i % 97;
            net._nodes.push_back(n);
        }
        int k = 0;
        for (int i = 0; i < count; ++i) {
            if (i % 211 == 0) continue;  // alone: a dead end
            const int right = i + 1, down = i + side;
            if (right % side != 0 && right < count && right % 211 != 0) link(i, right, k++);
            if (down < count && down % 211 != 0) link(i, down, k++);
        }
    }
    void link(int a, int b, int k) {
        Edge* e = net.addEdge(net._nodes[a], net._nodes[b], false, 0, 0.0, 0.0);
        e->_cost_ab = e->_cost_ba = e->_length = 10.0;
        if (k % 50 == 0) e->_cost_ba = DBL_MAX;
    }
};

Town& town() {
    static Town t(100000);
    return t;
}

NodeLabelFlags::Key keyOf(const Town& t) {
    NodeLabelFlags::Key key;
    key.firstNode = t.net._nodes.front();
    key.nodeCount = t.net._nodes.size();
    key.edgeCount = t.net._edges.size();
    return key;
}

OverlayInput input(const Town& t, const NodeLabelFlags& flags) {
    OverlayInput in;
    in.w = kWidth;
    in.h = kHeight;
    in.rect = QRectF(0, 0, kWidth, kHeight);
    in.dataFont = QFont("Helvetica", 11);
    in.labelFont = QFont("Helvetica", 8);
    in.messageFont = QFont("Helvetica", 20);
    in.now = QTime::currentTime();
    in.nodes = &t.net._nodes;
    in.flags = &flags;
    in.pixelsPer100 = 30;
    return in;
}

void frame(benchmark::State& state, OverlayInput in, NodeLabelFlags& flags) {
    Town& t = town();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        flags.update(t.net._nodes, keyOf(t));  // as the scene does every frame
        QPainter p(&image);
        benchmark::DoNotOptimize(paintOverlay(p, in));
    }
    state.counters["nodes"] = double(t.net._nodes.size());
    state.counters["red_labels"] = double(flags.redIndices().size());
}

// Node info off: only the red labels (dead ends) and the fixed parts.
void BM_OverlayFrameRedLabels(benchmark::State& state) {
    NodeLabelFlags flags;
    frame(state, input(town(), flags), flags);
}
BENCHMARK(BM_OverlayFrameRedLabels)->Unit(benchmark::kMillisecond);

// Node info on with data text, every node in the window (the whole town fitted to the view).
void BM_OverlayFrameNodeInfoAllVisible(benchmark::State& state) {
    NodeLabelFlags flags;
    OverlayInput in = input(town(), flags);
    in.showNodeInfo = true;
    in.showDataText = true;
    in.data.evalMode = 1;
    in.data.nodeCount = int(town().net._nodes.size());
    frame(state, in, flags);
}
BENCHMARK(BM_OverlayFrameNodeInfoAllVisible)->Unit(benchmark::kMillisecond);

// Node info on, zoomed in: the window shows a tenth of the town in each direction (1 % of the nodes).
void BM_OverlayFrameNodeInfoZoomedIn(benchmark::State& state) {
    NodeLabelFlags flags;
    OverlayInput in = input(town(), flags);
    in.showNodeInfo = true;
    in.data.evalMode = 1;
    in.rect = QRectF(0, 0, kWidth / 10.0, kHeight / 10.0);
    frame(state, in, flags);
}
BENCHMARK(BM_OverlayFrameNodeInfoZoomedIn)->Unit(benchmark::kMillisecond);

// The label checks themselves, paid once after a change of the network (not per frame).
void BM_NodeLabelFlagsAfterAChange(benchmark::State& state) {
    Town& t = town();
    NodeLabelFlags flags;
    NodeLabelFlags::Key key = keyOf(t);
    for (auto _ : state) {
        ++key.drawVersion;
        benchmark::DoNotOptimize(flags.update(t.net._nodes, key));
    }
}
BENCHMARK(BM_NodeLabelFlagsAfterAChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
