// Loading a .3dm model into the City: the layer conventions, the network build and the element
// layers. Everything is made in local storage; the City changes only in the one section under _mutex
// at the end, so a stopped or failed load leaves it as it was.

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "check_area.h"
#include "city.h"
#include "exonx_model.h"
#include "geo_transform.h"
#include "groups.h"
#include "message_sink.h"
#include "model_conventions.h"
#include "network_builder.h"
#include "network_file.h"
#include "node.h"
#include "segment.h"
#include "settings_store.h"
#include "spatial_tool_base.h"

namespace {

using namespace ModelConventions;

// Target coordinate system of the geographic build.
constexpr int kGeographicEpsg = 2451;
// Points drawn in the check area of a model.
constexpr int kCheckAreaPoints = 5000;
// Largest distance between a label dot and the node it names.
constexpr double kLabelDistance = 0.01;

struct Dot {
    Point3d pos;        // scene coordinates
    double height = 0;  // the model's height (z) of the dot
    QString text;
};

// Everything a load makes before it replaces the City's network.
struct ModelLoad {
    std::vector<Segment> segments;
    std::set<int> edgeTypes{0};
    gmtl::AABoxd frame;
    QString texturePath;
    QVector<ElementLayer> layers;
    std::vector<Dot> stations, crossNames, parking, clusters;
    std::vector<std::pair<QString, std::vector<Dot>>> elementGroups;  // in the order of their first dot
    std::map<QString, int> countedOnly;                               // dots only counted in the log
    cNetwork network;
    Point3d centre;
};

bool countedOnlyLayer(const QString& layer, bool hidden) {
    static const QSet<QString> visible = {
        "buil",    "super_node",         "marche",       "rental", "restau", "retail", "conveniencestore",
        "airport", "airport_connection", "routing_shops"};
    static const QSet<QString> hiddenToo = {"buil", "restau", "retail"};
    return hidden ? hiddenToo.contains(layer) : visible.contains(layer);
}

bool allFinite(const std::vector<Point3d>& points) {
    return std::all_of(points.begin(), points.end(), [](const Point3d& p) { return p.isFinite(); });
}

// The first node of `nodes` that lies within kLabelDistance of `pos`, 3-D or on the ground plane.
Node* labelledNode(const std::vector<Node*>& nodes, const Point3d& pos, bool flat) {
    for (Node* n : nodes) {
        const double d = flat ? distance2d(pos, n->_pos) : distance3d(pos, n->_pos);
        if (d < kLabelDistance) return n;
    }
    return nullptr;
}

// The nearest node, 3-D or on the ground plane, the first of equals; null without nodes.
Node* nearestNode(const std::vector<Node*>& nodes, const Point3d& pos, bool flat) {
    Node* best = nullptr;
    double bestDistance = DBL_MAX;
    for (Node* n : nodes) {
        const double d = flat ? distance2d(pos, n->_pos) : distance3d(pos, n->_pos);
        if (!best || d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

// An element layer of "parking" or "cluster" dots: name and percentage from the text, height from
// the nearest node when there is one.
ElementLayer dotLayer(const QString& name, const std::vector<Dot>& dots, const std::vector<Node*>& nodes,
                      bool flat) {
    ElementLayer layer;
    layer.name = name;
    for (const Dot& dot : dots) {
        const QStringList fields = dotFields(dot.text);
        Element e(dot.pos, fields.value(0));
        if (fields.size() > 1) e._percentage = fields[1].toDouble();
        if (Node* n = nearestNode(nodes, e._pos, flat)) e._pos.y = n->_pos.y;
        layer.elements.append(e);
    }
    return layer;
}

}  // namespace

void City::addAreaElement(QString layerName, Element element) {
    addToLayer(_generatrixpoints, layerName, element);
}

void City::reload(QString filename) {
    if (filename.isEmpty()) return;
    const QString name = QFileInfo(filename).fileName();
    std::printf("City::reload %s\n", qPrintable(filename));

    switch (fileKind(filename)) {
        case FileKind::NetworkFile:
            loadNetworkFile(filename);
            return;
        case FileKind::Ignored:
        case FileKind::Unknown:
            _status_text = QString("%1 was not loaded: it is no .3dm model").arg(name);
            std::printf("%s\n", qPrintable(_status_text.get()));
            emit singal_network_generated();
            return;
        case FileKind::Model:
            break;
    }

    QElapsedTimer timer;
    timer.start();
    const bool directed = !isNondirected(filename);
    const bool geographic = isGeographic(filename);
    // Settings are read once per load.
    const double splitLength = scriptNumber("split_segment", 0.0);
    double tolerance = scriptNumber("finesegments", 0.01);
    if (!std::isfinite(tolerance) || tolerance < 0.0) {
        std::printf("finesegments %g is not usable: the ends are not snapped\n", tolerance);
        tolerance = 0.0;
    }
    const QStringList areaLayers = scriptStringList("area_analyze", false);
    const int maxPagerankSteps = scriptInt("max_pagerank_steps", 1000);

    // A stopped load leaves everything as it was, and says so.
    auto stopped = [&]() {
        if (!_progress.stopRequested()) return false;
        _status_text = QString("loading %1 was stopped").arg(name);
        return true;
    };
    _progress.set(0.0);
    _status_text = QString("reading %1").arg(name);
    EXONX_Model model;
    model.read(filename, &_progress);
    if (stopped()) return;
    if (model._file_path.isEmpty()) {
        // The reader has printed why; the current network stays.
        _status_text = QString("%1 was not loaded: the model could not be read").arg(name);
        std::printf("%s\n", qPrintable(_status_text.get()));
        emit singal_network_generated();
        return;
    }

    ModelLoad load;
    std::unique_ptr<GeoTransform> geo;
    if (geographic) geo = std::make_unique<GeoTransform>(kGeographicEpsg);
    // Scene position of a model point; for a geographic model projected like the streets.
    auto scenePoint = [&](const Point3d& p, Point3d& out) {
        out = EXONX_Model::toScene(p);
        if (!geo) return out.isFinite();
        return geo->isValid() && geo->apply(out, out);
    };

    // The objects in the model's order.
    std::size_t walked = 0;
    for (const ModelObject& o : model._objects) {
        if ((++walked & 4095) == 0 && stopped()) return;
        const ModelLayer* layer = model.layerFromIndex(o.layerIndex);
        if (!layer || !layer->visible) continue;
        const QString& n = layer->name;
        if (o.hidden) {
            if (o.type == ModelObjectType::TextDot && countedOnlyLayer(n, true))
                ++load.countedOnly[n + " (hidden)"];
            continue;
        }
        const std::size_t g = static_cast<std::size_t>(o.geometryIndex);
        switch (o.type) {
            case ModelObjectType::Brep: {
                if ((n != "google" && n != "pictureframe") || g >= model._breps.size()) break;
                const Point3d a = EXONX_Model::toScene(model._breps[g].boxMin);
                const Point3d b = EXONX_Model::toScene(model._breps[g].boxMax);
                load.frame = gmtl::AABoxd({std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                                          {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)});
                if (const ModelMaterial* m = model.renderMaterial(o))
                    if (!m->texturePath.isEmpty()) load.texturePath = m->texturePath;
                break;
            }
            case ModelObjectType::Curve: {
                if (n == "disabled" || g >= model._curves.size()) break;
                std::vector<Point3d> points = curvePoints(model._curves[g]);
                for (Point3d& p : points) p = EXONX_Model::toScene(p);
                if (points.size() < 2 || !allFinite(points)) break;
                Segment segment(points, 0, n.contains("oneway"));
                segment._type = edgeType(n);
                load.edgeTypes.insert(segment._type);
                if (splitLength > 0.0 && segment._type == 0) {
                    for (Segment& piece : NetworkTool::splitSegment(segment, splitLength))
                        load.segments.push_back(std::move(piece));
                } else {
                    load.segments.push_back(std::move(segment));
                }
                break;
            }
            case ModelObjectType::TextDot: {
                if (g >= model._textDots.size()) break;
                Dot dot;
                dot.height = model._textDots[g].point.z;
                dot.text = model._textDots[g].text;
                if (!scenePoint(model._textDots[g].point, dot.pos)) break;
                const QString group = elementGroup(n);
                if (!group.isEmpty()) {
                    auto it = std::find_if(load.elementGroups.begin(), load.elementGroups.end(),
                                           [&](const auto& entry) { return entry.first == group; });
                    if (it == load.elementGroups.end()) {
                        load.elementGroups.push_back({group, {}});
                        it = load.elementGroups.end() - 1;
                    }
                    it->second.push_back(dot);
                }
                if (n == "stations") load.stations.push_back(dot);
                if (n == "cross_name") load.crossNames.push_back(dot);
                if (n == "parking") load.parking.push_back(dot);
                if (n.contains("cluster")) load.clusters.push_back(dot);
                if (countedOnlyLayer(n, false)) ++load.countedOnly[n];
                break;
            }
            case ModelObjectType::Point: {
                if (g >= model._points.size() || !areaLayers.contains(n)) break;
                Point3d pos;
                if (scenePoint(model._points[g], pos)) addToLayer(load.layers, n, Element(pos, QString()));
                break;
            }
            default:
                break;
        }
    }
    for (const auto& entry : load.countedOnly)
        std::printf("text dots on %s: %d\n", qPrintable(entry.first), entry.second);
    std::printf("segments: %zu\n", load.segments.size());

    // Snapping and the build.
    _progress.set(0.0);
    if (!geographic) {
        _status_text = QString("snapping %1 segment(s)").arg(load.segments.size());
        NetworkTool::fineSegments(load.segments, tolerance, &_progress, false);
    }
    if (stopped()) return;
    _progress.set(0.0);
    _status_text = QString("building the network of %1").arg(name);
    load.network = geographic
                       ? NetworkTool::generateNetwork(std::move(load.segments), &_progress, kGeographicEpsg)
                       : NetworkTool::generateNetwork(load.segments, &_progress);
    if (stopped()) return;
    for (int type : load.edgeTypes) load.network._edge_types[type] = 1.0;
    const std::vector<Node*>& nodes = load.network._nodes;

    // Node labels.
    // Every dot is compared with every node: a stop is looked for at each dot.
    for (const Dot& dot : load.stations) {
        if (stopped()) return;
        if (dot.height < 0.0) continue;
        if (Node* node = labelledNode(nodes, dot.pos, dot.height == 0.0))
            node->_texts.push_back(dotFields(dot.text).value(0));
    }
    for (const Dot& dot : load.crossNames) {
        if (stopped()) return;
        if (Node* node = labelledNode(nodes, dot.pos, false)) {
            if (node->_texts.empty()) node->_texts.push_back(QString());
            node->_texts.push_back(dotFields(dot.text).value(0));
        }
    }
    if (stopped()) return;

    // Element layers: area points (made during the walk), parking, cluster; each element at its
    // nearest node. Then the "element_" groups.
    if (!load.parking.empty()) load.layers.append(dotLayer("parking", load.parking, nodes, true));
    if (!load.clusters.empty()) load.layers.append(dotLayer("cluster", load.clusters, nodes, false));
    for (ElementLayer& layer : load.layers) {
        for (Element& e : layer.elements) {
            if (stopped()) return;
            if (Node* n = nearestNode(nodes, e._pos, false)) {
                e._nearest = n;
                e._source_pos = n->_pos;
            }
        }
        if (stopped()) return;
    }
    for (const auto& group : load.elementGroups) {
        ElementLayer layer;
        layer.name = group.first;
        for (const Dot& dot : group.second) {
            if (stopped()) return;
            Element e(dot.pos, dot.text);
            e.attachToNearestNode(nodes);
            layer.elements.append(e);
        }
        load.layers.append(layer);
        if (stopped()) return;
    }
    if (!nodes.empty() && nodes.front()->_layer_values.size() != static_cast<std::size_t>(load.layers.size()))
        for (Node* n : nodes) n->_layer_values.insert(n->_layer_values.end(), load.layers.size(), 0.0);

    // The picture frame. A geographic model's frame is in longitude/latitude like its meshes: it is
    // left out, and the network's box takes its place.
    QString texture;
    if (geographic && !load.frame.isEmpty()) {
        std::printf("the picture frame of a geographic model is not used\n");
        load.frame = gmtl::AABoxd();
        load.texturePath.clear();
    }
    if (!load.frame.isEmpty() && !load.texturePath.isEmpty()) {
        QString message;
        texture = groundPictureFile(filename, load.texturePath, &message);
        if (!texture.isEmpty() && !groundPictureSizeOk(texture, &message)) {
            texture.clear();
            postMessage(MessageLevel::Warning, "ground picture", message);
        }
        if (texture.isEmpty()) std::printf("%s\n", qPrintable(message));
    }
    gmtl::AABoxd scratch;
    if (load.frame.isEmpty())
        NetworkTool::boundingBox(load.network, load.centre, load.frame);
    else
        NetworkTool::boundingBox(load.network, load.centre, scratch);
    const bool valid = NetworkTool::isAllConnectedNetwork(load.network);
    // The value grid over the picture frame joins here with its step.
    if (stopped()) return;

    // The openness world over the model's meshes and the points of its check area. A geographic
    // model's meshes are in longitude/latitude while its streets are projected: every ray would
    // miss, so such a model gets no world.
    auto tool = std::make_unique<SpatialToolBase>();
    if (!geographic) {
        _status_text = QString("preparing the openness check of %1").arg(name);
        tool->setup(model);
        const std::vector<Point3d> perimeter =
            getPelimeterFromModel(model, QStringLiteral("spatial_check_area"));
        for (const Point3d& p : randomPointsInArea(perimeter, kCheckAreaPoints, &_progress))
            tool->_evpoints.emplace_back(p, 0.0);
    }
    if (stopped()) return;

    // Replace the City's network in one short section; the old one is freed after it.
    cNetwork old;
    SpatialToolBase* oldTool = nullptr;
    {
        QMutexLocker lock(&_mutex);
        oldTool = _spatial_tool;
        _spatial_tool = tool.release();
        old = std::move(_cnetwork);
        clearNetworkLocked();
        _cnetwork = std::move(load.network);
        _generatrixpoints.swap(load.layers);
        _picture_frame = load.frame;
        _picture_texture = texture;
        _network_center = load.centre;
        _geographic = geographic;
        _sorted_nodes = _cnetwork._nodes;
        resetEvaluationFlags();
        _root_node = nullptr;
        _max_pagerank_steps = maxPagerankSteps;
        _eval_mode = mode_degree;
        _network_valid = valid;
        _directedgraph = directed;
        _isLoaded = true;
        touchDrawing();
    }
    old.clear();
    delete oldTool;
    _progress.set(100.0);
    if (geographic)
        _status_text =
            QString("%1: geographic model, openness and the value grid are not available").arg(name);
    else
        _status_text = QString("loaded %1").arg(name);
    std::printf("loaded %s: %zu node(s), %zu edge(s) in %lld ms\n", qPrintable(name), _cnetwork._nodes.size(),
                _cnetwork._edges.size(), static_cast<long long>(timer.elapsed()));
    emit signal_fileLoaded();
    emit singal_network_generated();
}

void City::loadNetworkFile(const QString& filename) {
    const QString name = QFileInfo(filename).fileName();
    QElapsedTimer timer;
    timer.start();
    const int maxPagerankSteps = scriptInt("max_pagerank_steps", 1000);
    _progress.set(0.0);
    _status_text = QString("reading %1").arg(name);

    NetworkFileContent content;
    QString error;
    if (!Packet_City::load(filename, content, &error, &_progress)) {
        if (_progress.stopRequested()) {
            _status_text = QString("loading %1 was stopped").arg(name);
            return;
        }
        _status_text = QString("%1 was not loaded: %2").arg(name, error);
        std::printf("%s\n", qPrintable(_status_text.get()));
        emit singal_network_generated();
        return;
    }
    // Every element at its nearest node (found by the reader), its second position that node's.
    for (ElementLayer& layer : content.layers)
        for (Element& e : layer.elements)
            if (e._nearest) e._source_pos = e._nearest->_pos;
    // The grid's box stands for the picture frame; without a grid the network's box does.
    Point3d centre;
    gmtl::AABoxd frame, scratch;
    if (content.hasGrid) {
        frame = content.box;
        NetworkTool::boundingBox(content.network, centre, scratch);
    } else {
        NetworkTool::boundingBox(content.network, centre, frame);
    }
    const bool valid = NetworkTool::isAllConnectedNetwork(content.network);
    // A network file has no meshes: an openness tool without a world.
    auto tool = std::make_unique<SpatialToolBase>();
    if (_progress.stopRequested()) {
        _status_text = QString("loading %1 was stopped").arg(name);
        return;
    }

    cNetwork old;
    SpatialToolBase* oldTool = nullptr;
    {
        QMutexLocker lock(&_mutex);
        oldTool = _spatial_tool;
        _spatial_tool = tool.release();
        old = std::move(_cnetwork);
        clearNetworkLocked();
        _cnetwork = std::move(content.network);
        _generatrixpoints.swap(content.layers);
        _picture_frame = frame;
        _picture_texture.clear();
        _network_center = centre;
        _geographic = false;
        _sorted_nodes = _cnetwork._nodes;
        // The saved flags tell which of the saved values are current.
        _isEvaluated = content.flags;
        _spheres_evaluated = false;
        _max_pagerank_steps = maxPagerankSteps;
        _eval_mode = mode_degree;
        _network_valid = valid;
        _directedgraph = content.directed;
        _isLoaded = true;
        touchDrawing();
    }
    old.clear();
    delete oldTool;
    updateNetworkStats();
    _progress.set(100.0);
    _status_text = QString("loaded %1").arg(name);
    std::printf("loaded %s: %zu node(s), %zu edge(s) in %lld ms\n", qPrintable(name), _cnetwork._nodes.size(),
                _cnetwork._edges.size(), static_cast<long long>(timer.elapsed()));
    emit singal_network_generated();
}
