#include "spheres.h"

#include <QMutexLocker>
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstring>
#include <memory>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "edge.h"
#include "element.h"
#include "network.h"
#include "node.h"
#include "origin_runner.h"
#include "progress.h"
#include "search.h"
#include "search_graph.h"

namespace NetworkTool {

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The search of these measures: costs, tie tolerance 0.01, no equal-cost predecessors, degree-2
// nodes included.
void searchFrom(Node* source, cNetwork& network) {
    dijkstra(source, network);
}

Point3d midpoint(const Edge* e) {
    return (e->_node_a->_pos + e->_node_b->_pos) * 0.5;
}

// A digest of what the searches depend on: the node and edge states and the edge costs.
std::uint64_t networkDigest(const cNetwork& network) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    auto mixDouble = [&mix](double d) {
        std::uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        mix(v);
    };
    for (const Node* n : network._nodes) mix(n->_active ? 1 : 2);
    for (const auto& entry : network._edges) {
        const Edge* e = entry.second;
        mix(reinterpret_cast<std::uintptr_t>(e));
        mix(e->_active ? 3 : 4);
        mixDouble(e->_cost_ab);
        mixDouble(e->_cost_ba);
    }
    return h;
}

}  // namespace

bool sphereDivision(bool forward, cNetwork& network, std::vector<Node*> seeds, Progress* progress,
                    bool normalise, int layerIndex, double radius) {
    seeds.erase(std::remove(seeds.begin(), seeds.end(), nullptr), seeds.end());
    if (seeds.empty()) return true;
    const auto start = Clock::now();
    if (std::isnan(radius)) radius = DBL_MAX;
    const std::size_t n = seeds.size();
    const std::vector<Node*>& nodes = network._nodes;
    std::vector<std::vector<double>> labels(nodes.size());
    for (auto& l : labels) l.reserve(n);
    std::vector<double> seedValue(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        seedValue[i] = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
    // The seeds' searches run side by side over the search graph, with the distances of the searches
    // in the nodes. A switched-off seed (which the search graph leaves out, though the search in the
    // nodes still starts from it) or a negative cost takes the searches in the nodes, one by one.
    const SearchGraph graph(network);
    std::vector<int> seedIndex(n, -1);
    bool inGraph = !graph._negative_cost;
    for (std::size_t i = 0; i < n && inGraph; ++i) {
        seedIndex[i] = graph.indexOf(seeds[i]);
        inGraph = seedIndex[i] >= 0 && graph._active[static_cast<std::size_t>(seedIndex[i])];
    }
    if (inGraph) {
        std::vector<double> distances(n * nodes.size(), DBL_MAX);  // seed by seed
        if (!runOrigins(graph, static_cast<int>(n), progress, {},
                        [&](SearchWorkspace& ws, int i, double* const*) {
                            ws.run(graph, seedIndex[static_cast<std::size_t>(i)], !forward, false, false);
                            double* row = &distances[static_cast<std::size_t>(i) * nodes.size()];
                            for (std::size_t k = 0; k < nodes.size(); ++k)
                                row[k] = ws.distance(static_cast<int>(k));
                        }))
            return false;
        for (std::size_t k = 0; k < nodes.size(); ++k)
            for (std::size_t i = 0; i < n; ++i) labels[k].push_back(distances[i * nodes.size() + k]);
        // The search state of the last seed stays in the nodes, as the searches in the nodes leave it.
        if (forward)
            searchFrom(seeds[n - 1], network);
        else
            dijkstraTo(seeds[n - 1], network);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            if (stopRequested(progress)) return false;
            if (forward)
                searchFrom(seeds[i], network);
            else
                dijkstraTo(seeds[i], network);
            for (std::size_t k = 0; k < nodes.size(); ++k) labels[k].push_back(nodes[k]->_distance);
            setProgress(progress, 100.0 * static_cast<double>(i) / static_cast<double>(n));
        }
    }
    if (stopRequested(progress)) return false;

    std::vector<std::size_t> groups(n, 0);
    double largest = -DBL_MAX;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        Node* node = nodes[k];
        std::size_t best = 0;
        for (std::size_t i = 1; i < n; ++i)
            if (labels[k][i] < labels[k][best]) best = i;
        const double d = labels[k][best];
        // Unreached by every seed or beyond the radius: no value.
        const bool inside = d != DBL_MAX && !(radius < d);
        const double v = inside ? seedValue[best] : -1.0;
        node->_labels.swap(labels[k]);
        node->_value = v;
        node->_weight = v;
        if (layerIndex >= 0) node->setLayerValue(static_cast<std::size_t>(layerIndex), v);
        if (inside) {
            ++groups[best];
            largest = std::max(largest, v);
        }
    }
    std::printf("spheres -------\n");
    for (std::size_t g : groups) std::printf("%zu\n", g);
    std::printf("-------\n");
    if (normalise && largest > 0.0)
        for (Node* node : nodes)
            if (node->_weight >= 0.0) node->_value = node->_weight / largest;
    std::printf("area division %lld\n", msSince(start));
    return true;
}

bool areaDivision(bool forward, cNetwork& network, const ElementLayer* layer, int layerIndex,
                  Progress* progress, double radius) {
    std::printf("areaDivision starts\n");
    if (!layer || layer->elements.isEmpty()) return true;
    const auto start = Clock::now();
    std::vector<Node*> seeds;
    for (const Element& e : layer->elements)
        if (e._nearest) seeds.push_back(e._nearest);
    std::printf("mothernodes %zu\n", seeds.size());
    const bool finished = sphereDivision(forward, network, seeds, progress, true, layerIndex, radius);
    std::printf("area division %lld\n", msSince(start));
    return finished;
}

const std::vector<double>& WithinDistanceCache::distances(cNetwork& network,
                                                          const std::set<Node*, NodeOrder>& nodes) {
    const std::uint64_t digest = networkDigest(network);
    bool grown = digest == _digest && _nodes == network._nodes;
    for (Node* s : _searched)
        if (!nodes.count(s)) grown = false;
    if (!grown) {
        _nodes = network._nodes;
        _digest = digest;
        _searched.clear();
        _distance.assign(_nodes.size(), DBL_MAX);
    }
    for (Node* s : nodes) {
        if (_searched.count(s)) continue;
        searchFrom(s, network);
        ++_searches;
        for (std::size_t k = 0; k < _nodes.size(); ++k)
            _distance[k] = std::min(_distance[k], _nodes[k]->_distance);
        _searched.insert(s);
    }
    return _distance;
}

void WithinDistanceCache::clear() {
    _nodes.clear();
    _digest = 0;
    _searched.clear();
    _distance.clear();
}

void markWithinDistance(cNetwork& network, double threshold, const std::set<Node*, NodeOrder>& nodes,
                        WithinDistanceCache* cache) {
    WithinDistanceCache local;
    const std::vector<double>& d = (cache ? cache : &local)->distances(network, nodes);
    for (std::size_t k = 0; k < network._nodes.size(); ++k) {
        Node* node = network._nodes[k];
        node->_weight = d[k];
        node->_value = threshold >= node->_weight ? -0.3 : 1.0;
    }
}

double routeOverlap(const std::vector<Edge*>& a, const std::vector<Edge*>& b) {
    const std::vector<Edge*>& s = a.size() < b.size() ? a : b;
    const std::vector<Edge*>& t = a.size() < b.size() ? b : a;
    if (s.empty()) return 0.0;
    std::size_t near = 0;
    for (const Edge* e : s) {
        double d = DBL_MAX;
        if (std::find(t.begin(), t.end(), e) != t.end()) {
            d = 0.0;
        } else {
            const Point3d m = midpoint(e);
            for (const Edge* f : t) d = std::min(d, distance3d(m, midpoint(f)));
        }
        if (d < 4.0) ++near;
    }
    return static_cast<double>(near) / static_cast<double>(s.size());
}

namespace {

// The same share as routeOverlap, for long routes: the edges of the longer route are looked up in a
// sorted list and its midpoints in cells of kNearCell, so that each edge of the shorter route is
// compared with the midpoints of the nine cells around its own only (a midpoint in any other cell lies
// further than 4.0 away). Falls back on routeOverlap for coordinates that are not finite.
class OverlapScratch {
public:
    double overlap(const std::vector<Edge*>& a, const std::vector<Edge*>& b) {
        const std::vector<Edge*>& s = a.size() < b.size() ? a : b;
        const std::vector<Edge*>& t = a.size() < b.size() ? b : a;
        if (s.empty()) return 0.0;
        if (s.size() * t.size() <= 256) return routeOverlap(a, b);
        _edges.assign(t.begin(), t.end());
        std::sort(_edges.begin(), _edges.end());
        _cells.clear();
        for (const Edge* f : t) {
            const Point3d m = midpoint(f);
            if (!std::isfinite(m.x) || !std::isfinite(m.y)) return routeOverlap(a, b);
            _cells.push_back({std::floor(m.x / kNearCell), std::floor(m.y / kNearCell), m});
        }
        std::sort(_cells.begin(), _cells.end(), [](const Cell& x, const Cell& y) {
            return x.cx < y.cx || (x.cx == y.cx && x.cy < y.cy);
        });
        std::size_t near = 0;
        for (Edge* e : s) {
            if (std::binary_search(_edges.begin(), _edges.end(), e)) {
                ++near;
                continue;
            }
            const Point3d m = midpoint(e);
            if (!std::isfinite(m.x) || !std::isfinite(m.y)) return routeOverlap(a, b);
            const double cx = std::floor(m.x / kNearCell), cy = std::floor(m.y / kNearCell);
            bool found = false;
            for (double x = cx - 1.0; x <= cx + 1.0 && !found; x += 1.0) {
                auto it = std::lower_bound(_cells.begin(), _cells.end(), std::make_pair(x, cy - 1.0),
                                           [](const Cell& c, const std::pair<double, double>& k) {
                                               return c.cx < k.first || (c.cx == k.first && c.cy < k.second);
                                           });
                for (; it != _cells.end() && it->cx == x && it->cy <= cy + 1.0; ++it)
                    if (distance3d(m, it->m) < 4.0) {
                        found = true;
                        break;
                    }
            }
            if (found) ++near;
        }
        return static_cast<double>(near) / static_cast<double>(s.size());
    }

private:
    // Twice the nearness of routeOverlap: rounding cannot bring a midpoint two cells away within it.
    static constexpr double kNearCell = 8.0;
    struct Cell {
        double cx, cy;
        Point3d m;
    };
    std::vector<Edge*> _edges;
    std::vector<Cell> _cells;
};

// The edge from each node's predecessor to the node in the search from `source` that `ws` holds, as
// the search in the nodes (dijkstra) leaves it: of the neighbours that give the node its distance,
// the one settled first (in (distance, creation order) order, the source before all), and the edge
// the network's edge map holds between the two. nullptr for the source, unreached nodes and a pair
// that the map lacks; `parent` gets the predecessor (-1 where none).
bool predecessors(const SearchGraph& graph, const cNetwork& network, const SearchWorkspace& ws, int source,
                  std::vector<Edge*>& edge, std::vector<int>& parent, Progress* progress) {
    const int n = graph.size();
    edge.assign(static_cast<std::size_t>(n), nullptr);
    parent.assign(static_cast<std::size_t>(n), -1);
    auto before = [&](int i, int k) {
        if (i == source) return k != source;
        if (k == source) return false;
        const double di = ws.distance(i), dk = ws.distance(k);
        return di < dk || (di == dk && graph._nodes[static_cast<std::size_t>(i)]->_serial <
                                           graph._nodes[static_cast<std::size_t>(k)]->_serial);
    };
    for (int k = 0; k < n; ++k) {
        if ((k & 4095) == 0 && stopRequested(progress)) return false;
        if (k == source || !ws.reached(k)) continue;
        const double dk = ws.distance(k);
        int best = -1;
        for (int a = graph._first[static_cast<std::size_t>(k)]; a < graph._first[static_cast<std::size_t>(k) + 1];
             ++a) {
            const int i = graph._head[static_cast<std::size_t>(a)];
            const double w = graph._cost_in[static_cast<std::size_t>(a)];
            if (w >= DBL_MAX || !ws.reached(i) || ws.distance(i) + w != dk || !before(i, k)) continue;
            if (best < 0 || before(i, best)) best = i;
        }
        if (best < 0) continue;
        parent[static_cast<std::size_t>(k)] = best;
        Edge* e = network.findEdge(graph._nodes[static_cast<std::size_t>(best)],
                                   graph._nodes[static_cast<std::size_t>(k)]);
        if (!e)
            std::printf("findUnsolvedNodes: no edge between nodes %d and %d\n",
                        graph._nodes[static_cast<std::size_t>(best)]->_id,
                        graph._nodes[static_cast<std::size_t>(k)]->_id);
        edge[static_cast<std::size_t>(k)] = e;
    }
    return true;
}

// The edges from the search's source to `k` along `parent`, source end first (pairs without an edge
// left out); empty for the source and unreached nodes.
void pathTo(int k, const std::vector<int>& parent, const std::vector<Edge*>& edge, std::vector<Edge*>& path) {
    path.clear();
    for (int v = k; parent[static_cast<std::size_t>(v)] >= 0; v = parent[static_cast<std::size_t>(v)])
        if (Edge* e = edge[static_cast<std::size_t>(v)]) path.push_back(e);
    std::reverse(path.begin(), path.end());
}

// findUnsolvedNodes on the search graph: both searches there, then every node's two routes compared on
// the measure threads. Each node's result is its own, so the threads do not change it.
bool unsolvedOnGraph(cNetwork& network, const SearchGraph& graph, int first, int second, Progress* progress,
                     std::vector<double>& value, std::vector<std::vector<Edge*>>& path) {
    const int n = graph.size();
    std::vector<Edge*> edgeA, edgeB;
    std::vector<int> parentA, parentB;
    {
        SearchWorkspace ws(n);
        ws.run(graph, first, false, false, false);
        if (!predecessors(graph, network, ws, first, edgeA, parentA, progress)) return false;
        ws.run(graph, second, false, false, false);
        if (!predecessors(graph, network, ws, second, edgeB, parentB, progress)) return false;
    }
    return runOrigins(graph, n, progress, {}, [&](SearchWorkspace&, int k, double* const*) {
        thread_local OverlapScratch scratch;
        thread_local std::vector<Edge*> other;
        std::vector<Edge*>& mine = path[static_cast<std::size_t>(k)];
        pathTo(k, parentA, edgeA, mine);
        pathTo(k, parentB, edgeB, other);
        if (mine.empty())
            mine.swap(other);
        else if (scratch.overlap(other, mine) >= 0.5)
            value[static_cast<std::size_t>(k)] = 1.0;
    });
}

}  // namespace

bool findUnsolvedNodes(cNetwork& network, const std::set<Node*, NodeOrder>& origins, Progress* progress) {
    if (origins.size() != 2) return true;
    const std::vector<Node*>& nodes = network._nodes;
    std::vector<double> value(nodes.size(), -0.3);
    std::vector<std::vector<Edge*>> path(nodes.size());
    Node* const first = *origins.begin();
    Node* const second = *std::next(origins.begin());
    // A switched-off origin (which the search graph leaves out) or a negative cost takes the searches
    // in the nodes.
    const SearchGraph graph(network);
    const int a = graph.indexOf(first), b = graph.indexOf(second);
    if (!graph._negative_cost && a >= 0 && b >= 0 && graph._active[static_cast<std::size_t>(a)] &&
        graph._active[static_cast<std::size_t>(b)]) {
        if (!unsolvedOnGraph(network, graph, a, b, progress, value, path)) return false;
        if (stopRequested(progress)) return false;
        // The search state of the second origin stays in the nodes, as the searches in the nodes leave it.
        searchFrom(second, network);
    } else {
        std::size_t round = 0;
        for (Node* origin : origins) {
            if (stopRequested(progress)) return false;
            searchFrom(origin, network);
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                // Comparing the paths of a large network takes a while: a stop is honoured on the way.
                if ((k & 255) == 0) {
                    if (stopRequested(progress)) return false;
                    setProgress(progress, 50.0 * (static_cast<double>(round) +
                                                  static_cast<double>(k) / static_cast<double>(nodes.size())));
                }
                if (value[k] > 0.0) continue;
                std::vector<Edge*> p = tracePath(nodes[k], network);
                if (path[k].empty())
                    path[k].swap(p);
                else if (routeOverlap(p, path[k]) >= 0.5)
                    value[k] = 1.0;
            }
            setProgress(progress, 50.0 * static_cast<double>(++round));
        }
    }
    if (stopRequested(progress)) return false;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        nodes[k]->_value = value[k];
        nodes[k]->_path.swap(path[k]);
    }
    return true;
}

bool parkingCapacity(cNetwork& network, const ElementLayer* parkings, double* minimum, double* maximum,
                     Progress* progress) {
    setProgress(progress, 0.0);
    if (!parkings) return false;
    const std::vector<Node*>& nodes = network._nodes;
    const QVector<Element>& elements = parkings->elements;
    const int count = elements.size();
    const SearchGraph graph(network);
    // The parkings that stand at a node, and the distinct nodes they stand at.
    std::vector<int> usable;
    std::vector<int> row(static_cast<std::size_t>(count), -1);
    std::vector<int> at(static_cast<std::size_t>(count), -1);
    std::vector<int> parkingNodes;
    for (int e = 0; e < count; ++e) {
        const int v = graph.indexOf(elements[e]._nearest);
        if (v < 0) continue;
        usable.push_back(e);
        at[static_cast<std::size_t>(e)] = v;
        auto it = std::find(parkingNodes.begin(), parkingNodes.end(), v);
        row[static_cast<std::size_t>(e)] = static_cast<int>(it - parkingNodes.begin());
        if (it == parkingNodes.end()) parkingNodes.push_back(v);
    }
    if (usable.empty()) return false;

    // The searches from the parkings, once: the cost from each parking node to every node.
    std::vector<std::vector<double>> fromParking(parkingNodes.size());
    {
        SearchWorkspace ws(graph.size());
        for (std::size_t r = 0; r < parkingNodes.size(); ++r) {
            if (stopRequested(progress)) return false;
            ws.run(graph, parkingNodes[r], false, false, false);
            fromParking[r].resize(nodes.size());
            for (int v = 0; v < graph.size(); ++v) fromParking[r][static_cast<std::size_t>(v)] = ws.distance(v);
        }
    }

    // The free parkings of every trial, drawn with rand() in trial order and element order.
    constexpr int kTrials = 100;
    std::vector<std::vector<char>> freeIn(kTrials, std::vector<char>(static_cast<std::size_t>(count), 0));
    for (int t = 0; t < kTrials; ++t)
        for (int e = 0; e < count; ++e)
            freeIn[t][static_cast<std::size_t>(e)] = (std::rand() % 100) < elements[e]._percentage;

    // Every driver from node x: one search from x, then the trials by table look-ups. Each node's total
    // is written by its own origin only, so the sums do not depend on the threads.
    std::vector<double> weight(nodes.size(), 0.0);
    std::vector<double> reaches(nodes.size(), 0.0);
    const bool finished = runOrigins(
        graph, graph.size(), progress, {{&weight, 0.0, Combine::Sum}, {&reaches, 0.0, Combine::Sum}},
        [&](SearchWorkspace& ws, int x, double* const* partial) {
            ws.run(graph, x, false, false, false);
            std::vector<char> visited(static_cast<std::size_t>(count), 0);
            // The nearest not yet visited parking by the given costs; -1 when none can be reached.
            auto nearest = [&](auto costTo) {
                int best = -1;
                double bestCost = DBL_MAX;
                for (int e : usable) {
                    if (visited[static_cast<std::size_t>(e)]) continue;
                    const double d = costTo(e);
                    if (d < bestCost) {
                        bestCost = d;
                        best = e;
                    }
                }
                return std::make_pair(best, bestCost);
            };
            double total = 0.0;
            for (int t = 0; t < kTrials; ++t) {
                std::fill(visited.begin(), visited.end(), 0);
                const auto first = nearest([&](int e) { return ws.distance(at[static_cast<std::size_t>(e)]); });
                if (first.first < 0) return;  // no parking can be reached from x
                int p = first.first;
                double drive = first.second;
                visited[static_cast<std::size_t>(p)] = 1;
                std::size_t seen = 1;
                while (!freeIn[t][static_cast<std::size_t>(p)] && seen < usable.size()) {
                    const std::vector<double>& from = fromParking[static_cast<std::size_t>(row[static_cast<std::size_t>(p)])];
                    const auto next = nearest([&](int e) { return from[static_cast<std::size_t>(at[static_cast<std::size_t>(e)])]; });
                    if (next.first < 0) break;  // no other parking can be reached from here
                    p = next.first;
                    drive += next.second;
                    visited[static_cast<std::size_t>(p)] = 1;
                    ++seen;
                }
                const double walk =
                    fromParking[static_cast<std::size_t>(row[static_cast<std::size_t>(p)])][static_cast<std::size_t>(x)];
                total += walk + drive / 5.0;
                if (!freeIn[t][static_cast<std::size_t>(p)]) std::printf("could not reach %g\n", total);
            }
            partial[0][x] = total;
            partial[1][x] = 1.0;
        });
    if (!finished) return false;
    if (stopRequested(progress)) return false;

    std::vector<double> capacity(nodes.size(), 0.0);
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (std::size_t x = 0; x < nodes.size(); ++x) {
        if (!(reaches[x] > 0.0) || !(weight[x] > 0.0) || !std::isfinite(weight[x])) continue;
        capacity[x] = 1.0 / weight[x];
        lo = std::min(lo, capacity[x]);
        hi = std::max(hi, capacity[x]);
    }
    // Parking at once, at the node itself, is as good as the best of the others.
    const double instant = hi > -DBL_MAX ? hi : 1.0;
    for (std::size_t x = 0; x < nodes.size(); ++x) {
        if (reaches[x] > 0.0 && weight[x] == 0.0) {
            capacity[x] = instant;
            lo = std::min(lo, instant);
            hi = std::max(hi, instant);
        }
    }
    for (std::size_t x = 0; x < nodes.size(); ++x) {
        Node* n = nodes[x];
        const bool valued = reaches[x] > 0.0 && std::isfinite(weight[x]);
        n->_weight = valued ? capacity[x] : 0.0;
        n->_value = !valued ? -1.0 : (hi - lo > 0.0 ? (capacity[x] - lo) / (hi - lo) : 0.0);
    }
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
    setProgress(progress, 100.0);
    return true;
}

}  // namespace NetworkTool
