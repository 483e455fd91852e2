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

#include "city.h"
#include "exonx_model.h"
#include "geo_transform.h"
#include "grid.h"
#include "groups.h"
#include "job_status.h"
#include "message_sink.h"
#include "model_conventions.h"
#include "network_builder.h"
#include "network_file.h"
#include "node.h"
#include "segment.h"
#include "setting_checks.h"
#include "settings_store.h"
#include "spatial_tool_base.h"

// Everything a model load reads and makes before it replaces the City's network, with the settings
// it reads once.
struct ModelLoad {
    struct Dot {
        Point3d pos;        // scene coordinates
        double height = 0;  // the model's height (z) of the dot
        QString text;
    };

    QString filename;
    QString name;  // the file's name, for the status texts
    bool geographic = false;
    double splitLength = 0.0;
    double tolerance = 0.01;
    QStringList areaLayers;

    std::vector<Segment> segments;
    std::size_t points = 0;  // of the segments as read
    std::set<int> edgeTypes{0};
    QString texturePath;
    std::vector<Dot> stations, crossNames, parking, clusters;
    std::vector<std::pair<QString, std::vector<Dot>>> elementGroups;  // in the order of their first dot
    std::map<QString, int> countedOnly;                               // dots only counted in the log
    NetworkTool::GeoBuildReport geoReport;
    // What replaces the City's network.
    LoadedNetwork result;
};

namespace {

using namespace ModelConventions;

// Target coordinate system of the geographic build.
constexpr int kGeographicEpsg = 2451;
// Largest distance between a label dot and the node it names.
constexpr double kLabelDistance = 0.01;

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
// A stopped load ends the walk early; the caller sees the stop.
ElementLayer dotLayer(const QString& name, const std::vector<ModelLoad::Dot>& dots, const std::vector<Node*>& nodes,
                      bool flat, const Progress& progress) {
    ElementLayer layer;
    layer.name = name;
    for (const ModelLoad::Dot& dot : dots) {
        if (progress.stopRequested()) break;
        const QStringList fields = dotFields(dot.text);
        Element e(dot.pos, fields.value(0));
        if (fields.size() > 1) e._percentage = fields[1].toDouble();
        if (Node* n = nearestNode(nodes, e._pos, flat)) e._pos.y = n->_pos.y;
        layer.elements.append(e);
    }
    return layer;
}

// Cuts every type-0 segment into pieces of `pieceLength`, in place, unless that would make more
// pieces than a model of `modelPoints` points may have: then the setting is refused with one message
// and the segments stay whole. Stopped through `progress`, the list is left unusable.
void splitStreets(std::vector<Segment>& segments, double pieceLength, std::size_t modelPoints,
                  const Progress* progress) {
    double pieces = 0.0;
    for (const Segment& s : segments) pieces += s._type == 0 ? NetworkTool::splitPieceCount(s, pieceLength) : 1.0;
    const std::size_t limit = NetworkTool::splitPieceLimit(modelPoints);
    if (!(pieces <= static_cast<double>(limit))) {
        const QString text = QString("split_segment %1 would cut the streets into %2 pieces, more than the %3 "
                                     "this model may have: the network is built without splitting")
                                 .arg(pieceLength)
                                 .arg(pieces, 0, 'g', 3)
                                 .arg(limit);
        std::printf("%s\n", qPrintable(text));
        postMessage(MessageLevel::Warning, "split_segment", text);
        return;
    }
    std::vector<Segment> split;
    split.reserve(static_cast<std::size_t>(pieces));
    std::size_t done = 0;
    for (Segment& s : segments) {
        if ((done++ & 255) == 0 && stopRequested(progress)) return;
        if (s._type != 0) {
            split.push_back(std::move(s));
            continue;
        }
        for (Segment& piece : NetworkTool::splitSegment(std::move(s), pieceLength)) split.push_back(std::move(piece));
    }
    segments.swap(split);
}

// Why the model reader failed, from what it printed: its cause line, or that it could not open the file.
QString modelReadFailure(const QString& log) {
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == "Unable to open file.") {
            // The path follows, then the reason when the reader gave one.
            if (i + 2 < lines.size() && lines[i + 2].startsWith("  ")) return lines[i + 2].trimmed();
            return "the file cannot be opened";
        }
        if (lines[i].trimmed() == "SErrors during reading" && i + 1 < lines.size())
            return lines[i + 1].trimmed();
    }
    return "the reader gave no reason";
}

}  // namespace

void City::addAreaElement(QString layerName, Element element) {
    addToLayer(_generatrixpoints, layerName, element);
}

bool City::loadStopped(const ModelLoad& load) {
    if (!_progress.stopRequested()) return false;
    _status_text = QString("loading %1 was stopped").arg(load.name);
    return true;
}

void City::loadFailed(const QString& text) {
    _status_text = text;
    std::printf("%s\n", qPrintable(text));
    // Shown in the window too: the user dropped the file and waits for it.
    postMessage(MessageLevel::Warning, "load", text);
    emit singal_network_generated();
}

bool City::readModel(ModelLoad& load, EXONX_Model& model) {
    _progress.set(0.0);
    _status_text = QString("reading %1").arg(load.name);
    model.read(load.filename, &_progress);
    if (loadStopped(load)) return false;
    if (model._file_path.isEmpty()) {
        // The reader has printed why; the current network stays.
        loadFailed(QString("%1 was not loaded: the model could not be read (%2)")
                       .arg(load.name, modelReadFailure(model._log)));
        return false;
    }
    return true;
}

bool City::walkModelObjects(ModelLoad& load, const EXONX_Model& model) {
    std::unique_ptr<GeoTransform> geo;
    if (load.geographic) geo = std::make_unique<GeoTransform>(kGeographicEpsg);
    // Scene position of a model point; for a geographic model projected like the streets.
    auto scenePoint = [&](const Point3d& p, Point3d& out) {
        out = EXONX_Model::toScene(p);
        if (!geo) return out.isFinite();
        return geo->isValid() && geo->apply(out, out);
    };

    // The objects in the model's order.
    std::size_t walked = 0;
    for (const ModelObject& o : model._objects) {
        if ((++walked & 4095) == 0 && loadStopped(load)) return false;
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
                load.result.frame = gmtl::AABoxd({std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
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
                load.points += points.size();
                load.segments.push_back(std::move(segment));
                break;
            }
            case ModelObjectType::TextDot: {
                if (g >= model._textDots.size()) break;
                ModelLoad::Dot dot;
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
                if (g >= model._points.size() || !load.areaLayers.contains(n)) break;
                Point3d pos;
                if (scenePoint(model._points[g], pos)) addToLayer(load.result.layers, n, Element(pos, QString()));
                break;
            }
            default:
                break;
        }
    }
    for (const auto& entry : load.countedOnly)
        std::printf("text dots on %s: %d\n", qPrintable(entry.first), entry.second);
    return true;
}

bool City::buildLoadedNetwork(ModelLoad& load) {
    if (load.splitLength > 0.0) splitStreets(load.segments, load.splitLength, load.points, &_progress);
    if (loadStopped(load)) return false;
    std::printf("segments: %zu\n", load.segments.size());

    _progress.set(0.0);
    const bool hadStreets = !load.segments.empty();
    if (!load.geographic) {
        _status_text = QString("snapping %1 segment(s)").arg(load.segments.size());
        NetworkTool::fineSegments(load.segments, load.tolerance, &_progress, false);
    }
    if (loadStopped(load)) return false;
    _progress.set(0.0);
    _status_text = QString("building the network of %1").arg(load.name);
    cNetwork& network = load.result.network;
    const bool hadSegments = !load.segments.empty();
    network = load.geographic ? NetworkTool::generateNetwork(std::move(load.segments), &_progress,
                                                             kGeographicEpsg, &load.geoReport)
                              : NetworkTool::generateNetwork(load.segments, &_progress);
    if (loadStopped(load)) return false;
    // A geographic build that could not project, or none of whose streets transform, is a failed
    // load: the current network stays.
    const NetworkTool::GeoBuildReport& report = load.geoReport;
    if (load.geographic &&
        (!report.failure.empty() || (hadSegments && network._nodes.empty() && report.untransformedSegments))) {
        const std::string why = report.failure.empty() ? report.firstProblem : report.failure;
        loadFailed(QString("%1 was not loaded: %2").arg(load.name, QString::fromStdString(why)));
        return false;
    }
    // A snapping distance that merges every street end into one point leaves no street.
    if (hadStreets && network._edges.empty() && !load.geographic && load.tolerance > 0.0) {
        loadFailed(
            QString("%1 was not loaded: the setting finesegments = %2 merged every street end into one "
                    "point, so no street is left; set it to a small distance such as 0.01")
                .arg(load.name)
                .arg(load.tolerance));
        return false;
    }
    for (int type : load.edgeTypes) network._edge_types[type] = 1.0;
    return true;
}

bool City::labelLoadedNodes(ModelLoad& load) {
    const std::vector<Node*>& nodes = load.result.network._nodes;
    // Every dot is compared with every node: a stop is looked for at each dot.
    for (const ModelLoad::Dot& dot : load.stations) {
        if (loadStopped(load)) return false;
        if (dot.height < 0.0) continue;
        if (Node* node = labelledNode(nodes, dot.pos, dot.height == 0.0))
            node->_texts.push_back(dotFields(dot.text).value(0));
    }
    for (const ModelLoad::Dot& dot : load.crossNames) {
        if (loadStopped(load)) return false;
        if (Node* node = labelledNode(nodes, dot.pos, false)) {
            if (node->_texts.empty()) node->_texts.push_back(QString());
            node->_texts.push_back(dotFields(dot.text).value(0));
        }
    }
    return !loadStopped(load);
}

bool City::buildLoadedElementLayers(ModelLoad& load) {
    const std::vector<Node*>& nodes = load.result.network._nodes;
    QVector<ElementLayer>& layers = load.result.layers;
    // Area points (made during the walk), parking, cluster; each element at its nearest node. Then
    // the "element_" groups.
    if (!load.parking.empty()) layers.append(dotLayer("parking", load.parking, nodes, true, _progress));
    if (loadStopped(load)) return false;
    if (!load.clusters.empty()) layers.append(dotLayer("cluster", load.clusters, nodes, false, _progress));
    if (loadStopped(load)) return false;
    for (ElementLayer& layer : layers) {
        for (Element& e : layer.elements) {
            if (loadStopped(load)) return false;
            if (Node* n = nearestNode(nodes, e._pos, false)) {
                e._nearest = n;
                e._source_pos = n->_pos;
            }
        }
        if (loadStopped(load)) return false;
    }
    for (const auto& group : load.elementGroups) {
        ElementLayer layer;
        layer.name = group.first;
        for (const ModelLoad::Dot& dot : group.second) {
            if (loadStopped(load)) return false;
            Element e(dot.pos, dot.text);
            e.attachToNearestNode(nodes);
            layer.elements.append(e);
        }
        layers.append(layer);
        if (loadStopped(load)) return false;
    }
    // Per-node layer values are stored only where a measure writes one (Node::layerValue reads 0
    // elsewhere).
    return true;
}

void City::placeLoadedFrame(ModelLoad& load) {
    LoadedNetwork& result = load.result;
    // A geographic model's frame is in longitude/latitude like its meshes: it is left out, and the
    // network's box takes its place.
    if (load.geographic && !result.frame.isEmpty()) {
        std::printf("the picture frame of a geographic model is not used\n");
        result.frame = gmtl::AABoxd();
        load.texturePath.clear();
    }
    if (!result.frame.isEmpty() && !load.texturePath.isEmpty()) {
        QString message;
        result.texture = groundPictureFile(load.filename, load.texturePath, &message);
        if (!result.texture.isEmpty() && !groundPictureSizeOk(result.texture, &message)) {
            result.texture.clear();
            postMessage(MessageLevel::Warning, "ground picture", message);
        }
        if (result.texture.isEmpty()) std::printf("%s\n", qPrintable(message));
    }
    gmtl::AABoxd scratch;
    if (result.frame.isEmpty())
        NetworkTool::boundingBox(result.network, result.centre, result.frame);
    else
        NetworkTool::boundingBox(result.network, result.centre, scratch);
    result.valid = NetworkTool::isAllConnectedNetwork(result.network);
}

void City::buildLoadedGrid(ModelLoad& load) {
    LoadedNetwork& result = load.result;
    result.grid = buildGrid(result.frame, result.texture, result.network, &result.gridProblem);
    if (result.grid) return;
    // What the contour jobs will say is missing. A geographic model's frame was left out.
    QString why;
    if (load.geographic)
        result.noGridStatus = noGridStatus(NoGrid::Geographic, load.name);
    else if (!result.frame.isEmpty() && !Grid::canBuild(result.frame, -1.0, &why))
        result.noGridStatus = noGridStatus(NoGrid::UnusableFrame, load.name, why);
    else
        result.noGridStatus = noGridStatus(NoGrid::NoPictureFrame, load.name);
}

bool City::prepareLoadedOpenness(ModelLoad& load, const EXONX_Model& model) {
    // A geographic model's meshes are in longitude/latitude while its streets are projected: every ray
    // would miss, so such a model gets no world.
    load.result.tool = std::make_unique<SpatialToolBase>();
    if (!load.geographic) {
        _status_text = QString("preparing the openness check of %1").arg(load.name);
        // Looks at the stop request between its parts: a model of millions of triangles stops
        // within a fraction of a second.
        if (!load.result.tool->setup(model, nullptr, &_progress) && loadStopped(load)) return false;
        load.result.tool->setVisCheckArea(model, nullptr, &_progress);
    }
    return !loadStopped(load);
}

void City::swapInLoadedNetwork(LoadedNetwork& loaded) {
    // The old network and tool are freed after the section.
    cNetwork old;
    std::unique_ptr<SpatialToolBase> oldTool;
    {
        QMutexLocker lock(&_mutex);
        oldTool.reset(_spatial_tool);
        _spatial_tool = loaded.tool.release();
        old = std::move(_cnetwork);
        clearNetworkLocked();
        _cnetwork = std::move(loaded.network);
        _grid = loaded.grid.release();
        _no_grid_status = _grid ? QString() : loaded.noGridStatus;
        _generatrixpoints.swap(loaded.layers);
        _picture_frame = loaded.frame;
        _picture_texture = loaded.texture;
        _network_center = loaded.centre;
        _geographic = loaded.geographic;
        _sorted_nodes = _cnetwork._nodes;
        resetEvaluationFlags();
        if (loaded.flags) _isEvaluated = *loaded.flags;
        _root_node = nullptr;
        _max_pagerank_steps = loaded.maxPagerankSteps;
        _eval_mode = mode_degree;
        _network_valid = loaded.valid;
        _directedgraph = loaded.directed;
        _isLoaded = true;
        markContentSavedLocked();  // what was loaded is what the file holds
        touchDrawing();
    }
    old.clear();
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
            loadFailed(QString("%1 was not loaded: it is no .3dm model").arg(name));
            return;
        case FileKind::Model:
            break;
    }

    QElapsedTimer timer;
    timer.start();
    // Settings are read once per load.
    ModelLoad load;
    load.filename = filename;
    load.name = name;
    load.geographic = isGeographic(filename);
    load.result.geographic = load.geographic;
    load.result.directed = !isNondirected(filename);
    load.splitLength = scriptNumber("split_segment", 0.0);
    if (!checkedNumberUsable("finesegments", 0.01, kFineSegmentsRange, "the street ends are not snapped",
                             &load.tolerance))
        load.tolerance = 0.0;
    load.areaLayers = scriptStringList("area_analyze", false);
    load.result.maxPagerankSteps = pageRankSteps(kPageRankStepsAfterLoad);

    // The steps of a load, in order. Each works on `load` alone; a stopped or failed step leaves the
    // City as it was (with its status text saying why), and only the last one changes the City.
    EXONX_Model model;
    if (!readModel(load, model)) return;
    if (!walkModelObjects(load, model)) return;
    if (!buildLoadedNetwork(load)) return;
    if (!labelLoadedNodes(load)) return;
    if (!buildLoadedElementLayers(load)) return;
    placeLoadedFrame(load);
    buildLoadedGrid(load);
    if (loadStopped(load)) return;
    if (!prepareLoadedOpenness(load, model)) return;
    swapInLoadedNetwork(load.result);

    _progress.set(100.0);
    QString text = load.geographic
                       ? QString("%1: geographic model, openness and the value grid are not available").arg(name)
                       : QString("loaded %1").arg(name);
    if (!load.result.gridProblem.isEmpty()) text += "; " + load.result.gridProblem;
    if (load.geoReport.untransformedSegments)
        text += QString("; %1 street(s) left out, a point does not transform: %2")
                    .arg(load.geoReport.untransformedSegments)
                    .arg(QString::fromStdString(load.geoReport.firstProblem));
    setFileStatus(text);
    std::printf("loaded %s: %zu node(s), %zu edge(s) in %lld ms\n", qPrintable(name), _cnetwork._nodes.size(),
                _cnetwork._edges.size(), static_cast<long long>(timer.elapsed()));
    emit signal_fileLoaded();
    emit singal_network_generated();
}

void City::loadNetworkFile(const QString& filename) {
    const QString name = QFileInfo(filename).fileName();
    QElapsedTimer timer;
    timer.start();
    LoadedNetwork loaded;
    loaded.maxPagerankSteps = pageRankSteps(kPageRankStepsAfterLoad);
    _progress.set(0.0);
    _status_text = QString("reading %1").arg(name);

    NetworkFileContent content;
    QString error;
    if (!Packet_City::load(filename, content, &error, &_progress)) {
        if (_progress.stopRequested()) {
            _status_text = QString("loading %1 was stopped").arg(name);
            return;
        }
        loadFailed(QString("%1 was not loaded: %2").arg(name, error));
        return;
    }
    // Every element at its nearest node (found by the reader), its second position that node's.
    for (ElementLayer& layer : content.layers)
        for (Element& e : layer.elements)
            if (e._nearest) e._source_pos = e._nearest->_pos;
    // The grid's box stands for the picture frame; without a grid the network's box does.
    gmtl::AABoxd scratch;
    if (content.hasGrid) {
        loaded.frame = content.box;
        NetworkTool::boundingBox(content.network, loaded.centre, scratch);
    } else {
        NetworkTool::boundingBox(content.network, loaded.centre, loaded.frame);
    }
    loaded.valid = NetworkTool::isAllConnectedNetwork(content.network);
    loaded.directed = content.directed;
    loaded.network = std::move(content.network);
    loaded.layers.swap(content.layers);
    // The saved flags tell which of the saved values are current.
    loaded.flags = content.flags;
    // The value grid of the file over the saved box with the saved unit and picture.
    if (content.hasGrid) {
        loaded.grid = std::make_unique<Grid>(content.box, content.unit);
        loaded.grid->_image = content.picture;
        loaded.grid->attachNodes(loaded.network);
    } else {
        loaded.noGridStatus = noGridStatus(NoGrid::NetworkFile, name);
    }
    // A network file has no meshes: an openness tool without a world.
    loaded.tool = std::make_unique<SpatialToolBase>();
    if (_progress.stopRequested()) {
        _status_text = QString("loading %1 was stopped").arg(name);
        return;
    }
    swapInLoadedNetwork(loaded);
    _progress.set(100.0);
    setFileStatus(QString("loaded %1").arg(name));
    std::printf("loaded %s: %zu node(s), %zu edge(s) in %lld ms\n", qPrintable(name), _cnetwork._nodes.size(),
                _cnetwork._edges.size(), static_cast<long long>(timer.elapsed()));
    emit singal_network_generated();
}
