// Ward clustering of 1,000 items on the real models: the straight-line variant (all pairs, merge costs
// kept between merges) and the network variant (five candidates per cluster), and the k-means
// variants for comparison.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

#include "city.h"
#include "kmeans.h"
#include "quiet_stdout.h"
#include "random_source.h"
#include "settings_store.h"
#include "ward.h"

namespace {

const char* const kModels[] = {"piedmont.3dm", "peninsula.3dm", "sf.3dm"};
constexpr int kItems = 1000;
constexpr int kClusters = 8;

// A loaded model (once per program) and a layer of kItems nodes spread evenly over its node list.
struct Model {
    std::unique_ptr<City> city;
    ElementLayer layer;
};

Model* model(int index) {
    static std::map<int, std::unique_ptr<Model>> models;
    auto& m = models[index];
    if (m) return m.get();
    const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/") + kModels[index];
    if (!QFile::exists(path)) return nullptr;
    m = std::make_unique<Model>();
    m->city = std::make_unique<City>();
    quiet(true);
    m->city->reloadAndEvaluate(path);
    m->city->wait();
    quiet(false);
    const std::vector<Node*>& nodes = m->city->_cnetwork._nodes;
    for (int i = 0; i < kItems && !nodes.empty(); ++i) {
        Element e;
        e._nearest = nodes[static_cast<std::size_t>(i) * nodes.size() / kItems];
        m->layer.elements.append(e);
    }
    return m.get();
}

template <typename Run>
void clusterBench(benchmark::State& state, Run run) {
    Model* m = model(static_cast<int>(state.range(0)));
    if (!m) {
        state.SkipWithError("model not found");
        return;
    }
    std::size_t clusters = 0;
    for (auto _ : state) {
        quiet(true);
        clusters = run(m->city->_cnetwork, m->layer).size();
        quiet(false);
    }
    state.counters["nodes"] = static_cast<double>(m->city->_cnetwork._nodes.size());
    state.counters["clusters"] = static_cast<double>(clusters);
    state.SetLabel(kModels[state.range(0)]);
}

void BM_WardEuclid(benchmark::State& state) {
    clusterBench(state, [](cNetwork& net, const ElementLayer& layer) {
        return NetworkTool::wardEuclid(net, layer, kClusters, nullptr);
    });
}
BENCHMARK(BM_WardEuclid)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_WardNetwork(benchmark::State& state) {
    clusterBench(state, [](cNetwork& net, const ElementLayer& layer) {
        std::vector<PCluster> published;
        return NetworkTool::ward(net, layer, kClusters, nullptr, &published);
    });
}
BENCHMARK(BM_WardNetwork)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_KmeansEuclid(benchmark::State& state) {
    clusterBench(state, [](cNetwork& net, const ElementLayer& layer) {
        RandomSource random(1);
        return NetworkTool::kmeans(net, layer, kClusters, nullptr, true, &random);
    });
}
BENCHMARK(BM_KmeansEuclid)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_KmeansPlusPlusNetwork(benchmark::State& state) {
    clusterBench(state, [](cNetwork& net, const ElementLayer& layer) {
        RandomSource random(1);
        return NetworkTool::kmeans_pp(net, layer, kClusters, nullptr, &random);
    });
}
BENCHMARK(BM_KmeansPlusPlusNetwork)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    createScriptEngine();
    QTemporaryDir dir;
    const QString settings = dir.filePath("setting.ini");
    QFile f(settings);
    if (f.open(QIODevice::WriteOnly)) f.write("finesegments = 0.01; max_pagerank_steps = 1000;");
    f.close();
    evaluateScriptFile(settings);
    // The network Ward clustering appends its log to the working folder.
    QDir::setCurrent(dir.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyScriptEngine();
    return 0;
}
