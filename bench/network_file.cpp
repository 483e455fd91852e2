// The network file and the .3dm export: saving and loading a 100,000-node network with twelve
// evaluations per node and a grid picture, and exporting the evaluated peninsula model.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

#include "bench_models.h"
#include "city.h"
#include "edge.h"
#include "network_export.h"
#include "network_file.h"
#include "node.h"
#include "progress.h"
#include "quiet_stdout.h"
#include "segment.h"
#include "settings_store.h"

namespace {

// A square lattice of side x side nodes, 10 m apart, every third street with an interior point,
// twelve evaluations per node, two element layers.
struct Lattice {
    cNetwork net;
    QVector<ElementLayer> layers;
    QImage picture;
    // Node i sits at column i % side and row i / side, 10 m apart on x and z; with side 317, node
    // 318 lands at (10, 0, 10). Evaluation k of node i is i * 0.001 + k, so node 1000 holds 4.0 at
    // k = 3, and every 97th index from 0 on gets a text.
    explicit Lattice(int side) {
        for (int i = 0; i < side * side; ++i) {
            Node* n = new Node(i, {double(i % side) * 10.0, 0.0, double(i / side) * 10.0}, 0);
            for (int k = 0; k < 12; ++k) n->_evaluations[std::size_t(k)] = i * 0.001 + k;
            n->_layer_values = {1.0, 2.0};
            if (i % 97 == 0) n->_texts = {QString("node %1").arg(i)};
            net._nodes.push_back(n);
        }
        // Each edge is entered in both end nodes' connection lists and in the network's map under
        // edgeKey(a, b); a bent one gets a single interior point 1 m off the midpoint on x and z.
        auto link = [&](Node* a, Node* b, bool bend) {
            Segment s;
            if (bend) s._interior = {{(a->_pos.x + b->_pos.x) / 2 + 1, 0, (a->_pos.z + b->_pos.z) / 2 + 1}};
            Edge* e = new Edge(a, b, false, 0, s, 0.0, 0.0);
            a->_connections.push_back(e);
            b->_connections.push_back(e);
            net._edges.emplace(edgeKey(a, b), e);
        };
        // Each node links to its right neighbour unless it ends a row and to the node below unless
        // it is in the last row, giving 2 * side * (side - 1) edges, 200,344 for side 317;
        // horizontal links from indices divisible by 3 are the bent ones.
        for (int i = 0; i < side * side; ++i) {
            if (i % side + 1 < side) link(net._nodes[i], net._nodes[i + 1], i % 3 == 0);
            if (i + side < side * side) link(net._nodes[i], net._nodes[i + side], false);
        }
        net._edge_types = {{0, 1.0}, {2, 1.0}};
        for (int l = 0; l < 2; ++l) {
            ElementLayer layer{QString("layer %1").arg(l), {}};
            for (int k = 0; k < 20; ++k) layer.elements.append(Element({k * 100.0, 0, l * 50.0}, "e"));
            layers.append(layer);
        }
        // A 1024 x 1024 RGB32 picture is 4 MiB of pixels, and the pattern built from the
        // coordinates' low bits keeps it from being one flat colour.
        picture = QImage(1024, 1024, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    }
    Packet_City packet() const {
        // The box's width is the lattice side times 10 m: sqrt(100,489) = 317, so w = 3170.
        const double w = std::sqrt(double(net._nodes.size())) * 10.0;
        return Packet_City(net, true, layers, std::vector<bool>(12, true), &picture,
                           gmtl::AABoxd({0, 0, 0}, {w, 1, w}), 100.0);
    }
};

// Built once on first use and shared by every benchmark in the process; because each caller
// fetches it before its timed loop, the construction is never timed.
Lattice& lattice() {
    static Lattice l(317);  // 100,489 nodes
    return l;
}

// The lattice saved into `dir` as a network file; empty, with the row skipped, when the save failed.
QString savedLattice(benchmark::State& state, const QTemporaryDir& dir) {
    // The file lives inside the caller's temporary folder, so the path is only good while that
    // QTemporaryDir lives.
    const QString path = dir.filePath("big.ntwk2");
    QString error;
    if (!lattice().packet().save(path, &error)) {
        state.SkipWithError(qPrintable(error));
        return {};
    }
    return path;
}

void BM_SaveNetwork100k(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.ntwk2");
    Lattice& l = lattice();
    // Each iteration overwrites the same file, so the MB counter reports the size written by the
    // last save.
    for (auto _ : state) {
        QString error;
        // The snapshot is part of a save.
        if (!l.packet().save(path, &error)) state.SkipWithError(qPrintable(error));
    }
    state.counters["nodes"] = double(l.net._nodes.size());
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
}
BENCHMARK(BM_SaveNetwork100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadNetwork100k(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = savedLattice(state, dir);
    if (path.isEmpty()) return;
    QString error;
    for (auto _ : state) {
        // A fresh content and progress object per iteration makes each load start from nothing,
        // while the error string carries over between iterations.
        NetworkFileContent content;
        Progress progress;
        if (!Packet_City::load(path, content, &error, &progress)) state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_LoadNetwork100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The parse alone, before anything is built.
void BM_ReadNetwork100k(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = savedLattice(state, dir);
    if (path.isEmpty()) return;
    QString error;
    for (auto _ : state) {
        // The packet is only read, never turned into a network, which sets this row apart from the
        // load and City rows.
        Packet_City packet;
        if (!packet.read(path, &error)) state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_ReadNetwork100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The load through the City: read, check, build and swap in.
void BM_CityLoadNetwork100k(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = savedLattice(state, dir);
    if (path.isEmpty()) return;
    for (auto _ : state) {
        City city;
        quiet(true);
        city.reload(path);
        quiet(false);
        // reload reports no result here, so _isLoaded is the only sign that the file was taken in.
        if (!city._isLoaded) state.SkipWithError("not loaded");
    }
}
BENCHMARK(BM_CityLoadNetwork100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExportPeninsula(benchmark::State& state) {
    City city;
    if (!loadEvaluated(state, city, "peninsula.3dm")) return;
    QTemporaryDir dir;
    const QString path = dir.filePath("peninsula_export.3dm");
    for (auto _ : state) {
        QString error;
        quiet(true);
        // The argument, 0 or 1, is passed as the edge colour mode, so the two rows export the same
        // model in the two modes.
        const bool ok = exportNetwork3dm(path, &city, 5.0, state.range(0), &error);
        quiet(false);
        if (!ok) state.SkipWithError(qPrintable(error));
    }
    state.counters["nodes"] = double(city._cnetwork._nodes.size());
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
}
BENCHMARK(BM_ExportPeninsula)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// The script engine must exist before any benchmark runs and is destroyed only after the library
// has shut down, and the bench settings are applied once before any row.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    createScriptEngine();
    setBenchSettings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyScriptEngine();
    return 0;
}
