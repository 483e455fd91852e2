#include "ward.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <unordered_map>

#include "cluster_distances.h"
#include "cluster_progress.h"
#include "cluster_search.h"
#include "element.h"
#include "kmeans.h"
#include "network.h"
#include "progress.h"
#include "search.h"
#include "search_graph.h"

bool ClusterIdOrder::operator()(const Cluster* a, const Cluster* b) const {
    if (a->_id != b->_id) return a->_id < b->_id;
    return std::less<const Cluster*>()(a, b);
}

ClusterPair::ClusterPair(Cluster* a, Cluster* b, double cost) : _pair{a, b}, _cost(cost) {}

bool ClusterPair::operator<(const ClusterPair& o) const {
    if (_cost != o._cost) return _cost < o._cost;
    return std::lexicographical_compare(_pair.begin(), _pair.end(), o._pair.begin(), o._pair.end(),
                                        ClusterIdOrder());
}

namespace NetworkTool {
namespace {

// The distinct item nodes in element order: a cluster holds a node once.
std::vector<Node*> distinctItems(const ElementLayer& layer) {
    std::vector<Node*> items;
    NodeSet seen;
    for (Node* n : clusterItems(layer))
        if (seen.insert(n).second) items.push_back(n);
    return items;
}

bool refused(int k, const char* name) {
    if (k >= 1) return false;
    std::printf("%s: %d cluster(s) asked for; at least 1 is needed\n", name, k);
    return true;
}

// A cost that is not a finite number sorts after every real cost.
double finiteCost(double v) {
    return std::isfinite(v) ? v : DBL_MAX;
}

// Owns the working clusters of one run.
struct ClusterList {
    std::vector<Cluster*> list;
    ~ClusterList() {
        for (Cluster* c : list) delete c;
    }
    Cluster* add(Cluster* c) {
        list.push_back(c);
        return c;
    }
    void remove(Cluster* c) {
        list.erase(std::find(list.begin(), list.end(), c));
        delete c;
    }
};

// ---------------------------------------------------------------------------------------------
// Network variant

// What one thread of the network variant searches with: a search, a row of sums, and the marks of the
// centres it looks for.
struct WardThread {
    explicit WardThread(const SearchGraph& g)
        : search(g),
          sums(static_cast<std::size_t>(g.size())),
          row(static_cast<std::size_t>(g.size())),
          centres(static_cast<std::size_t>(g.size()), 0),
          mark(static_cast<std::size_t>(g.size()), 0) {}
    ClusterSearch search;
    std::vector<double> sums, row;
    std::vector<int> centres;         // clusters centred on each node (where marked)
    std::vector<std::uint32_t> mark;  // centres[v] counts in the look-up of this number
    std::uint32_t stamp = 0;
};

// For every working cluster, the sum of the distances from its members to every network node; the
// median of a union is then the node with the least sum of the two clusters' entries. The sums take
// one number per item and node: beyond keptClusterDistances() numbers they are not kept, and the
// median of a union is found by one search per member instead.
class DistanceSums {
public:
    DistanceSums(const SearchGraph& graph, std::size_t items)
        : _graph(graph),
          _kept(items > 0 && items <= keptClusterDistances() /
                                          std::max<std::size_t>(1, static_cast<std::size_t>(graph.size()))) {}
    bool kept() const { return _kept; }

    void set(const Cluster* c, std::vector<double> sums) {
        if (_kept) _sums[c] = std::move(sums);
    }
    // The sums of `from` are added to those of `to`.
    void add(const Cluster* to, const std::vector<double>& from) {
        if (!_kept) return;
        std::vector<double>& s = _sums[to];
        for (std::size_t i = 0; i < s.size(); ++i) s[i] += from[i];
    }
    void merge(const Cluster* to, const Cluster* from) {
        if (!_kept) return;
        add(to, _sums[from]);
        _sums.erase(from);
    }

    // The network cost and centre of the union of a and b (see clusterCost), with the calling thread's
    // search. Reads the sums only, so that threads may ask at once. A stop requested of `progress`
    // ends the searches early, with a meaningless result.
    std::pair<double, Node*> unionCost(const Cluster& a, const Cluster& b, WardThread& t,
                                       const Progress* progress) const {
        NodeSet all = a._nodes;
        all.insert(b._nodes.begin(), b._nodes.end());
        if (all.empty()) return {0.0, nullptr};
        if (all.size() == 1) return {0.0, *all.begin()};
        std::vector<int> members;
        members.reserve(all.size());
        for (const Node* n : all) members.push_back(_graph.indexOf(n));
        const std::size_t n = static_cast<std::size_t>(_graph.size());
        Node* center = nullptr;
        if (_kept) {
            const std::vector<double>& sa = _sums.at(&a);
            const std::vector<double>& sb = _sums.at(&b);
            double best = DBL_MAX;
            for (std::size_t i = 0; i < n; ++i) {
                const double s = sa[i] + sb[i];
                if (s < DBL_MAX && (!center || s < best)) {
                    center = _graph._nodes[i];
                    best = s;
                }
            }
        } else {
            // The median of the member set: one search per member, in set order.
            std::fill(t.sums.begin(), t.sums.end(), 0.0);
            for (int m : members) {
                if (stopRequested(progress)) return {0.0, *all.begin()};
                t.search.all(m, t.row.data());
                for (std::size_t i = 0; i < n; ++i) t.sums[i] += t.row[i];
            }
            center = medianOfSums(_graph, t.sums.data());
        }
        if (!center) center = *all.begin();
        return {costAround(t.search, _graph.indexOf(center), members), center};
    }

private:
    const SearchGraph& _graph;
    bool _kept;
    std::unordered_map<const Cluster*, std::vector<double>> _sums;
};

// The merge log: every line goes to standard output and, when the file could be opened, to the file.
class MergeLog {
public:
    MergeLog() : _file(kWardLogFile) {
        if (!_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            std::printf(
                "NetworkTool::ward: %s cannot be opened for appending (%s); the merge counts are not "
                "written\n",
                kWardLogFile, qPrintable(_file.errorString()));
            return;
        }
        _stream.setDevice(&_file);
    }
    // The cluster count followed by ": ", then every cluster's member count followed by one blank.
    void counts(const std::vector<Cluster*>& list) {
        const QString head = QString("%1: ").arg(list.size());
        QString sizes;
        for (const Cluster* c : list) sizes += QString("%1 ").arg(c->_nodes.size());
        std::printf("%s\n%s\n", qPrintable(head), qPrintable(sizes));
        if (_file.isOpen()) _stream << head << "\n" << sizes << "\n";
    }

private:
    QFile _file;
    QTextStream _stream;
};

// The other clusters of the list (or only those after `from`), nearest centre first (ties by id), by a
// search from `from`'s centre; at most five. The search ends once five of them are found and every
// cluster as near as the fifth.
std::vector<Cluster*> nearestClusters(const SearchGraph& g, const std::vector<Cluster*>& list, Cluster* from,
                                      bool onlyLater, WardThread& t) {
    std::vector<Cluster*> others;
    bool after = false;
    for (Cluster* c : list) {
        if (c == from) {
            after = true;
            continue;
        }
        if (!onlyLater || after) others.push_back(c);
    }
    if (++t.stamp == 0) {
        std::fill(t.mark.begin(), t.mark.end(), 0);
        t.stamp = 1;
    }
    for (const Cluster* c : others) {
        const std::size_t v = static_cast<std::size_t>(g.indexOf(c->_center));
        if (t.mark[v] != t.stamp) {
            t.mark[v] = t.stamp;
            t.centres[v] = 0;
        }
        ++t.centres[v];
    }
    const std::size_t wanted = std::min<std::size_t>(5, others.size());
    std::size_t found = 0;
    const bool bounded = t.search.limitsHold();
    t.search.settle(g.indexOf(from->_center), [&](int v, double d) {
        const std::size_t vi = static_cast<std::size_t>(v);
        if (t.mark[vi] == t.stamp) found += static_cast<std::size_t>(t.centres[vi]);
        return bounded && found >= wanted ? d : std::numeric_limits<double>::infinity();
    });
    // A cluster the search did not settle is further than the fifth, or not reached at all.
    std::vector<std::pair<double, Cluster*>> keyed;
    keyed.reserve(others.size());
    for (Cluster* c : others) {
        const int v = g.indexOf(c->_center);
        keyed.emplace_back(t.search.isSettled(v) ? t.search.distance(v) : DBL_MAX, c);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second->_id < b.second->_id;
    });
    std::vector<Cluster*> nearest;
    for (std::size_t i = 0; i < wanted; ++i) nearest.push_back(keyed[i].second);
    return nearest;
}

}  // namespace

std::vector<Cluster> ward(cNetwork& network, const ElementLayer& layer, int k, Progress* progress,
                          std::vector<PCluster>* wardClusters, QMutex* mutex,
                          const std::function<void()>& published) {
    setProgress(progress, 0.0);
    if (refused(k, "NetworkTool::ward")) return {};
    MergeLog log;
    std::printf("NetworkTool::ward network\n");
    resetClusterLabels(network);
    const std::vector<Node*> items = distinctItems(layer);
    std::printf("gens %zu\n", items.size());
    const SearchGraph graph(network);
    DistanceSums sums(graph, items.size());
    const std::size_t nodes = static_cast<std::size_t>(graph.size());
    std::vector<int> itemAt(nodes, -1);  // the item on each node
    std::vector<int> itemNode;           // the node of each item
    for (std::size_t a = 0; a < items.size(); ++a) {
        itemNode.push_back(graph.indexOf(items[a]));
        itemAt[static_cast<std::size_t>(itemNode.back())] = static_cast<int>(a);
    }
    auto makeThread = [&graph]() { return WardThread(graph); };

    // The run's share of each phase, counted in searches: one per item for the nearest pairs, about
    // six per cluster for the merge candidates (one search and five union costs), about seven per
    // merge. Until the pairs are known, every item counts as a cluster of its own.
    PhaseProgress phases(progress);
    const double n = static_cast<double>(items.size());
    const double mergesAtMost = std::max(0.0, n - k);
    phases.next(n / (n + 6.0 * n + 7.0 * mergesAtMost));

    // Nearest pairs: every item's nearest other item (the first among equals), from its distances to
    // every node when they are kept, else from a search that ends once the nearest items are settled.
    std::vector<std::vector<double>> fromItem(sums.kept() ? items.size() : 0);
    std::vector<int> nearest(items.size(), -1);
    const bool bounded = !graph._negative_cost;
    const bool whole = forEachParallel(
        static_cast<int>(items.size()), progress, makeThread,
        [&](WardThread& t, int a) {
            const int source = itemNode[static_cast<std::size_t>(a)];
            const double* d = nullptr;
            if (sums.kept()) {
                std::vector<double>& row = fromItem[static_cast<std::size_t>(a)];
                row.resize(nodes);
                t.search.all(source, row.data());
                d = row.data();
            } else {
                t.search.settle(source, [&](int v, double dv) {
                    return bounded && v != source && itemAt[static_cast<std::size_t>(v)] >= 0
                               ? dv
                               : std::numeric_limits<double>::infinity();
                });
            }
            double best = DBL_MAX;
            for (std::size_t b = 0; b < items.size(); ++b) {
                if (b == static_cast<std::size_t>(a)) continue;
                const int v = itemNode[b];
                const double dv = d ? d[v] : (t.search.isSettled(v) ? t.search.distance(v) : DBL_MAX);
                if (dv < best) {
                    best = dv;
                    nearest[static_cast<std::size_t>(a)] = static_cast<int>(b);
                }
            }
        },
        [&](int finished) { phases.at(finished / n); });
    if (!whole) return {};
    // Mutual pairs, each counted once (at its first position).
    std::vector<bool> paired(items.size(), false);
    std::vector<std::pair<int, int>> mutual;
    for (std::size_t a = 0; a < items.size(); ++a) {
        const int b = nearest[a];
        if (b < 0 || static_cast<std::size_t>(b) < a || paired[a] || paired[b]) continue;
        if (nearest[b] == static_cast<int>(a)) {
            mutual.emplace_back(static_cast<int>(a), b);
            paired[a] = paired[b] = true;
        }
    }
    // The network cost and centre of every mutual pair.
    std::vector<std::pair<double, Node*>> pairCosts(mutual.size());
    const bool costed = forEachParallel(
        static_cast<int>(mutual.size()), progress, makeThread,
        [&](WardThread& t, int p) {
            const std::pair<int, int>& pair = mutual[static_cast<std::size_t>(p)];
            pairCosts[static_cast<std::size_t>(p)] =
                pairCost(t.search, itemNode[static_cast<std::size_t>(pair.first)],
                         itemNode[static_cast<std::size_t>(pair.second)]);
        },
        [](int) {});
    if (!costed) return {};
    ClusterList clusters;
    auto newCluster = [&](int item) {
        Cluster* c = clusters.add(new Cluster(static_cast<int>(clusters.list.size()), items[item], network));
        // Every item starts one cluster or joins one: its distances move to that cluster's sums.
        if (sums.kept()) sums.set(c, std::move(fromItem[item]));
        return c;
    };
    for (std::size_t a = 0; a < items.size(); ++a)
        if (!paired[a]) newCluster(static_cast<int>(a));
    for (std::size_t p = 0; p < mutual.size(); ++p) {
        Cluster* c = newCluster(mutual[p].first);
        c->addNode(items[mutual[p].second], pairCosts[p]);
        if (sums.kept()) {
            sums.add(c, fromItem[mutual[p].second]);
            std::vector<double>().swap(fromItem[mutual[p].second]);
        }
    }
    fromItem.clear();
    if (stopRequested(progress)) return {};
    phases.at(1.0);

    auto publish = [&]() {
        std::vector<PCluster> records;
        for (std::size_t i = 0; i < clusters.list.size(); ++i) {
            const Cluster* c = clusters.list[i];
            for (Node* n : c->_nodes) setClusterLabel(n, static_cast<double>(i));
            records.push_back({std::vector<Node*>(c->_nodes.begin(), c->_nodes.end()), c->_center});
        }
        {
            std::unique_ptr<QMutexLocker> lock(mutex ? new QMutexLocker(mutex) : nullptr);
            if (wardClusters) wardClusters->swap(records);
            for (Node* n : items) n->_value = clusterLabel(n) / static_cast<double>(k);
        }
        if (published) published();
    };
    publish();

    WardThread mine(graph);
    std::multiset<ClusterPair> candidates;
    auto costOf = [&](Cluster* a, Cluster* b, WardThread& t) {
        return finiteCost(sums.unionCost(*a, *b, t, progress).first - a->_cost - b->_cost);
    };
    // Every cluster with its five nearest later clusters, the clusters shared among the threads.
    bool reportCandidates = true;  // the first build is a phase of its own; rebuilds count to their merge
    auto buildCandidates = [&]() {
        candidates.clear();
        const int count = static_cast<int>(clusters.list.size()) - 1;
        std::vector<std::vector<std::pair<Cluster*, double>>> found(
            static_cast<std::size_t>(std::max(0, count)));
        const bool built = forEachParallel(
            count, progress, makeThread,
            [&](WardThread& t, int i) {
                Cluster* a = clusters.list[static_cast<std::size_t>(i)];
                for (Cluster* b : nearestClusters(graph, clusters.list, a, true, t)) {
                    if (stopRequested(progress)) return;
                    found[static_cast<std::size_t>(i)].emplace_back(b, costOf(a, b, t));
                }
            },
            [&](int finished) {
                if (reportCandidates) phases.at(finished / double(count));
            });
        if (!built) return false;
        for (int i = 0; i < count; ++i)
            for (const auto& [b, cost] : found[static_cast<std::size_t>(i)])
                candidates.emplace(clusters.list[static_cast<std::size_t>(i)], b, cost);
        return true;
    };

    std::size_t h = clusters.list.size();
    const std::size_t h0 = h;
    const std::size_t target = static_cast<std::size_t>(k);
    if (h > target) {
        const double building = 6.0 * static_cast<double>(h0);
        const double merging = 7.0 * static_cast<double>(h0 - target);
        phases.next(building / (building + merging));
        if (!buildCandidates()) return {};
        reportCandidates = false;
        phases.next(1.0);
        while (true) {
            if (stopRequested(progress)) return {};
            log.counts(clusters.list);
            // Candidates are dropped with every merge; a set used up before k is reached is built anew.
            if (candidates.empty()) {
                if (!buildCandidates()) return {};
                if (candidates.empty()) break;
            }
            const ClusterPair best = *candidates.begin();
            Cluster* s = *best._pair.begin();
            Cluster* t = *best._pair.rbegin();
            std::printf("mergepair !!!!!!! %d\n", 2);
            const std::pair<double, Node*> merged = sums.unionCost(*s, *t, mine, progress);
            if (stopRequested(progress)) return {};
            sums.merge(s, t);
            s->absorb(*t, merged.first, merged.second);
            for (auto it = candidates.begin(); it != candidates.end();)
                it = it->_pair.count(s) || it->_pair.count(t) ? candidates.erase(it) : std::next(it);
            clusters.remove(t);
            for (Cluster* b : nearestClusters(graph, clusters.list, s, false, mine)) {
                if (stopRequested(progress)) return {};
                candidates.emplace(s, b, costOf(s, b, mine));
            }
            h = clusters.list.size();
            phases.at(1.0 - double(h - target) / double(h0 - target));
            if (stopRequested(progress)) return {};
            publish();
            if (h <= target || h == 1) break;
        }
    }
    if (stopRequested(progress)) return {};
    log.counts(clusters.list);
    std::printf("ward method done pclusters %zu\n", clusters.list.size());

    std::vector<Cluster> result;
    for (std::size_t i = 0; i < clusters.list.size(); ++i) {
        if (stopRequested(progress)) return {};
        const Cluster* c = clusters.list[i];
        result.emplace_back(static_cast<int>(i), network, c->_center, c->_nodes, false);
        result.back().setValue(i + 1 == h ? 1.0 : double(i) / double(h));
    }
    std::printf("clusterss %zu\n", result.size());
    return result;
}

// ---------------------------------------------------------------------------------------------
// Straight-line variant

namespace {

// The sum of squared distances from the members of two disjoint clusters to the centroid of their
// union, summed in the union's member order (the same sums clusterCost forms for the union set).
double unionSquaredDistances(const Cluster& a, const Cluster& b) {
    const NodeOrder less;
    auto walk = [&](auto&& visit) {
        auto i = a._nodes.begin(), j = b._nodes.begin();
        while (i != a._nodes.end() || j != b._nodes.end()) {
            if (j == b._nodes.end() || (i != a._nodes.end() && less(*i, *j)))
                visit(*i++);
            else
                visit(*j++);
        }
    };
    Point3d sum;
    walk([&](const Node* n) { sum += n->_pos; });
    const std::size_t count = a._nodes.size() + b._nodes.size();
    const Point3d c = count ? sum / static_cast<double>(count) : sum;
    double cost = 0.0;
    walk([&](const Node* n) { cost += distanceSquared(n->_pos, c); });
    return cost;
}

// The merge costs of the pairs of clusters, with the cheapest partner of every cluster among the
// later ones, kept up to date as clusters merge. Up to `cachedClusters` clusters every pair's cost is
// kept (memory grows with the square of the count); beyond, costs are formed again where needed.
class PairCosts {
public:
    // `done` hears the fraction of the pairs formed so far.
    PairCosts(const std::vector<Cluster*>& list, std::size_t cachedClusters, const Progress* progress,
              const std::function<void(double)>& done)
        : _list(list), _n(list.size()), _cached(_n <= cachedClusters), _alive(_n, true), _best(_n) {
        // Row i holds n - 1 - i pairs; the rows before it hold all but the last (n - i)(n - i - 1) / 2.
        const double all = double(_n) * double(_n);
        auto report = [&](std::size_t i, double offset) {
            const double left = double(_n - i);
            done(offset + (all - left * left) / all * (_cached ? 0.5 : 1.0));
        };
        if (_cached) {
            _costs.assign(_n * (_n > 0 ? _n - 1 : 0) / 2, DBL_MAX);
            for (std::size_t i = 0; i < _n; ++i) {
                if (stopRequested(progress)) return;
                report(i, 0.0);
                for (std::size_t j = i + 1; j < _n; ++j) stored(i, j) = pairCost(i, j);
            }
        }
        for (std::size_t i = 0; i < _n; ++i) {
            if (stopRequested(progress)) return;
            report(i, _cached ? 0.5 : 0.0);
            rescan(i);
        }
        _complete = true;
    }
    // False when a stop came before every cost was formed.
    bool complete() const { return _complete; }
    Cluster* at(std::size_t i) const { return _list[i]; }

    // The cheapest pair (i < j): the least finite cost, the first in (i, j) order among equals.
    bool cheapest(std::size_t& i, std::size_t& j) const {
        double best = DBL_MAX;
        bool found = false;
        for (std::size_t r = 0; r < _n; ++r) {
            if (!_alive[r] || _best[r].partner < 0 || !(_best[r].cost < best)) continue;
            best = _best[r].cost;
            i = r;
            j = static_cast<std::size_t>(_best[r].partner);
            found = true;
        }
        return found;
    }

    // Cluster j was merged into cluster i (and is gone).
    void merged(std::size_t i, std::size_t j) {
        _alive[j] = false;
        _list[j] = nullptr;
        if (_cached)
            for (std::size_t x = 0; x < _n; ++x)
                if (_alive[x] && x != i)
                    stored(std::min(x, i), std::max(x, i)) = pairCost(std::min(x, i), std::max(x, i));
        rescan(i);
        for (std::size_t x = 0; x < _n; ++x) {
            if (!_alive[x] || x == i) continue;
            const int p = _best[x].partner;
            if (p == static_cast<int>(j) || (x < i && p == static_cast<int>(i))) {
                rescan(x);
            } else if (x < i) {
                const double c = cost(x, i);
                if (c < _best[x].cost || (c == _best[x].cost && c < DBL_MAX && static_cast<int>(i) < p)) {
                    _best[x].cost = c;
                    _best[x].partner = static_cast<int>(i);
                }
            }
        }
    }

private:
    struct Best {
        double cost = DBL_MAX;
        int partner = -1;
    };
    double& stored(std::size_t i, std::size_t j) { return _costs[i * _n - i * (i + 1) / 2 + (j - i - 1)]; }
    double cost(std::size_t i, std::size_t j) { return _cached ? stored(i, j) : pairCost(i, j); }
    double pairCost(std::size_t i, std::size_t j) const {
        const Cluster& a = *_list[i];
        const Cluster& b = *_list[j];
        const double v = unionSquaredDistances(a, b) - a._cost - b._cost;
        return std::isfinite(v) ? v : DBL_MAX;
    }
    void rescan(std::size_t i) {
        _best[i] = Best();
        for (std::size_t j = i + 1; j < _n; ++j) {
            if (!_alive[j]) continue;
            const double c = cost(i, j);
            if (c < _best[i].cost) {
                _best[i].cost = c;
                _best[i].partner = static_cast<int>(j);
            }
        }
    }

    std::vector<Cluster*> _list;  // by rank; a merged-away entry is null
    std::size_t _n;
    bool _cached;
    bool _complete = false;
    std::vector<bool> _alive;
    std::vector<double> _costs;
    std::vector<Best> _best;
};

}  // namespace

std::vector<Cluster> wardEuclid(cNetwork& network, const ElementLayer& layer, int k, Progress* progress,
                                std::size_t cachedClusters) {
    setProgress(progress, 0.0);
    if (refused(k, "NetworkTool::wardEuclid")) return {};
    std::printf("NetworkTool::wardEuclid\n");
    resetClusterLabels(network);
    const std::vector<Node*> items = distinctItems(layer);

    // The run's share of each phase: the starting clusters take a few short network searches per item
    // (their centres); then the pair costs are formed (pairs of clusters) and the merges each form the
    // costs of the merged cluster again. Until the starting clusters are known, every item counts as
    // one.
    PhaseProgress phases(progress);
    const double n = static_cast<double>(items.size());
    const double searches = 2000.0 * n;
    auto laterWork = [k](double c) { return c * c + 5.0 * std::max(0.0, c - k) * c; };
    phases.next(searches / (searches + laterWork(n)));

    // Every item with its nearest other item (the first among equals), as a cluster of one or two; the
    // network cost and centre of each pair come from short searches on the measure threads.
    const SearchGraph graph(network);
    std::vector<int> nearest(items.size(), -1);
    std::vector<std::pair<double, Node*>> pairCosts(items.size());
    const bool formed = forEachParallel(
        static_cast<int>(items.size()), progress, [&graph]() { return ClusterSearch(graph); },
        [&](ClusterSearch& search, int a) {
            const std::size_t ai = static_cast<std::size_t>(a);
            double best = DBL_MAX;
            for (std::size_t b = 0; b < items.size(); ++b) {
                const double d = distance3d(items[ai]->_pos, items[b]->_pos);
                if (b != ai && d < best) {
                    best = d;
                    nearest[ai] = static_cast<int>(b);
                }
            }
            if (nearest[ai] >= 0)
                pairCosts[ai] = pairCost(search, graph.indexOf(items[ai]),
                                         graph.indexOf(items[static_cast<std::size_t>(nearest[ai])]));
        },
        [&](int finished) { phases.at(finished / n); });
    if (!formed) return {};
    ClusterList clusters;
    for (std::size_t a = 0; a < items.size(); ++a) {
        Cluster* c = clusters.add(new Cluster(static_cast<int>(clusters.list.size()), items[a], network));
        if (nearest[a] >= 0) c->addNode(items[static_cast<std::size_t>(nearest[a])], pairCosts[a]);
    }

    // The pairs overlap: a node shared by two clusters stays with the one whose centroid is nearer
    // (the later one on a tie), one shared node per cluster and pass, until none is shared.
    while (true) {
        if (stopRequested(progress)) return {};
        std::unordered_map<const Node*, std::set<std::size_t>> holders;
        for (std::size_t i = 0; i < clusters.list.size(); ++i)
            for (const Node* n : clusters.list[i]->_nodes) holders[n].insert(i);
        bool shared = false;
        const std::size_t n = clusters.list.size();
        for (std::size_t i = 0; i + 1 < n; ++i) {
            Cluster* a = clusters.list[i];
            std::size_t j = SIZE_MAX;
            for (const Node* m : a->_nodes) {
                const std::set<std::size_t>& h = holders[m];
                auto it = h.upper_bound(i);
                if (it != h.end()) j = std::min(j, *it);
            }
            if (j == SIZE_MAX) continue;
            shared = true;
            Cluster* b = clusters.list[j];
            Node* m = a->commonNode(*b);
            const double da = distance3d(a->_centroid, m->_pos);
            const double db = distance3d(b->_centroid, m->_pos);
            Cluster* loser = da < db ? b : a;
            loser->_nodes.erase(m);
            holders[m].erase(da < db ? j : i);
        }
        for (std::size_t i = clusters.list.size(); i-- > 0;)
            if (clusters.list[i]->_nodes.empty()) clusters.remove(clusters.list[i]);
        if (!shared) break;
    }
    std::printf("%zu cluster(s), k %d\n", clusters.list.size(), k);

    const std::size_t c0 = clusters.list.size();
    const std::size_t target = static_cast<std::size_t>(k);
    std::set<Cluster*> merged;
    if (c0 > target) {
        const double pairs = double(c0) * double(c0);
        phases.next(pairs / laterWork(double(c0)));
        PairCosts costs(clusters.list, cachedClusters, progress, [&](double f) { phases.at(f); });
        if (!costs.complete()) return {};
        phases.next(1.0);
        std::size_t c = c0;
        while (true) {
            if (stopRequested(progress)) return {};
            QString sizes;
            for (const Cluster* cl : clusters.list) sizes += QString("%1 ").arg(cl->_nodes.size());
            std::printf("%s\n", qPrintable(sizes));
            std::size_t i = 0, j = 0;
            if (!costs.cheapest(i, j)) {
                std::printf("mergepair %d\n", 0);
                break;
            }
            std::printf("mergepair %d\n", 2);
            Cluster* a = costs.at(i);
            Cluster* b = costs.at(j);
            // The straight-line cost of the union; its centre, the node nearest its centroid, is looked
            // for once the merges are done.
            a->absorb(*b, unionSquaredDistances(*a, *b), nullptr);
            merged.insert(a);
            merged.erase(b);
            clusters.remove(b);
            costs.merged(i, j);
            c = clusters.list.size();
            const double done = 1.0 - double(c - target) / double(c0 - target);
            phases.at(done);
            std::printf("progress %g\n", done * 100.0);
            if (c <= target) break;
        }
    }
    for (Cluster* c : merged) {
        if (stopRequested(progress)) return {};
        c->_center = nearestNode(network, centroidOf(c->_nodes), false);
    }
    std::printf("ward methodEuc done pclusters %d\n", 0);

    std::vector<Cluster> result;
    const std::size_t count = clusters.list.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Cluster* c = clusters.list[i];
        result.emplace_back(static_cast<int>(i), network, c->_center, c->_nodes, true);
        result.back().setValue(i + 1 == count ? 1.0 : double(i) / double(count));
    }
    return result;
}

}  // namespace NetworkTool
