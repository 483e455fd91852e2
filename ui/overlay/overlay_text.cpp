/*
 * Turns the model's numbers into the overlay's strings: the rewritten progress line, the data text
 * with its route lines, the scale bar choice, timetable rows, mission and element labels, and node
 * labels and their visibility tests. The data text gathers adjacent routes into groups with
 * routeGroups, which each group line and the star marking then use. Dead-end and node-info tests
 * read edge costs, where DBL_MAX means a blocked direction or an unreached node. All functions are
 * free and keep no state beyond two constant tables.
 */
#include "overlay_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "edge.h"
#include "eval_mode.h"
#include "measure_values.h"
#include "node.h"

namespace {

QString fixed(double v, int decimals) {
    return QString("%1").arg(v, 0, 'f', decimals);
}

QString general(double v) {
    return QString("%1").arg(v);
}

// A value truncated toward zero, printed as an integer (infinite and NaN values print as such).
QString truncatedText(double v) {
    return QString("%1").arg(std::trunc(v), 0, 'f', 0);
}

QString kilometres(double metres) {
    // Metres are truncated before scaling, so 1234.9 prints as "1.23 km".
    return QString("%1 km").arg(std::trunc(metres) / 1000.0, 0, 'f', 2);
}

}  // namespace

QString rewriteStatus(const QString& status, bool isLoaded, double progress, int evalMode, bool hasGrid,
                      double krigingProgress) {
    // The checks run in order: an unloaded file wins over any status text, and "generating" is
    // tested before "evaluating".
    if (!isLoaded) return QString("file loading. %1%").arg(progress, 0, 'f', 2);
    if (status.contains("generating")) return QString("generating network.. %1%").arg(progress, 0, 'f', 2);
    if (status.contains("evaluating")) {
        // krigingProgress is a fraction, shown with three decimals (0.4567 gives "45.670%"); once
        // it reaches 1.0 the line falls back to the general progress.
        if (hasGrid && (evalMode == mode_kriging_contour || evalMode == mode_contour) &&
            krigingProgress != 1.0)
            return QString("evaluating.. %1%").arg(krigingProgress * 100.0, 0, 'f', 3);
        return QString("evaluating.. %1%").arg(progress, 0, 'f', 2);
    }
    return status;
}

int progressAlpha(int secondOfMinute, int millisecond) {
    // t is the millisecond within the minute, so (t / 10) % 150 runs 0..149 and alpha falls from
    // 200 to 51 every 1.5 s; 60 s holds exactly 40 cycles, so the wrap at the minute is seamless.
    const int t = secondOfMinute * 1000 + millisecond;
    return 200 - (t / 10) % 150;
}

double routeMinutes(double cost) {
    // Rounded up: a cost of 200 gives ceil(2.5) = 3 minutes.
    return std::ceil(cost / 80.0);
}

QString edgeTypeRow(const QString& label, int type, const std::map<int, double>& edgeTypes) {
    if (label.contains("off")) return "\n" + label;
    const auto it = edgeTypes.find(type);
    // A type with no weight keeps its label unchanged, and an empty label adds no line at all.
    if (it == edgeTypes.end()) return label.isEmpty() ? QString() : "\n" + label;
    const double weight = it->second;
    const QString inverse = weight == 0.0 ? QString("inf") : general(1.0 / weight);
    // Only the text before the first ':' is kept and the weight's inverse follows: "road:x" with
    // weight 4 gives "road:0.25", and weight 0 gives "road:inf".
    return "\n" + label.section(':', 0, 0) + QString(":%1").arg(inverse);
}

bool joinsRouteGroup(const RouteSummary& first, const RouteSummary& route) {
    // A cost that is not finite never joins: such a route cannot be travelled.
    return first.from == route.from && first.to == route.to && first.untravelled.isEmpty() &&
           route.untravelled.isEmpty() && std::fabs(route.cost - first.cost) <= kRouteGroupCostTolerance;
}

// Groups are runs of adjacent routes only, returned in order, and together they cover a prefix of
// the list; a negative maxGroups means no limit. Example: if route 1 joins route 0 and route 2
// does not, the result is {0,2},{2,1}.
std::vector<RouteGroup> routeGroups(const std::vector<RouteSummary>& routes, int maxGroups) {
    std::vector<RouteGroup> groups;
    const int n = int(routes.size());
    for (int i = 0; i < n;) {
        if (maxGroups >= 0 && int(groups.size()) >= maxGroups) break;
        int j = i + 1;
        while (j < n && joinsRouteGroup(routes[i], routes[j])) ++j;
        groups.push_back({i, j - i});
        i = j;
    }
    return groups;
}

namespace {

// "13" or, where the routes of a group differ, "12–14" (both ends as they are printed).
QString rangeText(const QString& low, const QString& high) {
    return low == high ? low : low + QString::fromUtf8("\u2013") + high;
}

// One line of the data text for a group of routes: the route's own line for a group of one, a line
// for the whole group otherwise.
QString routeGroupLine(const std::vector<RouteSummary>& routes, const RouteGroup& g) {
    // Every group opens with its first route; an untravelled route never joins others, so it
    // always forms a group of one.
    const RouteSummary& r = routes[g.first];
    // A route that cannot be travelled has no cost or time to show: its line says why instead.
    if (!r.untravelled.isEmpty())
        return QString("route %1: %2 nodes (%3 m) cannot be travelled: %4\n")
            .arg(g.first + 1)
            .arg(r.nodeCount)
            .arg(r.length, 0, 'f', 1)
            .arg(r.untravelled);
    // Route numbers are shown 1-based.
    if (g.count == 1)
        return QString("route %1: %2 nodes %3(%4) m %5min\n")
            .arg(g.first + 1)
            .arg(r.nodeCount)
            .arg(r.cost, 0, 'f', 1)
            .arg(r.length, 0, 'f', 1)
            .arg(routeMinutes(r.cost));
    // Node counts and lengths may differ within a group and are shown as ranges, while the cost
    // and minutes come from the first route alone.
    int fewest = r.nodeCount, most = r.nodeCount;
    double shortest = r.length, longest = r.length;
    for (int i = g.first + 1; i < g.first + g.count; ++i) {
        fewest = std::min(fewest, routes[i].nodeCount);
        most = std::max(most, routes[i].nodeCount);
        shortest = std::min(shortest, routes[i].length);
        longest = std::max(longest, routes[i].length);
    }
    return QString::fromUtf8("routes %1\u2013%2 (%3 of one cost): %4 nodes %5(%6) m %7min\n")
        .arg(g.first + 1)
        .arg(g.first + g.count)
        .arg(g.count)
        .arg(rangeText(QString::number(fewest), QString::number(most)))
        .arg(r.cost, 0, 'f', 1)
        .arg(rangeText(fixed(shortest, 1), fixed(longest, 1)))
        .arg(routeMinutes(r.cost));
}

}  // namespace

QString dataText(const DataTextInput& in) {
    QString s;
    s += QString("%1 node(s) \n").arg(in.nodeCount);
    s += QString("%1 edge(s) \n").arg(in.edgeCount);
    s += QString("edge length average = %1\n").arg(in.edgeLengthAverage);
    const int routeCount = int(in.routes.size());
    if (routeCount > 0) s += QString("%1 path(s)\n").arg(routeCount);
    // A few lines over the map, equally cheap routes in one line each; the data board holds the whole
    // list.
    const int marked = routeCount - 1 - in.currentPath;
    int shown = 0;
    for (const RouteGroup& g : routeGroups(in.routes, kDataTextRouteLines)) {
        s += marked >= g.first && marked < g.first + g.count ? "*" : " ";
        s += routeGroupLine(in.routes, g);
        shown += g.count;
    }
    // Counts routes left out of the shown groups, not groups.
    if (routeCount > shown) s += QString::fromUtf8("\u2026 and %1 more\n").arg(routeCount - shown);
    if (in.hasEditPanel) s += in.upLoadLabel + " / " + in.downLoadLabel + "\n";
    // Each piece on a line of its own: a status text without a line end would run into the next.
    s += in.statusText;
    if (!in.statusText.isEmpty() && !in.statusText.endsWith('\n')) s += '\n';
    s += QString("path map: %1\n").arg(in.pathMapCount);
    if (in.evalMode == mode_ward_network) s += QString(" %1\n").arg(in.wardClusterCount);
    // The divisor and unit depend on the mode: mode 5 turns a raw bottom of 1500 into "1.5 km".
    if (in.holdPeakBottom) {
        QString suffix;
        double divisor = 1.0;
        switch (in.evalMode) {
            case 1:
            case 2:
                suffix = " count(s)";
                break;
            case 5:
                suffix = " km";
                divisor = 1000.0;
                break;
            case 7:
            case 13:
            case 14:
            case 15:
                suffix = " m";
                break;
            default:
                break;
        }
        const double lo = in.rawBottom / divisor;
        const double hi = in.rawPeak / divisor;
        // Modes 13 to 15 show only the raw range; every other mode shows bottom and peak followed
        // by the raw range in brackets.
        if (in.evalMode == 13 || in.evalMode == 14 || in.evalMode == 15)
            s += QString("\npeak hold  %1 ~ %2%3").arg(general(lo), general(hi), suffix);
        else
            s += QString("\npeak hold  %1 ~ %2 (%3 ~ %4%5)")
                     .arg(general(in.bottom), general(in.peak), general(lo), general(hi), suffix);
    }
    // A label's position in the list is its edge type, the key looked up in edgeTypes.
    for (int type = 0; type < in.edgeTypeLabels.size(); ++type)
        s += edgeTypeRow(in.edgeTypeLabels[type], type, in.edgeTypes);
    return s;
}

// p is the pixel length of 100 m. The largest unit whose bar stays under a fifth of the width is
// chosen: with p = 30 and width 1000, 3000 and 300 are too long, so "100 m" at 30 px. If no test
// passes, "1 m" is returned whatever its length.
ScaleBar scaleBar(double p, double width) {
    const double fifth = width / 5.0;
    if (100.0 * p < fifth) return {"10 Km", 100.0 * p};
    if (10.0 * p < fifth) return {"1 Km", 10.0 * p};
    if (p < fifth) return {"100 m", p};
    if (p / 10.0 < fifth) return {"10 m", p / 10.0};
    return {"1 m", p / 100.0};
}

QString timetableText(const TimetableEntry& m) {
    QString s;
    switch (m.kind) {
        case 0:
            s = m.name + " " + m.start.toString("hh:mm - ") + m.end.toString("hh:mm") + " " +
                m.arrival.toString("hh:mm") + " " + m.status;
            break;
        case 1:
            s = m.name + " ";
            // A start of exactly 03:00:00.000 prints "time free" in place of the time window.
            if (m.start.time() == QTime(3, 0, 0, 0))
                s += "time free";
            else
                s += m.start.toString("hh:mm - ") + m.end.toString("hh:mm");
            s += " " + m.arrival.toString("hh:mm") + " " + m.status;
            break;
        case 2:
            s = "origin";
            break;
        default:
            break;
    }
    // Items are joined with no separator and appended to every kind, so an unknown kind yields
    // only the bracketed items.
    if (!m.items.isEmpty()) s += " (" + m.items.join(QString()) + ")";
    return s;
}

QString missionMapLabel(int kind, const QString& name) {
    switch (kind) {
        case 0:
        case 1:
            return name;
        case 2:
            return "origin";
        case 3:
            return "HUB";
        default:
            return QString();
    }
}

bool showsGroupError(const Node* n, int mainGroup, bool edgeLabels, bool workerRunning) {
    // The error shows only for an active node outside the main group, and only while edge labels
    // are off and no worker is running.
    return n->_group != mainGroup && n->_active && !edgeLabels && !workerRunning;
}

bool isDeadEnd(const Node* n) {
    return isDeadEnd(n, n->degree());
}

// degree is supplied by the caller; a degree of 1 reads the first connection, so the list must not
// be empty then.
bool isDeadEnd(const Node* n, int degree) {
    // A single edge blocked in either direction (cost DBL_MAX) makes the node a dead end.
    if (degree == 1) {
        const Edge* first = n->_connections.front();
        return first->_cost_ab == DBL_MAX || first->_cost_ba == DBL_MAX;
    }
    // Otherwise the node is a dead end when every connection is blocked leaving it or every one is
    // blocked entering it. An empty list with a degree other than 1 leaves both flags true.
    bool allLeavingBlocked = true;
    bool allEnteringBlocked = true;
    for (const Edge* e : n->_connections) {
        if (e->cost(n) != DBL_MAX) allLeavingBlocked = false;
        if (e->cost(e->other(n)) != DBL_MAX) allEnteringBlocked = false;
    }
    return allLeavingBlocked || allEnteringBlocked;
}

QString groupErrorText(const Node* n) {
    return QString("error: %1(%2)").arg(n->_id).arg(n->_group);
}

QString deadEndText(const Node* n) {
    return QString("unreachable node: %1(%2)").arg(n->_id).arg(n->degree());
}

bool showsNodeInfo(const Node* n, bool eval2edgenodes) {
    return NetworkTool::isCounted(n, eval2edgenodes);
}

bool nodeInfoAlwaysHasText(int evalMode, bool showEdgeLabels) {
    // In edge-label mode nodeInfoText always produces an id line.
    if (showEdgeLabels) return true;
    // The modes of the value labels; any other mode labels only a node with a search root and a
    // predecessor.
    static const int kValueModes[] = {1,  2,  3,  4,  5,  6,  7,  8,  13, 14, 16, 17, 19,
                                      22, 23, 24, 26, 27, 28, 29, 38, 48, 49, 50, 51};
    return std::find(std::begin(kValueModes), std::end(kValueModes), evalMode) != std::end(kValueModes);
}

QString nodeInfoText(const Node* n, const SearchSnapshot& search, std::size_t index, int evalMode,
                     bool showEdgeLabels, int& lines) {
    // A node missing from the snapshot is read as a default entry, so the branches below never see
    // a null entry.
    static const SearchSnapshot::Entry kNoSearch;
    const SearchSnapshot::Entry* found = search.find(index, n);
    const SearchSnapshot::Entry& s = found ? *found : kNoSearch;
    // lines is set only in edge-label mode and stays 0 for the single-value labels.
    lines = 0;
    if (showEdgeLabels) {
        if (evalMode == 13 || evalMode == 14 || evalMode == 47) {
            QString text = QString("%1[%2]:%3\n").arg(n->_id).arg(n->_group).arg(general(s.distance));
            // Tie parents are the snapshot's shared range [tieBegin, tieEnd), one line each; two
            // ties give lines = 3.
            for (std::uint32_t t = s.tieBegin; t < s.tieEnd; ++t) {
                const SearchSnapshot::TieParent& p = search.ties()[t];
                text += QString(":%1 (%2)\n").arg(p.id).arg(general(p.distance));
            }
            lines = 1 + int(s.tieEnd - s.tieBegin);
            return text;
        }
        lines = 2;
        return QString("%1\n").arg(n->_id) +
               QString("%1,%2\n").arg(n->_latitude, 0, 'f', 5).arg(n->_longitude, 0, 'f', 5);
    }
    switch (evalMode) {
        case 1:
        case 2:
        case 22:
        case 24:
        case 38:
        case 48:
            return fixed(n->_pass_count, 2);
        case 3:
            return QString::number(n->degree());
        case 4:
            return general(n->_pr);
        case 5:
        case 6:
        case 26:
        case 27:
        case 49:
        case 50:
        case 51:
            return kilometres(n->_sum_distance);
        case 7:
        case 8:
        case 28:
        case 29:
            return kilometres(n->_max_distance);
        case 13:
        case 14:
        case 16:
        case 17:
            // A node the search did not reach keeps the search's infinity (DBL_MAX): no distance.
            if (!(std::isfinite(s.distance) && s.distance < DBL_MAX)) return QStringLiteral("unreached");
            // Minutes are distance / 4000 * 60: a distance of 2000 shows "(30.0min)".
            return QString("%1 (%2min)").arg(general(s.distance)).arg(s.distance / 4000.0 * 60.0, 0, 'f', 1);
        case 19:
            return truncatedText(n->_weight);
        case 23:
            return truncatedText(n->_pass_count);
        default:
            // Without both a root and a parent the label is empty; nodeInfoAlwaysHasText lists the
            // modes that never reach this branch.
            if (s.hasRoot && s.hasParent)
                return QString("%1 (%2)[%3]").arg(n->_id).arg(s.rootId).arg(s.parentId);
            return QString();
    }
}

QString elementLabel(const QString& name, const QVector<double>& values, int weightId) {
    // An out-of-range or negative weightId leaves the bare name.
    if (weightId >= 0 && weightId < int(values.size()))
        return name + QString("(%1)").arg(general(values[weightId]));
    return name;
}
