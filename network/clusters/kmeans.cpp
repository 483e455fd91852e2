#include "kmeans.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>

#include "element.h"
#include "network.h"
#include "progress.h"
#include "random_source.h"
#include "search.h"

namespace NetworkTool {

std::vector<Node*> clusterItems(const ElementLayer& layer) {
    std::vector<Node*> items;
    items.reserve(static_cast<std::size_t>(layer.elements.size()));
    for (const Element& e : layer.elements)
        if (e._nearest) items.push_back(e._nearest);
    return items;
}

void resetClusterLabels(cNetwork& network) {
    for (Node* n : network._nodes) n->_labels.assign(1, -1.0);
}

namespace {

// The items grouped by label: runs of equal labels (from 0 up) after a stable sort; unassigned items
// (label -1) belong to no group.
struct Groups {
    std::vector<std::vector<Node*>> members;
    std::vector<int> labels;  // the label of each group
};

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

// The centre of every group: the node nearest to the mean position (Euclidean) or the median node
// (network). A group without a median keeps the centre it had (the entry of `previous` at its label),
// or, without one, takes its first item. Empty when stopped.
std::vector<Node*> groupCenters(cNetwork& network, const Groups& groups, bool euclid,
                                const std::vector<Node*>& previous, Progress* progress) {
    std::vector<Node*> centers;
    for (std::size_t g = 0; g < groups.members.size(); ++g) {
        if (stopRequested(progress)) return {};
        const std::vector<Node*>& m = groups.members[g];
        Node* c = nullptr;
        if (euclid) {
            Point3d sum;
            for (const Node* n : m) sum += n->_pos;
            c = nearestNode(network, sum / static_cast<double>(m.size()), false);
        } else {
            c = medianNode(network, m, nullptr, progress);
            if (stopRequested(progress)) return {};
            const int label = groups.labels[g];
            if (!c && label >= 0 && label < static_cast<int>(previous.size())) c = previous[label];
        }
        if (!c) c = m.front();
        centers.push_back(c);
    }
    return centers;
}

// Gives every item the number of its nearest centre (the lowest number among equals), or -1 when it
// reaches none. Returns the number of changed labels, -1 when stopped.
int assignLabels(cNetwork& network, std::vector<Node*>& items, const std::vector<Node*>& centers, bool euclid,
                 Progress* progress) {
    int changed = 0;
    for (Node* item : items) {
        if (stopRequested(progress)) return -1;
        if (!euclid) dijkstraSimple(item, network, false, false, false);
        int best = -1;
        double bestDistance = DBL_MAX;
        for (std::size_t g = 0; g < centers.size(); ++g) {
            const double d = euclid ? distance3d(item->_pos, centers[g]->_pos) : centers[g]->_distance;
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(g);
            }
        }
        if (best != static_cast<int>(clusterLabel(item))) {
            setClusterLabel(item, best);
            ++changed;
        }
    }
    return changed;
}

// The iterations from the current labels, then the clusters of the final groups. `previous` holds the
// centre of every initial label, where there is one. `stepProgress` is called with the number of
// changed labels of each iteration. Empty when stopped.
template <typename StepProgress>
std::vector<Cluster> iterate(cNetwork& network, std::vector<Node*>& items, bool euclid,
                             std::vector<Node*> previous, Progress* progress, const char* name,
                             StepProgress stepProgress) {
    for (int iteration = 0;; ++iteration) {
        Groups groups = formGroups(items);
        std::vector<Node*> centers = groupCenters(network, groups, euclid, previous, progress);
        if (stopRequested(progress)) return {};
        const int changed = assignLabels(network, items, centers, euclid, progress);
        if (changed < 0) return {};
        stepProgress(iteration, changed);
        // The new labels number this iteration's groups.
        previous = std::move(centers);
        if (changed == 0) break;
        if (iteration + 1 >= kKmeansMaxIterations) {
            std::printf("%s: the labels still changed after %d iterations; the last grouping is kept\n", name,
                        kKmeansMaxIterations);
            break;
        }
    }
    Groups groups = formGroups(items);
    const std::vector<Node*> centers = groupCenters(network, groups, euclid, previous, progress);
    if (stopRequested(progress)) return {};
    std::vector<Cluster> result;
    const std::size_t count = groups.members.size();
    for (std::size_t g = 0; g < count; ++g) {
        Node* c = centers[g];
        const NodeSet members(groups.members[g].begin(), groups.members[g].end());
        result.emplace_back(c->_id, network, c, members, euclid);
        const double w = g + 1 == count ? 1.0 : static_cast<double>(g) / static_cast<double>(count);
        result.back().setValue(w);
    }
    return result;
}

bool refused(int k, const char* name) {
    if (k >= 1) return false;
    std::printf("%s: %d cluster(s) asked for; at least 1 is needed\n", name, k);
    return true;
}

// Label := the index of the nearest seed (the lowest among equals), -1 when no seed is reached.
bool labelByNearestSeed(cNetwork& network, std::vector<Node*>& items, const std::vector<Node*>& seeds,
                        Progress* progress) {
    for (Node* item : items) {
        if (stopRequested(progress)) return false;
        if (seeds.empty()) {
            setClusterLabel(item, 0);
            continue;
        }
        dijkstraSimple(item, network, false, false, false);
        int best = -1;
        double bestDistance = DBL_MAX;
        for (std::size_t s = 0; s < seeds.size(); ++s)
            if (seeds[s]->_distance < bestDistance) {
                bestDistance = seeds[s]->_distance;
                best = static_cast<int>(s);
            }
        setClusterLabel(item, best);
    }
    return true;
}

std::vector<Cluster> seededRun(cNetwork& network, std::vector<Node*>& items, const std::vector<Node*>& seeds,
                               Progress* progress) {
    if (!labelByNearestSeed(network, items, seeds, progress)) return {};
    return iterate(network, items, false, seeds, progress, "NetworkTool::kmeans_pp", [&](int, int) {
        if (progress && progress->value() < 99.9) progress->set(progress->value() + 0.01);
    });
}

}  // namespace

std::vector<Cluster> kmeans(cNetwork& network, const ElementLayer& layer, int k, Progress* progress,
                            bool euclid, RandomSource* random) {
    std::printf("NetworkTool::kmeans\n");
    setProgress(progress, 0.0);
    if (refused(k, "NetworkTool::kmeans")) return {};
    std::optional<RandomSource> clock;
    if (!random) random = &clock.emplace(RandomSource::fromClock());
    resetClusterLabels(network);
    std::vector<Node*> items = clusterItems(layer);
    for (Node* item : items) setClusterLabel(item, random->below(k));
    double first = 100.0;
    return iterate(
        network, items, euclid, {}, progress, "NetworkTool::kmeans", [&](int iteration, int changed) {
            const double r = iteration == 0 ? 100.0 : first;
            if (iteration == 0) first = changed;
            setProgress(progress, r > 0.0 ? std::clamp((r - changed) / r * 100.0, 0.0, 100.0) : 100.0);
        });
}

std::vector<Cluster> kmeans_pp(cNetwork& network, const ElementLayer& layer, int k, Progress* progress,
                               RandomSource* random) {
    setProgress(progress, 0.0);
    std::printf("NetworkTool::kmeans_pp\n");
    if (refused(k, "NetworkTool::kmeans_pp")) return {};
    std::optional<RandomSource> clock;
    if (!random) random = &clock.emplace(RandomSource::fromClock());
    resetClusterLabels(network);
    std::vector<Node*> items = clusterItems(layer);
    const std::size_t n = items.size();
    if (n == 0) return {};

    std::vector<Node*> seeds{items[static_cast<std::size_t>(random->below(static_cast<int>(n)))]};
    std::vector<Node*> candidates;
    for (Node* item : items)
        if (item != seeds.front()) candidates.push_back(item);
    NodeSet distinct(items.begin(), items.end());
    double visited = 0.0;
    const double steps = static_cast<double>(n) * (k - 1);
    for (int s = 1; s < k; ++s) {
        double total = 0.0;
        for (Node* item : items) {
            if (stopRequested(progress)) return {};
            dijkstraSimple(item, network, false, false, false);
            double w = 0.0;
            for (const Node* seed : seeds) w += seed->_distance * seed->_distance;
            // An item that cannot reach every seed (an infinite weight) is never drawn.
            if (!std::isfinite(w)) w = 0.0;
            item->_weight = w;
            total += w;
            setProgress(progress, visited / steps * 100.0);
            visited += 1.0;
        }
        if (total > 0.0)
            for (Node* node : distinct) node->_weight /= total;
        Node* next = roulettePick(candidates, *random);
        if (!next) {
            std::printf("NetworkTool::kmeans_pp: no further seed can be drawn; %zu seed(s)\n", seeds.size());
            break;
        }
        seeds.push_back(next);
        candidates.erase(std::find(candidates.begin(), candidates.end(), next));
    }
    return seededRun(network, items, seeds, progress);
}

std::vector<Cluster> kmeans_pp(cNetwork& network, const ElementLayer& layer, const std::vector<Node*>& seeds,
                               int k, Progress* progress) {
    setProgress(progress, 0.0);
    std::printf("NetworkTool::kmeans_pp (seeded)\n");
    if (refused(k, "NetworkTool::kmeans_pp")) return {};
    resetClusterLabels(network);
    std::vector<Node*> items = clusterItems(layer);
    std::vector<Node*> given;
    for (Node* s : seeds)
        if (s) given.push_back(s);
    return seededRun(network, items, given, progress);
}

}  // namespace NetworkTool
