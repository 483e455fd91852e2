// The scene's keyboard and mouse handlers: picking, the selection modes, camera control, camera
// files, screen shots and the CSV keys.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QSlider>

#include "camera_input.h"
#include "city.h"
#include "connect_tool.h"
#include "csv_export.h"
#include "graphics_view.h"
#include "key_map.h"
#include "opengl_draw.h"
#include "scene.h"
#include "screen_shot.h"
#include "setting_checks.h"
#include "settings_store.h"
#include "view_actions.h"

#include "app.h"

// Compares the City's network generation with the one stored at the last pick. When they differ,
// the hovered node and edge and the held connect node point into a network that has been replaced,
// so all three are cleared and the new generation is stored. Nothing happens without a city or
// when the generation is unchanged.
void Scene::dropStalePicks() {
    City* city = _app._city;
    if (!city) return;
    const std::uint64_t generation = city->networkGeneration();
    if (generation == _picked_generation) return;
    _hovered = nullptr;
    _hovered_edge = nullptr;
    _connect_from = nullptr;
    _rehover = false;  // nothing was pointed at in the new network yet
    _picked_generation = generation;
}

// Starts the message at full opacity. The overlay pass fades it and writes the remaining alpha
// back into _toast_alpha each frame.
void Scene::showToast(const QString& text) {
    _toast = text;
    _toast_alpha = 255.0;
}

namespace {

// How far (Manhattan, in pixels) a right press may move and still count as a click.
constexpr int kRightClickSlop = 4;

}  // namespace

// The frame is grabbed before the dialog opens, so the image shows the scene as it was when asked
// for. The leading :: calls the free function, not this member.
bool Scene::saveScreenShot() {
    const QImage image = grabRenderedFrame(_opengldraw);
    const QString name = askSaveFileName("Save Scene", "Image (*.png)", "png");
    // A cancelled dialog gives an empty name, and nothing is written.
    if (name.isEmpty()) return false;
    return ::saveScreenShot(image, name);
}

// keyAction maps the key and its modifiers to one action; a key that maps to nothing gives
// KeyAction::None and is ignored.
void Scene::keyPressEvent(QKeyEvent* event) {
    City* city = _app._city;
    const KeyAction action = keyAction(event->key(), event->modifiers());
    // The camera moves under a still cursor: what lies under it is picked again in the next frame.
    if (action == KeyAction::DefaultCamera || action == KeyAction::Orthographic ||
        action == KeyAction::Perspective)
        _rehover = true;
    switch (action) {
        // Through the visual panel's own widgets, so that their slots run.
        case KeyAction::CircleSizeDown:
        case KeyAction::CircleSizeUp:
        case KeyAction::ToggleBlackBackground:
        case KeyAction::NextEdgeColor:
            emit signal_visual_key(action);
            break;
        case KeyAction::DefaultCamera:
            // Zero jumps straight to the saved camera. Any other value builds a flight of exactly
            // two keyframes: the current camera at 1.0 and the saved one with this setting as its
            // value.
            if (_defaultview_interpolate == 0) {
                _camera.load("var/camera_default.ini");
            } else {
                sg::Camera target;
                if (!target.loadWhole("var/camera_default.ini")) break;  // a flight needs a whole camera
                _cambox.clear();
                _cambox.addKeyframe(_camera, 1.0f);
                _interpolating = true;
                _cambox.loop = false;
                _cambox.addKeyframe(target, float(_defaultview_interpolate));
            }
            break;
        case KeyAction::DumpEdgeList:
            if (!city) break;
            // While a job runs, the edge list is not dumped and a busy message is shown instead;
            // the CSV export below is guarded the same way.
            if (city->isRunning()) {
                showToast(kBusyToast);
                break;
            }
            NetworkTool::dumpEdgeList(city->_cnetwork);
            break;
        case KeyAction::ExportCsv: {
            if (!city) break;
            if (city->isRunning()) {
                showToast(kBusyToast);
                break;
            }
            // The save dialog is opened from inside exportNodeValues through this lambda, not
            // here.
            city->exportNodeValues([] { return askSaveFileName("export csv", "csv (*.csv)", "csv"); });
            break;
        }
        case KeyAction::ScreenShot:
            saveScreenShot();
            break;
        case KeyAction::LoadEdgeWeights:
            slot_apply_tawe_edge_weight();
            break;
        case KeyAction::ResetEdgeWeights:
            slot_apply_reset_edge_weight();
            break;
        case KeyAction::ShowControlPanel:
            showControlPanel();
            break;
        case KeyAction::ToggleEdges:
            _opengldraw->_show_edges = !_opengldraw->_show_edges;
            break;
        case KeyAction::ToggleFrame:
            if (_view) {
                _view->setFrameless(!_view->isFrameless());
                _view->show();
            }
            break;
        case KeyAction::ToggleEdgeLabels:
            _show_edge_labels = !_show_edge_labels;
            _opengldraw->_edge_labels = _show_edge_labels;
            break;
        case KeyAction::Orthographic:
            _camera.setOrthographic();
            break;
        case KeyAction::Perspective:
            _camera.setPerspective();
            break;
        case KeyAction::ToggleRoutes:
            _opengldraw->_show_routes = !_opengldraw->_show_routes;
            break;
        case KeyAction::ToggleHeatColors:
            _opengldraw->_heat_colors = !_opengldraw->_heat_colors;
            break;
        case KeyAction::ToggleDataText:
            _show_data_text = !_show_data_text;
            break;
        case KeyAction::PointSizeUp:
            _opengldraw->_point_size += 1;
            break;
        case KeyAction::PointSizeDown:
            // Growing the points has no limit here, but shrinking goes through pointSizeDown.
            _opengldraw->_point_size = pointSizeDown(_opengldraw->_point_size);
            break;
        case KeyAction::Escape:
            // A camera flight is ended first, then a held connect node released, then the click mode
            // left; only then Esc quits.
            if (endFlight() || stepBack()) break;
            // quitProgram returns false when the user cancels at the unsaved-edits question, and
            // the key then does nothing more.
            quitProgram();
            break;
        case KeyAction::StopJob:
            stopRunning();
            break;
        case KeyAction::None:
            break;
    }
}

// Key releases are ignored.
void Scene::keyReleaseEvent(QKeyEvent*) {}

void Scene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mouseMoveEvent(event);
    // The position is stored before the early return, so the overlay's connect line follows the
    // cursor even over an item that took the event.
    _cursor_pos = event->scenePos();
    if (event->isAccepted()) return;
    _hovered = nullptr;
    _hovered_edge = nullptr;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    const QPointF pos = event->scenePos();
    const Qt::MouseButtons buttons = event->buttons();
    if (City* city = _app._city) {
        dropStalePicks();
        // Any button state other than the left button alone ends the drag reset, so the next left
        // drag starts afresh.
        if (buttons != Qt::LeftButton) _drag_reset = false;
        MoveResult r;
        {
            // The worker swaps the network under the mutex: never walk a list it is replacing.
            QMutexLocker lock(&city->_mutex);
            // The comparison is exact, so left held together with another button is not a left
            // drag.
            r = mouseMoveAction(*city, _sel_mode, pos.x(), pos.y(), _hit_range2, buttons == Qt::LeftButton,
                                _drag_reset);
        }
        _hovered = r.hovered;
        _hovered_edge = r.hoveredEdge;
        cursor = r.cursor;
        if (!r.toast.isEmpty()) showToast(r.toast);
    }
    // Without a city, the cursor falls back to the arrow.
    if (_view) _view->setCursor(cursor);

    if (buttons == Qt::RightButton) {
        // A press that moves further than a click's jitter is a camera drag, not a right click.
        if ((event->screenPos() - _right_press_pos.toPoint()).manhattanLength() > kRightClickSlop)
            _right_click = false;
        // The camera moves by the scene-space step between this move event and the previous one.
        const QPointF d = pos - event->lastScenePos();
        dragCamera(_camera, d.x(), d.y(), event->modifiers());
        _rehover = true;
    }
    event->accept();
}

void Scene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mousePressEvent(event);
    _drag_reset = false;
    // Only the right button alone can become a right click; its screen position is kept for the
    // slop test in mouseMoveEvent.
    _right_click = event->buttons() == Qt::RightButton;
    _right_press_pos = event->screenPos();
    City* city = _app._city;
    if (city && event->buttons() == Qt::LeftButton) {
        // The click uses _hovered from the last move as well as the press point, so stale picks
        // are dropped first.
        dropStalePicks();
        ClickInput in;
        in.selMode = _sel_mode;
        in.hovered = _hovered;
        in.cx = event->scenePos().x();
        in.cy = event->scenePos().y();
        in.hitRange2 = _hit_range2;
        const ClickResult r = leftClickAction(*city, in, _connect_from);
        if (r.handCursor && _view) _view->setCursor(Qt::PointingHandCursor);
        if (r.animate) _opengldraw->_animating = true;
        if (!r.toast.isEmpty()) showToast(r.toast);
        // A new order is passed on so the windows can show it.
        if (r.newOrder) emit signal_order_made(r.newOrder);
    }
    event->accept();
}

void Scene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mouseReleaseEvent(event);
    _drag_reset = false;
    // A right click without a drag steps back as Esc does, but never quits.
    if (event->button() == Qt::RightButton && _right_click) stepBack();
    // Cleared on every release, so a later release without a right press never steps back.
    _right_click = false;
    event->accept();
}

// In Qt the second press of a double click arrives here instead of at mousePressEvent, so it
// neither picks nor starts a right click.
void Scene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mouseDoubleClickEvent(event);
    event->accept();
}

void Scene::wheelEvent(QGraphicsSceneWheelEvent* event) {
    QGraphicsScene::wheelEvent(event);
    if (event->isAccepted()) return;
    // The scale is read again on every wheel event through checkedFloat, limited by
    // kWheelScaleRange.
    const float wheelScale = checkedFloat("wheel_scale", 1.0f, kWheelScaleRange, 1.0f);
    // delta() is Qt's wheel angle in eighths of a degree, typically 120 per notch.
    wheelCamera(_camera, wheelScale, event->delta());
    _rehover = true;
    event->accept();
}
