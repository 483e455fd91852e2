// What the view shows of a click before it happens, and the ways out of a click mode: the highlight of
// the node (or street) a left click would pick, the overlay line naming the click mode, and the step
// back that Esc and a right click take.
#include <QFontMetrics>
#include <QMutexLocker>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "app.h"
#include "city.h"
#include "click_mode.h"
#include "connect_tool.h"
#include "edge.h"
#include "graphics_view.h"
#include "node.h"
#include "opengl_draw.h"
#include "scene.h"
#include "selection_mode.h"
#include "view_actions.h"

namespace {

// The highlight: a vivid core over a halo of the background's colour, readable on either background.
QColor highlightCore() {
    return QColor(255, 110, 0, 255);
}

QColor highlightHalo(bool blackBackground) {
    return blackBackground ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 220);
}

}  // namespace

bool Scene::leaveClickMode() {
    if (_sel_mode == sel_mode_none) return false;
    City* city = _app._city;
    dropStalePicks();
    if (connectEscape(_connect_from) && city) city->touchDrawing();
    _sel_mode = sel_mode_none;
    _hovered = nullptr;
    _hovered_edge = nullptr;
    _hovered_edge_outline.clear();
    if (_view) _view->setCursor(Qt::ArrowCursor);
    return true;
}

bool Scene::stepBack() {
    dropStalePicks();
    if (connectEscape(_connect_from)) {
        if (City* city = _app._city) city->touchDrawing();  // the held node's ring goes
        return true;
    }
    return leaveClickMode();
}

void Scene::pointerLeft() {
    _hovered = nullptr;
    _hovered_edge = nullptr;
    _hovered_edge_outline.clear();
    _rehover = false;
}

void Scene::refreshHover() {
    if (!_rehover && !_interpolating) return;
    _rehover = false;
    City* city = _app._city;
    if (!city || !_view || !_view->viewport() || !_view->viewport()->underMouse()) return;
    const MoveResult r = hoverAt(*city, _sel_mode, _cursor_pos.x(), _cursor_pos.y(), _hit_range2);
    _hovered = r.hovered;
    _hovered_edge = r.hoveredEdge;
}

void Scene::outlineHoveredEdge() {
    _hovered_edge_outline.clear();
    City* city = _app._city;
    if (!city || _sel_mode != sel_mode_disconnect) return;
    QMutexLocker lock(&city->_mutex);
    dropStalePicks();
    const Edge* e = _hovered_edge;
    if (!e) return;
    // The very line the pick measured: the strip the drawing projected with this frame's matrices.
    for (const std::array<double, 3>& p : e->_screen_strip) _hovered_edge_outline << QPointF(p[0], p[1]);
}

void Scene::paintClickFeedback(QPainter& p, const QRectF& rect) {
    const bool black = _opengldraw->_black_background;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    const ClickTarget target = clickTarget(_sel_mode);
    auto stroke = [&](int width, const QColor& colour) {
        QPen pen(colour, width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
    };
    if ((target == ClickTarget::Node || target == ClickTarget::Destination) && _hovered) {
        const QPointF at(_hovered->_screen_pos[0], _hovered->_screen_pos[1]);
        for (int pass = 0; pass < 2; ++pass) {
            stroke(pass == 0 ? 7 : 3, pass == 0 ? highlightHalo(black) : highlightCore());
            p.drawEllipse(at, 11.0, 11.0);
        }
    } else if (target == ClickTarget::Edge && _hovered_edge && _hovered_edge_outline.size() >= 2) {
        for (int pass = 0; pass < 2; ++pass) {
            stroke(pass == 0 ? 9 : 5, pass == 0 ? highlightHalo(black) : highlightCore());
            p.drawPolyline(_hovered_edge_outline);
        }
    }

    const QString line = clickModeLine(_sel_mode);
    if (!line.isEmpty()) {
        p.setFont(_data_font);
        const QFontMetrics fm(_data_font);
        const int tw = fm.horizontalAdvance(line);
        const int th = fm.height();
        // Bottom centre, on the row of the scale bar and clear of it: the corners and the top hold the
        // data text, the legends, the logo and the scale bar.
        const double bw = tw + 14, bh = th + 8;
        const double left = std::max(rect.width() / 5.0 + 60.0, (rect.width() - bw) / 2.0);
        const QRectF box(rect.x() + left, rect.y() + rect.height() - bh - 4, bw, bh);
        const int g = black ? 255 : 0;
        p.setPen(QPen(QColor(g, g, g, 120), 1));
        p.setBrush(black ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 220));
        p.drawRoundedRect(box, 4, 4);
        p.setPen(QColor(g, g, g, 230));
        p.drawText(box, Qt::AlignCenter, line);
    }
    p.restore();
}

void Scene::showControlPanel() {
    emit signal_control_panel_wanted();
}

void Scene::stopRunning() {
    // A camera flight ends where it is.
    endFlight();
    // The City's job, stopped as a new job request stops it: asked to stop, and waited for.
    City* city = _app._city;
    if (city && city->isRunning()) {
        city->stopJob();
        showToast(QStringLiteral("stopped"));
    }
}
