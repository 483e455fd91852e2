/*
 * Paints the scene overlay onto a QPainter from one OverlayInput, in a fixed order: logo, progress
 * line, data text, delivery missions, connect rubber band, node and element labels, invalid-model
 * note, scale bar or drop hint, colour legends and toast. The texts come from the overlay_text
 * functions; this file only places them and picks pens, fonts and brushes. The painter's pen, font
 * and brush carry over from one step to the next, so a step that does not set them draws with what
 * the step before left. The result hands back the rewritten status line and the toast alpha after
 * this paint.
 */
#include "overlay_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <cmath>

#include "node.h"
#include "node_label_flags.h"

namespace {

// White on a black background and black otherwise, at the given alpha; every text that is not red
// uses it, so it can be read on either background.
QColor ink(const OverlayInput& in, int alpha) {
    const int g = in.blackBackground ? 255 : 0;
    return QColor(g, g, g, alpha);
}

QColor red(int alpha) {
    return QColor(255, 0, 0, alpha);
}

// Runs only while the worker runs; the status is rewritten into `out` even when the data text is
// hidden, and it is drawn on a 30 px row at the window's vertical centre.
void drawProgress(QPainter& p, const OverlayInput& in, OverlayOutput& out) {
    if (!in.workerRunning) return;
    p.setFont(in.messageFont);
    // The alpha follows the wall clock, so that successive paints make the line fade and then
    // start over.
    p.setPen(ink(in, progressAlpha(in.now.second(), in.now.msec())));
    out.status =
        rewriteStatus(in.status, in.isLoaded, in.progress, in.evalMode, in.hasGrid, in.krigingProgress);
    if (in.showDataText)
        p.drawText(QRect(0, int(in.h * 0.5), int(in.w), 30), Qt::AlignHCenter | Qt::AlignVCenter, out.status);
}

// Mission names are drawn at their map positions. The timetable is drawn 400 px from the right
// edge, one font-height row per mission starting at y 500, with a coloured circle at the left and
// the text 50 px to its right.
void drawMissions(QPainter& p, const OverlayInput& in) {
    if (!in.showRoutingElements) return;
    p.setFont(in.dataFont);
    p.setPen(ink(in, 200));
    const int fh = QFontMetrics(in.dataFont).height();
    for (const auto& label : in.missionLabels) {
        const QString text = missionMapLabel(label.first.kind, label.first.name);
        if (text.isEmpty()) continue;
        p.drawText(QRect(int(label.second.x()), int(label.second.y()), 200, fh), Qt::AlignLeft | Qt::AlignTop,
                   text);
    }
    const int x0 = int(in.w - 400);
    // The brush is declared outside the loop, so a row of a kind other than 0–2 keeps the colour
    // of the row before it, or no fill when no earlier row set one.
    QBrush fill(Qt::NoBrush);
    for (int r = 0; r < int(in.timetable.size()); ++r) {
        const TimetableEntry& m = in.timetable[r];
        const int y = 500 + r * fh;
        p.setPen(ink(in, 200));
        p.drawText(QRect(x0 + 50, y, 400, fh), Qt::AlignLeft | Qt::AlignTop, timetableText(m));
        if (m.kind == 0)
            fill = QBrush(QColor(0, 255, 0, 255));
        else if (m.kind == 1)
            fill = QBrush(QColor(0, 0, 255, 255));
        else if (m.kind == 2)
            fill = QBrush(QColor(255, 0, 0, 255));
        p.setBrush(fill);
        p.drawEllipse(QRect(x0, y, fh, fh));
    }
    // Reset so that no later shape is filled with the last mission colour.
    p.setBrush(Qt::NoBrush);
}

void drawNodeLabels(QPainter& p, const OverlayInput& in) {
    if (in.labelMode != 0 || !in.nodes || !in.flags) return;
    const std::vector<Node*>& nodes = *in.nodes;
    const NodeLabelFlags& flags = *in.flags;
    const QPen plain(ink(in, 200));
    const QPen warning(red(255));
    // Red labels: only the flagged nodes are visited.
    p.setPen(warning);
    // Only the flagged nodes are visited, and the loop stops at the first index that lies past the
    // node list.
    for (std::uint32_t i : flags.redIndices()) {
        if (i >= nodes.size()) break;
        const Node* n = nodes[i];
        const double x = n->_screen_pos[0], y = n->_screen_pos[1];
        // Nodes outside the visible rect get no label, here and in the info pass below.
        if (!in.rect.contains(x, y)) continue;
        const std::uint8_t f = flags.flags(i);
        // The flag alone is not enough: the group error is hidden while edge labels are on or the
        // worker runs. Both red texts can be drawn at the same point.
        if ((f & NodeLabelFlags::GroupFlagged) && !in.edgeLabels && !in.workerRunning)
            p.drawText(QPoint(int(x), int(y)), groupErrorText(n));
        if (f & NodeLabelFlags::DeadEnd) p.drawText(QPoint(int(x), int(y)), deadEndText(n));
    }
    p.setPen(plain);
    if (!in.showNodeInfo) return;
    // A node gets no search text when no snapshot is published, because this empty one has no
    // entry for it.
    static const SearchSnapshot kNoSearch;
    const SearchSnapshot& search = in.search ? *in.search : kNoSearch;
    const QFontMetrics fm(in.labelFont);
    const int fh = fm.height();
    const int ascent = fm.ascent();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node* n = nodes[i];
        const double x = n->_screen_pos[0], y = n->_screen_pos[1];
        if (!in.rect.contains(x, y)) continue;
        const std::uint8_t f = flags.flags(i);
        if (!(f & NodeLabelFlags::Active)) continue;
        // Nodes with exactly two edges are labelled only when eval2edgenodes is set.
        if (!in.eval2edgenodes && !(f & NodeLabelFlags::NotDegreeTwo)) continue;
        int lines = 0;
        const QString text = nodeInfoText(n, search, i, in.data.evalMode, in.showEdgeLabels, lines);
        if (text.isEmpty()) continue;
        if (in.showEdgeLabels) {
            const int tw = fm.horizontalAdvance(text);
            // The box has the text's width and `lines` font heights, and is centred horizontally
            // on the node with its top half a line above it.
            p.drawText(QRect(int(x) - tw / 2, int(y) - fh / 2, tw, lines * fh), Qt::AlignCenter, text);
        } else if (!text.contains('\n') && fm.horizontalAdvance(text) <= 100) {
            // One line that needs no wrapping: the same place as the top-left aligned box, without the
            // cost of laying the box out.
            p.drawText(QPoint(int(x), int(y) + ascent), text);
        } else {
            // Otherwise the text wraps in a 100 px column of up to ten lines whose top-left corner
            // is the node.
            p.drawText(QRect(int(x), int(y), 100, 10 * fh), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       text);
        }
    }
}

void drawElementLabels(QPainter& p, const OverlayInput& in) {
    if (!in.showElementLabels || !in.layers) return;
    const int fh = QFontMetrics(in.labelFont).height();
    for (int id : {in.originLayer, in.destinationLayer}) {
        // An id outside the layer list, such as a negative one, is skipped; each label gets a
        // one-line box 200 px wide.
        if (id < 0 || id >= in.layers->size()) continue;
        for (const Element& e : (*in.layers)[id].elements) {
            const double x = e._screen_pos[0], y = e._screen_pos[1];
            if (!in.rect.contains(x, y)) continue;
            p.drawText(QRect(int(x), int(y), 200, fh), Qt::AlignLeft | Qt::AlignTop,
                       elementLabel(e._name, e._values, in.elementWeightId));
        }
    }
}

}  // namespace

OverlayOutput paintOverlay(QPainter& p, const OverlayInput& in) {
    OverlayOutput out;
    // Both fields start as copies of the input, so they come back unchanged when neither the
    // progress line nor the toast is drawn.
    out.status = in.status;
    out.toastAlpha = in.toastAlpha;
    const double w = in.w, h = in.h;
    // Zero when there is no node list; this decides the invalid-model note and whether the drop
    // hint replaces the scale bar.
    const std::size_t nodeCount = in.nodes ? in.nodes->size() : 0;

    // 1. Logo, bottom-right.
    if (in.logo && !in.logo->isNull())
        p.drawImage(QPoint(int(w - in.logo->width()), int(h - in.logo->height())), *in.logo);

    // 2. Progress line.
    drawProgress(p, in, out);

    // 3. Data text.
    if (in.showDataText) {
        p.setFont(in.dataFont);
        p.setPen(ink(in, 200));
        p.drawText(QRect(10, 10, 500, 1200), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   dataText(in.data));
    }

    // 4. Delivery missions.
    drawMissions(p, in);

    // 5. Label font and pen.
    p.setFont(in.labelFont);
    p.setPen(ink(in, 200));

    // 6. Connect rubber band.
    if (in.connectActive) {
        QPen band(red(200));
        band.setWidth(2);
        band.setStyle(Qt::DashLine);
        p.setPen(band);
        p.drawLine(in.cursor, in.connectTo);
        p.setPen(ink(in, 200));
    }

    // 7. Node labels; 8. element labels.
    drawNodeLabels(p, in);
    drawElementLabels(p, in);

    // 9. Invalid model.
    if (!in.networkValid && nodeCount > 0) {
        p.setFont(in.messageFont);
        p.setPen(red(120));
        p.drawText(QPoint(0, int(h - 30)), "model is not valid (probably line segment(s) are not connected");
    }

    // 10. Scale bar or drop hint.
    if (nodeCount > 0 || in.workerRunning) {
        // A deformed view gets no scale bar. The bar runs along y h-10 starting at x 10, and its
        // label starts at the bar's midpoint, 3 px above it.
        if (!in.deformed) {
            p.setFont(in.labelFont);
            const ScaleBar bar = scaleBar(in.pixelsPer100, w);
            p.drawText(QPoint(int(bar.length * 0.5 + 10), int(h - 13)), bar.label);
            p.drawLine(QPoint(10, int(h - 10)), QPoint(int(bar.length + 10), int(h - 10)));
        }
    } else {
        // Only an empty scene with an idle worker shows the hint, centred in the window.
        p.setFont(in.messageFont);
        p.setPen(ink(in, 120));
        const QString hint("drop .3dm file here");
        const QFontMetrics fm(in.messageFont);
        const int tw = fm.horizontalAdvance(hint), th = fm.height();
        p.drawText(QRectF(w * 0.5 - tw / 2, h * 0.5 - th / 2, tw, th), Qt::AlignCenter, hint);
    }

    // Colour legends, with the data text.
    if (in.showDataText) paintLegends(p, in.legends, int(w), in.dataFont, in.blackBackground);

    // 11. Toast, centred across the window on the row under the progress line, so that both can be
    // read while a load starts.
    if (in.toastAlpha > 0) {
        p.setFont(in.messageFont);
        p.setPen(ink(in, int(in.toastAlpha)));
        p.drawText(QRect(0, int(h * 0.5) + kToastBelowProgress, int(w), 30), Qt::AlignHCenter | Qt::AlignVCenter,
                   in.toast);
        // Each paint that draws the toast lowers its alpha by 10: from 255 it is drawn at 255,
        // 245, …, 5, which is 26 paints, and it reaches -5, so the next paint skips it.
        out.toastAlpha = in.toastAlpha - 10.0;
    }
    return out;
}
