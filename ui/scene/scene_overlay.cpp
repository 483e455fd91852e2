// The scene's foreground pass: the overlay drawn with a QPainter on top of the network picture.
#include <QDateTime>
#include <QMutexLocker>
#include <QPainter>
#include <cfloat>
#include <cmath>

#include "app.h"
#include "city.h"
#include "grid.h"
#include "node.h"
#include "opengl_draw.h"
#include "overlay_painter.h"
#include "scene.h"
#include "selection_mode.h"

namespace {

void fillDataText(DataTextInput& d, const Scene& scene, const City& city) {
    // Counted from the network as it is now: a street connected since the load counts too.
    d.nodeCount = int(city._cnetwork._nodes.size());
    d.edgeCount = int(scene._sorted_edges.size());
    d.edgeLengthAverage = scene._edge_length_average;
    d.routes.reserve(city._routes.size());
    for (const Route& r : city._routes)
        d.routes.push_back({int(r._nodes.size()), r._cost < DBL_MAX ? r._cost : HUGE_VAL, r._length,
                            QString(), r._first ? r._first->_id : -1, r._last ? r._last->_id : -1});
    // A route over a street against its one-way direction or switched off (a return path ignores them)
    // cannot be travelled: its line says why, and it joins no group. Only the routes of the lines shown
    // are looked at (the others are only counted): the routes not looked at yet count as travelled,
    // which lets a group reach only further, and the groups are formed again until every route of
    // the lines shown has been looked at.
    for (std::size_t looked = 0;;) {
        std::size_t covered = 0;
        for (const RouteGroup& g : routeGroups(d.routes, kDataTextRouteLines))
            covered = std::size_t(g.first + g.count);
        if (covered <= looked) break;
        for (; looked < covered; ++looked)
            d.routes[looked].untravelled = city._routes[looked].whyNotTravelled();
    }
    d.currentPath = scene._opengldraw->_current_path;
    if (scene._load_labels) {
        const LoadLabels labels = scene._load_labels();
        d.hasEditPanel = labels.shown;
        d.upLoadLabel = labels.up;
        d.downLoadLabel = labels.down;
        d.edgeTypeLabels = labels.edgeTypes;
    }
    // The name of a saved or loaded file only while the network is as it was then.
    d.statusText = city.shownStatusTextLocked();
    d.pathMapCount = int(city._map_path.size());
    d.evalMode = city._eval_mode;
    d.wardClusterCount = int(city._ward_clusters.size());
    d.holdPeakBottom = city._hold_peak_bottom;
    d.bottom = city._bottom;
    d.peak = city._peak;
    d.rawBottom = city._raw_bottom;
    d.rawPeak = city._raw_peak;
    d.edgeTypes = city._cnetwork._edge_types;
}

TimetableEntry timetableEntry(const Mission& m) {
    TimetableEntry e;
    e.kind = m._kind;
    e.name = m._name;
    e.start = m._start_time;
    e.end = m._end_time;
    e.arrival = m._arrival;
    e.status = m._schedule_status;
    for (const QString& item : m._items) e.items.append(item);
    return e;
}

// The legends of what the node and edge colours show.
std::vector<ColorLegend> colorLegends(const City& city, const OpenglDraw& gl, bool running,
                                      NodeLegendTracker& tracker) {
    NodeLegendInput n;
    n.mode = city._eval_mode;
    n.hold = city._hold_peak_bottom;
    n.bottom = city._bottom;
    n.peak = city._peak;
    n.rawPeak = city._raw_peak;
    n.statusText = city._status_text.get();
    n.destinationCount = int(city._network_destinations.size());
    n.nodes = &city._cnetwork._nodes;
    const std::optional<ColorLegend> node =
        tracker.update(running, city.jobGeneration(), n, displayValuesFingerprint(city._cnetwork._nodes));
    LegendDrawing d;
    d.heatColors = gl._heat_colors;
    d.showEdges = gl._show_edges;
    d.edgeColorMode = gl._edge_color_mode;
    d.hasOpenness = d.showEdges && d.edgeColorMode == 3 && anyOpennessValues(city._cnetwork._edges);
    return shownLegends(node, d);
}

}  // namespace

DataTextInput Scene::dataTextInput() const {
    DataTextInput d;
    if (_app._city) fillDataText(d, *this, *_app._city);
    return d;
}

QString Scene::overlayDataText() const {
    City* city = _app._city;
    if (!city) return QString();
    QMutexLocker lock(&city->_mutex);
    return dataText(dataTextInput());
}

void Scene::drawForeground(QPainter* painter, const QRectF& rect) {
    City* city = _app._city;
    if (!city) return;
    // The worker replaces the network and its lists under the mutex; the whole pass sees one state.
    QMutexLocker lock(&city->_mutex);
    dropStalePicks();
    refreshHover();
    followEdgeList();  // the counts of the data text follow the network

    const bool running = city->isRunning();
    NodeLabelFlags::Key key;
    key.firstNode = city->_cnetwork._nodes.empty() ? nullptr : city->_cnetwork._nodes.front();
    key.nodeCount = city->_cnetwork._nodes.size();
    key.edgeCount = city->_cnetwork._edges.size();
    key.drawVersion = city->drawVersion();
    key.jobGeneration = city->jobGeneration();
    key.workerRunning = running;
    if (_opengldraw->_label_mode == 0) _label_flags.update(city->_cnetwork._nodes, key);

    OverlayInput in;
    in.w = rect.width();
    in.h = rect.height();
    in.rect = rect;
    in.blackBackground = _opengldraw->_black_background;
    in.dataFont = _data_font;
    in.labelFont = _label_font;
    in.messageFont = _message_font;
    in.logo = &_logo;
    in.workerRunning = running;
    in.status = _status;
    in.isLoaded = city->_isLoaded;
    in.progress = city->_progress.value();
    in.evalMode = city->_eval_mode;
    in.hasGrid = city->_grid != nullptr;
    in.krigingProgress = city->_grid ? city->_grid->_contour._k.runProgress() : 1.0;
    in.now = QTime::currentTime();
    in.showDataText = _show_data_text;
    if (_show_data_text) in.data = dataTextInput();
    in.data.evalMode = city->_eval_mode;
    // The legend follows the node values in every frame, drawn or not.
    in.legends = colorLegends(*city, *_opengldraw, running, _node_legend);
    in.showRoutingElements = _opengldraw->_show_routing_elements;
    for (const Mission* m : city->_missions) {
        if (!m->_node) continue;
        in.missionLabels.emplace_back(timetableEntry(*m), QPointF(m->_node->_screen_pos[0], m->_node->_screen_pos[1]));
    }
    for (const Mission* m : city->_routing_missions) in.timetable.push_back(timetableEntry(*m));
    if (_sel_mode == sel_mode_connect && _connect_from) {
        in.connectActive = true;
        in.cursor = _cursor_pos;
        in.connectTo = QPointF(_connect_from->_screen_pos[0], _connect_from->_screen_pos[1]);
    }
    in.labelMode = _opengldraw->_label_mode;
    in.edgeLabels = _opengldraw->_edge_labels;
    in.showNodeInfo = _show_node_info;
    in.showEdgeLabels = _show_edge_labels;
    in.eval2edgenodes = city->_eval_2edgenodes;
    in.nodes = &city->_cnetwork._nodes;
    in.flags = &_label_flags;
    // The node info reads the search state the City published, never the nodes a search rewrites.
    in.search = &city->_search_info;
    in.showElementLabels = _show_element_labels;
    in.layers = &city->_generatrixpoints;
    in.originLayer = city->_origin_layer_id;
    in.destinationLayer = city->_destination_layer_id;
    in.elementWeightId = city->_element_weight_id;
    in.networkValid = city->_network_valid;
    in.deformed = _opengldraw->_deformed;
    in.pixelsPer100 = _opengldraw->_pixels_per_100;
    in.toast = _toast;
    in.toastAlpha = _toast_alpha;

    painter->save();
    const OverlayOutput out = paintOverlay(*painter, in);
    painter->restore();
    paintClickFeedback(*painter, rect);
    _status = out.status;
    _toast_alpha = out.toastAlpha;
    _legends_bottom = out.legendsBottom;

    recordFrame(*painter, rect);
}
