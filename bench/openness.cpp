// Openness of every node of a street network against its buildings.
//
// Synthetic city: an n x n grid of street junctions 70 m apart; each block between four junctions
// holds four box buildings (closed meshes of six quads) of 9 to 45 m, leaving 15 m wide streets.
// 45 x 45 junctions is about the size of the Piedmont model (some 2,000 nodes, 90,000 triangles),
// which is measured as well once the model can be read.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <thread>

#include "exonx_model.h"
#include "network.h"
#include "network_builder.h"
#include "progress.h"
#include "spatial_tool_base.h"

namespace {

constexpr double kSpacing = 70.0;
constexpr double kStreet = 15.0;

struct City {
    EXONX_Model model;
    cNetwork network;
    SpatialToolBase tool;
};

void addBox(EXONX_Model& model, double x0, double y0, double x1, double y1, double height) {
    ModelMesh mesh;
    for (int i = 0; i < 8; ++i)
        mesh.vertices.emplace_back(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? height : 0.0);
    auto q = [](int a, int b, int c, int d) { return ModelMeshFace{4, {{a, b, c, d}}}; };
    mesh.faces = {q(0, 1, 3, 2), q(4, 5, 7, 6), q(0, 1, 5, 4), q(2, 3, 7, 6), q(0, 2, 6, 4), q(1, 3, 7, 5)};
    model._meshes.push_back(std::move(mesh));
    ModelObject o;
    o.type = ModelObjectType::Mesh;
    o.layerIndex = 0;
    o.geometryIndex = static_cast<int>(model._meshes.size()) - 1;
    model._objects.push_back(o);
}

// Built once per size and kept for the whole run.
City& syntheticCity(int n) {
    static std::map<int, std::unique_ptr<City>> cities;
    std::unique_ptr<City>& city = cities[n];
    if (city) return *city;
    city = std::make_unique<City>();
    EXONX_Model& model = city->model;
    model._layers.push_back({0, "buildings", true});
    unsigned state = 12345;
    auto nextHeight = [&state]() {
        state = state * 1103515245u + 12345u;
        return 9.0 + (state >> 16) % 37;
    };
    const double half = (kSpacing - kStreet) / 2.0;
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = 0; j + 1 < n; ++j) {
            const double x = i * kSpacing + kStreet / 2, y = j * kSpacing + kStreet / 2;
            for (int k = 0; k < 4; ++k) {
                const double bx = x + (k & 1) * half, by = y + (k >> 1) * half;
                addBox(model, bx + 1, by + 1, bx + half - 1, by + half - 1, nextHeight());
            }
        }
    }
    // Junctions on the street centre lines, in scene coordinates (x, height, -y).
    std::vector<std::vector<Node*>> grid(n, std::vector<Node*>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            grid[i][j] = new Node(i * n + j, EXONX_Model::toScene({i * kSpacing, j * kSpacing, 0.0}), 0);
            city->network._nodes.push_back(grid[i][j]);
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i + 1 < n) city->network.addEdge(grid[i][j], grid[i + 1][j], false, 0, 0, 0);
            if (j + 1 < n) city->network.addEdge(grid[i][j], grid[i][j + 1], false, 0, 0, 0);
        }
    city->tool.setup(model);
    return *city;
}

// Range 0: the rays reach across the whole model, as with the default check range.
void BM_OpennessAllNodes(benchmark::State& state) {
    City& city = syntheticCity(static_cast<int>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        Progress progress;
        std::vector<double> v = city.tool.checkAll(city.network._nodes, 0.0, nullptr, &progress, threads);
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["nodes"] = static_cast<double>(city.network._nodes.size());
    state.counters["triangles"] = static_cast<double>(city.tool._faces.size());
    state.counters["rays/s"] = benchmark::Counter(
        static_cast<double>(city.network._nodes.size() * city.tool._directions.size()) * state.iterations(),
        benchmark::Counter::kIsRate);
}

// Every 20th node on one thread: the cost of one node's rays without sharing the cores.
void BM_OpennessSampledNodesOneThread(benchmark::State& state) {
    City& city = syntheticCity(static_cast<int>(state.range(0)));
    std::vector<Node*> sample;
    for (size_t i = 0; i < city.network._nodes.size(); i += 20) sample.push_back(city.network._nodes[i]);
    for (auto _ : state) {
        std::vector<double> v = city.tool.checkAll(sample, 0.0, nullptr, nullptr, 1);
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["nodes"] = static_cast<double>(sample.size());
    state.counters["per node ms"] =
        benchmark::Counter(static_cast<double>(sample.size()) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The local job: one node through the collision world's own ray test.
void BM_OpennessOneNode(benchmark::State& state) {
    City& city = syntheticCity(static_cast<int>(state.range(0)));
    Node* centre = city.network._nodes[city.network._nodes.size() / 2];
    for (auto _ : state) benchmark::DoNotOptimize(city.tool.check(centre, 0.0, nullptr, true));
}

// Piedmont: its building meshes against the street network built from its curves (one segment per
// curve between its ends; the curves run from junction to junction, so the nodes are the
// junctions and dead ends). Skipped when the model cannot be read.
void BM_OpennessPiedmont(benchmark::State& state) {
    static City city;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        city.model.read(QStringLiteral(ORLAQUIN_DATA_DIR "/piedmont.3dm"));
        std::vector<Segment> segments;
        for (const ModelObject& o : city.model._objects) {
            if (o.type != ModelObjectType::Curve || !city.model.counts(o)) continue;
            if (o.geometryIndex < 0 || static_cast<size_t>(o.geometryIndex) >= city.model._curves.size())
                continue;
            const ModelCurve& c = city.model._curves[o.geometryIndex];
            segments.emplace_back(
                std::vector<Point3d>{EXONX_Model::toScene(c.start), EXONX_Model::toScene(c.end)}, 0, false);
        }
        city.network = NetworkTool::generateNetwork(segments, nullptr);
        city.tool.setup(city.model);
    }
    if (!city.tool.hasWorld() || city.network._nodes.empty()) {
        state.SkipWithError("piedmont.3dm could not be read");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<double> v = city.tool.checkAll(city.network._nodes, 0.0, nullptr, nullptr, threads);
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["nodes"] = static_cast<double>(city.network._nodes.size());
    state.counters["triangles"] = static_cast<double>(city.tool._faces.size());
}

const int kCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

}  // namespace

BENCHMARK(BM_OpennessOneNode)->Arg(45)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpennessSampledNodesOneThread)->Arg(45)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpennessAllNodes)
    ->Args({10, 1})
    ->Args({10, kCores})
    ->Args({45, kCores})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_OpennessPiedmont)->Arg(kCores)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
