// The visiting-order routing (mode 52) and the delivery-mission routing (mode 53) of the City.

#include <QDate>
#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <limits>

#include "city.h"
#include "mission.h"
#include "routing.h"

namespace {

// The speed of the delivery trips in cost units per minute.
constexpr double kMissionSpeed = 250.0;

}  // namespace

bool City::setAnnealingSchedule(double initialTemperature, double finalTemperature, double coolingRatio) {
    const AnnealingSchedule schedule{initialTemperature, finalTemperature, coolingRatio};
    if (!schedule.valid()) return false;
    _sa_initial_temperature = initialTemperature;
    _sa_final_temperature = finalTemperature;
    _sa_cooling_ratio = coolingRatio;
    return true;
}

void City::compactOrders() {
    // A running mission routing keeps the records in its own lists: it ends before they are freed.
    if (QThread::currentThread() != this && _eval_mode == mode_routing_missions) stopJob();
    QMutexLocker lock(&_mutex);
    std::vector<Mission*> kept;
    std::vector<Mission*> deleted;
    for (Mission* m : _missions) (m->_kind == Mission::supplier ? kept : deleted).push_back(m);
    // The routing order must not keep the deleted orders.
    _routing_missions.erase(std::remove_if(_routing_missions.begin(), _routing_missions.end(),
                                           [&](Mission* m) {
                                               return std::find(deleted.begin(), deleted.end(), m) !=
                                                      deleted.end();
                                           }),
                            _routing_missions.end());
    for (Mission* m : deleted) {
        for (Mission* other : kept) other->_suppliers.erase(m);
        delete m;
    }
    _missions = std::move(kept);
    touchDrawing();
}

void City::deleteMissions() {
    if (QThread::currentThread() != this) stopJob();
    {
        QMutexLocker lock(&_mutex);
        _routing_missions.clear();
        for (Mission* m : _missions) delete m;
        _missions.clear();
    }
    touchDrawing();
}

void City::addMissions(const std::vector<Mission*>& missions) {
    {
        QMutexLocker lock(&_mutex);
        _missions.insert(_missions.end(), missions.begin(), missions.end());
    }
    touchDrawing();
}

Mission* City::addFreeOrder(Node* node) {
    Mission* order = Mission::freeOrder(node, QDate::currentDate());
    addMissions({order});
    return order;
}

Mission* City::addSupplier(Node* node) {
    auto* supplier = new Mission();
    supplier->_node = node;
    supplier->_kind = Mission::supplier;
    supplier->_fixed = false;
    addMissions({supplier});
    return supplier;
}

void City::runRouting() {
    usePathCache(_buffer_dijkstra);
    _status_text = QString("Routing for %1 + 1 node(s)").arg(_network_destinations.size());
    const AnnealingSchedule schedule{_sa_initial_temperature, _sa_final_temperature, _sa_cooling_ratio};
    std::optional<std::uint32_t> seed;
    if (_routing_seed >= 0) seed = static_cast<std::uint32_t>(_routing_seed);
    const std::set<Node*, NodeOrder> points = _network_destinations;
    const NetworkTool::RoutingResult result =
        NetworkTool::routeOrder(_cnetwork, _root_node, points, _round_trip, _routing_method, schedule, _routes,
                                _leg_cache, &_progress, &_mutex, seed);
    touchDrawing();
    if (result.stopped) return;
    // Which method found the order, whether it is proved best, and the points left out.
    const QString summary = NetworkTool::describeRouting(result);
    if (!summary.isEmpty())
        _status_text =
            QString("Routing for %1 + 1 node(s): %2").arg(_network_destinations.size()).arg(summary);
}

void City::runMissionRouting() {
    {
        QMutexLocker lock(&_mutex);
        _routes.clear();
    }
    touchDrawing();
    if (!_root_node) return missingInput("no root node: pick a routing base first");
    usePathCache(_buffer_dijkstra);
    const QDateTime clockStart =
        _mission_clock_start.isValid() ? _mission_clock_start : NetworkTool::defaultScheduleStart();
    {
        QMutexLocker lock(&_mutex);  // a delivery-order click appends to _missions under it
        _routing_missions = _missions;
        NetworkTool::orderRoutingPoints(_routing_missions);
    }
    int bestCount = 0;
    Route bestRoute;
    bestRoute._cost = std::numeric_limits<double>::infinity();
    std::vector<Mission*> bestOrder;
    NetworkTool::MissionRoutingResult bestResult;
    std::vector<Mission*> leftOut;  // missions left out by any round, named in the status
    std::vector<NetworkTool::LeftOutReason> leftOutWhy;
    bool everyRoundInGroups = true;  // the kept trip is the best within the groups only when every round's is
    const int missionCount = static_cast<int>(_routing_missions.size());
    int count = 0;
    // A swap can be undone by the next search: the repetition is bounded.
    const std::size_t maxRounds = _routing_missions.size() * _routing_missions.size() + 1;
    for (std::size_t round = 0; round < maxRounds; ++round) {
        _status_text = QString("Routing for %1 + 1 node(s)").arg(_routing_missions.size());
        // Every order of the missions is searched once, in the first round, where that is affordable:
        // the rounds after it search the same missions.
        NetworkTool::MissionRoutingResult result = NetworkTool::routeMissions(
            _cnetwork, _root_node, _routing_missions, _round_trip, _routes, _leg_cache, &_progress, &_mutex,
            &count, kMissionSpeed, clockStart, round == 0);
        for (std::size_t i = 0; i < result.leftOut.size(); ++i)
            if (std::find(leftOut.begin(), leftOut.end(), result.leftOut[i]) == leftOut.end()) {
                leftOut.push_back(result.leftOut[i]);
                leftOutWhy.push_back(result.leftOutWhy[i]);
            }
        // A later round sees only the missions the first one kept: only the first proves anything of all.
        if (round > 0) result.provedBest = false;
        everyRoundInGroups = everyRoundInGroups && result.bestInGroups;
        touchDrawing();
        if (_progress.stopRequested()) {
            QMutexLocker lock(&_mutex);
            _routes.clear();
            _routing_missions.clear();
            return;
        }
        std::vector<Route> first;
        {
            QMutexLocker lock(&_mutex);
            if (!_routes.empty()) first.push_back(_routes.front());
        }
        if (count >= 1 && !first.empty() &&
            (count > bestCount || (count == bestCount && first[0]._cost < bestRoute._cost))) {
            bestRoute = first[0];
            bestOrder = _routing_missions;
            bestCount = count;
            bestResult = result;
        }
        // Nothing beats a trip proved best over every order.
        if (result.provedBest) break;
        std::vector<Mission*> next = _routing_missions;
        if (!NetworkTool::swapNextMission(next)) break;
        QMutexLocker lock(&_mutex);
        _routing_missions = next;
    }
    qDebug() << "clearMissions " << count;
    {
        QMutexLocker lock(&_mutex);
        _routes.clear();
        if (bestCount > 0) _routes.push_back(bestRoute);
        NetworkTool::applyMissionSchedule(_cnetwork, _root_node, bestOrder, _round_trip, _leg_cache, kMissionSpeed,
                                          clockStart);
        _routing_missions = bestOrder;
        // A round leaves its list without the missions it left out, so the kept trip lacks those of
        // its own and earlier rounds; one that a later round left out may be in it.
        std::vector<Mission*> named;
        std::vector<NetworkTool::LeftOutReason> why;
        for (std::size_t i = 0; i < leftOut.size(); ++i) {
            if (std::find(bestOrder.begin(), bestOrder.end(), leftOut[i]) != bestOrder.end()) continue;
            named.push_back(leftOut[i]);
            why.push_back(leftOutWhy[i]);
            leftOut[i]->_schedule_status = NetworkTool::leftOutStatus(leftOutWhy[i]);
            leftOut[i]->_arrival = QDateTime();
        }
        leftOut = std::move(named);
        leftOutWhy = std::move(why);
    }
    touchDrawing();
    // How the kept trip was found, what is proved of it, and the missions left out.
    bestResult.leftOut = leftOut;
    bestResult.leftOutWhy = leftOutWhy;
    bestResult.bestInGroups = bestResult.bestInGroups && everyRoundInGroups;
    bestResult.served = bestCount;
    _status_text = QString("Routing for %1 + 1 node(s): %2")
                       .arg(missionCount)
                       .arg(NetworkTool::describeMissionRouting(bestResult));
}
