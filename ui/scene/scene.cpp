#include "scene.h"

#include <GL/gl.h>

#include <QApplication>
#include <QGraphicsSceneDragDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app.h"
#include "city.h"
#include "data_board.h"
#include "data_board_fill.h"
#include "dropped_file.h"
#include "edge_list_order.h"
#include "fit_view.h"
#include "frame_gate.h"
#include "graphics_view.h"
#include "grid.h"
#include "groups.h"
#include "message_sink.h"
#include "opengl_draw.h"
#include "pick.h"
#include "quit_question.h"
#include "scene_files.h"
#include "search.h"
#include "setting_checks.h"
#include "settings_store.h"

namespace {

// Networks larger than this open with their edges hidden (the E key shows them).
constexpr std::size_t kMaxNodesWithEdges = 100000;

QFont helvetica(int pointSize) {
    return QFont(QStringLiteral("Helvetica"), pointSize, -1);
}

}  // namespace

Scene::Scene(App& app) : QGraphicsScene(nullptr), _app(app) {
    _opengldraw = new OpenglDraw(nullptr);

    _data_font = helvetica(11);
    _label_font = helvetica(8);
    _message_font = helvetica(20);
    _large_font = helvetica(30);
    _small_font = helvetica(6);
    _label_font_size = 8;

    // Every 30 ms a frame is painted when something it shows has changed or moves (see FrameGate).
    _frame_gate = new FrameGate(this);
    _repaint_timer = new QTimer(this);
    _repaint_timer->setInterval(30);
    connect(_repaint_timer, SIGNAL(timeout()), this, SLOT(slot_repaint_tick()));
    _repaint_timer->start();

    _camera.load(QStringLiteral("var/camera.ini"));
    _camera_default.load(QStringLiteral("var/camera_default.ini"));

    _cam_reset_timer = new QTimer(this);
    _cam_reset_timer->setInterval(60000);
    _cam_reset_timer->setSingleShot(true);
    connect(_cam_reset_timer, SIGNAL(timeout()), this, SLOT(cam_reset()));

    _show_texture = scriptBool(QStringLiteral("show_texture"), false);
    _sel_mode = 0;
    _show_edge_labels = false;

    // The City emits from its worker thread: these arrive queued on the GUI thread. The network slot
    // runs before the fit view for the same signal.
    City* city = _app._city;
    if (city) {
        connect(city, SIGNAL(signal_fileLoaded()), this, SLOT(slot_fileLoaeded()));
        connect(city, SIGNAL(singal_network_generated()), this, SLOT(slot_network_generated()));
        connect(city, SIGNAL(singal_network_generated()), this, SLOT(slot_adjust_fitview()));
        connect(city, SIGNAL(finished()), this, SLOT(slot_databorad_update()));
        connect(city, SIGNAL(finished()), this, SLOT(slot_city_thread_destroyed()));
    }

    _connect_from = nullptr;
    _hit_range2 = hitRangeSquared(checkedInt("hit_range", 100, kHitRangeRange, 100));
    _show_node_info = scriptBool(QStringLiteral("show_node_info"), false);
    _show_element_labels = true;
    _record_frames = false;
    _autoslide = false;

    _logo = QImage(QStringLiteral(":logo_pemrok"));

    _interpolating = false;
    _defaultview_interpolate = scriptInt(QStringLiteral("defaultview_interpolate"), 0);
}

// The drawing widget belongs to the view (its viewport); the windows around the scene to the shell.
Scene::~Scene() = default;

// ---- dropping files ----

void Scene::acceptDrag(QGraphicsSceneDragDropEvent* event) {
    event->accept();
}

void Scene::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
    acceptDrag(event);
}

void Scene::dragMoveEvent(QGraphicsSceneDragDropEvent* event) {
    acceptDrag(event);
}

void Scene::dragLeaveEvent(QGraphicsSceneDragDropEvent* event) {
    acceptDrag(event);
}

void Scene::dropEvent(QGraphicsSceneDragDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    event->accept();
    if (!mime || !mime->hasUrls()) return;
    const QList<QUrl> urls = mime->urls();
    // The question waits for the user: asked once the drop has ended, so the program that the file
    // was dragged from is not held meanwhile.
    if (dropAsks(urls))
        QTimer::singleShot(0, this, [this, urls] { dropUrls(urls); });
    else
        dropUrls(urls);
}

bool Scene::dropAsks(const QList<QUrl>& urls) {
    City* city = _app._city;
    return city && !city->isRunning() && firstDroppedFile(urls).kind == DroppedFileKind::Model &&
           city->hasUnsavedEdits();
}

bool Scene::dropUrls(const QList<QUrl>& urls) {
    City* city = _app._city;
    if (!city) return false;
    if (city->isRunning()) {
        if (!urls.isEmpty())
            postMessage(
                MessageLevel::Information, QStringLiteral("drop"),
                QStringLiteral("%1 was not opened: a job is running; drop it again when the job has ended.")
                    .arg(QFileInfo(urls.front().toLocalFile()).fileName()));
        return false;
    }
    const DroppedFile file = firstDroppedFile(urls);
    if (file.kind == DroppedFileKind::None) {
        // The network stays as it is; the user learns why nothing was opened.
        const QString problem = droppedFilesProblem(urls);
        if (!problem.isEmpty()) postMessage(MessageLevel::Warning, QStringLiteral("drop"), problem);
        return false;
    }

    // A model replaces the network: edits that are not saved are not lost without a word.
    if (file.kind == DroppedFileKind::Model && !confirmEditsLoss(EditsLoss::Replace, file.path)) return false;

    _show_texture = false;
    _show_data_text = true;
    _opengldraw->_label_mode = 0;
    emit signal_label_mode_reset();
    _toast = QStringLiteral("load ") + file.path;
    _toast_alpha = 255.0;
    if (file.kind == DroppedFileKind::ElementAttributes) {
        loadElementAttributes(file.path);
        return true;
    }
    reloadModel(file.path);
    return true;
}

void Scene::reloadModel(const QString& path) {
    City* city = _app._city;
    if (!city) return;
    // The worker replaces the network: nothing here may keep pointing into the old one.
    _hovered = nullptr;
    _connect_from = nullptr;
    forgetEdgeList();
    city->reloadAndEvaluate(path);
    emit signal_model_load_started();
}

bool Scene::loadElementAttributes(const QString& path) {
    City* city = _app._city;
    if (!city || city->isRunning()) return false;
    const AttributeTableFile read = readAttributeTableFile(path, elementNames(city->_generatrixpoints));
    if (!read.problem.isEmpty()) {
        // The elements keep their values and the panel its columns.
        postMessage(MessageLevel::Warning, QStringLiteral("element attributes"), read.problem);
        return false;
    }
    const AttributeTable& table = read.table;
    {
        QMutexLocker lock(&city->_mutex);
        applyAttributeTable(city->_generatrixpoints, table);
    }
    city->touchDrawing();

    emit signal_element_columns(table.columns);
    if (table.capped)
        postMessage(MessageLevel::Warning, QStringLiteral("element attributes"),
                    QStringLiteral("%1 has more than %2 columns: only the first %2 are read.")
                        .arg(path)
                        .arg(kMaxAttributeColumns));
    // Rows that repeat a name or name no element are read without effect: the user learns which.
    const QString leftOut = leftOutRowsMessage(QFileInfo(path).fileName(), table);
    if (!leftOut.isEmpty()) postMessage(MessageLevel::Warning, QStringLiteral("element attributes"), leftOut);
    return true;
}

// ---- frames ----

void Scene::drawBackground(QPainter* painter, const QRectF& rect) {
    _frame_gate->painted(frameKey());
    _label_font.setPointSize(_label_font_size);
    if (_autoslide) stepAutoslide();
    City* city = _app._city;

    painter->beginNativePainting();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float clear = _opengldraw->_black_background ? 0.0f : 1.0f;
    glClearColor(clear, clear, clear, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The camera covers the whole drawing widget, whatever part of the scene this repaint exposes.
    const QWidget* target = _view ? _view->viewport() : nullptr;
    const int w = target ? target->width() : int(rect.width());
    const int h = target ? target->height() : int(rect.height());
    const double aspect = h > 0 ? double(w) / h : 1.0;
    _camera.setViewport(0, 0, w, h, aspect);
    if (_interpolating) {
        Point3d eye = _camera.eye;
        Point3d lookAt = _camera.lookAt;
        Point3d up = _camera.up;
        float zoom = float(_camera.orthoZoom);
        _interpolating = _cambox.step(eye, lookAt, zoom, up);
        _camera.setOrthoView(eye, lookAt, up, zoom, _camera.nearZ, _camera.farZ);
    }
    _camera.apply();

    if (_show_texture) {
        glPushAttrib(0xFFFFF);
        _opengldraw->drawModel();
        glPopAttrib();
    }
    if (city) {
        glPushAttrib(0xFFFFF);
        _opengldraw->drawNetwork(city, rect, _sel_mode);
        _opengldraw->callNetworkList(city);
        outlineHoveredEdge();
        glPopAttrib();
    }
    painter->endNativePainting();
}

void Scene::stepAutoslide() {
    City* city = _app._city;
    if (!city || city->isRunning() || _opengldraw->_animating) return;
    if (city->_routes.empty() || !city->_root_node) return;
    const Route& route = city->_routes.front();
    if (_autoslide_step < 0 || _autoslide_step >= int(route._edges.size())) return;
    Node* next = route._edges[_autoslide_step]->other(city->_root_node);
    if (!next) return;
    city->_root_node = next;
    NetworkTool::dijkstra(next, city->_cnetwork, NetworkTool::SearchOptions().furthest().radial().ties());
    city->publishSearchInfo();
    _opengldraw->_animating = true;
    ++_autoslide_step;
    if (city->_grid) city->_grid->setRadialPositions(next->_pos);
}

// The overlay is drawn in scene_overlay.cpp, the keys and the mouse are handled in scene_input.cpp.

// ---- City signals ----

void Scene::cam_reset() {
    _opengldraw->_deformed = false;
}

void Scene::slot_fileLoaeded() {
    _status = QStringLiteral("generating network...");
}

void Scene::slot_network_generated() {
    _status = QStringLiteral("evaluating network...");
    City* city = _app._city;
    if (!city) return;
    // The old network is gone: no hover or connect node may point into it.
    _hovered = nullptr;
    _connect_from = nullptr;

    // The worker may already evaluate the new network; its structure stays as it is while the
    // section below and the panels copy what they list.
    QMutexLocker lock(&city->_mutex);
    emit signal_network_listed();

    if (city->_cnetwork._nodes.size() > kMaxNodesWithEdges) _opengldraw->_show_edges = false;

    forgetEdgeList();
    followEdgeList();

    // A grid without a picture shows none: the picture of the model loaded before must not lie under
    // the new network.
    if (city->_grid) {
        if (city->_grid->_image.width() == 0) _opengldraw->setMapTexture(QImage());
        else setMapImage(city->_grid->_image);
    }
}

void Scene::setMapImage(const QImage& image) {
    if (image.width() == 0) return;
    // The drawing widget mirrors the picture for OpenGL, frees the old texture and makes the new one
    // with its own context current.
    _opengldraw->setMapTexture(image);
}

void Scene::slot_adjust_fitview() {
    City* city = _app._city;
    if (!city) return;
    Point3d center;
    gmtl::AABoxd frame;
    {
        QMutexLocker lock(&city->_mutex);
        center = city->_network_center;
        frame = city->_picture_frame;
    }
    int x = _camera.viewportX, y = _camera.viewportY, w = _camera.viewportW, h = _camera.viewportH;
    // Before the first frame the camera has no viewport yet: the window's size stands in for it.
    if ((w - x <= 0 || h - y <= 0) && _view) {
        x = 0;
        y = 0;
        w = _view->viewport()->width();
        h = _view->viewport()->height();
    }
    const FitView fit = fitTopView(center, frame, x, y, w, h);
    _opengldraw->_size_max_circle = fit.zoom / 500.0;
    _camera.setOrthoView(fit.eye, fit.lookAt, fit.up, fit.zoom, -1000000.0, 1000000.0);
    _camera.save(QStringLiteral("var/camera_default.ini"), QString());
}

bool Scene::takeFinishedJob(std::uint64_t& handledGeneration) const {
    City* city = _app._city;
    if (!city || city->isRunning()) return false;
    const std::uint64_t generation = city->jobGeneration();
    if (generation == handledGeneration) return false;
    handledGeneration = generation;
    return true;
}

void Scene::slot_city_thread_destroyed() {
    if (!takeFinishedJob(_relabel_generation)) return;
    City* city = _app._city;
    QMutexLocker lock(&city->_mutex);
    if (city->_off_edges.empty()) return;
    for (Edge* edge : city->_off_edges) edge->setOn(true);
    // Switched on again: the set no longer describes anything.
    city->_off_edges.clear();
    city->pathInputsChanged();
    NetworkTool::labelGroups(city->_cnetwork);
    city->touchDrawing();
}

void Scene::slot_databorad_update() {
    if (!takeFinishedJob(_databoard_generation)) return;
    fillDataBoard();
}

void Scene::fillDataBoard() {
    if (!_databoard_fill) return;
    City* city = _app._city;
    if (city)
        _databoard_fill->show(dataBoardSnapshot(*city));
    else
        _databoard_fill->show(QString());
}

QString Scene::dataBoardText() const {
    City* city = _app._city;
    return city ? ::dataBoardText(*city) : QString();
}

void Scene::forgetEdgeList() {
    _sorted_edges.clear();
    _edge_length_average = 0.0;
    _sorted_edges_built = false;
}

void Scene::followEdgeList() {
    City* city = _app._city;
    if (!city) return;
    const std::size_t count = city->_cnetwork._edges.size();
    if (_sorted_edges_built && _sorted_edges_generation == city->networkGeneration() &&
        _sorted_edges_source == count)
        return;
    _sorted_edges.clear();
    _sorted_edges.reserve(count);
    double total = 0.0;
    for (const auto& entry : city->_cnetwork._edges) {
        _sorted_edges.push_back(entry.second);
        total += entry.second->_length;
    }
    _edge_length_average = _sorted_edges.empty() ? 0.0 : total / double(_sorted_edges.size());
    std::sort(_sorted_edges.begin(), _sorted_edges.end(), compareEdgesForList);
    _sorted_edges_generation = city->networkGeneration();
    _sorted_edges_source = count;
    _sorted_edges_built = true;
}

void Scene::slot_out_edgelistCsv() {
    City* city = _app._city;
    if (!city) return;
    QMutexLocker lock(&city->_mutex);
    followEdgeList();
    // A file that cannot be created is skipped without a word.
    writeEdgeListFile(QStringLiteral("edges.csv"), _sorted_edges);
}
