// Which timer ticks paint a frame: the fingerprint of what the view shows, and what moves by itself.
#include <QHash>
#include <QMutexLocker>

#include "app.h"
#include "city.h"
#include "frame_gate.h"
#include "graphics_view.h"
#include "opengl_draw.h"
#include "scene.h"
#include "selection_mode.h"

namespace {

// The pointer's address as a number, so hovering or holding a different node or street changes the
// key; null gives 0.
inline double pointerKey(const void* p) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(p));
}

// Adds the length times 2^32 to the hash, so that a change in the text's length changes the entry
// even where the hashes alone would match; a 5-character text adds 5 × 4294967296.
inline double textKey(const QString& text) {
    return double(qHash(text)) + double(text.size()) * 4294967296.0;
}

}  // namespace

// True while any source of change runs by itself; the tick then paints without building the
// fingerprint.
bool Scene::frameMoving() const {
    City* city = _app._city;
    return _interpolating || _autoslide || _record_frames || _toast_alpha > 0.0 ||
           (_opengldraw && _opengldraw->_animating) || (city && city->isRunning());
}

// The entries are appended in a fixed order, and some only under a condition, so the key's length
// also changes when a mode or the City appears or goes.
std::vector<double> Scene::frameKey() {
    std::vector<double> k;
    k.reserve(128);
    const sg::Camera& c = _camera;
    for (const Point3d& p : {c.eye, c.lookAt, c.up}) k.insert(k.end(), {p.x, p.y, p.z});
    k.insert(k.end(), {c.orthoZoom, double(c.camType), c.lensAngle, c.aspect, c.nearZ, c.farZ});
    const QRectF r = sceneRect();
    k.insert(k.end(), {r.x(), r.y(), r.width(), r.height()});
    if (_view && _view->viewport()) k.insert(k.end(), {double(_view->viewport()->width()), double(_view->viewport()->height())});

    k.insert(k.end(), {double(_show_data_text), double(_show_node_info), double(_show_edge_labels),
                       double(_show_element_labels), double(_show_texture), double(_sel_mode),
                       pointerKey(_connect_from), pointerKey(_hovered), pointerKey(_hovered_edge),
                       double(_label_font_size), textKey(_toast),
                       double(_toast_alpha > 0.0), textKey(_status),
                       double(_sorted_edges.size()), _edge_length_average});
    // Only with a held connect node does the cursor position enter the key, so a pointer move
    // repaints just in that case.
    if (_sel_mode == sel_mode_connect && _connect_from) k.insert(k.end(), {_cursor_pos.x(), _cursor_pos.y()});
    // The data text quotes the edit panel's load and edge-type labels.
    if (_load_labels) {
        // Calls the shell's function on every fingerprint, so label edits in the edit panel reach
        // the overlay.
        const LoadLabels labels = _load_labels();
        k.insert(k.end(), {textKey(labels.up), textKey(labels.down)});
        for (const QString& label : labels.edgeTypes) k.push_back(textKey(label));
    }

    City* city = _app._city;
    // Without a City or drawing widget, the key ends with the scene's own state.
    if (!city || !_opengldraw) return k;
    const OpenglDraw& gl = *_opengldraw;
    k.insert(k.end(), {double(gl._label_mode), double(gl._current_path), double(gl._show_routing_elements),
                       double(gl._edge_labels)});
    k.insert(k.end(), {double(city->drawVersion()), double(city->networkGeneration()),
                       double(city->jobGeneration()), double(city->isRunning())});
    // Locked only for the drawing key and the City's fields below; the version counters above are
    // read before it.
    QMutexLocker lock(&city->_mutex);
    const std::vector<double> drawing = gl.drawingKey(city);
    k.insert(k.end(), drawing.begin(), drawing.end());
    k.insert(k.end(), {double(city->_isLoaded), double(city->_network_valid), city->_peak, city->_bottom,
                       city->_raw_peak, city->_raw_bottom, double(city->_hold_peak_bottom),
                       double(city->_map_path.size()), double(city->_element_weight_id),
                       textKey(city->shownStatusTextLocked())});
    return k;
}

void Scene::slot_repaint_tick() {
    // The fingerprint (which takes the City's mutex) only when nothing moves.
    if (frameMoving() || _frame_gate->wanted(false, frameKey())) update();
}
