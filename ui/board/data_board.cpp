#include "data_board.h"

#include <QByteArray>
#include <QMutexLocker>
#include <QStringList>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "city.h"
#include "csv_fields.h"
#include "mode_table.h"
#include "node.h"
#include "overlay_text.h"

namespace {

QString num(double v) {
    return QString::number(v, 'g', 6);
}

QString nodeHeader(NodeField column) {
    switch (column) {
        case NodeField::pass_count:
            return QStringLiteral("node id,pass count,\n");
        case NodeField::degree:
            return QStringLiteral("node id,degree,\n");
        case NodeField::sum_distance:
            return QStringLiteral("node id,sum distance(assuming distance),\n");
        case NodeField::max_distance:
            return QStringLiteral("node id,distance(assuming distance),\n");
        default:
            return QString();
    }
}

// The value of a node's column (the degree as a number).
double nodeValue(const Node* node, NodeField column) {
    switch (column) {
        case NodeField::pass_count:
            return node->_pass_count;
        case NodeField::degree:
            return node->degree();
        case NodeField::sum_distance:
            return node->_sum_distance;
        case NodeField::max_distance:
            return node->_max_distance;
        default:
            return 0.0;
    }
}

// The column of the mode's node table; false for a mode without one.
bool nodeColumnOf(int mode, NodeField& column) {
    const ModeFacts& facts = modeFacts(mode);
    if (facts.board != BoardTable::nodes) return false;
    column = facts.boardColumn;
    return true;
}

// The elements of one layer that have a nearest node, with that node's value of `column`.
DataBoardSnapshot::ElementBlock elementBlock(const DataBoardSource& s, int layerId, NodeField column) {
    DataBoardSnapshot::ElementBlock block;
    if (!s.layers || layerId < 0 || layerId >= s.layers->size()) return block;
    block.listed = true;
    for (const Element& element : (*s.layers)[layerId].elements) {
        const Node* node = element._nearest;
        if (node) block.rows.push_back({element._name, node->_id, nodeValue(node, column)});
    }
    return block;
}

// The nearest nodes of one element layer with a value of theirs; elements without a node are left
// out. A name holding a comma or a quote is written in quotes.
void appendElementBlock(QStringList& parts, const DataBoardSnapshot::ElementBlock& block, const QString& header) {
    if (!block.listed) return;
    parts << header;
    for (const DataBoardSnapshot::ElementRow& row : block.rows)
        parts << csvField(row.name) + QLatin1Char(',') + QString::number(row.node) + QLatin1Char(',') +
                     num(row.value) + QLatin1Char('\n');
}

using RouteRow = DataBoardSnapshot::RouteRow;

// Where a route of a group of equally cheap ones goes its own way: it follows `before`, the route
// listed before it, up to `after`, then passes `through` (at most kApartNodes of them, `more` when it
// passes further ones) until it is back on `before` (or, going straight to a later node of `before`,
// `through` is that node).
struct RouteApart {
    int before = 0;  // number of the route compared with; 0: none (a group's first route)
    int after = -1;
    QList<int> through;
    bool more = false;
};
constexpr int kApartNodes = 5;

RouteApart routeApart(const RouteRow& route, const RouteRow& before, int beforeNumber) {
    RouteApart a;
    const std::vector<const Node*>& r = route.keys;
    const std::vector<const Node*>& p = before.keys;
    std::size_t k = 0;
    while (k < r.size() && k < p.size() && r[k] == p[k]) ++k;
    if (k == 0 || k >= r.size()) return a;  // other ends, or the same nodes: nothing sets it apart
    a.before = beforeNumber;
    a.after = route.ids[k - 1];
    const std::unordered_set<const Node*> rest(p.begin() + long(std::min(k, p.size())), p.end());
    for (std::size_t j = k; j < r.size(); ++j) {
        if (j > k && rest.count(r[j])) break;  // back on the route before
        if (a.through.size() == kApartNodes) {
            a.more = true;
            break;
        }
        a.through << route.ids[j];
        if (rest.count(r[j])) break;  // straight to a later node of the route before
    }
    return a;
}

QString throughText(const RouteApart& a) {
    QStringList ids;
    for (int id : a.through) ids << QString::number(id);
    if (a.more) ids << QString::fromUtf8("\u2026");
    return ids.join(QLatin1Char(' '));
}

// For every route, what sets it apart from the route listed before it in its group of equally cheap
// routes (the groups of the overlay's data text); `summaries` holds the routes as the overlay sees them.
std::vector<RouteApart> routesApart(const std::vector<RouteRow>& routes,
                                    const std::vector<RouteSummary>& summaries) {
    std::vector<RouteApart> apart(routes.size());
    for (const RouteGroup& g : routeGroups(summaries))
        for (int i = g.first + 1; i < g.first + g.count; ++i)
            apart[i] = routeApart(routes[i], routes[i - 1], i);
    return apart;
}

// The route table: one comma-separated line per route, then, after an empty line, one line per route
// as the overlay's data text numbers them. Each line gives the route's number; a route of a group of
// equally cheap ones (the same ends, one cost) also says where it leaves the route before it.
void appendRouteTable(QStringList& parts, const DataBoardSnapshot& s) {
    parts << QStringLiteral(
        "Element name(from),Element name(to),node id(from),node id(to),assuming distance,actual "
        "distance,route,differs from route,after node,through nodes,\n");
    if (!s.hasRoutes) return;
    const std::vector<RouteRow>& routes = s.routes;
    std::vector<RouteSummary> summaries;
    summaries.reserve(routes.size());
    for (const RouteRow& r : routes)
        summaries.push_back({r.nodeCount, r.cost < DBL_MAX ? r.cost : HUGE_VAL, r.length, r.untravelled,
                             r.hasFirst ? r.first : -1, r.hasLast ? r.last : -1});
    const std::vector<RouteApart> apart = routesApart(routes, summaries);
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const RouteRow& r = routes[i];
        const RouteApart& a = apart[i];
        parts << csvField(r.from) + QLatin1Char(',') + csvField(r.to) + QLatin1Char(',') +
                     (r.hasFirst ? QString::number(r.first) : QString()) + QLatin1Char(',') +
                     (r.hasLast ? QString::number(r.last) : QString()) + QLatin1Char(',') +
                     num(r.cost < DBL_MAX ? r.cost : HUGE_VAL) + QLatin1Char(',') + num(r.length) +
                     QLatin1Char(',') + QString::number(i + 1) + QLatin1Char(',') +
                     (a.before ? QString::number(a.before) + QLatin1Char(',') + QString::number(a.after) +
                                     QLatin1Char(',') + throughText(a)
                               : QStringLiteral(",,")) +
                     QStringLiteral(",\n");
    }
    if (routes.empty()) return;
    parts << QStringLiteral("\n");
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const RouteRow& r = routes[i];
        const RouteApart& a = apart[i];
        // A route that cannot be travelled (a return path may take a one-way street against its
        // direction) says why.
        const QString& why = summaries[i].untravelled;
        QString note;
        if (!why.isEmpty())
            note = QStringLiteral(", cannot be travelled: ") + why;
        else if (a.before)
            note = QStringLiteral(", differs from route %1 after node %2 through %3")
                       .arg(a.before)
                       .arg(a.after)
                       .arg(throughText(a));
        parts << QStringLiteral(" %path %1: %2 nodes %3(%4) m%5\n")
                     .arg(i + 1)
                     .arg(r.nodeCount)
                     .arg(r.cost < DBL_MAX ? r.cost : HUGE_VAL)
                     .arg(r.length)
                     .arg(note);
    }
}

// The routes on screen in a mode whose table does not list them (routing, return paths, trees,
// k shortest routes added, every path from the root...): the overlay shows only the first few, the
// data board has the whole list, after the mode's own table.
void appendOtherRoutes(QStringList& parts, const DataBoardSnapshot& s) {
    if (modeFacts(s.mode).listsRoutes() || !s.hasRoutes || s.routes.empty()) return;
    if (!parts.isEmpty()) parts << QStringLiteral("\n");
    appendRouteTable(parts, s);
}

}  // namespace

std::size_t DataBoardSnapshot::lineCount() const {
    return nodes.size() + origin.rows.size() + destination.rows.size() + 2 * routes.size() + clusters.size();
}

DataBoardSnapshot dataBoardSnapshot(const DataBoardSource& s) {
    DataBoardSnapshot snapshot;
    snapshot.mode = s.mode;
    NodeField column;
    if (nodeColumnOf(s.mode, column)) {
        snapshot.nodeTable = true;
        const std::size_t count = s.nodes ? s.nodes->size() : 0;
        snapshot.nodes.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Node* node = (*s.nodes)[i];
            snapshot.nodes.push_back({node->_id, nodeValue(node, column)});
        }
        // The measures between element layers list the layers' nearest nodes too.
        const NodeField elements = modeFacts(s.mode).boardElements;
        if (elements != NodeField::none) {
            snapshot.origin = elementBlock(s, s.originLayer, elements);
            snapshot.destination = elementBlock(s, s.destinationLayer, elements);
        }
    }

    QMutexLocker lock(s.mutex);  // a null mutex locks nothing
    if (s.routes) {
        snapshot.hasRoutes = true;
        // The trees' table counts edges and nodes; every other one may list the routes.
        const bool listed = modeFacts(s.mode).board != BoardTable::trees;
        snapshot.routes.reserve(s.routes->size());
        for (const Route& r : *s.routes) {
            RouteRow row;
            row.from = r._from;
            row.to = r._to;
            row.hasFirst = r._first != nullptr;
            row.hasLast = r._last != nullptr;
            row.first = r._first ? r._first->_id : -1;
            row.last = r._last ? r._last->_id : -1;
            row.nodeCount = int(r._nodes.size());
            row.edgeCount = int(r._edges.size());
            row.cost = r._cost;
            row.length = r._length;
            if (listed) {
                row.ids.reserve(r._nodes.size());
                for (const Node* n : r._nodes) row.ids.push_back(n->_id);
                row.keys.assign(r._nodes.begin(), r._nodes.end());
                row.untravelled = r.whyNotTravelled();
            }
            snapshot.routes.push_back(std::move(row));
        }
    }
    if (s.clusters) {
        snapshot.hasClusters = true;
        int index = 0;
        for (const Cluster& c : *s.clusters) {
            const int i = index++;
            if (c._center) snapshot.clusters.push_back({i, c._center->_id, c._cost});
        }
    }
    if (s.clustersOf) snapshot.clustersOf = *s.clustersOf;
    return snapshot;
}

DataBoardSnapshot dataBoardSnapshot(City& city) {
    DataBoardSource s;
    s.mode = city._eval_mode;
    s.nodes = &city._cnetwork._nodes;
    s.layers = &city._generatrixpoints;
    s.originLayer = city._origin_layer_id;
    s.destinationLayer = city._destination_layer_id;
    s.routes = &city._routes;
    s.clusters = &city._clusters;
    s.clustersOf = &city._clusters_of;
    QMutexLocker lock(&city._mutex);
    return dataBoardSnapshot(s);
}

QString dataBoardText(const DataBoardSnapshot& s) {
    QStringList parts;
    NodeField column;
    if (s.nodeTable && nodeColumnOf(s.mode, column)) {
        // One line per node, formatted into a byte buffer (as QString::arg writes numbers) and
        // turned into text once: 100,000 nodes take a few milliseconds.
        QByteArray lines;
        lines.reserve(int(std::min<std::size_t>(s.nodes.size() * 20, 1u << 30)));
        char buffer[64];
        for (const DataBoardSnapshot::NodeRow& row : s.nodes) {
            const int n = column == NodeField::degree
                              ? std::snprintf(buffer, sizeof buffer, "%d,%d\n", row.id, int(row.value))
                              : std::snprintf(buffer, sizeof buffer, "%d,%.6g\n", row.id, row.value);
            lines.append(buffer, std::min<int>(n, int(sizeof buffer) - 1));
        }
        parts << nodeHeader(column) << QString::fromLatin1(lines);
        if (modeFacts(s.mode).boardElements != NodeField::none) {
            appendElementBlock(parts, s.origin, QStringLiteral("\nElement name(from),node id,pass count,\n"));
            appendElementBlock(parts, s.destination, QStringLiteral("\nElement name(to),node id,pass count,\n"));
        }
        appendOtherRoutes(parts, s);
        return parts.join(QString());
    }

    switch (modeFacts(s.mode).board) {
        case BoardTable::routes:
            appendRouteTable(parts, s);
            break;
        case BoardTable::clusters: {
            parts << QStringLiteral("cluster id,cluster center node id, sum distance(assuming distance),\n");
            if (!s.hasClusters) break;
            for (const DataBoardSnapshot::ClusterRow& c : s.clusters)
                parts << QString::number(c.index) + QLatin1Char(',') + QString::number(c.center) + QLatin1Char(',') +
                             num(std::sqrt(c.cost)) + QLatin1Char('\n');
            // What was clustered, below the table: "k-means (network) of 6 picked node(s)".
            if (!s.clustersOf.isEmpty()) parts << QLatin1Char('\n') + csvField(s.clustersOf) + QLatin1Char('\n');
            break;
        }
        case BoardTable::trees:
            parts << QStringLiteral("edges,nodes,len,\n");
            if (!s.hasRoutes) break;
            for (const RouteRow& r : s.routes)
                parts << QString::number(r.edgeCount) + QLatin1Char(',') + QString::number(r.nodeCount) +
                             QLatin1Char(',') + num(r.length) + QStringLiteral(",\n");
            break;
        default:
            break;
    }
    appendOtherRoutes(parts, s);
    return parts.join(QString());
}

QString dataBoardText(const DataBoardSource& source) {
    return dataBoardText(dataBoardSnapshot(source));
}

QString dataBoardText(City& city) {
    return dataBoardText(dataBoardSnapshot(city));
}
