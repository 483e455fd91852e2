#include "visiting_order.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>

#include "progress.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Kicks of the local search after its first local optimum.
constexpr int kOrderKicks = 200;

}  // namespace

OrderProblem::OrderProblem(int n)
    : size(n),
      fromStart(static_cast<std::size_t>(n), kInfinity),
      toEnd(static_cast<std::size_t>(n), 0.0),
      between(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), kInfinity),
      before(static_cast<std::size_t>(n)) {}

bool OrderProblem::constrained() const {
    return std::any_of(before.begin(), before.end(), [](const std::vector<int>& b) { return !b.empty(); });
}

namespace NetworkTool {

double orderCost(const OrderProblem& problem, const std::vector<int>& order) {
    if (order.empty()) return 0.0;
    double cost = problem.fromStart[order.front()];
    for (std::size_t i = 1; i < order.size(); ++i) cost += problem.leg(order[i - 1], order[i]);
    return cost + problem.toEnd[order.back()];
}

OrderProblem restrictProblem(const OrderProblem& problem, const std::vector<int>& keep) {
    const int m = static_cast<int>(keep.size());
    OrderProblem out(m);
    std::vector<int> index(static_cast<std::size_t>(problem.size), -1);
    for (int i = 0; i < m; ++i) index[keep[i]] = i;
    for (int i = 0; i < m; ++i) {
        out.fromStart[i] = problem.fromStart[keep[i]];
        out.toEnd[i] = problem.toEnd[keep[i]];
        for (int j = 0; j < m; ++j) out.leg(i, j) = problem.leg(keep[i], keep[j]);
        for (int b : problem.before[keep[i]])
            if (index[b] >= 0) out.before[i].push_back(index[b]);
    }
    return out;
}

bool orderAllowed(const OrderProblem& problem, const std::vector<int>& order) {
    if (static_cast<int>(order.size()) != problem.size) return false;
    std::vector<int> position(static_cast<std::size_t>(problem.size), -1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int p = order[i];
        if (p < 0 || p >= problem.size || position[p] >= 0) return false;
        position[p] = static_cast<int>(i);
    }
    for (int j = 0; j < problem.size; ++j)
        for (int b : problem.before[j])
            if (b != j && position[b] > position[j]) return false;
    return true;
}

std::vector<int> greedyOrder(const OrderProblem& problem) {
    const int n = problem.size;
    std::vector<int> order;
    std::vector<char> placed(static_cast<std::size_t>(n), 0);
    auto mayComeNext = [&](int j) {
        if (placed[j]) return false;
        for (int b : problem.before[j])
            if (b != j && !placed[b]) return false;
        return true;
    };
    int at = -1;  // the start
    while (static_cast<int>(order.size()) < n) {
        int next = -1;
        int firstAllowed = -1;
        double nextCost = kInfinity;
        for (int j = 0; j < n; ++j) {
            if (!mayComeNext(j)) continue;
            if (firstAllowed < 0) firstAllowed = j;
            const double c = at < 0 ? problem.fromStart[j] : problem.leg(at, j);
            if (c < nextCost) {
                nextCost = c;
                next = j;
            }
        }
        if (next < 0) next = firstAllowed;
        if (next < 0) {
            // The constraints go round in a circle: the rest keeps its point order.
            for (int j = 0; j < n; ++j)
                if (!placed[j]) order.push_back(j);
            break;
        }
        placed[next] = 1;
        order.push_back(next);
        at = next;
    }
    return order;
}

namespace {

// The Held–Karp table: best[mask × n + k] is the cheapest path from the start through the points of
// mask, ending at k, and previous[…] the point before k on it (+infinity where no such path travels
// every leg or keeps the constraints).
struct SubsetTable {
    int n = 0;
    std::unique_ptr<double[]> best;
    std::unique_ptr<std::uint8_t[]> previous;
    double at(std::uint32_t mask, int k) const {
        return best[std::size_t(mask) * std::size_t(n) + std::size_t(k)];
    }
};

// Fills the table for 1 … kMaxExactOrderPoints points; false when a stop came first.
bool fillSubsetTable(const OrderProblem& problem, Progress* progress, SubsetTable& table) {
    const int n = problem.size;
    const std::size_t un = static_cast<std::size_t>(n);
    const std::uint32_t full = (std::uint32_t(1) << n) - 1;
    std::vector<std::uint32_t> mustFollow(un, 0);
    for (int j = 0; j < n; ++j)
        for (int b : problem.before[j])
            if (b != j && b >= 0 && b < n) mustFollow[j] |= std::uint32_t(1) << b;
    // Each row is worked out from the rows of smaller masks as its mask comes up, so the table needs
    // no filling first: its memory is taken a little at a time between the checks for a stop.
    // into[k × n + j]: the leg j → k, so that the legs into k lie side by side.
    std::vector<double> into(un * un);
    for (std::size_t j = 0; j < un; ++j)
        for (std::size_t k = 0; k < un; ++k) into[k * un + j] = problem.between[j * un + k];
    const std::size_t rows = std::size_t(full) + 1;
    table.n = n;
    table.best.reset(new double[rows * un]);
    table.previous.reset(new std::uint8_t[rows * un]);
    double* best = table.best.get();
    std::uint8_t* previous = table.previous.get();
    for (std::uint32_t mask = 1; mask <= full; ++mask) {
        if ((mask & 1023u) == 0) {
            if (stopRequested(progress)) return false;
            setProgress(progress, double(mask) / double(full) * 100.0);
        }
        double* row = &best[std::size_t(mask) * un];
        std::uint8_t* from = &previous[std::size_t(mask) * un];
        for (int k = 0; k < n; ++k) row[k] = kInfinity;
        for (std::uint32_t in = mask; in; in &= in - 1) {
            const int k = __builtin_ctz(in);
            const std::uint32_t rest = mask & ~(std::uint32_t(1) << k);
            if (mustFollow[k] & ~rest) continue;
            if (rest == 0) {
                row[k] = problem.fromStart[k];
                from[k] = 0;
                continue;
            }
            // The first of equally cheap points before k is kept.
            const double* before = &best[std::size_t(rest) * un];
            const double* legs = &into[std::size_t(k) * un];
            double cheapest = kInfinity;
            int cheapestFrom = -1;
            for (std::uint32_t open = rest; open; open &= open - 1) {
                const int j = __builtin_ctz(open);
                const double c = before[j] + legs[j];
                if (c < cheapest) {
                    cheapest = c;
                    cheapestFrom = j;
                }
            }
            if (cheapestFrom >= 0) {
                row[k] = cheapest;
                from[k] = static_cast<std::uint8_t>(cheapestFrom);
            }
        }
    }
    return true;
}

// The path of the table through the points of `mask` that ends at `last`, in visiting order.
std::vector<int> traceBack(const SubsetTable& table, std::uint32_t mask, int last) {
    std::vector<int> order;
    for (int j = last; mask;) {
        order.push_back(j);
        const int before = table.previous[std::size_t(mask) * std::size_t(table.n) + std::size_t(j)];
        mask &= ~(std::uint32_t(1) << j);
        j = before;
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// The cheapest way to finish the paths of `mask`: its last point and cost (+infinity, −1 when none
// travels every leg).
std::pair<double, int> cheapestEnd(const OrderProblem& problem, const SubsetTable& table,
                                   std::uint32_t mask) {
    int last = -1;
    double cheapest = kInfinity;
    for (std::uint32_t in = mask; in; in &= in - 1) {
        const int j = __builtin_ctz(in);
        const double c = table.at(mask, j) + problem.toEnd[j];
        if (c < cheapest) {
            cheapest = c;
            last = j;
        }
    }
    return {cheapest, last};
}

}  // namespace

OrderSearch exactOrder(const OrderProblem& problem, Progress* progress) {
    OrderSearch result;
    const int n = problem.size;
    if (n <= 1) {
        if (n == 1) result.order = {0};
        result.cost = orderCost(problem, result.order);
        result.proved = true;
        return result;
    }
    if (n > kMaxExactOrderPoints) {
        // Not for this search: the caller sees an order that is not proved.
        result.order = greedyOrder(problem);
        result.cost = orderCost(problem, result.order);
        return result;
    }
    if (stopRequested(progress)) {
        result.stopped = true;
        return result;
    }
    SubsetTable table;
    if (!fillSubsetTable(problem, progress, table)) {
        result.stopped = true;
        return result;
    }
    const std::uint32_t full = (std::uint32_t(1) << n) - 1;
    const int last = cheapestEnd(problem, table, full).second;
    if (last < 0) {
        // Every allowed order crosses a leg that cannot be travelled.
        result.order = greedyOrder(problem);
        result.cost = orderCost(problem, result.order);
        result.proved = true;
        return result;
    }
    result.order = traceBack(table, full, last);
    result.cost = orderCost(problem, result.order);
    result.proved = true;
    setProgress(progress, 100.0);
    return result;
}

OrderSearch exactTrip(const OrderProblem& problem, Progress* progress) {
    OrderSearch result;
    const int n = problem.size;
    if (n == 0) {
        result.proved = true;
        return result;
    }
    if (n > kMaxExactOrderPoints) {
        // Not for this search: the greedy order as far as its legs can be travelled, not proved.
        std::vector<int> order = greedyOrder(problem);
        std::size_t reached = 0;
        double cost = 0.0;
        for (; reached < order.size(); ++reached) {
            const double leg =
                reached == 0 ? problem.fromStart[order[0]] : problem.leg(order[reached - 1], order[reached]);
            if (!(leg < kInfinity) || !(problem.toEnd[order[reached]] < kInfinity)) break;
            cost += leg;
        }
        order.resize(reached);
        result.order = order;
        result.cost = order.empty() ? 0.0 : cost + problem.toEnd[order.back()];
        return result;
    }
    if (stopRequested(progress)) {
        result.stopped = true;
        return result;
    }
    SubsetTable table;
    if (!fillSubsetTable(problem, progress, table)) {
        result.stopped = true;
        return result;
    }
    const std::uint32_t full = (std::uint32_t(1) << n) - 1;
    std::uint32_t bestMask = 0;
    int bestLast = -1;
    double bestCost = kInfinity;
    const auto whole = cheapestEnd(problem, table, full);
    if (whole.second >= 0) {
        bestMask = full;
        bestLast = whole.second;
        bestCost = whole.first;
    } else {
        // The most points first, then the least cost; among equals the first mask. Only finite
        // costs are compared.
        int bestCount = 0;
        for (std::uint32_t mask = 1; mask < full; ++mask) {
            if ((mask & 65535u) == 0 && stopRequested(progress)) {
                result.stopped = true;
                return result;
            }
            const int count = __builtin_popcount(mask);
            if (count < bestCount) continue;
            const auto end = cheapestEnd(problem, table, mask);
            if (end.second < 0) continue;
            if (count > bestCount || end.first < bestCost) {
                bestCount = count;
                bestMask = mask;
                bestLast = end.second;
                bestCost = end.first;
            }
        }
    }
    if (bestLast >= 0) result.order = traceBack(table, bestMask, bestLast);
    result.cost = orderCost(problem, result.order);
    result.proved = true;
    setProgress(progress, 100.0);
    return result;
}

namespace {

// The local search works on the whole path: position 0 is the start (id n), the last position the
// end (id n + 1). A leg that cannot be travelled counts as a penalty larger than any path of
// travelled legs, so that moves also reduce the number of such legs.
class PathSearch {
public:
    PathSearch(const OrderProblem& problem, const std::vector<int>& order) : _p(problem), _n(problem.size) {
        const std::size_t m = static_cast<std::size_t>(_n) + 2;
        double finite = 0.0;
        auto add = [&finite](double c) {
            if (c < kInfinity) finite += std::fabs(c);
        };
        for (double c : _p.fromStart) add(c);
        for (double c : _p.toEnd) add(c);
        for (double c : _p.between) add(c);
        const double penalty = 1.0 + 4.0 * finite;
        _w.assign(m * m, 0.0);
        auto set = [&](int a, int b, double c) {
            _w[std::size_t(a) * m + std::size_t(b)] = c < kInfinity ? c : penalty;
        };
        for (int i = 0; i < _n; ++i) {
            set(_n, i, _p.fromStart[i]);
            set(i, _n + 1, _p.toEnd[i]);
            for (int j = 0; j < _n; ++j) set(i, j, _p.leg(i, j));
        }
        _constrained = _p.constrained();
        load(order);
    }

    void load(const std::vector<int>& order) {
        _a.clear();
        _a.reserve(order.size() + 2);
        _a.push_back(_n);
        _a.insert(_a.end(), order.begin(), order.end());
        _a.push_back(_n + 1);
        sums();
    }

    // The path's cost with untravelled legs as penalties.
    double total() const { return _f.back(); }
    bool allowed(const std::vector<int>& order) const {
        return !_constrained || NetworkTool::orderAllowed(_p, order);
    }

    // Passes until no move helps; false when the time ran out or a stop came first.
    bool descend(const QElapsedTimer& timer, qint64 budgetMs, Progress* progress) {
        bool outOfTime = false;
        while (pass(timer, budgetMs, progress, outOfTime)) {
        }
        return !outOfTime;
    }

    // One pass over every move; true when one was made.
    bool pass(const QElapsedTimer& timer, qint64 budgetMs, Progress* progress, bool& outOfTime) {
        const int last = _n;  // the positions of the points are 1 … n
        for (int i = 1; i <= last; ++i) {
            if (timer.elapsed() > budgetMs || stopRequested(progress)) {
                outOfTime = true;
                return false;
            }
            // Reverse the points at positions i … j.
            for (int j = i + 1; j <= last; ++j) {
                const double delta = w(_a[i - 1], _a[j]) + w(_a[i], _a[j + 1]) - w(_a[i - 1], _a[i]) -
                                     w(_a[j], _a[j + 1]) + (_r[j] - _r[i]) - (_f[j] - _f[i]);
                if (delta < -tolerance()) {
                    std::vector<int> next = _a;
                    std::reverse(next.begin() + i, next.begin() + j + 1);
                    if (take(next)) return true;
                }
            }
            // Move the points at positions i … i + len − 1 between positions p and p + 1, as they
            // are or reversed.
            for (int len = 1; len <= 3 && i + len - 1 <= last; ++len) {
                const int e = i + len - 1;
                const double removed = w(_a[i - 1], _a[i]) + w(_a[e], _a[e + 1]) - w(_a[i - 1], _a[e + 1]);
                const double turned = (_r[e] - _r[i]) - (_f[e] - _f[i]);
                for (int p = 0; p <= last; ++p) {
                    if (p >= i - 1 && p <= e) continue;
                    const double gap = w(_a[p], _a[p + 1]);
                    const double ahead = w(_a[p], _a[i]) + w(_a[e], _a[p + 1]) - gap - removed;
                    const double back = w(_a[p], _a[e]) + w(_a[i], _a[p + 1]) - gap + turned - removed;
                    for (int reversed = 0; reversed < (len > 1 ? 2 : 1); ++reversed) {
                        if ((reversed ? back : ahead) >= -tolerance()) continue;
                        std::vector<int> segment(_a.begin() + i, _a.begin() + e + 1);
                        if (reversed) std::reverse(segment.begin(), segment.end());
                        std::vector<int> next;
                        next.reserve(_a.size());
                        for (int q = 0; q <= last + 1; ++q) {
                            if (q >= i && q <= e) continue;
                            next.push_back(_a[q]);
                            if (q == p) next.insert(next.end(), segment.begin(), segment.end());
                        }
                        if (take(next)) return true;
                    }
                }
            }
        }
        return false;
    }

    std::vector<int> order() const { return std::vector<int>(_a.begin() + 1, _a.end() - 1); }

private:
    double w(int a, int b) const { return _w[std::size_t(a) * (std::size_t(_n) + 2) + std::size_t(b)]; }
    double tolerance() const { return 1e-9 * (1.0 + std::fabs(_f.back())); }
    void sums() {
        _f.assign(_a.size(), 0.0);
        _r.assign(_a.size(), 0.0);
        for (std::size_t t = 1; t < _a.size(); ++t) {
            _f[t] = _f[t - 1] + w(_a[t - 1], _a[t]);
            _r[t] = _r[t - 1] + w(_a[t], _a[t - 1]);
        }
    }
    // Takes the path when the constraints allow it and it is really cheaper (sums, not deltas).
    bool take(const std::vector<int>& next) {
        if (_constrained &&
            !NetworkTool::orderAllowed(_p, std::vector<int>(next.begin() + 1, next.end() - 1)))
            return false;
        double total = 0.0;
        for (std::size_t t = 1; t < next.size(); ++t) total += w(next[t - 1], next[t]);
        if (!(total < _f.back() - tolerance())) return false;
        _a = next;
        sums();
        return true;
    }

    const OrderProblem& _p;
    const int _n;
    std::vector<double> _w;
    std::vector<int> _a;
    std::vector<double> _f, _r;  // prefix sums along the path forward, and of each leg travelled back
    bool _constrained = false;
};

}  // namespace

OrderSearch improveOrder(const OrderProblem& problem, std::vector<int> order, double seconds,
                         Progress* progress) {
    OrderSearch result;
    const double startCost = orderCost(problem, order);
    result.order = order;
    result.cost = startCost;
    if (problem.size < 2) {
        result.proved = true;
        return result;
    }
    QElapsedTimer timer;
    timer.start();
    const qint64 budgetMs = static_cast<qint64>(std::max(0.0, seconds) * 1000.0);
    PathSearch search(problem, order);
    bool inTime = search.descend(timer, budgetMs, progress);
    std::vector<int> best = search.order();
    double bestTotal = search.total();
    // Then kicks: the best order cut in three places and put together as A C B D, improved again
    // and kept when cheaper. A fixed seed and a fixed number of kicks make the result repeat; the
    // time budget only cuts very large problems short.
    const int n = problem.size;
    std::mt19937 engine(1);
    for (int kick = 0; inTime && n >= 4 && kick < kOrderKicks; ++kick) {
        setProgress(progress, double(kick) / double(kOrderKicks) * 100.0);
        int cut[3];
        for (int& c : cut) c = 1 + static_cast<int>(engine() % static_cast<std::uint32_t>(n - 1));
        std::sort(cut, cut + 3);
        if (cut[0] == cut[1] || cut[1] == cut[2]) continue;
        std::vector<int> next(best.begin(), best.begin() + cut[0]);
        next.insert(next.end(), best.begin() + cut[1], best.begin() + cut[2]);
        next.insert(next.end(), best.begin() + cut[0], best.begin() + cut[1]);
        next.insert(next.end(), best.begin() + cut[2], best.end());
        if (!search.allowed(next)) continue;
        search.load(next);
        inTime = search.descend(timer, budgetMs, progress);
        if (search.total() < bestTotal - 1e-9 * (1.0 + std::fabs(bestTotal))) {
            best = search.order();
            bestTotal = search.total();
        }
    }
    result.stopped = stopRequested(progress);
    const double foundCost = orderCost(problem, best);
    // Never dearer than the start (an order through an untravelled leg stays +infinity).
    if (foundCost <= startCost || (!(startCost < kInfinity) && orderAllowed(problem, best))) {
        result.order = best;
        result.cost = foundCost;
    }
    return result;
}

}  // namespace NetworkTool

bool TripGroups::isSink(int g) const {
    for (int b = 0; b < count; ++b)
        if (b != g && groupReaches(g, b)) return false;
    return true;
}

namespace NetworkTool {

TripGroups tripGroups(const OrderProblem& problem) {
    TripGroups out;
    const int n = problem.size;
    out.group.assign(static_cast<std::size_t>(n), -1);
    std::vector<int> usable;
    for (int i = 0; i < n; ++i)
        if (problem.fromStart[i] < kInfinity && problem.toEnd[i] < kInfinity) usable.push_back(i);
    const std::size_t u = usable.size();
    if (u == 0) return out;
    // Which usable point reaches which, as bit rows, closed under "reaches" so that a table that is
    // not quite transitive still gives groups that reach one another.
    const std::size_t words = (u + 63) / 64;
    std::vector<std::uint64_t> reach(u * words, 0);
    auto has = [&](std::size_t a, std::size_t b) { return (reach[a * words + b / 64] >> (b % 64)) & 1u; };
    for (std::size_t a = 0; a < u; ++a)
        for (std::size_t b = 0; b < u; ++b)
            if (a == b || problem.leg(usable[a], usable[b]) < kInfinity)
                reach[a * words + b / 64] |= std::uint64_t(1) << (b % 64);
    for (std::size_t k = 0; k < u; ++k)
        for (std::size_t a = 0; a < u; ++a)
            if (a != k && has(a, k))
                for (std::size_t w = 0; w < words; ++w) reach[a * words + w] |= reach[k * words + w];
    // Groups: points that reach one another; the first point of each in point order represents it.
    std::vector<int> local(u, -1);
    std::vector<std::size_t> representative;
    for (std::size_t a = 0; a < u; ++a) {
        if (local[a] >= 0) continue;
        const int id = static_cast<int>(representative.size());
        representative.push_back(a);
        for (std::size_t b = a; b < u; ++b)
            if (local[b] < 0 && has(a, b) && has(b, a)) local[b] = id;
    }
    const int c = static_cast<int>(representative.size());
    // A group is reached by every group that reaches a group reaching it, so ordering the groups by
    // how many others reach them puts each before every group it reaches.
    std::vector<int> reachedBy(static_cast<std::size_t>(c), 0);
    for (int a = 0; a < c; ++a)
        for (int b = 0; b < c; ++b)
            if (a != b && has(representative[a], representative[b])) ++reachedBy[b];
    std::vector<int> byRank(static_cast<std::size_t>(c));
    for (int g = 0; g < c; ++g) byRank[g] = g;
    std::stable_sort(byRank.begin(), byRank.end(), [&](int a, int b) { return reachedBy[a] < reachedBy[b]; });
    std::vector<int> number(static_cast<std::size_t>(c));
    for (int r = 0; r < c; ++r) number[byRank[r]] = r;
    out.count = c;
    out.reaches.assign(static_cast<std::size_t>(c) * c, 0);
    for (int a = 0; a < c; ++a)
        for (int b = 0; b < c; ++b)
            if (a != b && has(representative[a], representative[b]))
                out.reaches[static_cast<std::size_t>(number[a]) * c + number[b]] = 1;
    out.members.resize(static_cast<std::size_t>(c));
    for (std::size_t a = 0; a < u; ++a) {
        const int g = number[local[a]];
        out.group[usable[a]] = g;
        out.members[g].push_back(usable[a]);
    }
    return out;
}

TripSets maximalTrips(const TripGroups& groups, const std::vector<int>& weight, bool largestOnly, int limit) {
    TripSets out;
    const int c = groups.count;
    if (c == 0) {
        out.sets.push_back({});
        return out;
    }
    std::vector<int> w(static_cast<std::size_t>(c), 0);
    for (int g = 0; g < c; ++g)
        for (int p : groups.members[g]) w[g] += weight.empty() ? 1 : weight[static_cast<std::size_t>(p)];
    // The next groups on a chain: those a group reaches with no group in between. Groups only reach
    // higher numbers, so the one in between lies between them in number.
    std::vector<std::vector<int>> next(static_cast<std::size_t>(c));
    for (int a = 0; a < c; ++a)
        for (int b = a + 1; b < c; ++b) {
            if (!groups.groupReaches(a, b)) continue;
            bool between = false;
            for (int m = a + 1; m < b && !between; ++m)
                between = groups.groupReaches(a, m) && groups.groupReaches(m, b);
            if (!between) next[a].push_back(b);
        }
    // The heaviest chain from each group on.
    std::vector<int> heaviest(static_cast<std::size_t>(c), 0);
    for (int g = c - 1; g >= 0; --g) {
        int after = 0;
        for (int h : next[g]) after = std::max(after, heaviest[h]);
        heaviest[g] = w[g] + after;
    }
    auto heavierFirst = [&](std::vector<int>& list) {
        std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return heaviest[a] > heaviest[b]; });
    };
    for (auto& list : next) heavierFirst(list);
    std::vector<int> sources;
    for (int b = 0; b < c; ++b) {
        bool reached = false;
        for (int a = 0; a < b && !reached; ++a) reached = groups.groupReaches(a, b);
        if (!reached) sources.push_back(b);
    }
    heavierFirst(sources);
    int top = 0;
    for (int s : sources) top = std::max(top, heaviest[s]);
    std::vector<int> chain;
    bool full = false;
    // Depth first along the chains; every path ends at a group that reaches none, so every leaf
    // is a set, and the walk stops once one more than the limit has been seen.
    std::function<void(int)> walk = [&](int g) {
        if (full) return;
        chain.push_back(g);
        bool leaf = true;
        for (int h : next[g]) {
            if (largestOnly && heaviest[h] != heaviest[g] - w[g]) continue;
            leaf = false;
            walk(h);
            if (full) break;
        }
        if (leaf) {
            if (static_cast<int>(out.sets.size()) >= limit) {
                full = true;
                out.complete = false;
            } else {
                TripSet set;
                for (int k : chain) {
                    set.points.insert(set.points.end(), groups.members[k].begin(), groups.members[k].end());
                    set.weight += w[k];
                }
                std::sort(set.points.begin(), set.points.end());
                out.sets.push_back(std::move(set));
            }
        }
        chain.pop_back();
    };
    for (int s : sources) {
        if (largestOnly && heaviest[s] != top) continue;
        walk(s);
        if (full) break;
    }
    std::stable_sort(out.sets.begin(), out.sets.end(),
                     [](const TripSet& a, const TripSet& b) { return a.weight > b.weight; });
    return out;
}

OrderProblem chainProblem(const OrderProblem& problem, const TripGroups& groups,
                          const std::vector<int>& set) {
    OrderProblem out = restrictProblem(problem, set);
    // The set's points by group, the groups in chain order.
    std::map<int, std::vector<int>> byGroup;
    for (int i = 0; i < static_cast<int>(set.size()); ++i) byGroup[groups.group[set[i]]].push_back(i);
    const std::vector<int>* previous = nullptr;
    for (const auto& [g, points] : byGroup) {
        if (previous && g >= 0)
            for (int i : points) out.before[i] = *previous;
        previous = &points;
    }
    return out;
}

}  // namespace NetworkTool
