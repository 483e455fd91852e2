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
#include <memory>
#include <unordered_map>

#include "element.h"
#include "kmeans.h"
#include "network.h"
#include "progress.h"
#include "search.h"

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

// For every working cluster, the sum of the distances from its members to every network node; the
// median of a union is then the node with the least sum of the two clusters' entries. The sums take
// one number per item and node: beyond kMaxSummedDistances numbers they are not kept, and the median
// of a union is found by one search per member instead.
constexpr std::size_t kMaxSummedDistances = std::size_t(1) << 26;  // 512 MB

class DistanceSums {
public:
    DistanceSums(cNetwork& network, std::size_t items)
        : _network(network), _kept(items * network._nodes.size() <= kMaxSummedDistances) {}
    bool kept() const { return _kept; }

    // The distances of the last search to every node, in network order.
    std::vector<double> snapshot() const {
        std::vector<double> d;
        d.reserve(_network._nodes.size());
        for (const Node* n : _network._nodes) d.push_back(n->_distance);
        return d;
    }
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

    // The network cost and centre of the union of a and b (see clusterCost).
    std::pair<double, Node*> unionCost(const Cluster& a, const Cluster& b) {
        NodeSet all = a._nodes;
        all.insert(b._nodes.begin(), b._nodes.end());
        if (!_kept) return clusterCost(_network, all, false);
        if (all.size() == 1) return {0.0, *all.begin()};
        const std::vector<double>& sa = _sums[&a];
        const std::vector<double>& sb = _sums[&b];
        Node* center = nullptr;
        double best = DBL_MAX;
        for (std::size_t i = 0; i < _network._nodes.size(); ++i) {
            const double s = sa[i] + sb[i];
            if (s < DBL_MAX && (!center || s < best)) {
                center = _network._nodes[i];
                best = s;
            }
        }
        if (!center) center = *all.begin();
        dijkstraSimple(center, _network, false, false, false);
        double cost = 0.0;
        for (const Node* n : all)
            cost += n->_distance < DBL_MAX ? n->_distance * n->_distance : kUnreachedSquaredDistance;
        return {cost, center};
    }

private:
    cNetwork& _network;
    bool _kept;
    std::unordered_map<const Cluster*, std::vector<double>> _sums;
};

// The progress of one run as a span of per cent: each phase reports its own fraction done, placed in
// the share of the whole run the phase takes. Never goes back.
class PhaseProgress {
public:
    explicit PhaseProgress(Progress* progress) : _progress(progress) {}
    // The next phase runs from where the last one ended and takes `share` (0..1) of what remains.
    void next(double share) {
        _begin = _end;
        if (share >= 1.0)
            _end = 100.0;
        else if (share > 0.0)
            _end = _begin + (100.0 - _begin) * share;
    }
    void at(double fraction) {
        if (!_progress || !(fraction >= 0.0)) return;
        const double percent = fraction >= 1.0 ? _end : _begin + (_end - _begin) * fraction;
        if (percent > _progress->value()) _progress->set(percent);
    }

private:
    Progress* _progress;
    double _begin = 0.0;
    double _end = 0.0;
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

// The other clusters of the list (or only those after `from`), nearest centre first (ties by id),
// after a search from `from`'s centre; at most five.
std::vector<Cluster*> nearestClusters(cNetwork& network, const std::vector<Cluster*>& list, Cluster* from,
                                      bool onlyLater) {
    dijkstraSimple(from->_center, network, false, false, false);
    std::vector<Cluster*> others;
    bool after = false;
    for (Cluster* c : list) {
        if (c == from) {
            after = true;
            continue;
        }
        if (!onlyLater || after) others.push_back(c);
    }
    std::stable_sort(others.begin(), others.end(), [](const Cluster* a, const Cluster* b) {
        if (a->_center->_distance != b->_center->_distance)
            return a->_center->_distance < b->_center->_distance;
        return a->_id < b->_id;
    });
    if (others.size() > 5) others.resize(5);
    return others;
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
    DistanceSums sums(network, items.size());

    // The run's share of each phase, counted in searches: one per item for the nearest pairs, about
    // six per cluster for the merge candidates (one search and five union costs), about seven per
    // merge. Until the pairs are known, every item counts as a cluster of its own.
    PhaseProgress phases(progress);
    const double n = static_cast<double>(items.size());
    const double mergesAtMost = std::max(0.0, n - k);
    phases.next(n / (n + 6.0 * n + 7.0 * mergesAtMost));

    // Nearest pairs: every item's nearest other item (the first among equals).
    std::vector<std::vector<double>> fromItem;
    std::vector<int> nearest(items.size(), -1);
    for (std::size_t a = 0; a < items.size(); ++a) {
        if (stopRequested(progress)) return {};
        phases.at(a / n);
        dijkstraSimple(items[a], network, false, false, false);
        if (sums.kept()) fromItem.push_back(sums.snapshot());
        double best = DBL_MAX;
        for (std::size_t b = 0; b < items.size(); ++b) {
            const double d = items[b]->_distance;
            if (b != a && d < best) {
                best = d;
                nearest[a] = static_cast<int>(b);
            }
        }
    }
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
    ClusterList clusters;
    auto newCluster = [&](int item) {
        Cluster* c = clusters.add(new Cluster(static_cast<int>(clusters.list.size()), items[item], network));
        // Every item starts one cluster or joins one: its distances move to that cluster's sums.
        if (sums.kept()) sums.set(c, std::move(fromItem[item]));
        return c;
    };
    for (std::size_t a = 0; a < items.size(); ++a)
        if (!paired[a]) newCluster(static_cast<int>(a));
    for (const auto& pair : mutual) {
        if (stopRequested(progress)) return {};
        Cluster* c = newCluster(pair.first);
        c->addNode(items[pair.second], network);
        if (sums.kept()) {
            sums.add(c, fromItem[pair.second]);
            std::vector<double>().swap(fromItem[pair.second]);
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

    std::multiset<ClusterPair> candidates;
    auto addCandidate = [&](Cluster* a, Cluster* b) {
        const double cost = sums.unionCost(*a, *b).first - a->_cost - b->_cost;
        candidates.emplace(a, b, finiteCost(cost));
    };
    // Every cluster with its five nearest later clusters.
    bool reportCandidates = true;  // the first build is a phase of its own; rebuilds count to their merge
    auto buildCandidates = [&]() {
        candidates.clear();
        const double count = static_cast<double>(clusters.list.size());
        for (std::size_t i = 0; i + 1 < clusters.list.size(); ++i) {
            if (stopRequested(progress)) return false;
            if (reportCandidates) phases.at(i / count);
            Cluster* a = clusters.list[i];
            for (Cluster* b : nearestClusters(network, clusters.list, a, true)) addCandidate(a, b);
        }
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
            if (candidates.empty() && (!buildCandidates() || candidates.empty())) break;
            const ClusterPair best = *candidates.begin();
            Cluster* s = *best._pair.begin();
            Cluster* t = *best._pair.rbegin();
            std::printf("mergepair !!!!!!! %d\n", 2);
            const std::pair<double, Node*> merged = sums.unionCost(*s, *t);
            sums.merge(s, t);
            s->absorb(*t, merged.first, merged.second);
            for (auto it = candidates.begin(); it != candidates.end();)
                it = it->_pair.count(s) || it->_pair.count(t) ? candidates.erase(it) : std::next(it);
            clusters.remove(t);
            for (Cluster* b : nearestClusters(network, clusters.list, s, false)) addCandidate(s, b);
            h = clusters.list.size();
            phases.at(1.0 - double(h - target) / double(h0 - target));
            publish();
            if (h <= target || h == 1) break;
        }
    }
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

    // The run's share of each phase: the starting clusters take two network searches per item (their
    // centres); then the pair costs are formed (pairs of clusters) and the merges each form the costs
    // of the merged cluster again. Until the starting clusters are known, every item counts as one.
    PhaseProgress phases(progress);
    const double n = static_cast<double>(items.size());
    const double searches = 8.0 * n * static_cast<double>(network._nodes.size());
    auto laterWork = [k](double c) { return c * c + 5.0 * std::max(0.0, c - k) * c; };
    phases.next(searches / (searches + laterWork(n)));

    // Every item with its nearest other item (the first among equals), as a cluster of one or two.
    ClusterList clusters;
    for (std::size_t a = 0; a < items.size(); ++a) {
        if (stopRequested(progress)) return {};
        phases.at(a / n);
        int nearest = -1;
        double best = DBL_MAX;
        for (std::size_t b = 0; b < items.size(); ++b) {
            const double d = distance3d(items[a]->_pos, items[b]->_pos);
            if (b != a && d < best) {
                best = d;
                nearest = static_cast<int>(b);
            }
        }
        Cluster* c = clusters.add(new Cluster(static_cast<int>(clusters.list.size()), items[a], network));
        if (nearest >= 0) c->addNode(items[nearest], network);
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
            // The centre of the union is looked for only for the merge taken.
            a->merge(network, *b, true);
            clusters.remove(b);
            costs.merged(i, j);
            c = clusters.list.size();
            const double done = 1.0 - double(c - target) / double(c0 - target);
            phases.at(done);
            std::printf("progress %g\n", done * 100.0);
            if (c <= target) break;
        }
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
