#pragma once

// Delivery missions: orders with a time window at a network node, and the suppliers they need. The
// functions put missions into a visiting order from a start node and simulate the trip.

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <cstdint>
#include <set>
#include <vector>

#include "routing.h"

class Mission;

// Missions in creation order, so that sets of them iterate the same way in every run.
struct MissionOrder {
    bool operator()(const Mission* a, const Mission* b) const;
};

class Mission {
public:
    Mission();
    Mission(const Mission&) = delete;
    Mission& operator=(const Mission&) = delete;

    enum Kind { supplier = 0, order = 1, origin = 2, hub = 3 };

    // A new order at the node without a window: its start is `day` at 03:00 (see isFree).
    static Mission* freeOrder(Node* node, const QDate& day);
    // An order whose window starts at 03:00:00.000 has no window ("free").
    bool isFree() const;
    // The window end; a window with a start and no end lasts 30 minutes.
    QDateTime windowEnd() const;

    Node* _node = nullptr;
    QDateTime _start_time;
    QDateTime _end_time;
    QDateTime _arrival;
    int _kind = order;
    QString _name;
    QString _note;
    std::set<QString> _items;
    std::set<Mission*, MissionOrder> _suppliers;
    QString _schedule_status;
    bool _fixed = false;
    const std::uint64_t _serial;
};

namespace NetworkTool {

// Joints above this many combinations are not enumerated: the largest joints get one searched order
// each until the count fits.
constexpr long long kMaxMissionCombinations = 40320;

// Orders by window start; orders without a window last; equal starts by node.
bool missionLess(const Mission* a, const Mission* b);

// Orders sorted by missionLess, each preceded by its suppliers not yet listed. Returns the number of
// suppliers in the new list; a list without orders is left as it is.
unsigned orderRoutingPoints(std::vector<Mission*>& list);

// Swaps the first unfixed order that is followed by a supplier with that supplier.
bool swapNextMission(std::vector<Mission*>& list);

// Today at 08:00, where every simulated trip starts.
QDateTime defaultScheduleStart();

struct ScheduleResult {
    int served = 0;          // orders reached before the trip stopped
    qint64 waitingMs = 0;    // time spent waiting for windows to open
    bool stopped = false;    // a mission was late or could not be reached
};

// Drives the list in order from `clockStart`: legCosts[i] is the cost of the leg to mission i, speed
// the cost per minute. Writes each mission's _arrival and _schedule_status. A leg that cannot be
// travelled stops the trip with "NG". An invalid clockStart reads as defaultScheduleStart().
ScheduleResult simulateSchedule(const std::vector<Mission*>& list, const std::vector<double>& legCosts,
                                double speed, const QDateTime& clockStart);

// Evaluates the trip start → missions (→ start) and writes the schedule.
ScheduleResult applyMissionSchedule(cNetwork& network, Node* start, const std::vector<Mission*>& list,
                                    bool roundTrip, LegCache& cache, double speed,
                                    const QDateTime& clockStart = defaultScheduleStart());

// The list cut into joints: runs of missions that may be reordered among themselves.
std::vector<std::vector<Mission*>> splitJoints(const std::vector<Mission*>& list);

// For combination `index` of joints with `counts` permutations each: the permutation index of every
// joint, the first joint varying slowest.
std::vector<long long> combinationIndex(long long index, const std::vector<long long>& counts);

// The permutation with lexicographic index `index` of `items` sorted by creation order.
std::vector<Mission*> nthPermutation(std::vector<Mission*> items, long long index);

// Takes out of `list` the missions without a node or whose node cannot be reached from the start
// (or, with roundTrip, the start from it), gives them the status "unreachable" ("no way back" for
// those that cannot return) and no arrival, and returns them in list order, with the reason of each
// in `why` when given. A stop requested while the legs are searched leaves the list as it is.
std::vector<Mission*> leaveOutUnreachable(cNetwork& network, Node* start, std::vector<Mission*>& list,
                                          bool roundTrip, LegCache& cache, Progress* progress = nullptr,
                                          std::vector<LeftOutReason>* why = nullptr);

// The schedule status of a mission left out for `why`: "unreachable", "no way back", "dead end" or
// "left out".
QString leftOutStatus(LeftOutReason why);

// Above this many steps the search over every order of a trip's missions gives up; the grouped
// search's trip then stands, and is not proved best.
constexpr long long kMaxMissionOrderSteps = 4000000;

struct MissionRoutingResult {
    std::vector<Mission*> leftOut;          // missions not in the trip
    std::vector<LeftOutReason> leftOutWhy;  // why, entry by entry
    int searchedGroups = 0;                 // joints too large to try every order: their order was searched
    int largestGroup = 0;                   // missions in the largest of them
    bool exactGroups = true;                // every such joint was searched exactly (Held–Karp)
    bool everyOrder = false;  // every order of the trip's missions (suppliers first) was searched
    // No order of the missions that one trip can serve (suppliers before their orders) serves more
    // orders, or as many for less.
    bool provedBest = false;
    // No combination of the joints' orders does: the grouped search's own claim.
    bool bestInGroups = false;
    bool windowGroups = false;    // orders with different windows were in different joints
    bool supplierGroups = false;  // suppliers split the list into joints
    int served = 0;               // orders the kept trip serves
    bool stopped = false;
};

// "every order tried, proved best", "best order within the window groups", "Held-Karp for a group of
// 12, not proved best", … and the missions left out with the reason: the tail of the mission
// routing's status text.
QString describeMissionRouting(const MissionRoutingResult& result);

// Leaves out the missions that cannot be reached, then those that one-way streets keep off a trip
// with the others (and orders whose supplier cannot come before them): of the sets of missions one
// trip can serve whole (at most kMaxTripSets), each is planned, and the trip serving most orders,
// then the cheapest, is kept. A set is planned by trying the combinations of joint permutations
// (joints: the runs of the list between supplier and window changes), keeping the one serving most
// orders, then the cheapest. A joint too large to try every order gets the cheapest order between
// its neighbours (exact where it fits, else local search from the better of the greedy and the list
// order; suppliers stay before the orders of the joint that need them), and the list order itself is
// kept when it does better. Where one-way streets fix the order of some missions, each combination
// keeps that order. Then, with searchEveryOrder and where it ends within kMaxMissionOrderSteps
// steps, every order of the set (suppliers before their orders) is searched and the trip is proved
// best. The list becomes the kept order (empty when none was kept), routes its route; infinite costs
// are never compared.
MissionRoutingResult routeMissions(cNetwork& network, Node* start, std::vector<Mission*>& list,
                                   bool roundTrip, std::vector<Route>& routes, LegCache& cache,
                                   Progress* progress, QMutex* mutex, int* served, double speed,
                                   const QDateTime& clockStart = defaultScheduleStart(),
                                   bool searchEveryOrder = true);

}  // namespace NetworkTool
