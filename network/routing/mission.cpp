#include "mission.h"

#include <QDebug>
#include <QMutexLocker>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <cfloat>
#include <cmath>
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
};

MissionWindow windowOf(const Mission* m) {
    MissionWindow w;
    const bool open = isOrder(m) ? m->isFree() : !isSupplier(m) || !m->_start_time.isValid();
    if (open) return w;
    w.open = false;
    w.start = m->_start_time.toMSecsSinceEpoch();
    w.end = m->windowEnd().toMSecsSinceEpoch();
    return w;
}

std::vector<MissionWindow> windowsOf(const std::vector<Mission*>& list) {
    std::vector<MissionWindow> out;
    out.reserve(list.size());
    for (const Mission* m : list) out.push_back(windowOf(m));
    return out;
}

// The schedule simulation over instants. The clock is `anchor` (the start, or the window start of
// the last wait) plus the milliseconds since; a date and a time of day are worked out only when a
// wait needs the clock's date, and, with `write`, for the arrivals written into the missions.
ScheduleResult driveSchedule(const std::vector<Mission*>& list, const std::vector<MissionWindow>& windows,
                             const std::vector<double>& legCosts, double speed, const QDateTime& clockStart,
                             bool write) {
    ScheduleResult result;
    if (write) {
        for (Mission* m : list) {
            m->_schedule_status.clear();
            m->_arrival = QDateTime();
        }
    }
    QDateTime anchor = clockStart.isValid() ? clockStart : NetworkTool::defaultScheduleStart();
    qint64 anchorMs = anchor.toMSecsSinceEpoch();
    qint64 clock = anchorMs;
    auto now = [&] { return anchor.addMSecs(clock - anchorMs); };
    for (std::size_t i = 0; i < list.size(); ++i) {
        Mission* m = list[i];
        const double cost = i < legCosts.size() ? legCosts[i] : std::numeric_limits<double>::infinity();
        const double ms = cost / speed * 60000.0;
        // A leg that cannot be travelled (or takes longer than any calendar) ends the trip.
        if (!(speed > 0.0) || !std::isfinite(ms) || cost >= DBL_MAX || ms < 0.0 || ms > 1e15) {
            if (write) m->_schedule_status = "NG";
            result.stopped = true;
            break;
        }
        clock += static_cast<qint64>(ms);
        const bool supplier = isSupplier(m);
        const bool order = isOrder(m);
        if (!supplier && !order) continue;
        if (write) m->_arrival = now();
        const MissionWindow& w = windows[i];
        if (w.open || (w.start <= clock && clock <= w.end)) {
            clock += kStopMs;
            if (write && !(order && w.open)) m->_schedule_status = "OK";
        } else if (clock > w.end) {
            if (write)
                m->_schedule_status =
                    supplier ? QString("NG") : QString("NG %1min behind").arg((clock - w.end) / 60000);
            result.stopped = true;
            break;
        } else {
            // Early: wait for the window, on the clock's date at the window's time of day.
            const qint64 waited = w.start - clock;
            result.waitingMs += waited;
            anchor = QDateTime(now().date(), m->_start_time.time());
            anchorMs = anchor.toMSecsSinceEpoch();
            clock = anchorMs + kStopMs;
            if (write) m->_schedule_status = QString("OK(%1m wait)").arg(waited / 60000);
        }
        if (order) ++result.served;
    }
    return result;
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
                                          bool roundTrip, LegCache& cache, Progress* progress) {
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
        const bool reached = m->_node && legs.fromStart[i] < std::numeric_limits<double>::infinity() &&
                             legs.toEnd[i] < std::numeric_limits<double>::infinity();
        if (reached) {
            kept.push_back(m);
        } else {
            m->_schedule_status = "unreachable";
            m->_arrival = QDateTime();
            leftOut.push_back(m);
        }
    }
    list = std::move(kept);
    return leftOut;
}

QString describeMissionRouting(const MissionRoutingResult& result) {
    QStringList parts;
    QString method;
    if (result.searchedGroups == 0) {
        method = "every order tried";
    } else {
        method = QString("%1 for a group of %2")
                     .arg(result.exactGroups ? QStringLiteral("Held-Karp") : QStringLiteral("2-opt/or-opt"))
                     .arg(result.largestGroup);
    }
    if (result.served > 0) {
        parts << method + (result.provedBest ? ", proved best" : ", not proved best");
    } else {
        parts << QStringLiteral("no order served");
    }
    if (!result.leftOut.empty()) {
        QStringList names;
        for (const Mission* m : result.leftOut) {
            if (names.size() >= 6) {
                names << QStringLiteral("…");
                break;
            }
            if (!m->_name.isEmpty()) {
                names << m->_name;
            } else if (m->_node) {
                names << QString("node %1").arg(m->_node->_id);
            } else {
                names << QStringLiteral("no node");
            }
        }
        parts
            << QString("%1 left out, cannot be reached: %2").arg(result.leftOut.size()).arg(names.join(", "));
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

}  // namespace

MissionRoutingResult routeMissions(cNetwork& network, Node* start, std::vector<Mission*>& list,
                                   bool roundTrip, std::vector<Route>& routes, LegCache& cache,
                                   Progress* progress, QMutex* mutex, int* served, double speed,
                                   const QDateTime& clockStart) {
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
    std::vector<Mission*> work = list;
    result.leftOut = leaveOutUnreachable(network, start, work, roundTrip, cache, progress);
    if (stopRequested(progress)) return stop();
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
    bool proved = true;
    for (std::size_t j = 0; j < joints.size(); ++j) {
        if (!kept[j]) continue;
        Node* before = j == 0 ? start : joints[j - 1].back()->_node;
        Node* after = j + 1 < joints.size() ? joints[j + 1].front()->_node : (roundTrip ? start : nullptr);
        const JointSearch searched = searchJoint(network, joints[j], before, after, cache, progress);
        if (searched.stopped) return stop();
        qDebug() << "a joint of" << joints[j].size() << "orders: too many to try every order, searched"
                 << (searched.exact ? "exactly" : "by local search");
        joints[j] = searched.order;
        ++result.searchedGroups;
        result.largestGroup = std::max(result.largestGroup, static_cast<int>(joints[j].size()));
        result.exactGroups = result.exactGroups && searched.exact;
        // The searched order is the best one for every combination of the other joints when its
        // neighbours are single stops and no mission of it has a window to keep.
        const bool fixedBefore = j == 0 || listJoints[j - 1].size() == 1;
        const bool fixedAfter = j + 1 == joints.size() || listJoints[j + 1].size() == 1;
        proved = proved && searched.proved && fixedBefore && fixedAfter &&
                 std::all_of(joints[j].begin(), joints[j].end(), timeless);
    }
    long long total = 1;
    for (long long c : counts) total *= c;

    Route best;
    best._cost = std::numeric_limits<double>::infinity();
    std::vector<Mission*> bestOrder;
    std::vector<double> legs;
    // Every window converted to instants once for all combinations.
    std::map<const Mission*, MissionWindow> windowOfMission;
    for (const Mission* m : work) windowOfMission.emplace(m, windowOf(m));
    std::vector<MissionWindow> windows;
    auto consider = [&](const std::vector<Mission*>& c) {
        Route r = evaluateRoute(network, tripStops(start, c, roundTrip), cache, false, &legs);
        windows.clear();
        for (const Mission* m : c) windows.push_back(windowOfMission.at(m));
        const int s = driveSchedule(c, windows, legs, speed, clockStart, false).served;
        tried = c;
        const bool taken = s > *served || (s == *served && best._cost > r._cost);
        if (taken) {
            *served = s;
            best = r;
            bestOrder = c;
        }
        locked(mutex, [&] {
            list = c;
            routes = {r, best};
        });
        return taken;
    };
    for (long long k = 0; k < total; ++k) {
        if (stopRequested(progress)) return stop();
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
    if (joints != listJoints && consider(work)) proved = false;
    writeTried();
    // Missions the start reaches may still not reach one another (one-way streets): when no order
    // travels every leg, the kept trip ends before its first leg that cannot be travelled, and the
    // missions from there on are left out.
    if (!routeFeasible(best) && !bestOrder.empty()) {
        std::vector<double> bestLegs;
        evaluateRoute(network, tripStops(start, bestOrder, roundTrip), cache, false, &bestLegs);
        std::size_t reached = 0;
        while (reached < bestOrder.size() && reached < bestLegs.size() &&
               bestLegs[reached] < std::numeric_limits<double>::infinity())
            ++reached;
        locked(mutex, [&] {
            for (std::size_t i = reached; i < bestOrder.size(); ++i) {
                bestOrder[i]->_schedule_status = "unreachable";
                bestOrder[i]->_arrival = QDateTime();
                result.leftOut.push_back(bestOrder[i]);
            }
        });
        bestOrder.resize(reached);
        proved = false;
    }
    result.provedBest = proved;
    result.served = *served;
    Route r = evaluateRoute(network, tripStops(start, bestOrder, roundTrip), cache, false, nullptr);
    locked(mutex, [&] {
        list = bestOrder;
        routes = {r};
    });
    return result;
}

}  // namespace NetworkTool
