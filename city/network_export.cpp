/*
 * Describes the evaluated network as model objects and passes the description to writeModel3dm.
 * networkExportModel adds layers and objects in a fixed order: edges, then routes, then node
 * discs, then node texts. In edge colour modes 1 to 3, each edge is split into two coloured
 * halves. The evaluation layer's name and each node's text come from the mode table row of the
 * city's evaluation mode. A shared counter reports progress up to kDescribedPercent and checks for
 * a stop; a stop returns the objects built so far, and exportNetwork3dm checks for a stop before
 * writing.
 */
#include "network_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "city.h"
#include "edge.h"
#include "heat_color.h"
#include "mode_table.h"
#include "node.h"
#include "progress.h"

namespace {

// Time the bridge has to write a model: a city of 100,000 nodes takes tens of seconds.
constexpr int kExportTimeoutMs = 600000;

// The export's progress once the network is described; the bridge and the file take the rest.
constexpr double kDescribedPercent = 8.0;

// Added to a node's value for the radius of its disc, so that a value of 0 still gets one.
constexpr double kDiscBase = 0.30000001192092896;

std::array<int, 3> heat(double x) {
    // Wraps heatColor's three out-parameters as an array, starting from black.
    std::array<int, 3> c{{0, 0, 0}};
    heatColor(x, c[0], c[1], c[2]);
    return c;
}

double distance(const Point3d& a, const Point3d& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

ModelWriteObject polyline(const std::vector<Point3d>& scenePoints, int layer) {
    ModelWriteObject o;
    o.kind = ModelWriteKind::Polyline;
    o.layer = layer;
    o.points.reserve(scenePoints.size());
    for (const Point3d& p : scenePoints) o.points.push_back(exportPoint(p));
    return o;
}

std::vector<Point3d> wholeEdge(const Edge& e) {
    std::vector<Point3d> points;
    points.reserve(e._points.size() + 2);
    // The end nodes' draw positions enclose the inner points, so the polyline runs from node a to
    // node b.
    points.push_back(e._node_a->_draw_pos);
    points.insert(points.end(), e._points.begin(), e._points.end());
    points.push_back(e._node_b->_draw_pos);
    return points;
}

// Fixed-point text of a distance truncated to whole metres, in kilometres.
QString kilometres(double metres) {
    // Truncating before dividing keeps only whole metres: 1234.9 m gives "1.23 km". Non-finite
    // values are passed on unchanged.
    const double whole = std::isfinite(metres) ? std::trunc(metres) : metres;
    return QString("%1 km").arg(whole / 1000.0, 0, 'f', 2);
}

}  // namespace

QString evaluationLayerSuffix(int mode) {
    // A row without a suffix gives an empty string, so the layer is named just "evaluation".
    return QString(modeFacts(mode).layerSuffix);
}

QString exportNodeText(const Node& n, int mode) {
    switch (modeFacts(mode).exportText) {
        case ExportText::pass_count:
            return QString("%1").arg(n._pass_count, 0, 'f', 2);
        case ExportText::whole_pass_count:
            return QString("%1").arg(static_cast<int>(n._pass_count));
        case ExportText::degree:
            return QString("%1").arg(n.degree());
        case ExportText::pagerank:
            return QString("%1").arg(n._pr);
        case ExportText::sum_km:
            return kilometres(n._sum_distance);
        case ExportText::max_km:
            return kilometres(n._max_distance);
        case ExportText::cost_minutes:
            // The cost is shown with minutes at 4 km/h: 2000 gives "2000 (30.0min)".
            return QString("%1 (%2min)").arg(n._distance).arg(n._distance / 4000.0 * 60.0, 0, 'f', 1);
        case ExportText::whole_weight:
            return QString("%1").arg(static_cast<int>(n._weight));
        case ExportText::tree:
            break;
    }
    // A tree text needs both a search root and a parent; any other node gets an empty text, which
    // networkExportModel skips.
    if (n._search_root && n._parent)
        return QString("%1 (%2)[%3]").arg(n._id).arg(n._search_root->_id).arg(n._parent->_id);
    return QString();
}

// Splits the edge at the inner point where the running length from a first reaches half of
// e._length, and both halves share the point before it. With inner points p0, p1, p2 at running
// lengths 10, 40, 70 and a length of 100, the first half is a, p0, p1 and the second is p1, p2, b.
// With no inner points, the halves meet at the straight midpoint; with one inner point, they meet
// at that point.
std::pair<std::vector<Point3d>, std::vector<Point3d>> edgeHalves(const Edge& e) {
    const Point3d& a = e._node_a->_draw_pos;
    const Point3d& b = e._node_b->_draw_pos;
    const std::vector<Point3d>& p = e._points;
    std::vector<Point3d> first{a}, second;
    if (p.empty()) {
        const Point3d mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
        first.push_back(mid);
        second.push_back(mid);
    } else if (p.size() == 1) {
        first.push_back(p[0]);
        second.push_back(p[0]);
    } else {
        first.push_back(p[0]);
        double length = distance(p[0], a);
        for (std::size_t j = 1; j < p.size(); ++j) {
            length += distance(p[j], p[j - 1]);
            if (length < e._length / 2.0) {
                first.push_back(p[j]);
            } else {
                if (second.empty()) second.push_back(p[j - 1]);
                second.push_back(p[j]);
            }
        }
        // When the running length never reaches half, the second half starts at the last inner
        // point, so the halves still join.
        if (second.empty()) second.push_back(p.back());
    }
    second.push_back(b);
    return {first, second};
}

ModelWriteDescription networkExportModel(const City& city, double csize, int mode, Progress* progress) {
    ModelWriteDescription d;
    d.notes = "..";
    d.applicationName = "Orlaquin";
    d.applicationUrl = "https://orlaquin.invalid/";
    d.applicationDetails = "street network analysis: the evaluated network";
    // Layers are referred to by their index in d.layers, which is the order they are added in.
    auto layer = [&](const QString& name, std::array<int, 3> color) {
        d.layers.push_back({name, color});
        return int(d.layers.size()) - 1;
    };
    const std::array<int, 3> black{{0, 0, 0}}, red{{255, 0, 0}};

    const int edgeLayer = layer("edge", black);
    const int edgeOffLayer = layer("edge_off", black);
    std::size_t routeEdges = 0;
    for (const auto& route : city._routes) routeEdges += route._edges.size();
    const std::size_t edges = city._cnetwork._edges.size(), nodes = city._sorted_nodes.size();
    const bool halves = mode >= 1 && mode <= 3;
    d.objects.reserve((halves ? 2 : 1) * edges + routeEdges + 2 * nodes);
    // Every 4096 edges or nodes visited: the progress moves on (0..kDescribedPercent) and a stop is
    // looked at.
    const double items = double(edges + routeEdges + 2 * nodes);
    std::size_t visited = 0;
    auto stopped = [&] {
        // Only every 4096th item reports progress and looks for a stop; the percentage is capped
        // at kDescribedPercent.
        if ((++visited & 4095) != 0) return false;
        setProgress(progress, kDescribedPercent * std::min(1.0, double(visited) / items));
        return stopRequested(progress);
    };
    for (const auto& kv : city._cnetwork._edges) {
        if (stopped()) return d;
        const Edge& e = *kv.second;
        const int l = e._active ? edgeLayer : edgeOffLayer;
        if (!halves) {
            d.objects.push_back(polyline(wholeEdge(e), l));
            continue;
        }
        const auto halves = edgeHalves(e);
        std::array<int, 3> c1 = black, c2 = black;
        if (mode == 1) {
            // A negative node value leaves its half black.
            if (!(e._node_a->_value < 0.0)) c1 = heat(e._node_a->_value);
            if (!(e._node_b->_value < 0.0)) c2 = heat(e._node_b->_value);
        } else if (mode == 2) {
            // Both halves take one colour from the larger directed cost over the length: a cost of
            // 1.15 times the length gives heat(0.5), and 1.3 times gives heat(1.0).
            c1 = c2 = heat((std::max(e._cost_ab, e._cost_ba) / e._length - 1.0) / 0.3);
        } else {
            // An edge the openness check never reached has no end values: its halves stay black.
            if (e._end_values.size() >= 2) {
                c1 = heat(e._end_values[0]);
                c2 = heat(e._end_values[1]);
            }
        }
        ModelWriteObject h1 = polyline(halves.first, l), h2 = polyline(halves.second, l);
        h1.hasColor = h2.hasColor = true;
        h1.color = c1;
        h2.color = c2;
        d.objects.push_back(std::move(h1));
        d.objects.push_back(std::move(h2));
    }

    std::vector<int> routeLayers;
    // One red layer per route, named route_0, route_1 and so on, follows the two edge layers; an
    // edge on several routes is written once per route.
    for (std::size_t i = 0; i < city._routes.size(); ++i) routeLayers.push_back(layer(QString("route_%1").arg(i), red));
    for (std::size_t i = 0; i < city._routes.size(); ++i)
        for (const Edge* e : city._routes[i]._edges) {
            if (stopped()) return d;
            if (e) d.objects.push_back(polyline(wholeEdge(*e), routeLayers[i]));
        }

    const int nodeLayer = layer("node", black);
    const int nodeOffLayer = layer("node_off", black);
    // Nodes of degree 2 get no disc and no text unless the city evaluates them too.
    auto shown = [&](const Node* n) { return city._eval_2edgenodes || n->degree() != 2; };
    int skippedDiscs = 0;
    for (const Node* n : city._sorted_nodes) {
        if (stopped()) return d;
        if (!shown(n)) continue;
        // For example, a value of 1 with csize 2 gives a radius of (1 + kDiscBase) × 2.
        const double radius = (n->_value + kDiscBase) * csize;
        // A NaN or far negative value (or circle size) gives no circle to bound a disc.
        if (!(radius > 0.0) || !std::isfinite(radius)) {
            ++skippedDiscs;
            continue;
        }
        ModelWriteObject o;
        o.kind = ModelWriteKind::Disc;
        o.layer = n->_active ? nodeLayer : nodeOffLayer;
        o.points = {exportPoint(n->_draw_pos)};
        o.radius = radius;
        o.hasColor = true;
        o.color = heat(n->_value);
        d.objects.push_back(std::move(o));
    }
    // The skipped discs are counted and reported in a single line rather than once per node.
    if (skippedDiscs > 0) std::printf("%d node(s) without a usable disc radius\n", skippedDiscs);

    // The text layer follows the city's evaluation mode, not the edge colour mode passed in.
    const int evaluationLayer = layer("evaluation" + evaluationLayerSuffix(city._eval_mode), black);
    for (const Node* n : city._sorted_nodes) {
        if (stopped()) return d;
        if (!shown(n)) continue;
        const QString text = exportNodeText(*n, city._eval_mode);
        if (text.isEmpty()) continue;
        ModelWriteObject o;
        o.kind = ModelWriteKind::Text;
        o.layer = evaluationLayer;
        o.points = {exportPoint(n->_draw_pos)};
        o.text = text;
        d.objects.push_back(std::move(o));
    }
    return d;
}

bool exportNetwork3dm(QString filename, City* city, double csize, int edge_color_mode, QString* error,
                     Progress* progress) {
    QString why;
    bool ok = false;
    if (!city) {
        why = "no network";
    } else {
        ModelWriteDescription model = networkExportModel(*city, csize, edge_color_mode, progress);
        // The writer's progress starts at kDescribedPercent, so the bar keeps moving after the
        // description is built.
        setProgress(progress, kDescribedPercent);
        if (stopRequested(progress))
            why = "the export was stopped";
        else
            ok = writeModel3dm(std::move(model), filename, &why, kExportTimeoutMs, progress, kDescribedPercent);
    }
    std::printf("ok %d\n", ok ? 1 : 0);
    if (!ok) std::printf("the export to %s failed: %s\n", qPrintable(filename), qPrintable(why));
    // `error` is set on success as well, to whatever `why` holds then.
    if (error) *error = why;
    return ok;
}
