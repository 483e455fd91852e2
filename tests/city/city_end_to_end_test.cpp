// A whole run without any window on a real model: load, degree, mini-sum closeness and PageRank as
// jobs of the worker, checked against an independent computation, exported and read back; and
// stops at random moments of a long job.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cfloat>
#include <cmath>
#include <queue>
#include <random>
#include <set>

#include "common/prompt_stop.h"
#include "edge.h"
#include "evaluation_slot.h"
#include "exonx_model.h"
#include "measure_values.h"
#include "model_conventions.h"
#include "model_fixtures.h"
#include "node.h"
#include "origin_runner.h"
#include "settings_test_util.h"

namespace {

const QString kSf = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");

// Plain Dijkstra over the active nodes and edges, directional costs, DBL_MAX for blocked directions.
std::vector<double> distancesFrom(const cNetwork& net, const std::map<const Node*, int>& index,
                                  Node* source) {
    std::vector<double> dist(net._nodes.size(), DBL_MAX);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    dist[index.at(source)] = 0.0;
    queue.push({0.0, index.at(source)});
    while (!queue.empty()) {
        auto [d, i] = queue.top();
        queue.pop();
        if (d > dist[i]) continue;
        Node* n = net._nodes[i];
        for (Edge* e : n->_connections) {
            if (!e->_active) continue;
            Node* m = e->other(n);
            if (!m || !m->_active) continue;
            const double c = e->cost(n);
            if (c == DBL_MAX) continue;
            const int j = index.at(m);
            if (d + c < dist[j]) {
                dist[j] = d + c;
                queue.push({dist[j], j});
            }
        }
    }
    return dist;
}

// Rows of an exported CSV: the header and then one list of fields per node.
QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(kSf)) GTEST_SKIP() << "no real models here";
        ASSERT_TRUE(fx.evaluate("finesegments = 0.01; max_pagerank_steps = 30;"));
    }
    void TearDown() override { NetworkTool::setMeasureThreadCount(0); }
    SettingsFixture fx;
};

TEST_F(EndToEnd, SfLoadsAndEvaluatesAsJobs) {
    City city;
    city._eval_mode = mode_pagerank;  // a load always starts with degree
    ASSERT_TRUE(loadAndWait(city, kSf));
    ASSERT_TRUE(city._isLoaded);
    EXPECT_EQ(city._eval_mode, mode_degree);
    EXPECT_TRUE(city._isEvaluated[evaluated_degree]);
    EXPECT_TRUE(city._status_text.get().startsWith("Degree Centrality "))
        << qPrintable(city._status_text.get());

    // Node and edge counts from the model itself: the curves run from junction to junction, so
    // every distinct end point is a node and every curve an edge.
    EXONX_Model model;
    model.read(kSf);
    std::set<std::tuple<long long, long long, long long>> ends;
    std::size_t curves = 0;
    for (const ModelObject& o : model._objects) {
        if (o.type != ModelObjectType::Curve || !model.counts(o)) continue;
        if (model.layerFromIndex(o.layerIndex)->name == "disabled") continue;
        const std::vector<Point3d> pts = ModelConventions::curvePoints(model._curves[o.geometryIndex]);
        for (const Point3d& p : {pts.front(), pts.back()})
            ends.insert({std::llround(p.x * 1000), std::llround(p.y * 1000), std::llround(p.z * 1000)});
        ++curves;
    }
    const cNetwork& net = city._cnetwork;
    EXPECT_EQ(net._nodes.size(), ends.size());
    EXPECT_EQ(net._edges.size(), curves);
    EXPECT_EQ(city._sorted_nodes.size(), net._nodes.size());
    EXPECT_EQ(net._edge_types, (std::map<int, double>{{0, 1.0}, {2, 1.0}, {3, 1.0}}));
    QStringList names;
    for (const ElementLayer& l : city._generatrixpoints) names << l.name;
    EXPECT_EQ(names, (QStringList{"parking", "shops", "schools"}));

    // Degree: slot 0 is the degree placed in the range of the degrees of nodes with edges.
    int lo = INT_MAX, hi = 0;
    for (Node* n : net._nodes) {
        if (n->degree() > 0) lo = std::min(lo, n->degree()), hi = std::max(hi, n->degree());
    }
    for (Node* n : net._nodes) {
        if (n->degree() > 0) {
            EXPECT_DOUBLE_EQ(NetworkTool::slotValue(n, eval_degree), double(n->degree() - lo) / (hi - lo));
        }
    }

    // Mini-sum closeness to come, checked on a few counted nodes against plain all-pairs Dijkstra.
    ASSERT_TRUE(runJob(city, mode_minisum_to_come));
    EXPECT_TRUE(city._isEvaluated[evaluated_minisum_to_come]);
    EXPECT_TRUE(city._status_text.get().startsWith("Closeness Centrality(to come) "));
    std::map<const Node*, int> index;
    for (std::size_t i = 0; i < net._nodes.size(); ++i) index[net._nodes[i]] = static_cast<int>(i);
    std::vector<int> counted;
    for (std::size_t i = 0; i < net._nodes.size(); ++i)
        if (net._nodes[i]->_active && net._nodes[i]->degree() != 2) counted.push_back(static_cast<int>(i));
    ASSERT_GT(counted.size(), 100u);
    const int probes[] = {counted[0], counted[counted.size() / 3], counted[counted.size() / 2],
                          counted.back()};
    // The sum runs over the partners that can reach the node; their share of all others, squared,
    // scales e / sum.
    std::vector<double> sums(net._nodes.size(), 0.0), partners(net._nodes.size(), 0.0);
    for (int o : counted) {
        const std::vector<double> d = distancesFrom(net, index, net._nodes[o]);
        for (int t : probes)
            if (t != o && d[t] != DBL_MAX) sums[t] += d[t], partners[t] += 1.0;
    }
    const double e = net.activeEdgeCount(true);
    for (int t : probes) {
        SCOPED_TRACE(t);
        ASSERT_GT(partners[t], 0.0);
        const double share = partners[t] / (counted.size() - 1.0);
        EXPECT_NEAR(net._nodes[t]->_sum_distance, sums[t], 1e-9 * sums[t]);
        EXPECT_NEAR(NetworkTool::slotValue(net._nodes[t], eval_minisum_to_come), e / sums[t] * share * share,
                    1e-9 * e / sums[t]);
    }

    // PageRank: the set number of steps.
    ASSERT_TRUE(runJob(city, mode_pagerank));
    EXPECT_TRUE(city._isEvaluated[evaluated_pagerank]);
    EXPECT_EQ(city._pagerank_step, 30);
    EXPECT_TRUE(city._status_text.get().startsWith("Page Rank ")) << qPrintable(city._status_text.get());

    // The CSV of each measure, read back.
    QTemporaryDir dir;
    struct Export {
        int mode;
        const char* header;
        std::function<double(const Node*)> raw;
        int slot;
    };
    const Export exports[] = {
        {mode_degree, "id,connections,degree,", [](const Node* n) { return double(n->degree()); },
         eval_degree},
        {mode_minisum_to_come, "id,sum distance,minisum(to come),",
         [](const Node* n) { return n->_sum_distance; }, eval_minisum_to_come},
        {mode_pagerank, "id,PR,pagerank,", [](const Node* n) { return n->_pr; }, eval_pagerank},
    };
    for (const Export& x : exports) {
        SCOPED_TRACE(x.header);
        city._eval_mode = x.mode;
        const QString path = dir.filePath(QString("m%1.csv").arg(x.mode));
        ASSERT_TRUE(city.exportNodeValues(path));
        const QStringList lines = readLines(path);
        ASSERT_EQ(lines.size(), static_cast<int>(net._nodes.size()) + 1);
        EXPECT_EQ(lines[0], x.header);
        for (std::size_t i = 0; i < net._nodes.size(); i += 97) {
            const QStringList f = lines[static_cast<int>(i) + 1].split(',');
            ASSERT_EQ(f.size(), 4);
            const Node* n = net._nodes[i];
            EXPECT_EQ(f[0].toInt(), n->_id);
            // PageRank's start state leaves the summed leaving costs in _sum_distance, infinite
            // where a one-way street cannot be left.
            if (std::isinf(x.raw(n))) {
                EXPECT_TRUE(std::isinf(f[1].toDouble())) << qPrintable(f[1]);
            } else {
                EXPECT_NEAR(f[1].toDouble(), x.raw(n), 1e-5 * std::max(1.0, std::fabs(x.raw(n))));
            }
            const double s = NetworkTool::slotValue(n, x.slot);
            EXPECT_NEAR(f[2].toDouble(), s, 1e-5 * std::max(1.0, std::fabs(s)));
            EXPECT_TRUE(f[3].isEmpty());
        }
    }
}

// sf.3dm falls into many groups (most of two nodes) and, through its one-way streets, into many more
// pieces that can be travelled both ways. The closeness of the main group spreads over the scale
// instead of being pressed to its bottom by a two-node fragment, and the status shows the range of the
// nodes that have a distance: a one-way dead end that reaches nobody adds nothing to it.
TEST_F(EndToEnd, SfClosenessSpreadsOverTheMainGroup) {
    City city;
    ASSERT_TRUE(loadAndWait(city, kSf));
    ASSERT_TRUE(city._isLoaded);
    const cNetwork& net = city._cnetwork;
    std::map<int, int> groupSizes;
    for (const Node* n : net._nodes)
        if (NetworkTool::isCounted(n, false)) ++groupSizes[n->_group];
    ASSERT_GT(groupSizes.size(), 5u);
    const int mainGroup = std::max_element(groupSizes.begin(), groupSizes.end(), [](auto& a, auto& b) {
                              return a.second < b.second;
                          })->first;
    auto g = [](double v) { return QString::number(v, 'g', 6); };

    struct Case {
        int mode, slot;
        bool sums;
        const char* format;
        double scale;
    };
    const Case cases[] = {
        {mode_minisum_to_come, eval_minisum_to_come, true,
         "Closeness Centrality(to come) %1 ~ %2 (%3 ~ %4 km)", 1000.0},
        {mode_minimax_to_go, eval_minimax_to_go, false, "Mini Max(to go) %1 ~ %2 (%3 ~ %4 m)", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(runJob(city, c.mode));
        double lo = DBL_MAX, hi = -DBL_MAX, rawLo = DBL_MAX, rawHi = -DBL_MAX;
        int mainCounted = 0, mainLow = 0, withoutPartner = 0;
        for (const Node* n : net._nodes) {
            if (!NetworkTool::isCounted(n, false)) continue;
            const double v = NetworkTool::slotValue(n, c.slot);
            ASSERT_TRUE(std::isfinite(v));
            lo = std::min(lo, v), hi = std::max(hi, v);
            const double raw = c.sums ? n->_sum_distance : n->_max_distance;
            if (v > 0.0) {
                rawLo = std::min(rawLo, raw), rawHi = std::max(rawHi, raw);
            } else {
                ++withoutPartner;
            }
            if (n->_group == mainGroup) {
                ++mainCounted;
                if (n->_value < 0.01) ++mainLow;
            }
        }
        EXPECT_LT(mainLow, mainCounted / 10) << mainLow << " of " << mainCounted;
        const QString status = city._status_text.get();
        EXPECT_EQ(status, QString(c.format).arg(g(lo), g(hi), g(rawLo / c.scale), g(rawHi / c.scale)));
        EXPECT_FALSE(status.contains("e+308")) << qPrintable(status);
        if (!c.sums) {
            EXPECT_GT(withoutPartner, 0);  // a dead end that reaches nobody
        }
    }
}

// Betweenness of every pair as a job on sf.3dm: the flag, the status, the slot as pass count over the
// number of pairs, the same values on one thread, its CSV read back; and stops that change nothing.
TEST_F(EndToEnd, SfBetweennessAsAJob) {
    City city;
    ASSERT_TRUE(loadAndWait(city, kSf));
    ASSERT_TRUE(city._isLoaded);
    const cNetwork& net = city._cnetwork;
    std::vector<double> before;
    for (Node* n : net._nodes) before.push_back(n->_value);

    // Stopped at random moments: nothing changes and the route buffer is empty.
    std::mt19937 rng(5);
    for (int i = 0; i < 3; ++i) {
        city._eval_mode = mode_betweenness;
        city.start();
        QThread::msleep(std::uniform_int_distribution<int>(0, 60)(rng));
        city.stopJob();
        if (city._isEvaluated[evaluated_betweenness]) break;  // finished before the stop
        EXPECT_TRUE(city._betweenness_routes.empty());
        for (std::size_t k = 0; k < net._nodes.size(); ++k) {
            ASSERT_EQ(net._nodes[k]->_value, before[k]);
            ASSERT_EQ(net._nodes[k]->_pass_count, 0.0);
        }
    }

    city._isEvaluated[evaluated_betweenness] = false;
    ASSERT_TRUE(runJob(city, mode_betweenness));
    EXPECT_TRUE(city._isEvaluated[evaluated_betweenness]);
    EXPECT_TRUE(city._betweenness_routes.empty());
    EXPECT_TRUE(city._status_text.get().startsWith("Betweenness Centrality "))
        << qPrintable(city._status_text.get());
    long long counted = 0;
    double top = 0.0;
    for (const Node* n : net._nodes) {
        if (NetworkTool::isCounted(n, city._eval_2edgenodes)) ++counted;
        top = std::max(top, n->_pass_count);
    }
    ASSERT_GT(counted, 1000);
    EXPECT_GT(top, 1000.0);
    const double pairs = double(counted) * double(counted - 1) / 2.0;
    std::vector<double> many;
    for (const Node* n : net._nodes) {
        many.push_back(n->_pass_count);
        if (NetworkTool::isCounted(n, city._eval_2edgenodes)) {
            EXPECT_DOUBLE_EQ(NetworkTool::slotValue(n, eval_betweenness), n->_pass_count / pairs);
        }
    }

    NetworkTool::setMeasureThreadCount(1);
    city._isEvaluated[evaluated_betweenness] = false;
    ASSERT_TRUE(runJob(city, mode_betweenness));
    for (std::size_t k = 0; k < net._nodes.size(); ++k) ASSERT_EQ(net._nodes[k]->_pass_count, many[k]) << k;

    QTemporaryDir dir;
    const QString path = dir.filePath("betweenness.csv");
    ASSERT_TRUE(city.exportNodeValues(path));
    const QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), static_cast<int>(net._nodes.size()) + 1);
    EXPECT_EQ(lines[0], "id,passcount,betweenness,");
    for (std::size_t i = 0; i < net._nodes.size(); i += 53) {
        const QStringList f = lines[static_cast<int>(i) + 1].split(',');
        ASSERT_EQ(f.size(), 4);
        const Node* n = net._nodes[i];
        EXPECT_EQ(f[0].toInt(), n->_id);
        EXPECT_NEAR(f[1].toDouble(), n->_pass_count, 1e-5 * std::max(1.0, n->_pass_count));
        const double s = NetworkTool::slotValue(n, eval_betweenness);
        EXPECT_NEAR(f[2].toDouble(), s, 1e-5 * std::max(1e-12, s));
    }
}

// Stops at random moments of a long job: the job ends promptly and leaves the City as it was, or
// complete. The measures run on one thread to make the job long.
TEST_F(EndToEnd, StopDuringALongJobLeavesNothingHalfDone) {
    ASSERT_TRUE(fx.evaluate("finesegments = 0.01; max_pagerank_steps = 1000000;"));
    City city;
    ASSERT_TRUE(loadAndWait(city, kSf));
    ASSERT_TRUE(city._isLoaded);
    NetworkTool::setMeasureThreadCount(1);
    std::vector<double> values;
    for (Node* n : city._cnetwork._nodes) values.push_back(n->_value);

    StopWatch watch(city, &city._progress);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> delay(0, 150);
    for (int mode : {mode_minisum_to_come, mode_pagerank}) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " stop " << i);
            city._eval_mode = mode;
            city._status_text = "";
            city.start();
            QThread::msleep(delay(rng));
            // The values are being written: an export now is refused.
            if (city.isRunning()) {
                EXPECT_FALSE(city.exportNodeValues(QDir::temp().filePath("refused.csv")));
            }
            const StopRecord stop = watch.stop([&] { city.stopJob(); });
            EXPECT_TRUE(servedPromptly(stop));
            ASSERT_FALSE(city.isRunning());
            EXPECT_FALSE(city._isEvaluated[evaluated_minisum_to_come]);
            EXPECT_FALSE(city._isEvaluated[evaluated_pagerank]);
            for (std::size_t k = 0; k < values.size(); ++k) {
                const Node* n = city._cnetwork._nodes[k];
                ASSERT_EQ(n->_value, values[k]) << k;
                ASSERT_EQ(NetworkTool::slotValue(n, eval_minisum_to_come), 0.0);
                ASSERT_EQ(n->_pr, 0.0);
            }
            EXPECT_FALSE(city._status_text.get().startsWith("Closeness Centrality"));
            EXPECT_TRUE(city._mutex.tryLock());
            city._mutex.unlock();
        }
    }
    // Then run to the end.
    NetworkTool::setMeasureThreadCount(0);
    ASSERT_TRUE(runJob(city, mode_minisum_to_come));
    EXPECT_TRUE(city._isEvaluated[evaluated_minisum_to_come]);
}

}  // namespace
