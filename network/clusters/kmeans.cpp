#include "kmeans.h"

#include <QStringList>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "cluster_distances.h"
#include "cluster_progress.h"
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

// One k-means run: the items, their network distances (none for the straight-line variant), the
// progress and its phases.
struct Run {
    cNetwork& network;
    std::vector<Node*> items;
    bool euclid;
    Progress* progress;
    std::unique_ptr<ItemDistances> distances;
    PhaseProgress phases;

    Run(cNetwork& net, std::vector<Node*> its, bool straight, Progress* p)
        : network(net), items(std::move(its)), euclid(straight), progress(p), phases(p) {}
    bool stopped() const { return stopRequested(progress); }

    // The distances of the network variants; with them kept, the searches from every item take the
    // first `share` of the run.
    bool searchItems(double share) {
        if (euclid) return true;
        distances = std::make_unique<ItemDistances>(network, items);
        if (!distances->kept()) return !stopped();
        phases.next(share);
        return distances->searchItems(progress, [this](double f) { phases.at(f); });
    }
};

// The share of a run that the iterations take: iteration i ends at 1 - 1 / (i + 2), so that even the
// last of kKmeansMaxIterations still moves the progress visibly (halving what is left would leave the
// later ones below the resolution of the per cent value); within an iteration the centres take the
// first half and the labelling the second.
class IterationProgress {
public:
    IterationProgress(PhaseProgress& phases, int iteration) : _phases(phases) {
        _begin = 1.0 - 1.0 / (iteration + 1.0);
        _end = 1.0 - 1.0 / (iteration + 2.0);
    }
    StepDone part(int which) {
        return [this, which](double f) { _phases.at(_begin + (_end - _begin) * 0.5 * (which + f)); };
    }

private:
    PhaseProgress& _phases;
    double _begin, _end;
};

// The centre of every group: the node nearest to the mean position (Euclidean) or the median node
// (network). A group without a median keeps the centre it had (the entry of `previous` at its label),
// or, without one, takes its first item. Empty when stopped.
std::vector<Node*> groupCenters(Run& run, const Groups& groups, const std::vector<Node*>& previous,
                                const StepDone& done) {
    std::vector<Node*> centers;
    if (run.euclid) {
        for (const std::vector<Node*>& m : groups.members) {
            if (run.stopped()) return {};
            Point3d sum;
            for (const Node* n : m) sum += n->_pos;
            centers.push_back(nearestNode(run.network, sum / static_cast<double>(m.size()), false));
        }
        return centers;
    }
    if (!run.distances->medians(groups.members, centers, run.progress, done)) return {};
    for (std::size_t g = 0; g < centers.size(); ++g) {
        const int label = groups.labels[g];
        if (!centers[g] && label >= 0 && label < static_cast<int>(previous.size()))
            centers[g] = previous[label];
        if (!centers[g]) centers[g] = groups.members[g].front();
    }
    return centers;
}

// Gives every item the number of its nearest centre (the lowest number among equals), or -1 when it
// reaches none. Returns the number of changed labels, -1 when stopped.
int assignLabels(Run& run, const std::vector<Node*>& centers, const StepDone& done) {
    std::vector<double> d;
    if (!run.euclid && !run.distances->toTargets(run.items, centers, d, run.progress, done)) return -1;
    int changed = 0;
    const std::size_t g = centers.size();
    for (std::size_t i = 0; i < run.items.size(); ++i) {
        if ((i & 1023) == 0 && run.stopped()) return -1;
        Node* item = run.items[i];
        int best = -1;
        double bestDistance = DBL_MAX;
        for (std::size_t c = 0; c < g; ++c) {
            const double dc = run.euclid ? distance3d(item->_pos, centers[c]->_pos) : d[i * g + c];
            if (dc < bestDistance) {
                bestDistance = dc;
                best = static_cast<int>(c);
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
// centre of every initial label, where there is one. `stepDone` is called with the iteration and the
// number of changed labels of each. Empty when stopped.
template <typename StepDone>
std::vector<Cluster> iterate(Run& run, std::vector<Node*> previous, const char* name, StepDone stepDone) {
    run.phases.next(0.95);
    for (int iteration = 0;; ++iteration) {
        IterationProgress part(run.phases, iteration);
        Groups groups = formGroups(run.items);
        std::vector<Node*> centers = groupCenters(run, groups, previous, part.part(0));
        if (run.stopped()) return {};
        const int changed = assignLabels(run, centers, part.part(1));
        if (changed < 0) return {};
        stepDone(iteration, changed);
        // The new labels number this iteration's groups.
        previous = std::move(centers);
        if (changed == 0) break;
        if (iteration + 1 >= kKmeansMaxIterations) {
            std::printf("%s: the labels still changed after %d iterations; the last grouping is kept\n", name,
                        kKmeansMaxIterations);
            break;
        }
    }
    run.phases.next(1.0);
    Groups groups = formGroups(run.items);
    const std::vector<Node*> centers = groupCenters(run, groups, previous, [](double) {});
    if (run.stopped()) return {};
    // The nodes' sums of distances are left as the median of the last group of two or more items
    // leaves them.
    if (!run.euclid)
        for (std::size_t g = groups.members.size(); g-- > 0;)
            if (groups.members[g].size() > 1) {
                if (!run.distances->writeSums(groups.members[g], run.progress)) return {};
                break;
            }
    std::vector<Cluster> result;
    const std::size_t count = groups.members.size();
    for (std::size_t g = 0; g < count; ++g) {
        // Each network cluster searches for its branch routes.
        if (run.stopped()) return {};
        run.phases.at(static_cast<double>(g) / static_cast<double>(count));
        Node* c = centers[g];
        const NodeSet members(groups.members[g].begin(), groups.members[g].end());
        result.emplace_back(c->_id, run.network, c, members, run.euclid);
        const double w = g + 1 == count ? 1.0 : static_cast<double>(g) / static_cast<double>(count);
        result.back().setValue(w);
    }
    if (run.stopped()) return {};
    run.phases.at(1.0);
    std::size_t unassigned = 0;
    for (const Node* item : run.items)
        if (clusterLabel(item) < 0.0) ++unassigned;
    if (unassigned > 0)
        std::printf("%s: %zu item(s) reach no centre and belong to no cluster\n", name, unassigned);
    return result;
}

bool refused(int k, const char* name) {
    if (k >= 1) return false;
    std::printf("%s: %d cluster(s) asked for; at least 1 is needed\n", name, k);
    return true;
}

// Label := the index of the nearest seed (the lowest among equals), -1 when no seed is reached.
// `toSeeds` holds the distance from every item to every seed, item by item.
void labelByNearestSeed(std::vector<Node*>& items, std::size_t seeds, const std::vector<double>& toSeeds) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        Node* item = items[i];
        if (seeds == 0) {
            setClusterLabel(item, 0);
            continue;
        }
        int best = -1;
        double bestDistance = DBL_MAX;
        for (std::size_t s = 0; s < seeds; ++s)
            if (toSeeds[i * seeds + s] < bestDistance) {
                bestDistance = toSeeds[i * seeds + s];
                best = static_cast<int>(s);
            }
        setClusterLabel(item, best);
    }
}

// The iterations of the k-means++ variants, from labels by nearest seed.
std::vector<Cluster> seededRun(Run& run, const std::vector<Node*>& seeds,
                               const std::vector<double>& toSeeds) {
    if (run.stopped()) return {};
    labelByNearestSeed(run.items, seeds.size(), toSeeds);
    return iterate(run, seeds, "NetworkTool::kmeans_pp", [](int, int) {});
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
    Run run(network, clusterItems(layer), euclid, progress);
    for (Node* item : run.items) setClusterLabel(item, random->below(k));
    if (!run.searchItems(0.8)) return {};
    return iterate(run, {}, "NetworkTool::kmeans", [](int, int) {});
}

std::vector<Cluster> kmeans_pp(cNetwork& network, const ElementLayer& layer, int k, Progress* progress,
                               RandomSource* random, QString* note) {
    setProgress(progress, 0.0);
    std::printf("NetworkTool::kmeans_pp\n");
    if (refused(k, "NetworkTool::kmeans_pp")) return {};
    std::optional<RandomSource> clock;
    if (!random) random = &clock.emplace(RandomSource::fromClock());
    resetClusterLabels(network);
    Run run(network, clusterItems(layer), false, progress);
    const std::vector<Node*>& items = run.items;
    const std::size_t n = items.size();
    if (n == 0) return {};
    if (!run.searchItems(0.8)) return {};
    ItemDistances& distances = *run.distances;

    // A seed draws to it only the items that can reach it: a first seed that the largest group of items
    // that reach each other cannot reach would leave nothing else to draw. Such a first draw is drawn
    // again among the items that group reaches; every later draw is made as before.
    const std::vector<char> reached = reachedFromLargestGroup(distances.graph(), items);
    auto reachable = [&](const Node* item) {
        return reached[static_cast<std::size_t>(distances.indexOf(item))] != 0;
    };
    Node* first = items[static_cast<std::size_t>(random->below(static_cast<int>(n)))];
    if (!reachable(first)) {
        std::vector<Node*> drawable;
        for (Node* item : items)
            if (reachable(item)) drawable.push_back(item);
        std::printf(
            "NetworkTool::kmeans_pp: the first seed drawn (node %d) cannot be reached from the other items; "
            "drawn again among the %zu item(s) that can be\n",
            first->_id, drawable.size());
        first = drawable[static_cast<std::size_t>(random->below(static_cast<int>(drawable.size())))];
    }
    std::vector<Node*> seeds{first};
    std::vector<Node*> candidates;
    for (Node* item : items)
        if (item != seeds.front()) candidates.push_back(item);
    const NodeSet distinct(items.begin(), items.end());

    // The distance from every item to every seed drawn so far, item by item.
    std::vector<double> toSeeds;
    auto addSeedDistances = [&](Node* seed, const StepDone& done) {
        std::vector<double> d;
        if (!distances.toTargets(items, {seed}, d, progress, done)) return false;
        const std::size_t s = seeds.size();
        std::vector<double> grown(n * s);
        for (std::size_t i = 0; i < n; ++i) {
            std::copy(toSeeds.begin() + static_cast<long>(i * (s - 1)),
                      toSeeds.begin() + static_cast<long>((i + 1) * (s - 1)),
                      grown.begin() + static_cast<long>(i * s));
            grown[i * s + s - 1] = d[i];
        }
        toSeeds.swap(grown);
        return true;
    };
    // Without kept distances every seed costs a search from every item: the seeding is a phase of its own.
    run.phases.next(distances.kept() ? 0.05 : 0.5);
    const double steps = static_cast<double>(std::max(1, k));
    if (!addSeedDistances(first, [&](double f) { run.phases.at(f / steps); })) return {};
    for (int s = 1; s < k; ++s) {
        if (run.stopped()) return {};
        double total = 0.0;
        std::vector<double> raw(n);  // the sum of the squared distances to the seeds
        for (std::size_t i = 0; i < n; ++i) {
            Node* item = items[i];
            double w = 0.0;
            for (std::size_t j = 0; j < seeds.size(); ++j) {
                const double d = toSeeds[i * seeds.size() + j];
                w += d * d;
            }
            raw[i] = w;
            // An item that cannot reach every seed (an infinite weight) is never drawn.
            if (!std::isfinite(w)) w = 0.0;
            item->_weight = w;
            total += w;
        }
        if (total > 0.0)
            for (Node* node : distinct) node->_weight /= total;
        Node* next = roulettePick(candidates, *random);
        if (!next) {
            // Why no candidate can be drawn: each item node that is not a seed counted once.
            std::size_t cannotReach = 0, onSeed = 0;
            NodeSet counted(seeds.begin(), seeds.end());
            for (std::size_t i = 0; i < n; ++i) {
                if (!counted.insert(items[i]).second) continue;
                if (!std::isfinite(raw[i]))
                    ++cannotReach;
                else
                    ++onSeed;  // a weight of 0: at no distance from every seed
            }
            QStringList parts;
            if (cannotReach > 0) parts << QString("%1 cannot reach every seed").arg(cannotReach);
            if (onSeed > 0) parts << QString("%1 are at no distance from the seeds").arg(onSeed);
            const QString why = QString("only %1 of %2 seeds could be drawn: %3")
                                    .arg(seeds.size())
                                    .arg(k)
                                    .arg(parts.isEmpty() ? QString("every item node is a seed")
                                                         : "of the other item nodes, " + parts.join(", "));
            std::printf("NetworkTool::kmeans_pp: %s\n", qPrintable(why));
            if (note) *note = why;
            break;
        }
        seeds.push_back(next);
        candidates.erase(std::find(candidates.begin(), candidates.end(), next));
        if (!addSeedDistances(next, [&](double f) { run.phases.at((s + f) / steps); })) return {};
    }
    return seededRun(run, seeds, toSeeds);
}

std::vector<Cluster> kmeans_pp(cNetwork& network, const ElementLayer& layer, const std::vector<Node*>& seeds,
                               int k, Progress* progress) {
    setProgress(progress, 0.0);
    std::printf("NetworkTool::kmeans_pp (seeded)\n");
    if (refused(k, "NetworkTool::kmeans_pp")) return {};
    resetClusterLabels(network);
    Run run(network, clusterItems(layer), false, progress);
    std::vector<Node*> given;
    for (Node* s : seeds)
        if (s) given.push_back(s);
    if (!run.searchItems(0.8)) return {};
    run.phases.next(run.distances->kept() ? 0.01 : 0.3);
    std::vector<double> toSeeds;
    if (!given.empty() &&
        !run.distances->toTargets(run.items, given, toSeeds, progress, [&](double f) { run.phases.at(f); }))
        return {};
    return seededRun(run, given, toSeeds);
}

}  // namespace NetworkTool
