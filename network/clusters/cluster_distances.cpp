#include "cluster_distances.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <limits>

#include "cluster.h"
#include "cluster_search.h"
#include "creation_order.h"
#include "network.h"
#include "origin_runner.h"
#include "progress.h"

namespace NetworkTool {
namespace {

std::atomic<std::size_t> g_kept{kKeptClusterDistances};

// Nodes searched together when the distances are not kept: their distances wait in memory until they
// are added up in order.
int blockSize() {
    return 4 * measureThreadCount();
}

}  // namespace

void setKeptClusterDistances(std::size_t count) {
    g_kept.store(count > 0 ? count : kKeptClusterDistances);
}

std::size_t keptClusterDistances() {
    return g_kept.load();
}

Node* medianOfSums(const SearchGraph& graph, const double* sums) {
    int best = -1;
    for (int v = 0; v < graph.size(); ++v) {
        const double s = sums[v];
        if (s < DBL_MAX && (best < 0 || s < sums[best])) best = v;
    }
    return best < 0 ? nullptr : graph._nodes[static_cast<std::size_t>(best)];
}

std::pair<double, Node*> pairCost(ClusterSearch& search, int a, int b) {
    const SearchGraph& g = search.graph();
    const bool bounded = search.limitsHold();
    const double inf = std::numeric_limits<double>::infinity();
    // The median m of {a, b} has the least sum d(a, m) + d(b, m), and b (sum d(a, b)) and a (sum
    // d(b, a)) are candidates, so with costs that are not negative neither distance of m exceeds the
    // smaller of d(a, b) and d(b, a): each search settles every node up to that distance and no further.
    std::vector<double> fromA;
    std::vector<int> settledA;
    double ab = DBL_MAX;
    search.settle(a, [&](int v, double d) {
        if (v == b) ab = d;
        return bounded && v == b ? d : inf;
    });
    settledA = search.settledNodes();
    fromA.reserve(settledA.size());
    for (int v : settledA) fromA.push_back(search.distance(v));
    search.settle(b, [&](int v, double d) {
        if (!bounded) return inf;
        if (v == a) return std::min(d, ab);
        return ab < DBL_MAX ? ab : inf;
    });
    // The sum of the two distances of every node that both searches settled (in either order: two
    // numbers add up alike), the least in network order.
    int center = -1;
    double least = DBL_MAX;
    for (std::size_t i = 0; i < settledA.size(); ++i) {
        const int v = settledA[i];
        if (!search.isSettled(v)) continue;
        const double s = fromA[i] + search.distance(v);
        if (s < DBL_MAX && (center < 0 || s < least || (s == least && v < center))) {
            center = v;
            least = s;
        }
    }
    Node* na = g._nodes[static_cast<std::size_t>(a)];
    Node* nb = g._nodes[static_cast<std::size_t>(b)];
    // No median: the first of the two in creation order.
    if (center < 0) center = NodeOrder()(nb, na) ? b : a;
    // The members in creation order, as a cluster holds them.
    const std::vector<int> members = NodeOrder()(nb, na) ? std::vector<int>{b, a} : std::vector<int>{a, b};
    return {costAround(search, center, members), g._nodes[static_cast<std::size_t>(center)]};
}

double costAround(ClusterSearch& search, int center, const std::vector<int>& members) {
    search.until(center, members.data(), members.size());
    double cost = 0.0;
    for (int m : members) {
        const double d = search.distance(m);
        cost += d < DBL_MAX ? d * d : kUnreachedSquaredDistance;
    }
    return cost;
}

std::vector<char> reachedFromLargestGroup(const SearchGraph& g, const std::vector<Node*>& nodes) {
    const int n = g.size();
    const std::size_t size = static_cast<std::size_t>(n);
    auto passable = [&](int a) { return g._cost_out[static_cast<std::size_t>(a)] < DBL_MAX; };
    // The groups of nodes that can all reach each other (Tarjan's strongly connected components,
    // without recursion).
    std::vector<int> index(size, -1), low(size, 0), group(size, -1);
    std::vector<char> onStack(size, 0);
    std::vector<int> stack;
    std::vector<std::pair<int, int>> frames;  // node, next entry
    int counter = 0, groups = 0;
    for (int s = 0; s < n; ++s) {
        if (index[static_cast<std::size_t>(s)] >= 0) continue;
        auto open = [&](int v) {
            index[static_cast<std::size_t>(v)] = low[static_cast<std::size_t>(v)] = counter++;
            stack.push_back(v);
            onStack[static_cast<std::size_t>(v)] = 1;
            frames.emplace_back(v, g._first[static_cast<std::size_t>(v)]);
        };
        open(s);
        while (!frames.empty()) {
            const int v = frames.back().first;
            const std::size_t vi = static_cast<std::size_t>(v);
            int& a = frames.back().second;
            if (a < g._first[vi + 1]) {
                const int arc = a++;
                if (!passable(arc)) continue;
                const int w = g._head[static_cast<std::size_t>(arc)];
                const std::size_t wi = static_cast<std::size_t>(w);
                if (index[wi] < 0)
                    open(w);
                else if (onStack[wi])
                    low[vi] = std::min(low[vi], index[wi]);
                continue;
            }
            frames.pop_back();
            if (!frames.empty()) {
                const std::size_t u = static_cast<std::size_t>(frames.back().first);
                low[u] = std::min(low[u], low[vi]);
            }
            if (low[vi] == index[vi]) {
                for (;;) {
                    const int w = stack.back();
                    stack.pop_back();
                    onStack[static_cast<std::size_t>(w)] = 0;
                    group[static_cast<std::size_t>(w)] = groups;
                    if (w == v) break;
                }
                ++groups;
            }
        }
    }
    // The group with the most of the given nodes (each node once), the first one's on a tie.
    std::vector<int> members(static_cast<std::size_t>(groups), 0);
    std::vector<char> counted(size, 0);
    std::vector<int> order;  // the groups of the given nodes, in the order they are first met
    for (const Node* node : nodes) {
        const int v = g.indexOf(node);
        if (v < 0 || counted[static_cast<std::size_t>(v)]) continue;
        counted[static_cast<std::size_t>(v)] = 1;
        const int c = group[static_cast<std::size_t>(v)];
        if (members[static_cast<std::size_t>(c)]++ == 0) order.push_back(c);
    }
    int largest = -1;
    for (int c : order)
        if (largest < 0 || members[static_cast<std::size_t>(c)] > members[static_cast<std::size_t>(largest)])
            largest = c;
    std::vector<char> reached(size, 0);
    if (largest < 0) return reached;
    std::vector<int> queue;
    for (int v = 0; v < n; ++v)
        if (group[static_cast<std::size_t>(v)] == largest) {
            reached[static_cast<std::size_t>(v)] = 1;
            queue.push_back(v);
        }
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::size_t v = static_cast<std::size_t>(queue[q]);
        for (int a = g._first[v]; a < g._first[v + 1]; ++a) {
            const int w = g._head[static_cast<std::size_t>(a)];
            if (!passable(a) || reached[static_cast<std::size_t>(w)]) continue;
            reached[static_cast<std::size_t>(w)] = 1;
            queue.push_back(w);
        }
    }
    return reached;
}

ItemDistances::ItemDistances(const cNetwork& network, const std::vector<Node*>& items) : _graph(network) {
    for (Node* n : items)
        if (_row.emplace(n, _items.size()).second) _items.push_back(n);
    const std::size_t n = static_cast<std::size_t>(_graph.size());
    _kept = !_items.empty() && _items.size() <= keptClusterDistances() / std::max<std::size_t>(1, n);
}

ItemDistances::~ItemDistances() = default;

const double* ItemDistances::row(const Node* item) const {
    return _rows.get() + _row.at(item) * static_cast<std::size_t>(_graph.size());
}

bool ItemDistances::searchItems(const Progress* progress, const StepDone& done) {
    if (!_kept) return !stopRequested(progress);
    const std::size_t n = static_cast<std::size_t>(_graph.size());
    // Left unfilled: each search writes its whole row, so the pages are touched by the searches, a row
    // at a time, and not all at once before the first of them.
    _rows.reset(new double[_items.size() * n]);
    const double count = static_cast<double>(_items.size());
    return forEachSearch(
        _graph, static_cast<int>(_items.size()), progress,
        [&](ClusterSearch& search, int i) {
            search.all(_graph.indexOf(_items[static_cast<std::size_t>(i)]), _rows.get() + i * n);
        },
        [&](int finished) { done(finished / count); });
}

bool ItemDistances::toTargets(const std::vector<Node*>& from, const std::vector<Node*>& targets,
                              std::vector<double>& out, const Progress* progress, const StepDone& done) {
    const std::size_t t = targets.size();
    out.assign(from.size() * t, DBL_MAX);
    std::vector<int> index;
    for (const Node* target : targets) index.push_back(_graph.indexOf(target));
    if (_kept) {
        for (std::size_t i = 0; i < from.size(); ++i) {
            if ((i & 1023) == 0 && stopRequested(progress)) return false;
            const double* r = row(from[i]);
            for (std::size_t j = 0; j < t; ++j)
                if (index[j] >= 0) out[i * t + j] = r[index[j]];
        }
        done(1.0);
        return !stopRequested(progress);
    }
    const double count = static_cast<double>(from.size());
    return forEachSearch(
        _graph, static_cast<int>(from.size()), progress,
        [&](ClusterSearch& search, int i) {
            search.until(_graph.indexOf(from[static_cast<std::size_t>(i)]), index.data(), index.size());
            for (std::size_t j = 0; j < t; ++j)
                if (index[j] >= 0) out[static_cast<std::size_t>(i) * t + j] = search.distance(index[j]);
        },
        [&](int finished) { done(finished / count); });
}

bool ItemDistances::writeSums(const std::vector<Node*>& nodes, const Progress* progress) {
    const std::size_t n = static_cast<std::size_t>(_graph.size());
    std::vector<double> sums(n, 0.0), searched;
    ClusterSearch search(_graph);
    for (const Node* m : nodes) {
        if (stopRequested(progress)) return false;
        const double* r = nullptr;
        if (_kept && _row.count(m)) {
            r = row(m);
        } else {
            searched.resize(n);
            search.all(_graph.indexOf(m), searched.data());
            r = searched.data();
        }
        for (std::size_t v = 0; v < n; ++v) sums[v] += r[v];
    }
    for (std::size_t v = 0; v < n; ++v) _graph._nodes[v]->_sum_distance = sums[v];
    return true;
}

bool ItemDistances::medians(const std::vector<std::vector<Node*>>& groups, std::vector<Node*>& out,
                            const Progress* progress, const StepDone& done) {
    out.assign(groups.size(), nullptr);
    const std::size_t n = static_cast<std::size_t>(_graph.size());
    double members = 0.0;
    for (const std::vector<Node*>& m : groups) members += static_cast<double>(m.size());
    if (_kept) {
        // Each group on a thread of its own: its members' distances added up in list order.
        const double count = static_cast<double>(groups.size());
        return forEachParallel(
            static_cast<int>(groups.size()), progress, [n]() { return std::vector<double>(n); },
            [&](std::vector<double>& sums, int g) {
                const std::vector<Node*>& m = groups[static_cast<std::size_t>(g)];
                if (m.size() == 1) {
                    out[static_cast<std::size_t>(g)] = m.front();
                    return;
                }
                std::fill(sums.begin(), sums.end(), 0.0);
                for (std::size_t k = 0; k < m.size(); ++k) {
                    if ((k & 15) == 0 && stopRequested(progress)) return;
                    const double* r = row(m[k]);
                    for (std::size_t v = 0; v < n; ++v) sums[v] += r[v];
                }
                out[static_cast<std::size_t>(g)] = medianOfSums(_graph, sums.data());
            },
            [&](int finished) { done(finished / count); });
    }
    // Searched again: the members of one group at a time, a block on the threads, added up in order.
    std::vector<double> sums(n);
    const std::size_t block = static_cast<std::size_t>(blockSize());
    std::vector<double> rows(block * n);
    double searched = 0.0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::vector<Node*>& m = groups[g];
        if (stopRequested(progress)) return false;
        if (m.size() == 1) {
            out[g] = m.front();
            continue;
        }
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::size_t first = 0; first < m.size(); first += block) {
            const std::size_t count = std::min(block, m.size() - first);
            const bool whole = forEachSearch(
                _graph, static_cast<int>(count), progress,
                [&](ClusterSearch& search, int i) {
                    search.all(_graph.indexOf(m[first + static_cast<std::size_t>(i)]),
                               rows.data() + static_cast<std::size_t>(i) * n);
                },
                [&](int finished) { done((searched + finished) / members); });
            if (!whole) return false;
            searched += static_cast<double>(count);
            for (std::size_t i = 0; i < count; ++i) {
                const double* r = rows.data() + i * n;
                for (std::size_t v = 0; v < n; ++v) sums[v] += r[v];
            }
        }
        out[g] = medianOfSums(_graph, sums.data());
    }
    return !stopRequested(progress);
}

}  // namespace NetworkTool
