// The colour legend's cost per painted frame at 100,000 nodes: the fingerprint of the display values
// that tells whether the legend still describes them, and the whole per-frame work (fingerprint,
// tracker, painting two legends onto a raster image of the window size). Run under xvfb-run like the
// other GUI programs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "color_legend.h"
#include "eval_mode.h"
#include "network.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

cNetwork& nodes() {
    static cNetwork net = [] {
        cNetwork n;
        for (int i = 0; i < 100000; ++i) {
            Node* node = new Node(i, Point3d(i, 0, 0), 0);
            node->_value = double(i % 1000) / 999.0;
            n._nodes.push_back(node);
        }
        return n;
    }();
    return net;
}

void BM_LegendFingerprint(benchmark::State& state) {
    const cNetwork& net = nodes();
    for (auto _ : state) benchmark::DoNotOptimize(displayValuesFingerprint(net._nodes));
    state.counters["nodes"] = double(net._nodes.size());
}
BENCHMARK(BM_LegendFingerprint)->Unit(benchmark::kMicrosecond);

void BM_LegendFrame(benchmark::State& state) {
    const cNetwork& net = nodes();
    NodeLegendTracker tracker;
    NodeLegendInput in;
    in.mode = mode_minisum_to_come;
    in.bottom = 0.0;
    in.peak = 0.00101888;
    in.rawPeak = 7197240.0;
    in.nodes = &net._nodes;
    LegendDrawing drawing;
    drawing.edgeColorMode = 2;
    const QFont font("Helvetica", 11);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const std::vector<ColorLegend> legends =
            shownLegends(tracker.update(false, 1, in, displayValuesFingerprint(net._nodes)), drawing);
        QPainter p(&image);
        paintLegends(p, legends, kWidth, font, false);
    }
}
BENCHMARK(BM_LegendFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
