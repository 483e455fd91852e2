#include "mission.h"

#include <QDebug>
#include <QMutexLocker>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>

#include "creation_order.h"
#include "node.h"
#include "progress.h"

namespace {

constexpr qint64 kStopMs = 5 * 60 * 1000;  // time spent at each stop
const QTime kFreeMark(3, 0, 0, 0);

QTime timeOfDay(const Mission* m) { return m->_start_time.isValid() ? m->_start_time.time() : QTime(); }

bool isOrder(const Mission* m) { return m->_kind == Mission::order; }
bool isSupplier(const Mission* m) { return m->_kind == Mission::supplier; }

template <class F>
void locked(QMutex* mutex, F f) {
    if (mutex) {
        QMutexLocker lock(mutex);
        f();
    } else {
        f();
    }
}

}  // namespace

bool MissionOrder::operator()(const Mission* a, const Mission* b) const {
    if (!a || !b) return !a && b;
    return a->_serial < b->_serial;
}

Mission::Mission() : _serial(nextCreationSerial()) {}

Mission* Mission::freeOrder(Node* node, const QDate& day) {
    auto* order = new Mission();
    order->_node = node;
    order->_start_time = QDateTime(day, kFreeMark);
    order->_kind = Mission::order;
    order->_fixed = false;
    return order;
}

bool Mission::isFree() const { return !_start_time.isValid() || _start_time.time() == kFreeMark; }

QDateTime Mission::windowEnd() const {
    if (_end_time.isValid()) return _end_time;
    return _start_time.addSecs(30 * 60);
}

namespace NetworkTool {

bool missionLess(const Mission* a, const Mission* b) {
    if (a->isFree()) return false;
    if (b->isFree()) return true;
    if (a->_start_time == b->_start_time) return NodeOrder()(a->_node, b->_node);
    return a->_start_time < b->_start_time;
}

unsigned orderRoutingPoints(std::vector<Mission*>& list) {
    std::vector<Mission*> orders;
    unsigned suppliers = 0;
    for (Mission* m : list) {
        if (!m) continue;
        if (isOrder(m)) orders.push_back(m);
        if (isSupplier(m)) ++suppliers;
    }
    if (orders.empty()) return suppliers;
    std::stable_sort(orders.begin(), orders.end(), missionLess);
    std::vector<Mission*> result;
    std::set<Mission*> listed;
    unsigned count = 0;
    for (Mission* o : orders) {
        for (Mission* s : o->_suppliers) {
            if (!s || !listed.insert(s).second) continue;
            result.push_back(s);
            if (isSupplier(s)) ++count;
        }
        if (listed.insert(o).second) result.push_back(o);
    }
    list = std::move(result);
    return count;
}

bool swapNextMission(std::vector<Mission*>& list) {
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        if (isOrder(list[i]) && !list[i]->_fixed && isSupplier(list[i + 1])) {
            std::swap(list[i], list[i + 1]);
            return true;
        }
    }
    return false;
}

QDateTime defaultScheduleStart() { return QDateTime(QDate::currentDate(), QTime(8, 0, 0, 0)); }

namespace {

// A mission's window as instants (milliseconds since the epoch), converted once so that a schedule
// runs on plain numbers.
struct MissionWindow {
    bool open = true;  // nothing to keep: a free order, a supplier without a window, another kind
    qint64 start = 0;
    qint64 end = 0;
    // The instants of the window start's own local date, [dayStart, dayEnd): a wait that begins on it
    // ends exactly at `start` (empty when that cannot be told without the calendar).
    qint64 dayStart = 0;
    qint64 dayEnd = 0;
};

MissionWindow windowOf(const Mission* m) {
    MissionWindow w;
    const bool open = isOrder(m) ? m->isFree() : !isSupplier(m) || !m->_start_time.isValid();
    if (open) return w;
    w.open = false;
    w.start = m->_start_time.toMSecsSinceEpoch();
    w.end = m->windowEnd().toMSecsSinceEpoch();
    if (m->_start_time.timeSpec() == Qt::LocalTime) {
        const QDate date = m->_start_time.date();
        const qint64 first = QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
        const qint64 next = QDateTime(date.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
        // Only on a day of 24 hours whose two midnights are exactly where the date changes: on the days
        // the clocks change, a date and time of day may name two instants, or none, and the calendar
        // decides.
        auto dateAt = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).date(); };
        if (next - first == qint64(24) * 3600 * 1000 && dateAt(first) == date && dateAt(first - 1) != date &&
            dateAt(next) != date && dateAt(next - 1) == date && first <= w.start && w.start < next &&
            QDateTime(date, m->_start_time.time()).toMSecsSinceEpoch() == w.start) {
            w.dayStart = first;
            w.dayEnd = next;
        }
    }
    return w;
}

std::vector<MissionWindow> windowsOf(const std::vector<Mission*>& list) {
    std::vector<MissionWindow> out;
    out.reserve(list.size());
    for (const Mission* m : list) out.push_back(windowOf(m));
    return out;
}

// The clock of the schedule simulation, over instants. The clock is `anchor` (the start, or the
// window start of the last wait) plus the milliseconds since; a date and a time of day are worked out
// only when a wait needs the clock's date, and, with `write`, for the arrivals written into the
// missions. Copies of it continue a trip independently (the search over every order does).
struct ScheduleClock {
    QDateTime anchor;
    qint64 anchorMs = 0;
    qint64 clock = 0;
    ScheduleResult result;

    explicit ScheduleClock(const QDateTime& clockStart)
        : anchor(clockStart.isValid() ? clockStart : NetworkTool::defaultScheduleStart()),
          anchorMs(anchor.toMSecsSinceEpoch()),
          clock(anchorMs) {}
    QDateTime now() const { return anchor.addMSecs(clock - anchorMs); }

    // The trip goes on to `m` over a leg of `cost`; false when it stops there (late, or a leg that
    // cannot be travelled).
    bool visit(Mission* m, const MissionWindow& w, double cost, double speed, bool write) {
        const double ms = cost / speed * 60000.0;
        // A leg that cannot be travelled (or takes longer than any calendar) ends the trip.
        if (!(speed > 0.0) || !std::isfinite(ms) || cost >= DBL_MAX || ms < 0.0 || ms > 1e15) {
            if (write) m->_schedule_status = "NG";
            result.stopped = true;
            return false;
        }
        clock += static_cast<qint64>(ms);
        const bool supplier = isSupplier(m);
        const bool order = isOrder(m);
        if (!supplier && !order) return true;
        if (write) m->_arrival = now();
        if (w.open || (w.start <= clock && clock <= w.end)) {
            clock += kStopMs;
            if (write && !(order && w.open)) m->_schedule_status = "OK";
        } else if (clock > w.end) {
            if (write)
                m->_schedule_status =
                    supplier ? QString("NG") : QString("NG %1min behind").arg((clock - w.end) / 60000);
            result.stopped = true;
            return false;
        } else {
            // Early: wait for the window, on the clock's date at the window's time of day.
            const qint64 waited = w.start - clock;
            result.waitingMs += waited;
            if (w.dayStart <= clock && clock < w.dayEnd) {
                // The clock is on the window's own date: the wait ends at the window start itself.
                anchor = m->_start_time;
                anchorMs = w.start;
            } else {
                anchor = QDateTime(now().date(), m->_start_time.time());
                anchorMs = anchor.toMSecsSinceEpoch();
            }
            clock = anchorMs + kStopMs;
            if (write) m->_schedule_status = QString("OK(%1m wait)").arg(waited / 60000);
        }
        if (order) ++result.served;
        return true;
    }
};

ScheduleResult driveSchedule(const std::vector<Mission*>& list, const std::vector<MissionWindow>& windows,
                             const std::vector<double>& legCosts, double speed, const QDateTime& clockStart,
                             bool write) {
    if (write) {
        for (Mission* m : list) {
            m->_schedule_status.clear();
            m->_arrival = QDateTime();
        }
    }
    ScheduleClock clock(clockStart);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double cost = i < legCosts.size() ? legCosts[i] : std::numeric_limits<double>::infinity();
        if (!clock.visit(list[i], windows[i], cost, speed, write)) break;
    }
    return clock.result;
}

}  // namespace

ScheduleResult simulateSchedule(const std::vector<Mission*>& list, const std::vector<double>& legCosts,
                                double speed, const QDateTime& clockStart) {
    return driveSchedule(list, windowsOf(list), legCosts, speed, clockStart, true);
}

namespace {

std::vector<Node*> tripStops(Node* start, const std::vector<Mission*>& list, bool roundTrip) {
    std::vector<Node*> stops{start};
    for (Mission* m : list) stops.push_back(m->_node);
    if (roundTrip) stops.push_back(start);
    return stops;
}

}  // namespace

ScheduleResult applyMissionSchedule(cNetwork& network, Node* start, const std::vector<Mission*>& list,
                                    bool roundTrip, LegCache& cache, double speed, const QDateTime& clockStart) {
    std::vector<double> legs;
    evaluateRoute(network, tripStops(start, list, roundTrip), cache, false, &legs);
    const ScheduleResult result = simulateSchedule(list, legs, speed, clockStart);
    qDebug() << "orders served:" << result.served << "waiting:" << result.waitingMs / 60000 << "min";
    return result;
}

std::vector<std::vector<Mission*>> splitJoints(const std::vector<Mission*>& list) {
    std::vector<std::vector<Mission*>> joints;
    std::vector<Mission*> group;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Mission* m = list[i];
        if (i > 0 && isOrder(m)) {
            const Mission* prev = list[i - 1];
            if (isSupplier(prev) || (isOrder(prev) && timeOfDay(prev) != timeOfDay(m))) {
                if (!group.empty()) joints.push_back(group);
                joints.push_back({m});
                group.clear();
                continue;
            }
        }
        group.push_back(m);
    }
    if (!group.empty()) {
        if (!joints.empty() && timeOfDay(joints.back().back()) == timeOfDay(group.back())) {
            joints.back().insert(joints.back().end(), group.begin(), group.end());
        } else {
            joints.push_back(group);
        }
    }
    return joints;
}

std::vector<long long> combinationIndex(long long index, const std::vector<long long>& counts) {
    long long total = 1;
    for (long long c : counts) total *= c;
    std::vector<long long> out;
    long long before = 1;
    for (long long p : counts) {
        out.push_back((index % (total / before)) / (total / (before * p)));
        before *= p;
    }
    return out;
}

std::vector<Mission*> nthPermutation(std::vector<Mission*> items, long long index) {
    std::sort(items.begin(), items.end(), MissionOrder());
    std::vector<Mission*> out;
    while (!items.empty()) {
        long long block = 1;
        for (std::size_t i = 2; i < items.size(); ++i) block *= static_cast<long long>(i);
        const std::size_t k = static_cast<std::size_t>(index / block);
        out.push_back(items[k]);
        items.erase(items.begin() + static_cast<long>(k));
        index %= block;
    }
    return out;
}

std::vector<Mission*> leaveOutUnreachable(cNetwork& network, Node* start, std::vector<Mission*>& list,
                                          bool roundTrip, LegCache& cache, Progress* progress,
                                          std::vector<LeftOutReason>* why) {
    std::vector<Mission*> leftOut;
    if (!start) return leftOut;
    std::vector<Node*> nodes;
    for (Mission* m : list) nodes.push_back(m ? m->_node : nullptr);
    // One search from the start and one from each mission's node (legs the trip needs anyway).
    bool stopped = false;
    const OrderProblem legs =
        legProblem(network, start, nodes, roundTrip ? start : nullptr, cache, progress, &stopped);
    if (stopped) return leftOut;
    std::vector<Mission*> kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Mission* m = list[i];
        if (!m) continue;
        const bool there = m->_node && legs.fromStart[i] < std::numeric_limits<double>::infinity();
        const bool back = legs.toEnd[i] < std::numeric_limits<double>::infinity();
        if (there && back) {
            kept.push_back(m);
        } else {
            const LeftOutReason reason = there ? left_no_return : left_unreached;
            m->_schedule_status = leftOutStatus(reason);
            m->_arrival = QDateTime();
            leftOut.push_back(m);
            if (why) why->push_back(reason);
        }
    }
    list = std::move(kept);
    return leftOut;
}

QString leftOutStatus(LeftOutReason why) {
    switch (why) {
        case left_unreached:
            return QStringLiteral("unreachable");
        case left_no_return:
            return QStringLiteral("no way back");
        case left_dead_end:
            return QStringLiteral("dead end");
        default:
            return QStringLiteral("left out");
    }
}

namespace {

QString missionName(const Mission* m) {
    if (!m->_name.isEmpty()) return m->_name;
    if (m->_node) return QString("node %1").arg(m->_node->_id);
    return QStringLiteral("no node");
}

}  // namespace

QString describeMissionRouting(const MissionRoutingResult& result) {
    QStringList parts;
    QString groups = QStringLiteral("groups");
    if (result.windowGroups && result.supplierGroups) {
        groups = QStringLiteral("window and supplier groups");
    } else if (result.windowGroups) {
        groups = QStringLiteral("window groups");
    } else if (result.supplierGroups) {
        groups = QStringLiteral("supplier groups");
    }
    QString method;
    if (result.searchedGroups > 0)
        method = QString("%1 for a group of %2")
                     .arg(result.exactGroups ? QStringLiteral("Held-Karp") : QStringLiteral("2-opt/or-opt"))
                     .arg(result.largestGroup);
    if (result.served == 0) {
        parts << QStringLiteral("no order served");
    } else if (result.provedBest) {
        parts << (result.everyOrder || method.isEmpty() ? QStringLiteral("every order tried") : method) +
                     ", proved best";
    } else if (result.bestInGroups) {
        parts << (method.isEmpty() ? QString() : method + ", ") + "best order within the " + groups;
    } else {
        QString what = method;
        if (what.isEmpty() && (result.windowGroups || result.supplierGroups))
            what = "orders tried within the " + groups;
        parts << (what.isEmpty() ? QString() : what + ", ") + "not proved best";
    }
    if (!result.leftOut.empty()) {
        std::vector<QString> names;
        for (const Mission* m : result.leftOut) names.push_back(missionName(m));
        parts << leftOutText(names, result.leftOutWhy, QString());
    }
    return parts.join("; ");
}

namespace {

// A mission whose place in the trip cannot make it late: an order without a window, a supplier
// without one, or another kind. Arriving earlier never delays what comes after it.
bool timeless(const Mission* m) {
    if (isOrder(m)) return m->isFree();
    if (isSupplier(m)) return !m->_start_time.isValid();
    return true;
}

// The cheapest order of a joint's missions on the way from `before` to `after` (null: the trip ends
// with the joint), suppliers before the orders of the joint that need them. Keeps the list order
// unless the search finds a cheaper one.
struct JointSearch {
    std::vector<Mission*> order;
    bool exact = false;   // searched by Held–Karp
    bool proved = false;  // and no order of the joint is cheaper (one without untravelled legs exists)
    bool stopped = false;
};

JointSearch searchJoint(cNetwork& network, const std::vector<Mission*>& joint, Node* before, Node* after,
                        LegCache& cache, Progress* progress) {
    JointSearch result;
    result.order = joint;
    std::vector<Node*> nodes;
    for (Mission* m : joint) nodes.push_back(m->_node);
    bool stopped = false;
    OrderProblem problem = legProblem(network, before, nodes, after, cache, progress, &stopped);
    if (stopped) {
        result.stopped = true;
        return result;
    }
    for (std::size_t j = 0; j < joint.size(); ++j)
        for (std::size_t i = 0; i < joint.size(); ++i)
            if (i != j && joint[j]->_suppliers.count(joint[i]))
                problem.before[j].push_back(static_cast<int>(i));
    std::vector<int> listOrder(joint.size());
    for (std::size_t i = 0; i < joint.size(); ++i) listOrder[i] = static_cast<int>(i);
    OrderSearch found;
    if (problem.size <= kMaxExactOrderPoints) {
        found = exactOrder(problem, progress);
        result.exact = true;
    } else {
        // From the cheaper of the greedy and the list order: never dearer than the list order.
        std::vector<int> greedy = greedyOrder(problem);
        const bool fromGreedy =
            orderAllowed(problem, greedy) && orderCost(problem, greedy) <= orderCost(problem, listOrder);
        found = improveOrder(problem, fromGreedy ? greedy : listOrder, 1.0, progress);
    }
    if (found.stopped || stopRequested(progress)) {
        result.stopped = true;
        return result;
    }
    result.proved = found.proved && found.cost < std::numeric_limits<double>::infinity();
    if (orderAllowed(problem, found.order) && found.cost < orderCost(problem, listOrder)) {
        result.order.clear();
        for (int i : found.order) result.order.push_back(joint[static_cast<std::size_t>(i)]);
    }
    return result;
}

// The search over every order of a trip's missions: depth first, suppliers before their orders and
// only legs that can be travelled, the schedule driven along; the most orders served, then the least
// cost, against the best trip known (knownServed −1: none). Gives up after `budget` steps.
struct EveryOrderSearch {
    std::vector<int> order;  // a better trip than the known one; empty when none was found
    bool finished = false;   // every order was searched: nothing is better than the result
    bool stopped = false;
};

EveryOrderSearch searchEveryMissionOrder(const std::vector<Mission*>& missions, const OrderProblem& legs,
                                         double speed, const QDateTime& clockStart, int knownServed,
                                         double knownCost, long long budget, Progress* progress) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    EveryOrderSearch out;
    const int m = static_cast<int>(missions.size());
    const std::vector<MissionWindow> windows = windowsOf(missions);
    std::map<const Mission*, int> index;
    for (int i = 0; i < m; ++i) index.emplace(missions[i], i);
    std::vector<std::vector<int>> suppliersOf(static_cast<std::size_t>(m));
    for (int j = 0; j < m; ++j)
        for (Mission* s : missions[j]->_suppliers) {
            const auto found = index.find(s);
            if (found != index.end() && found->second != j) suppliersOf[j].push_back(found->second);
        }
    // Each mission is entered by one leg at least as cheap as its cheapest way in.
    std::vector<double> cheapestIn(static_cast<std::size_t>(m), kInf);
    for (int j = 0; j < m; ++j) {
        cheapestIn[j] = legs.fromStart[j];
        for (int i = 0; i < m; ++i)
            if (i != j) cheapestIn[j] = std::min(cheapestIn[j], legs.leg(i, j));
    }
    int bestServed = knownServed;
    double bestCost = knownCost;
    // Strictly cheaper than the best so far (any finite cost is, when there is none).
    auto cheaper = [&](double c) {
        if (!(c < kInf)) return false;
        if (!(bestCost < kInf)) return true;
        return c < bestCost - 1e-9 * (1.0 + std::fabs(bestCost));
    };
    std::vector<char> placed(static_cast<std::size_t>(m), 0);
    std::vector<int> path;
    std::vector<std::vector<std::pair<double, int>>> options(static_cast<std::size_t>(m) + 1);
    long long steps = 0;
    bool gaveUp = false;
    std::function<void(int, double, const ScheduleClock&)> visit = [&](int last, double cost,
                                                                       const ScheduleClock& clock) {
        if (++steps > budget) {
            gaveUp = true;
            return;
        }
        if ((steps & 4095) == 0 && stopRequested(progress)) {
            out.stopped = true;
            return;
        }
        const std::size_t depth = path.size();
        if (static_cast<int>(depth) == m) {
            const double total = m == 0 ? 0.0 : cost + legs.toEnd[last];
            const int s = clock.result.served;
            if ((s > bestServed && total < kInf) || (s == bestServed && cheaper(total))) {
                bestServed = s;
                bestCost = total;
                out.order = path;
            }
            return;
        }
        // Bounds: the orders still to come that are already too late, and the cheapest ways in.
        int servedLeft = 0;
        double lower = cost;
        for (int j = 0; j < m; ++j) {
            if (placed[j]) continue;
            lower += cheapestIn[j];
            if (clock.result.stopped || !isOrder(missions[j])) continue;
            if (windows[j].open || clock.clock <= windows[j].end) ++servedLeft;
        }
        const int mostServed = clock.result.served + servedLeft;
        if (mostServed < bestServed) return;
        if (mostServed == bestServed && !cheaper(lower)) return;
        auto& next = options[depth];
        next.clear();
        for (int j = 0; j < m; ++j) {
            if (placed[j]) continue;
            bool ready = true;
            for (int s : suppliersOf[j]) ready = ready && placed[s];
            if (!ready) continue;
            const double leg = last < 0 ? legs.fromStart[j] : legs.leg(last, j);
            if (leg < kInf) next.emplace_back(leg, j);
        }
        std::stable_sort(next.begin(), next.end(),
                         [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                             return a.first < b.first;
                         });
        for (std::size_t k = 0; k < next.size(); ++k) {
            const auto [leg, j] = options[depth][k];
            ScheduleClock after = clock;
            if (!after.result.stopped) after.visit(missions[j], windows[j], leg, speed, false);
            placed[j] = 1;
            path.push_back(j);
            visit(j, cost + leg, after);
            path.pop_back();
            placed[j] = 0;
            if (gaveUp || out.stopped) return;
        }
    };
    visit(-1, 0.0, ScheduleClock(clockStart));
    out.finished = !gaveUp && !out.stopped;
    return out;
}

// The trip planned for one set of missions that one trip can serve whole.
struct TripPlan {
    std::vector<Mission*> order;
    Route route;
    int served = 0;
    std::vector<Mission*> cut;  // missions no trip could take (only with legs that are not shortest paths)
    int searchedGroups = 0;
    int largestGroup = 0;
    bool exactGroups = true;
    bool bestInGroups = false;
    bool provedBest = false;
    bool everyOrder = false;
    bool windowGroups = false;
    bool supplierGroups = false;
    bool stopped = false;
};

// The missions of `work` in trip order where one-way streets fix it: by group, else as given.
std::vector<Mission*> inGroupOrder(std::vector<Mission*> list, const std::map<const Mission*, int>& groupOf) {
    std::stable_sort(list.begin(), list.end(),
                     [&](const Mission* a, const Mission* b) { return groupOf.at(a) < groupOf.at(b); });
    return list;
}

TripPlan planTrip(cNetwork& network, Node* start, const std::vector<Mission*>& work,
                  const std::map<const Mission*, int>& groupOf, bool roundTrip, LegCache& cache,
                  Progress* progress, QMutex* mutex, std::vector<Mission*>& list, std::vector<Route>& routes,
                  double speed, const QDateTime& clockStart, bool searchEveryOrder,
                  std::vector<Mission*>& tried) {
    TripPlan plan;
    for (const Mission* m : work) {
        plan.supplierGroups = plan.supplierGroups || isSupplier(m);
        if (isOrder(m))
            for (const Mission* o : work)
                if (isOrder(o) && timeOfDay(o) != timeOfDay(m)) plan.windowGroups = true;
    }
    auto joints = splitJoints(work);
    // Permutation counts; joints too large to enumerate get one searched order (count 1).
    std::vector<long long> counts;
    std::vector<bool> kept(joints.size(), false);
    std::vector<double> exact;
    for (const auto& j : joints) {
        double f = 1.0;
        for (std::size_t i = 2; i <= j.size(); ++i) f *= double(i);
        exact.push_back(f);
    }
    auto product = [&] {
        double p = 1.0;
        for (std::size_t j = 0; j < joints.size(); ++j) p *= kept[j] ? 1.0 : exact[j];
        return p;
    };
    while (product() > double(kMaxMissionCombinations)) {
        std::size_t largest = 0;
        double size = 0.0;
        for (std::size_t j = 0; j < joints.size(); ++j)
            if (!kept[j] && exact[j] > size) {
                size = exact[j];
                largest = j;
            }
        kept[largest] = true;
    }
    for (std::size_t j = 0; j < joints.size(); ++j) counts.push_back(kept[j] ? 1 : static_cast<long long>(exact[j]));
    // The kept joints in trip order: each between the stop before it (as arranged so far) and the
    // first stop of the joint after it in list order.
    const std::vector<std::vector<Mission*>> listJoints = joints;
    bool inGroups = true;
    for (std::size_t j = 0; j < joints.size(); ++j) {
        if (!kept[j]) continue;
        Node* before = j == 0 ? start : joints[j - 1].back()->_node;
        Node* after = j + 1 < joints.size() ? joints[j + 1].front()->_node : (roundTrip ? start : nullptr);
        const JointSearch searched = searchJoint(network, joints[j], before, after, cache, progress);
        if (searched.stopped) {
            plan.stopped = true;
            return plan;
        }
        qDebug() << "a joint of" << joints[j].size() << "orders: too many to try every order, searched"
                 << (searched.exact ? "exactly" : "by local search");
        joints[j] = searched.order;
        ++plan.searchedGroups;
        plan.largestGroup = std::max(plan.largestGroup, static_cast<int>(joints[j].size()));
        plan.exactGroups = plan.exactGroups && searched.exact;
        // The searched order is the best one for every combination of the other joints when its
        // neighbours are single stops and no mission of it has a window to keep.
        const bool fixedBefore = j == 0 || listJoints[j - 1].size() == 1;
        const bool fixedAfter = j + 1 == joints.size() || listJoints[j + 1].size() == 1;
        inGroups = inGroups && searched.proved && fixedBefore && fixedAfter &&
                   std::all_of(joints[j].begin(), joints[j].end(), timeless);
    }
    long long total = 1;
    for (long long c : counts) total *= c;

    Route best;
    best._cost = std::numeric_limits<double>::infinity();
    bool haveBest = false;
    // The best combination so far had its order changed to follow one-way streets (only orders that
    // could not travel a leg are changed, so that none of the combinations as they stand is better).
    bool bestReordered = false;
    std::vector<Mission*> bestOrder;
    std::vector<double> legs;
    // Every window converted to instants once for all combinations.
    std::map<const Mission*, MissionWindow> windowOfMission;
    for (const Mission* m : work) windowOfMission.emplace(m, windowOf(m));
    std::vector<MissionWindow> windows;
    // A combination is taken when it serves more orders, or as many for less; one that cannot travel
    // a leg is never taken, so that no two infinite costs are ever compared.
    auto consider = [&](const std::vector<Mission*>& given) {
        const std::vector<Mission*> c = inGroupOrder(given, groupOf);
        Route r = evaluateRoute(network, tripStops(start, c, roundTrip), cache, false, &legs);
        tried = c;
        bool taken = false;
        if (routeFeasible(r)) {
            windows.clear();
            for (const Mission* m : c) windows.push_back(windowOfMission.at(m));
            const int s = driveSchedule(c, windows, legs, speed, clockStart, false).served;
            taken = !haveBest || s > plan.served || (s == plan.served && r._cost < best._cost);
            if (taken) {
                haveBest = true;
                plan.served = s;
                best = r;
                bestOrder = c;
                bestReordered = c != given;
            }
        }
        locked(mutex, [&] {
            list = c;
            routes = {r, best};
        });
        return taken;
    };
    for (long long k = 0; k < total; ++k) {
        if (stopRequested(progress)) {
            plan.stopped = true;
            return plan;
        }
        const auto index = combinationIndex(k, counts);
        std::vector<Mission*> c;
        for (std::size_t j = 0; j < joints.size(); ++j) {
            const auto part = kept[j] ? joints[j] : nthPermutation(joints[j], index[j]);
            c.insert(c.end(), part.begin(), part.end());
        }
        consider(c);
        setProgress(progress, double(k) / double(total) * 100.0);
    }
    // The list order as it was given stays when the searched orders do worse.
    if (joints != listJoints && consider(work)) inGroups = false;
    // With a single joint the combinations are every order of the missions.
    plan.provedBest = inGroups && joints.size() <= 1;
    plan.bestInGroups = plan.provedBest || (inGroups && !bestReordered);
    plan.everyOrder = plan.provedBest && plan.searchedGroups == 0;

    // Every order of the missions, suppliers first, where that search is affordable: it starts from
    // the best combination and proves, or betters, it.
    if (searchEveryOrder && !plan.provedBest && work.size() >= 2) {
        std::vector<Node*> nodes;
        for (const Mission* m : work) nodes.push_back(m->_node);
        bool stopped = false;
        const OrderProblem table =
            legProblem(network, start, nodes, roundTrip ? start : nullptr, cache, nullptr, &stopped);
        int knownServed = -1;
        double knownCost = std::numeric_limits<double>::infinity();
        if (haveBest) {
            std::map<const Mission*, int> at;
            for (std::size_t i = 0; i < work.size(); ++i) at.emplace(work[i], static_cast<int>(i));
            std::vector<int> order;
            for (const Mission* m : bestOrder) order.push_back(at.at(m));
            knownServed = plan.served;
            knownCost = orderCost(table, order);
        }
        const EveryOrderSearch every = searchEveryMissionOrder(work, table, speed, clockStart, knownServed,
                                                               knownCost, kMaxMissionOrderSteps, progress);
        if (every.stopped || stopRequested(progress)) {
            plan.stopped = true;
            return plan;
        }
        if (!every.order.empty()) {
            std::vector<Mission*> c;
            for (int i : every.order) c.push_back(work[static_cast<std::size_t>(i)]);
            Route r = evaluateRoute(network, tripStops(start, c, roundTrip), cache, false, &legs);
            if (routeFeasible(r)) {
                windows.clear();
                for (const Mission* m : c) windows.push_back(windowOfMission.at(m));
                plan.served = driveSchedule(c, windows, legs, speed, clockStart, false).served;
                best = r;
                bestOrder = c;
                haveBest = true;
            }
        }
        if (every.finished && haveBest) {
            plan.provedBest = true;
            plan.everyOrder = true;
        }
        qDebug() << "every order of" << work.size() << "missions"
                 << (every.finished ? "searched" : "too many to search");
    }

    if (!haveBest) {
        // No order travels every leg (legs that are not shortest paths): the missions in group order
        // as far as the legs go.
        const std::vector<Mission*> c = inGroupOrder(work, groupOf);
        evaluateRoute(network, tripStops(start, c, false), cache, false, &legs);
        std::size_t reached = 0;
        while (reached < c.size() && reached < legs.size() &&
               legs[reached] < std::numeric_limits<double>::infinity())
            ++reached;
        bestOrder.assign(c.begin(), c.begin() + static_cast<long>(reached));
        plan.cut.assign(c.begin() + static_cast<long>(reached), c.end());
        windows.clear();
        for (const Mission* m : bestOrder) windows.push_back(windowOfMission.at(m));
        evaluateRoute(network, tripStops(start, bestOrder, roundTrip), cache, false, &legs);
        plan.served = driveSchedule(bestOrder, windows, legs, speed, clockStart, false).served;
        plan.bestInGroups = plan.provedBest = plan.everyOrder = false;
    }
    plan.order = bestOrder;
    plan.route = evaluateRoute(network, tripStops(start, bestOrder, roundTrip), cache, false, nullptr);
    return plan;
}

}  // namespace

MissionRoutingResult routeMissions(cNetwork& network, Node* start, std::vector<Mission*>& list,
                                   bool roundTrip, std::vector<Route>& routes, LegCache& cache,
                                   Progress* progress, QMutex* mutex, int* served, double speed,
                                   const QDateTime& clockStart, bool searchEveryOrder) {
    MissionRoutingResult result;
    int servedLocal = 0;
    if (!served) served = &servedLocal;
    *served = 0;
    // The missions' records show the schedule of the combination tried last; they are written once,
    // when the search ends, not for every combination.
    std::vector<Mission*> tried;
    auto writeTried = [&] {
        std::vector<double> legs;
        evaluateRoute(network, tripStops(start, tried, roundTrip), cache, false, &legs);
        locked(mutex, [&] { simulateSchedule(tried, legs, speed, clockStart); });
    };
    auto stop = [&] {
        *served = 0;
        result.stopped = true;
        writeTried();
        locked(mutex, [&] { routes.clear(); });
        return result;
    };
    // An order that cannot be reached would make every trip through it fail: plan the rest.
    const std::vector<Mission*> given = list;
    std::vector<Mission*> work = list;
    result.leftOut =
        leaveOutUnreachable(network, start, work, roundTrip, cache, progress, &result.leftOutWhy);
    if (stopRequested(progress)) return stop();
    // One-way streets: the sets of missions one trip can serve whole.
    std::vector<Node*> nodes;
    for (const Mission* m : work) nodes.push_back(m->_node);
    bool stopped = false;
    const OrderProblem table =
        legProblem(network, start, nodes, roundTrip ? start : nullptr, cache, progress, &stopped);
    if (stopped) return stop();
    const TripGroups groups = tripGroups(table);
    std::vector<int> weight;
    for (const Mission* m : work) weight.push_back(isOrder(m) ? 1 : 0);
    const TripSets sets = maximalTrips(groups, weight, false, kMaxTripSets);
    std::map<const Mission*, int> position;
    std::map<const Mission*, int> groupOf;
    for (std::size_t i = 0; i < work.size(); ++i) {
        position.emplace(work[i], static_cast<int>(i));
        groupOf.emplace(work[i], groups.group[i]);
    }
    TripPlan best;
    bool haveBest = false;
    std::vector<Mission*> bestDropped;
    bool everySetProved = sets.complete;
    bool everySetInGroups = sets.complete;
    for (const TripSet& set : sets.sets) {
        // A set with fewer orders than the best trip serves cannot do better.
        if (haveBest && set.weight < best.served) continue;
        std::vector<char> inSet(work.size(), 0);
        for (int p : set.points) inSet[static_cast<std::size_t>(p)] = 1;
        // An order whose supplier this trip cannot visit before it stays out as well.
        std::vector<Mission*> members;
        std::vector<Mission*> dropped;
        for (std::size_t i = 0; i < work.size(); ++i) {
            if (!inSet[i]) continue;
            Mission* m = work[i];
            bool supplied = true;
            for (Mission* s : m->_suppliers) {
                const auto found = position.find(s);
                if (found == position.end()) {
                    // A supplier of the list that cannot be reached keeps its orders off the trip.
                    supplied = supplied && std::find(given.begin(), given.end(), s) == given.end();
                    continue;
                }
                const std::size_t si = static_cast<std::size_t>(found->second);
                supplied = supplied && inSet[si] && groups.group[si] <= groups.group[i];
            }
            (supplied ? members : dropped).push_back(m);
        }
        TripPlan plan = planTrip(network, start, members, groupOf, roundTrip, cache, progress, mutex, list,
                                 routes, speed, clockStart, searchEveryOrder, tried);
        if (plan.stopped) return stop();
        everySetProved = everySetProved && plan.provedBest;
        everySetInGroups = everySetInGroups && plan.bestInGroups;
        // More orders served, or as many for less; both routes travel every leg.
        if (!haveBest || plan.served > best.served ||
            (plan.served == best.served && plan.route._cost < best.route._cost)) {
            best = plan;
            bestDropped = dropped;
            haveBest = true;
        }
    }
    result.searchedGroups = best.searchedGroups;
    result.largestGroup = best.largestGroup;
    result.exactGroups = best.exactGroups;
    result.everyOrder = best.everyOrder;
    result.provedBest = haveBest && everySetProved;
    result.bestInGroups = haveBest && everySetInGroups;
    result.windowGroups = best.windowGroups;
    result.supplierGroups = best.supplierGroups;
    writeTried();
    // The missions the kept trip leaves out, and why.
    std::vector<char> onTrip(work.size(), 0);
    for (const Mission* m : best.order) onTrip[static_cast<std::size_t>(position.at(m))] = 1;
    locked(mutex, [&] {
        for (std::size_t i = 0; i < work.size(); ++i) {
            if (onTrip[i]) continue;
            Mission* m = work[i];
            const int g = groups.group[i];
            LeftOutReason why = left_off_trip;
            if (std::find(bestDropped.begin(), bestDropped.end(), m) != bestDropped.end()) {
                why = left_no_supplier;
            } else if (std::find(best.cut.begin(), best.cut.end(), m) == best.cut.end() && g >= 0 &&
                       groups.isSink(g) && groups.members[static_cast<std::size_t>(g)].size() == 1) {
                why = left_dead_end;
            }
            m->_schedule_status = leftOutStatus(why);
            m->_arrival = QDateTime();
            result.leftOut.push_back(m);
            result.leftOutWhy.push_back(why);
        }
    });
    *served = best.served;
    result.served = best.served;
    locked(mutex, [&] {
        list = best.order;
        routes = {best.route};
    });
    return result;
}

}  // namespace NetworkTool
