// The trip schedule against a reference that walks the clock as a date and time step by step (every
// leg, stop and wait converted to and from the local time), on random lists of orders, suppliers and
// other missions; also across the local clock changes of spring and autumn.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <random>

#include "graph_fixture.h"
#include "mission.h"
#include "progress.h"

namespace {

constexpr qint64 kStop = 5 * 60 * 1000;

struct Step {
    QString status;
    QDateTime arrival;
};

struct Reference {
    NetworkTool::ScheduleResult result;
    std::vector<Step> steps;
};

// The schedule rules with the clock kept as a QDateTime throughout.
Reference referenceSchedule(const std::vector<Mission*>& list, const std::vector<double>& legs, double speed,
                            const QDateTime& clockStart) {
    Reference ref;
    ref.steps.resize(list.size());
    QDateTime clock = clockStart;
    auto wait = [&](const Mission* m, Step& s) {
        const qint64 w = clock.msecsTo(m->_start_time);
        ref.result.waitingMs += w;
        clock = QDateTime(clock.date(), m->_start_time.time()).addMSecs(kStop);
        s.status = QString("OK(%1m wait)").arg(w / 60000);
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Mission* m = list[i];
        Step& s = ref.steps[i];
        const double cost = i < legs.size() ? legs[i] : std::numeric_limits<double>::infinity();
        const double ms = cost / speed * 60000.0;
        if (!(speed > 0.0) || !std::isfinite(ms) || cost >= DBL_MAX || ms < 0.0 || ms > 1e15) {
            s.status = "NG";
            ref.result.stopped = true;
            break;
        }
        clock = clock.addMSecs(static_cast<qint64>(ms));
        if (m->_kind == Mission::supplier) {
            s.arrival = clock;
            if (!m->_start_time.isValid() || (m->_start_time <= clock && clock <= m->windowEnd())) {
                clock = clock.addMSecs(kStop);
                s.status = "OK";
            } else if (clock > m->windowEnd()) {
                s.status = "NG";
                ref.result.stopped = true;
                break;
            } else {
                wait(m, s);
            }
        } else if (m->_kind == Mission::order) {
            s.arrival = clock;
            if (m->isFree()) {
                clock = clock.addMSecs(kStop);
            } else if (m->_start_time <= clock && clock <= m->windowEnd()) {
                clock = clock.addMSecs(kStop);
                s.status = "OK";
            } else if (clock > m->windowEnd()) {
                s.status = QString("NG %1min behind").arg(m->windowEnd().msecsTo(clock) / 60000);
                ref.result.stopped = true;
                break;
            } else {
                wait(m, s);
            }
            ++ref.result.served;
        }
    }
    return ref;
}

// A random list on `day`: orders with a window, without one (03:00) or with a start and no end,
// suppliers with or without a window, now and then another kind; legs of 0 to 40 minutes at speed
// 250, now and then one that cannot be travelled or takes years.
struct RandomTrip {
    std::vector<std::unique_ptr<Mission>> owned;
    std::vector<Mission*> list;
    std::vector<double> legs;

    RandomTrip(std::mt19937& rng, const QDate& day, int firstHour, int lastHour) {
        auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
        const int count = pick(0, 9);
        for (int i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<Mission>());
            Mission* m = owned.back().get();
            const int kind = pick(0, 9);
            m->_kind = kind < 6 ? Mission::order : kind < 9 ? Mission::supplier : Mission::origin;
            const int window = pick(0, 5);
            if (window == 0) {
                m->_start_time = QDateTime(day, QTime(3, 0));
            } else if (window == 1 && m->_kind == Mission::supplier) {
                // open all day
            } else {
                const QTime t(pick(firstHour, lastHour), pick(0, 59), pick(0, 59),
                              window == 2 ? pick(0, 999) : 0);
                m->_start_time = QDateTime(day, t);
                if (window != 3) m->_end_time = m->_start_time.addSecs(pick(1, 90) * 60);
            }
            list.push_back(m);
            const int leg = pick(0, 40);
            legs.push_back(leg == 0   ? std::numeric_limits<double>::infinity()
                           : leg == 1 ? 1e18
                                      : std::uniform_real_distribution<double>(0.0, 10000.0)(rng));
        }
        // Now and then one leg too few.
        if (!legs.empty() && pick(0, 9) == 0) legs.pop_back();
    }
};

void expectSameSchedule(const RandomTrip& trip, double speed, const QDateTime& clockStart) {
    const Reference ref = referenceSchedule(trip.list, trip.legs, speed, clockStart);
    for (Mission* m : trip.list) {
        m->_schedule_status = "old";
        m->_arrival = clockStart;
    }
    const NetworkTool::ScheduleResult r =
        NetworkTool::simulateSchedule(trip.list, trip.legs, speed, clockStart);
    EXPECT_EQ(r.served, ref.result.served);
    EXPECT_EQ(r.waitingMs, ref.result.waitingMs);
    EXPECT_EQ(r.stopped, ref.result.stopped);
    for (std::size_t i = 0; i < trip.list.size(); ++i) {
        const Mission* m = trip.list[i];
        SCOPED_TRACE(testing::Message() << "mission " << i);
        EXPECT_EQ(m->_schedule_status, ref.steps[i].status);
        ASSERT_EQ(m->_arrival.isValid(), ref.steps[i].arrival.isValid());
        if (!m->_arrival.isValid()) continue;
        EXPECT_EQ(m->_arrival.toMSecsSinceEpoch(), ref.steps[i].arrival.toMSecsSinceEpoch());
        EXPECT_EQ(m->_arrival.timeSpec(), ref.steps[i].arrival.timeSpec());
        EXPECT_EQ(m->_arrival.toString(Qt::ISODateWithMs), ref.steps[i].arrival.toString(Qt::ISODateWithMs));
    }
}

TEST(MissionScheduleReference, RandomTripsMatchTheStepByStepClock) {
    std::mt19937 rng(20260105);
    const QDate day(2026, 1, 5);
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(trial);
        RandomTrip trip(rng, day, 7, 13);
        const double speed = trial % 50 == 0 ? 0.0 : 250.0;
        // The usual 08:00 start; now and then one that is not local time.
        const QDateTime start = trial % 7 == 0    ? QDateTime(day, QTime(8, 0), Qt::UTC)
                                : trial % 11 == 0 ? QDateTime(day, QTime(8, 0), Qt::OffsetFromUTC, 3600)
                                                  : QDateTime(day, QTime(8, 0));
        expectSameSchedule(trip, speed, start);
    }
}

// Local time of a zone with summer time for the length of a test.
class LocalZone {
public:
    explicit LocalZone(const char* zone) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone() {
        if (_had) {
            qputenv("TZ", _old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    bool _had;
    QByteArray _old;
};

TEST(MissionScheduleReference, TripsAcrossTheClockChangesMatchTheStepByStepClock) {
    LocalZone zone("Europe/Berlin");
    // 29 March 2026: 02:00 becomes 03:00; 25 October 2026: 03:00 becomes 02:00 again.
    std::mt19937 rng(329);
    for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        for (int trial = 0; trial < 1500; ++trial) {
            SCOPED_TRACE(trial);
            RandomTrip trip(rng, day, 1, 4);
            expectSameSchedule(trip, 250.0, QDateTime(day, QTime(1, 0)));
        }
    }
}

}  // namespace

namespace {

// 0 -10- 1 -10- 2 -10- 3
struct Street3 : TestGraph {
    Street3() {
        nodes(4);
        edge(0, 1, 10.0);
        edge(1, 2, 10.0);
        edge(2, 3, 10.0);
    }
};

TEST(MissionScheduleReference, RouteMissionsLeavesTheScheduleOfTheLastCombinationTried) {
    // Three orders in the 08:20 to 08:50 window form one group; its six orders are tried in creation order,
    // the last one visiting the orders in reverse creation order. Whatever the trip kept, the records
    // then show that last trip's schedule (waits and lateness included).
    Street3 g;
    const QDate day(2026, 1, 5);
    std::vector<std::unique_ptr<Mission>> owned;
    std::vector<Mission*> list;
    for (int node : {1, 2, 3}) {
        owned.push_back(std::make_unique<Mission>());
        Mission* m = owned.back().get();
        m->_node = g.n[node];
        m->_start_time = QDateTime(day, QTime(8, 20));
        m->_end_time = QDateTime(day, QTime(8, 50));
        list.push_back(m);
    }
    const std::vector<Mission*> last{list[2], list[1], list[0]};
    std::vector<Route> routes;
    LegCache cache;
    int served = 0;
    const QDateTime start(day, QTime(8, 0));
    NetworkTool::routeMissions(g.net, g.n[0], list, false, routes, cache, nullptr, nullptr, &served, 1.0,
                               start);
    EXPECT_EQ(served, 3);
    EXPECT_EQ(list, (std::vector<Mission*>{owned[0].get(), owned[1].get(), owned[2].get()}));
    // The last trip: node 3 at 08:30, node 2 at 08:45, node 1 at 09:00, ten minutes late.
    const Reference ref = referenceSchedule(last, {30.0, 10.0, 10.0}, 1.0, start);
    ASSERT_EQ(ref.steps[2].status, "NG 10min behind");
    for (std::size_t i = 0; i < last.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(last[i]->_schedule_status, ref.steps[i].status);
        EXPECT_EQ(last[i]->_arrival, ref.steps[i].arrival);
    }
}

}  // namespace
