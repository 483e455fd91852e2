// The clusterings against plain references: each method written out with one search per step
// (NetworkTool::dijkstraSimple and NetworkTool::medianNode, as the algorithms describe them), on random
// street graphs with one-way and sloped streets and switched-off nodes, for several seeds, k and thread
// counts. Everything the clustering leaves must be the same: the clusters (ids, centres, members,
// branch routes), the node labels and display values, the published Ward grouping and the merge log.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>

#include "cluster.h"
#include "cluster_distances.h"
#include "element.h"
#include "graph_fixture.h"
#include "kmeans.h"
#include "origin_runner.h"
#include "progress.h"
#include "random_source.h"
#include "search.h"
#include "search_graph.h"
#include "ward.h"

using namespace NetworkTool;

namespace plain {

// The groups of one round: members[g] holds the items whose cluster label is labels[g], so the two
// vectors always have the same length. The labels need not run 0, 1, 2: with items labelled 0, 2
// and 2 there are two groups, with labels 0 and 2.
struct Groups {
    std::vector<std::vector<Node*>> members;
    std::vector<int> labels;
};

// Sorts the caller's items in place by labelLess, which has to put equal labels next to each
// other, and then cuts the sorted list wherever the label changes. Items labelled below 0 (an item
// that reached no centre gets -1) join no group. The sort is stable, so items with the same label
// keep their order, and each group's member order is the same every run.
Groups formGroups(std::vector<Node*>& items) {
    std::stable_sort(items.begin(), items.end(), labelLess);
    Groups g;
    for (Node* item : items) {
        const double label = clusterLabel(item);
        if (label < 0.0) continue;
        if (g.labels.empty() || g.labels.back() != static_cast<int>(label)) {
            g.labels.push_back(static_cast<int>(label));
            g.members.emplace_back();
        }
        g.members.back().push_back(item);
    }
    return g;
}

// One centre per group, in group order. In the plane it is the node nearest the mean position of
// the members. On the network it is medianNode of the members. When there is no median (no node is
// reached from every member), the previous centre of that label is used. If there is none of those
// either, the group's first member is the centre.
std::vector<Node*> centres(cNetwork& net, const Groups& groups, bool euclid,
                           const std::vector<Node*>& previous) {
    std::vector<Node*> out;
    for (std::size_t g = 0; g < groups.members.size(); ++g) {
        const std::vector<Node*>& m = groups.members[g];
        Node* c = nullptr;
        if (euclid) {
            Point3d sum;
            for (const Node* n : m) sum += n->_pos;
            c = nearestNode(net, sum / static_cast<double>(m.size()), false);
        } else {
            c = medianNode(net, m);
            const int label = groups.labels[g];
            // `previous` is indexed by cluster label, not by group index. After the first assign
            // the labels equal group indices, and from kmeansPP and seeded they are seed indices,
            // so the label always points at the centre it was given.
            if (!c && label < static_cast<int>(previous.size())) c = previous[label];
        }
        out.push_back(c ? c : m.front());
    }
    return out;
}

// Gives each item the index of its nearest centre and counts how many labels changed. On the
// network, the distance is the search distance from the item to each centre. In the plane it is
// the straight-line distance.
int assign(cNetwork& net, std::vector<Node*>& items, const std::vector<Node*>& c, bool euclid) {
    int changed = 0;
    for (Node* item : items) {
        if (!euclid) dijkstra(item, net);
        int best = -1;
        double bestDistance = DBL_MAX;
        for (std::size_t g = 0; g < c.size(); ++g) {
            const double d = euclid ? distance3d(item->_pos, c[g]->_pos) : c[g]->_distance;
            // Strict less-than: on a tie the lower group index wins. When no centre is reached,
            // every distance stays DBL_MAX, best stays -1, and the item becomes unassigned.
            if (d < bestDistance) bestDistance = d, best = static_cast<int>(g);
        }
        // The new label is a group index, not the old label. Labels 0 and 2 are renumbered to 0
        // and 1 and count as changes even when no member moved, which forces one more round.
        if (best != static_cast<int>(clusterLabel(item))) {
            setClusterLabel(item, best);
            ++changed;
        }
    }
    return changed;
}

std::vector<Cluster> iterate(cNetwork& net, std::vector<Node*>& items, bool euclid,
                             std::vector<Node*> previous) {
    // Rounds of grouping, centring and assigning, until a round changes no label or
    // kKmeansMaxIterations rounds have run. Each round's centres become `previous`, the fallback
    // for groups without a median in the next round.
    for (int iteration = 0;; ++iteration) {
        Groups groups = formGroups(items);
        std::vector<Node*> c = centres(net, groups, euclid, previous);
        const int changed = assign(net, items, c, euclid);
        previous = std::move(c);
        if (changed == 0 || iteration + 1 >= kKmeansMaxIterations) break;
    }
    // The clusters come from the last labels, with centres computed once more from them. The
    // loop's own centres belong to the labels before the last assign.
    Groups groups = formGroups(items);
    const std::vector<Node*> c = centres(net, groups, euclid, previous);
    std::vector<Cluster> result;
    const std::size_t count = groups.members.size();
    for (std::size_t g = 0; g < count; ++g) {
        result.emplace_back(c[g]->_id, net, c[g], NodeSet(groups.members[g].begin(), groups.members[g].end()),
                            euclid);
        // Display values step by 1/count, and the last group gets exactly 1. With three groups the
        // values are 0, 1/3 and 1.
        result.back().setValue(g + 1 == count ? 1.0 : double(g) / double(count));
    }
    return result;
}

// Plain k-means: every item starts in a random cluster below k. The random draws go one per item,
// in item order, so the real run matches only if it draws from the same RandomSource in that same
// order.
std::vector<Cluster> kmeans(cNetwork& net, const ElementLayer& layer, int k, bool euclid,
                            RandomSource& random) {
    resetClusterLabels(net);
    std::vector<Node*> items = clusterItems(layer);
    for (Node* item : items) setClusterLabel(item, random.below(k));
    return iterate(net, items, euclid, {});
}

// Labels each item with the index of the nearest seed, by the search distance from the item to the
// seed. With no seeds, every item gets label 0 and the items form one group. On ties the earlier
// seed wins, so a repeated seed never takes an item. An item that reaches no seed gets -1.
void labelByNearestSeed(cNetwork& net, std::vector<Node*>& items, const std::vector<Node*>& seeds) {
    for (Node* item : items) {
        if (seeds.empty()) {
            setClusterLabel(item, 0);
            continue;
        }
        dijkstra(item, net);
        int best = -1;
        double bestDistance = DBL_MAX;
        for (std::size_t s = 0; s < seeds.size(); ++s)
            if (seeds[s]->_distance < bestDistance) bestDistance = seeds[s]->_distance, best = int(s);
        setClusterLabel(item, best);
    }
}

// k-means++ with a reference search per item for every new seed. The first seed is drawn
// uniformly. Each further seed is drawn by roulettePick among the items other than the first seed,
// with weights from the squared search distances to the seeds so far. Then the items are labelled
// by their nearest seed and iterated, with the seeds as the fallback centres.
std::vector<Cluster> kmeansPP(cNetwork& net, const ElementLayer& layer, int k, RandomSource& random) {
    resetClusterLabels(net);
    std::vector<Node*> items = clusterItems(layer);
    const std::size_t n = items.size();
    if (n == 0) return {};
    std::vector<Node*> seeds{items[static_cast<std::size_t>(random.below(static_cast<int>(n)))]};
    // A first seed that the largest group of items that reach each other cannot reach is drawn again
    // among the items that group reaches.
    const SearchGraph graph(net);
    const std::vector<char> reached = reachedFromLargestGroup(graph, items);
    if (!reached[std::size_t(graph.indexOf(seeds[0]))]) {
        std::vector<Node*> drawable;
        for (Node* item : items)
            if (reached[std::size_t(graph.indexOf(item))]) drawable.push_back(item);
        // The second draw takes one more value from `random`, so the draws after it shift. The
        // real run has to redraw the same way for the outcomes to agree.
        seeds[0] = drawable[static_cast<std::size_t>(random.below(static_cast<int>(drawable.size())))];
    }
    std::vector<Node*> candidates;
    // Every entry equal to the first seed is left out, including the copies of an item listed
    // twice.
    for (Node* item : items)
        if (item != seeds.front()) candidates.push_back(item);
    const NodeSet distinct(items.begin(), items.end());
    for (int s = 1; s < k; ++s) {
        double total = 0.0;
        for (Node* item : items) {
            dijkstra(item, net);
            double w = 0.0;
            // The weight sums the squares over all seeds so far. An item that cannot reach one of
            // the seeds adds DBL_MAX squared, which is infinite. The next line turns that into 0,
            // so such an item is never drawn.
            for (const Node* seed : seeds) w += seed->_distance * seed->_distance;
            if (!std::isfinite(w)) w = 0.0;
            item->_weight = w;
            total += w;
        }
        // The weights are divided through the distinct nodes, not the item list, so an item listed
        // twice is divided only once. When the total is 0, the weights stay at 0, roulettePick
        // returns null, and the loop ends with fewer than k seeds.
        if (total > 0.0)
            for (Node* node : distinct) node->_weight /= total;
        Node* next = roulettePick(candidates, random);
        if (!next) break;
        seeds.push_back(next);
        // Only the first occurrence of the drawn item leaves the candidates.
        candidates.erase(std::find(candidates.begin(), candidates.end(), next));
    }
    labelByNearestSeed(net, items, seeds);
    return iterate(net, items, false, seeds);
}

// Runs from given seeds: the items are labelled by their nearest seed and iterated, with the seeds
// as the fallback centres.
std::vector<Cluster> seeded(cNetwork& net, const ElementLayer& layer, const std::vector<Node*>& seeds) {
    resetClusterLabels(net);
    std::vector<Node*> items = clusterItems(layer);
    labelByNearestSeed(net, items, seeds);
    return iterate(net, items, false, seeds);
}

// The network Ward clustering: the median of a union is the least sum of its two clusters' summed
// distances (each cluster's sums added up as its parts merged); where those sums are not kept, the
// median of the union's members (clusterCost).
std::vector<Cluster> ward(cNetwork& net, const ElementLayer& layer, int k, std::vector<PCluster>& published,
                          QStringList& log, bool kept) {
    // Items listed twice are kept once, in the order of their first appearance. This holds for
    // every step below, which indexes the items 0..n-1.
    resetClusterLabels(net);
    std::vector<Node*> items;
    NodeSet seen;
    for (Node* n : clusterItems(layer))
        if (seen.insert(n).second) items.push_back(n);
    const std::size_t n = items.size();
    std::vector<std::vector<double>> rows(n);
    std::vector<int> nearest(n, -1);
    // rows[a][i] is the search distance from item a to the i-th node of the network. nearest[a] is
    // the item closest to a, with ties going to the lower index; it stays -1 when a reaches no
    // other item.
    for (std::size_t a = 0; a < n; ++a) {
        dijkstra(items[a], net);
        for (const Node* v : net._nodes) rows[a].push_back(v->_distance);
        double best = DBL_MAX;
        for (std::size_t b = 0; b < n; ++b)
            if (b != a && items[b]->_distance < best) best = items[b]->_distance, nearest[a] = int(b);
    }
    std::vector<bool> paired(n, false);
    std::vector<std::pair<int, int>> mutual;
    for (std::size_t a = 0; a < n; ++a) {
        const int b = nearest[a];
        // A pair is recorded once, from its lower index. The paired flags keep an item from
        // joining two pairs.
        if (b < 0 || std::size_t(b) < a || paired[a] || paired[b]) continue;
        if (nearest[b] == int(a)) {
            mutual.emplace_back(int(a), b);
            paired[a] = paired[b] = true;
        }
    }
    std::vector<std::unique_ptr<Cluster>> owned;
    std::vector<Cluster*> list;
    std::map<const Cluster*, std::vector<double>> sums;
    auto add = [](std::vector<double>& to, const std::vector<double>& from) {
        for (std::size_t i = 0; i < to.size(); ++i) to[i] += from[i];
    };
    // A cluster's id is its position in `list` when it is made. The unpaired items come first, in
    // item order, then the mutual pairs. sums[c] accumulates the rows of the cluster's members
    // node by node.
    auto newCluster = [&](int item) {
        owned.push_back(std::make_unique<Cluster>(int(list.size()), items[item], net));
        list.push_back(owned.back().get());
        sums[list.back()] = rows[item];
        return list.back();
    };
    for (std::size_t a = 0; a < n; ++a)
        if (!paired[a]) newCluster(int(a));
    for (const auto& p : mutual) {
        Cluster* c = newCluster(p.first);
        c->addNode(items[p.second], net);
        add(sums[c], rows[p.second]);
    }
    // Writes the current grouping. Each member is labelled with its cluster's position in `list`,
    // and each item's display value is that label divided by k, not by the number of clusters.
    // With k 3, the cluster at position 2 gives 2/3.
    auto publish = [&]() {
        published.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            for (Node* m : list[i]->_nodes) setClusterLabel(m, double(i));
            published.push_back(
                {std::vector<Node*>(list[i]->_nodes.begin(), list[i]->_nodes.end()), list[i]->_center});
        }
        for (Node* m : items) m->_value = clusterLabel(m) / double(k);
    };
    publish();
    auto unionCost = [&](const Cluster& a, const Cluster& b) -> std::pair<double, Node*> {
        NodeSet all = a._nodes;
        all.insert(b._nodes.begin(), b._nodes.end());
        // When `kept` is false, the cost and median of the union come from clusterCost.
        if (!kept) return clusterCost(net, all, false);
        if (all.size() == 1) return {0.0, *all.begin()};
        const std::vector<double>& sa = sums[&a];
        const std::vector<double>& sb = sums[&b];
        Node* centre = nullptr;
        double best = DBL_MAX;
        // The centre is the node with the least summed distance from all members of both clusters.
        // Ties go to the earlier node. A node that some member cannot reach has DBL_MAX in its
        // sum, which keeps the sum at DBL_MAX or above, so that node is skipped.
        for (std::size_t i = 0; i < net._nodes.size(); ++i)
            if (sa[i] + sb[i] < DBL_MAX && (!centre || sa[i] + sb[i] < best))
                centre = net._nodes[i], best = sa[i] + sb[i];
        if (!centre) centre = *all.begin();
        // The cost is measured by a search from the chosen centre to each member. A member it does
        // not reach adds kUnreachedSquaredDistance instead of an infinite square.
        dijkstra(centre, net);
        double cost = 0.0;
        for (const Node* m : all)
            cost += m->_distance < DBL_MAX ? m->_distance * m->_distance : kUnreachedSquaredDistance;
        return {cost, centre};
    };
    // Up to five other clusters whose centres are nearest to the centre of `from`, by search
    // distance; ties go to the lower id. With onlyLater set, only clusters after `from` in the
    // list are considered, so that build looks at each pair once.
    auto nearestClusters = [&](Cluster* from, bool onlyLater) {
        dijkstra(from->_center, net);
        std::vector<Cluster*> others;
        bool after = false;
        for (Cluster* c : list) {
            if (c == from)
                after = true;
            else if (!onlyLater || after)
                others.push_back(c);
        }
        std::stable_sort(others.begin(), others.end(), [](const Cluster* a, const Cluster* b) {
            if (a->_center->_distance != b->_center->_distance)
                return a->_center->_distance < b->_center->_distance;
            return a->_id < b->_id;
        });
        if (others.size() > 5) others.resize(5);
        return others;
    };
    std::multiset<ClusterPair> candidates;
    auto addCandidate = [&](Cluster* a, Cluster* b) {
        // A candidate's cost is the increase from merging: the union's cost minus both clusters'
        // own costs. A non-finite increase is stored as DBL_MAX.
        const double cost = unionCost(*a, *b).first - a->_cost - b->_cost;
        candidates.emplace(a, b, std::isfinite(cost) ? cost : DBL_MAX);
    };
    // Each call adds two log entries: the cluster count followed by ": ", and the member counts,
    // each followed by a space. For three clusters of sizes 2, 1 and 1 these are "3: " and "2 1 1
    // ".
    auto counts = [&]() {
        log << QString("%1: ").arg(list.size());
        QString sizes;
        for (const Cluster* c : list) sizes += QString("%1 ").arg(c->_nodes.size());
        log << sizes;
    };
    auto build = [&]() {
        candidates.clear();
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            for (Cluster* b : nearestClusters(list[i], true)) addCandidate(list[i], b);
    };
    std::size_t h = list.size();
    // Merging happens only while there are more clusters than k. The log gets one count line
    // before each merge and one at the end.
    if (h > std::size_t(k)) {
        build();
        while (true) {
            counts();
            // When the candidates run out, they are rebuilt over all clusters. If there are still
            // none, the merging stops above k.
            if (candidates.empty()) {
                build();
                if (candidates.empty()) break;
            }
            // The best candidate is the first in the multiset's order.
            const ClusterPair best = *candidates.begin();
            Cluster* s = *best._pair.begin();
            Cluster* t = *best._pair.rbegin();
            // The union cost is taken before t's sums are added to s's. unionCost reads both
            // clusters' sums and adds them itself, so taking it afterwards would count t twice.
            const auto merged = unionCost(*s, *t);
            add(sums[s], sums[t]);
            s->absorb(*t, merged.first, merged.second);
            // Every candidate that involves s or t is dropped: t is gone, and s has a new cost and
            // centre. Candidates among the other clusters stay as they were.
            for (auto it = candidates.begin(); it != candidates.end();)
                it = it->_pair.count(s) || it->_pair.count(t) ? candidates.erase(it) : std::next(it);
            // t leaves the list, but `owned` keeps it alive, so the pointers kept as keys in
            // `sums` stay valid until the function returns.
            list.erase(std::find(list.begin(), list.end(), t));
            for (Cluster* b : nearestClusters(s, false)) addCandidate(s, b);
            h = list.size();
            publish();
            if (h <= std::size_t(k) || h == 1) break;
        }
    }
    counts();
    std::vector<Cluster> result;
    for (std::size_t i = 0; i < list.size(); ++i) {
        result.emplace_back(int(i), net, list[i]->_center, list[i]->_nodes, false);
        // The final values use the cluster count h, not k as publish does. The last cluster gets
        // 1.
        result.back().setValue(i + 1 == h ? 1.0 : double(i) / double(h));
    }
    return result;
}

// The straight-line Ward clustering: every item with its nearest other item as a cluster of two (network
// cost and centre by Cluster::addNode), the overlaps resolved, then merges over all pairs.
std::vector<Cluster> wardEuclid(cNetwork& net, const ElementLayer& layer, int k) {
    // Straight-line Ward. An item with no other item stays alone. The nearest other item is found
    // by straight-line distance, with ties going to the lower index.
    resetClusterLabels(net);
    std::vector<Node*> items;
    NodeSet seen;
    for (Node* n : clusterItems(layer))
        if (seen.insert(n).second) items.push_back(n);
    std::vector<std::unique_ptr<Cluster>> list;
    for (std::size_t a = 0; a < items.size(); ++a) {
        int nearest = -1;
        double best = DBL_MAX;
        for (std::size_t b = 0; b < items.size(); ++b) {
            const double d = distance3d(items[a]->_pos, items[b]->_pos);
            if (b != a && d < best) best = d, nearest = int(b);
        }
        list.push_back(std::make_unique<Cluster>(int(list.size()), items[a], net));
        if (nearest >= 0) list.back()->addNode(items[nearest], net);
    }
    // Passes repeat until one finds no node shared by two clusters. For each earlier cluster, the
    // first overlap found is removed from whichever cluster has its centroid farther from the
    // shared node; on equal distances the earlier cluster loses it. Clusters left without members
    // are removed after each pass.
    for (bool shared = true; shared;) {
        shared = false;
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            Cluster& a = *list[i];
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                Cluster& b = *list[j];
                if (a._nodes.empty() || b._nodes.empty()) continue;
                Node* m = a.commonNode(b);
                if (!m) continue;
                shared = true;
                if (distance3d(a._centroid, m->_pos) < distance3d(b._centroid, m->_pos))
                    b._nodes.erase(m);
                else
                    a._nodes.erase(m);
                break;
            }
        }
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& c) { return c->_nodes.empty(); }),
                   list.end());
    }
    // Each step merges the pair with the least increase in cost, found over all pairs. On ties the
    // first pair in (i, j) order wins. When no pair has a finite increase, the merging stops while
    // there are still more than k clusters.
    while (list.size() > std::size_t(k)) {
        double best = DBL_MAX;
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                double v = list[i]->mergedCost(net, *list[j], true).first - list[i]->_cost - list[j]->_cost;
                if (!std::isfinite(v)) v = DBL_MAX;
                if (v < best) best = v, bi = i, bj = j;
            }
        if (best == DBL_MAX) break;
        list[bi]->merge(net, *list[bj], true);
        list.erase(list.begin() + long(bj));
    }
    std::vector<Cluster> result;
    for (std::size_t i = 0; i < list.size(); ++i) {
        result.emplace_back(int(i), net, list[i]->_center, list[i]->_nodes, true);
        result.back().setValue(i + 1 == list.size() ? 1.0 : double(i) / double(list.size()));
    }
    return result;
}

}  // namespace plain

namespace {

// One element per node, at the node's position, with no name and with _nearest set to that node.
ElementLayer layerOf(const std::vector<Node*>& nodes) {
    ElementLayer layer;
    for (Node* n : nodes) {
        Element e(n->_pos, QString());
        e._nearest = n;
        layer.elements.append(e);
    }
    return layer;
}

// Everything a clustering leaves, written out so that a difference shows where it is.
std::string outcome(const TestGraph& g, const std::vector<Cluster>& clusters,
                    const std::vector<PCluster>* published = nullptr, const QStringList* log = nullptr) {
    std::ostringstream out;
    out.precision(17);
    for (const Cluster& c : clusters) {
        out << "cluster " << c._id << " centre " << (c._center ? c._center->_id : -1) << " members";
        for (const Node* n : c._nodes) out << ' ' << n->_id;
        out << " no_branch " << c._no_branch << " branches";
        for (const Route& r : c._branch) {
            out << " [";
            for (const Node* n : r._nodes) out << ' ' << n->_id;
            out << " ]";
        }
        out << '\n';
    }
    out << "labels";
    for (const Node* n : g.n) {
        out << ' ';
        for (double l : n->_labels) out << l << ';';
    }
    out << "\nvalues";
    for (const Node* n : g.n) out << ' ' << n->_value;
    out << '\n';
    if (published)
        for (const PCluster& p : *published) {
            out << "published centre " << p._center->_id << " members";
            for (const Node* n : p._nodes) out << ' ' << n->_id;
            out << '\n';
        }
    if (log) out << "log " << qPrintable(log->join('|')) << '\n';
    return out.str();
}

// Both runs use the same graph, so these marker values are put in before each run. A field that
// one method writes and the other leaves alone then shows as a difference, instead of the second
// run taking over what the first left.
void resetNodes(TestGraph& g) {
    for (Node* n : g.n) {
        n->_sum_distance = -3.0;
        n->_value = -7.0;
        n->_labels = {3.0, 5.0};
        n->_weight = 0.0;
    }
}

enum class Method { Kmeans, KmeansEuclid, KmeansPP, Seeded, Ward, WardEuclid };

struct MethodCase {
    const char* name;
    Method method;
};

const MethodCase kMethods[] = {
    {"kmeans", Method::Kmeans},      {"kmeans_euclid", Method::KmeansEuclid},
    {"kmeans_pp", Method::KmeansPP}, {"seeded", Method::Seeded},
    {"ward", Method::Ward},          {"ward_euclid", Method::WardEuclid},
};

class PlainReference : public ::testing::TestWithParam<MethodCase> {
protected:
    // Each test works in its own temporary directory, because the real Ward run writes
    // kWardLogFile into the current directory and takeLog reads it from there.
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _previous = QDir::currentPath();
        QDir::setCurrent(_dir.path());
    }
    // The thread count and the kept-distances setting apply to the whole program, so they go back
    // to 0 after each test.
    void TearDown() override {
        QDir::setCurrent(_previous);
        setMeasureThreadCount(0);
        setKeptClusterDistances(0);
    }
    // Reads the real run's log and deletes the file, so that the next run does not read old lines.
    // The empty entry after the final newline is dropped. A missing file gives an empty list.
    QStringList takeLog() {
        QFile f(kWardLogFile);
        QStringList lines;
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            lines = QString::fromUtf8(f.readAll()).split('\n');
            if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
            f.close();
            f.remove();
        }
        return lines;
    }

    // The clustering of `items` by the method, by the plain reference (`plainRun`) or the real one.
    std::string run(TestGraph& g, const std::vector<Node*>& items, int k, std::uint32_t seed, bool plainRun,
                    bool kept) {
        resetNodes(g);
        const ElementLayer layer = layerOf(items);
        RandomSource random(seed);
        Progress progress;
        std::vector<PCluster> published;
        QStringList log;
        std::vector<Cluster> clusters;
        // The seeds of the seeded run: a few items, one of them missing (null) and one repeated.
        std::vector<Node*> seeds;
        // Seeds start at item seed % 3 and step by 5, up to k of them, and then the first seed is
        // repeated. With seed 1 and k 3 this gives items 1, 6, 11 and 1 again. In `given` a null
        // goes in at the middle, giving 1, 6, null, 11, 1. The reference gets the list without the
        // null, so the comparison expects the null to leave the outcome unchanged.
        for (std::size_t i = seed % 3; i < items.size() && seeds.size() < std::size_t(k); i += 5)
            seeds.push_back(items[i]);
        if (!seeds.empty()) seeds.push_back(seeds.front());
        std::vector<Node*> given = seeds;
        given.insert(given.begin() + long(given.size() / 2), nullptr);
        switch (GetParam().method) {
            case Method::Kmeans:
            case Method::KmeansEuclid: {
                const bool euclid = GetParam().method == Method::KmeansEuclid;
                clusters = plainRun ? plain::kmeans(g.net, layer, k, euclid, random)
                                    : kmeans(g.net, layer, k, &progress, euclid, &random);
                break;
            }
            case Method::KmeansPP:
                clusters = plainRun ? plain::kmeansPP(g.net, layer, k, random)
                                    : kmeans_pp(g.net, layer, k, &progress, &random);
                break;
            case Method::Seeded:
                clusters = plainRun ? plain::seeded(g.net, layer, seeds)
                                    : kmeans_pp(g.net, layer, given, k, &progress);
                break;
            case Method::Ward:
                if (plainRun) {
                    clusters = plain::ward(g.net, layer, k, published, log, kept);
                } else {
                    clusters = ward(g.net, layer, k, &progress, &published);
                    log = takeLog();
                }
                // Ward returns early, with the published grouping and the log in its outcome. Its
                // outcome skips the stop check and the node sums.
                return outcome(g, clusters, &published, &log);
            case Method::WardEuclid:
                clusters =
                    plainRun ? plain::wardEuclid(g.net, layer, k) : wardEuclid(g.net, layer, k, &progress);
                break;
        }
        if (!plainRun) {
            EXPECT_FALSE(progress.stopRequested());
        }
        std::string out = outcome(g, clusters);
        // The network k-means variants leave every node's sum of distances as the last median left it.
        if (GetParam().method != Method::KmeansEuclid && GetParam().method != Method::WardEuclid) {
            std::ostringstream sums;
            sums.precision(17);
            sums << "sums";
            for (const Node* n : g.n) sums << ' ' << n->_sum_distance;
            out += sums.str();
        }
        return out;
    }

    QTemporaryDir _dir;
    QString _previous;
};

}  // namespace

// Random graphs: some nodes switched off (among them items), one switched off with a street still on,
// nodes scattered in the plane so that straight-line and network neighbours differ, some items listed
// twice.
TEST_P(PlainReference, SameClustersOnRandomStreetGraphs) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed)
        for (bool integerCosts : {true, false}) {
            TestGraph g;
            randomGraph(g, 48, 30, seed, integerCosts);
            std::mt19937 rng(seed * 7919u);
            std::uniform_int_distribution<int> coordinate(0, 30);
            // Nodes are placed at random on the x-z plane, from 0 to 30. Two networked neighbours
            // can then lie far apart in the plane.
            for (Node* n : g.n) n->_pos = Point3d(coordinate(rng), 0.0, coordinate(rng));
            // A switched-off node whose street is still on: searches from it still leave along it.
            Node* off = g.n[static_cast<std::size_t>(5 + seed % 7)];
            off->_active = false;
            std::vector<Node*> items;
            // Every other node becomes an item, starting at seed % 2. The switched-off node and
            // items 3 and 7 are added once more. For seeds 7 and 8 the switched-off node (5 and 6)
            // is already an item, so it is listed twice.
            for (std::size_t i = seed % 2; i < g.n.size(); i += 2) items.push_back(g.n[i]);
            items.push_back(off);
            items.push_back(items[3]);
            items.push_back(items[7]);
            for (int k : {1, 3, 6})
                for (int threads : {1, 8})
                    for (bool kept : {true, false}) {
                        SCOPED_TRACE("seed " + std::to_string(seed) + (integerCosts ? " integer" : " real") +
                                     " k " + std::to_string(k) + " threads " + std::to_string(threads) +
                                     (kept ? " distances kept" : " distances searched again"));
                        setMeasureThreadCount(threads);
                        setKeptClusterDistances(kept ? 0 : 1);
                        // The reference runs first and the real method second, on the same graph
                        // and seed. ASSERT_EQ ends the test at the first case that differs, so the
                        // trace names that case.
                        const std::string expected = run(g, items, k, seed, true, kept);
                        const std::string got = run(g, items, k, seed, false, kept);
                        ASSERT_EQ(got, expected);
                    }
        }
}

INSTANTIATE_TEST_SUITE_P(Methods, PlainReference, ::testing::ValuesIn(kMethods),
                         [](const auto& info) { return std::string(info.param.name); });
