#include "overlay_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

#include "label_placement.h"
#include "node.h"
#include "node_label_flags.h"

namespace {

// Space around a text inside its background.
constexpr int kPad = 1;
// Space between the counts line and the invalid-model line above which it stands.
constexpr int kCountsGap = 2;

QColor ink(const OverlayInput& in, int alpha) {
    const int g = in.blackBackground ? 255 : 0;
    return QColor(g, g, g, alpha);
}

QColor red(int alpha) {
    return QColor(255, 0, 0, alpha);
}

// The background under a text: the view's own background colour, translucent enough to keep the
// map in sight and opaque enough to keep the text readable over it.
QColor backing(const OverlayInput& in, double opacity = 1.0) {
    const int g = in.blackBackground ? 0 : 255;
    return QColor(g, g, g, int(std::lround(185 * std::clamp(opacity, 0.0, 1.0))));
}

void fillBacking(QPainter& p, const OverlayInput& in, const QRect& box, double opacity = 1.0) {
    if (!box.isEmpty()) p.fillRect(box, backing(in, opacity));
}

QRect padded(const QRect& r, int dx = kPad, int dy = kPad) {
    return r.isEmpty() ? QRect() : r.adjusted(-dx, -dy, dx, dy);
}

// Whether a projected anchor lies in the exposed rectangle: only such anchors become pixel positions
// (a position far off screen, or not finite, after an extreme camera does not fit an int).
bool anchorShown(const OverlayInput& in, const QPointF& at) {
    return std::isfinite(at.x()) && std::isfinite(at.y()) && in.rect.contains(at);
}

// The part of the segment a-b inside `box` (Liang-Barsky); false when none of it is, or when an end is
// not finite.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& box) {
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return false;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

// The box of text lines whose first baseline starts at (x, y).
QRect baselineBox(const QFontMetrics& fm, int x, int y, int width, int lines) {
    return padded(QRect(x, y - fm.ascent(), width, lines * fm.height()));
}

// A text drawn in a rectangle with the given flags, on its background; returns the background box.
QRect drawBackedText(QPainter& p, const OverlayInput& in, const QRect& r, int flags, const QString& text,
                     double opacity = 1.0) {
    if (text.isEmpty()) return QRect();
    const QRect box = padded(p.boundingRect(r, flags, text), 3, 1);
    fillBacking(p, in, box, opacity);
    p.drawText(r, flags, text);
    return box;
}

// Places a label's box, moved inside the view when it reaches over an edge: the shift by which the label
// moved, or nothing when it is left out (then counted as hidden).
std::optional<QPoint> placeLabel(LabelPlacement& place, const QRect& box) {
    if (!place.place(box)) return std::nullopt;
    return place.placed().back().topLeft() - box.topLeft();
}

void drawProgress(QPainter& p, const OverlayInput& in, OverlayOutput& out, LabelPlacement& place) {
    if (!in.workerRunning) return;
    p.setFont(in.messageFont);
    p.setPen(ink(in, progressAlpha(in.now.second(), in.now.msec())));
    out.status =
        rewriteStatus(in.status, in.isLoaded, in.progress, in.evalMode, in.hasGrid, in.krigingProgress);
    if (in.showDataText)
        place.reserve(drawBackedText(p, in, QRect(0, int(in.h * 0.5), int(in.w), 30),
                                     Qt::AlignHCenter | Qt::AlignVCenter, out.status));
}

// The data text, word-wrapped and top-left aligned in the rectangle (10, 10, 500, 1200), one line
// after the other, each on a background as wide as the line itself (the map stays in sight beside
// the short lines).
void drawDataText(QPainter& p, const OverlayInput& in, const QString& text, LabelPlacement& place) {
    const QFontMetrics fm(in.dataFont);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const QRect area(10, 10, 500, 1200);
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();  // the text's last line end
    int y = area.top();
    for (const QString& line : lines) {
        if (y >= area.bottom()) break;
        const QRect r(area.left(), y, area.width(), area.bottom() + 1 - y);
        if (line.isEmpty()) {
            y += fm.lineSpacing();
            continue;
        }
        const QRect used = fm.boundingRect(r, flags, line);
        const QRect box = padded(used, 3, 1);
        fillBacking(p, in, box);
        p.drawText(r, flags, line);
        place.reserve(box);
        y += std::max(used.height(), fm.lineSpacing());
    }
}

void drawMissions(QPainter& p, const OverlayInput& in, LabelPlacement& place) {
    if (!in.showRoutingElements) return;
    p.setFont(in.dataFont);
    p.setPen(ink(in, 200));
    const QFontMetrics fm(in.dataFont);
    const int fh = fm.height();
    const int x0 = int(in.w - 400);
    // The timetable first: its rows are fixed, the map labels give way to them.
    for (int r = 0; r < int(in.timetable.size()); ++r) place.reserve(QRect(x0, 500 + r * fh, 450, fh));
    for (const auto& label : in.missionLabels) {
        const QString text = missionMapLabel(label.first.kind, label.first.name);
        if (text.isEmpty() || !anchorShown(in, label.second)) continue;
        const int x = int(label.second.x()), y = int(label.second.y());
        const auto shift = placeLabel(place, padded(QRect(x, y, std::min(fm.horizontalAdvance(text), 200), fh)));
        if (!shift) continue;
        fillBacking(p, in, place.placed().back());
        p.drawText(QRect(x, y, 200, fh).translated(*shift), Qt::AlignLeft | Qt::AlignTop, text);
    }
    QBrush fill(Qt::NoBrush);
    for (int r = 0; r < int(in.timetable.size()); ++r) {
        const TimetableEntry& m = in.timetable[r];
        const int y = 500 + r * fh;
        p.setPen(ink(in, 200));
        drawBackedText(p, in, QRect(x0 + 50, y, 400, fh), Qt::AlignLeft | Qt::AlignTop, timetableText(m));
        if (m.kind == 0)
            fill = QBrush(QColor(0, 255, 0, 255));
        else if (m.kind == 1)
            fill = QBrush(QColor(0, 0, 255, 255));
        else if (m.kind == 2)
            fill = QBrush(QColor(255, 0, 0, 255));
        p.setBrush(fill);
        p.drawEllipse(QRect(x0, y, fh, fh));
    }
    p.setBrush(Qt::NoBrush);
}

// The red labels of the network faults: the group error and the dead end of a node, one under the
// other in one box when a node has both.
void drawRedLabels(QPainter& p, const OverlayInput& in, LabelPlacement& place) {
    const std::vector<Node*>& nodes = *in.nodes;
    const NodeLabelFlags& flags = *in.flags;
    const QFontMetrics fm(in.labelFont);
    const int fh = fm.height();
    const bool groupErrors = !in.edgeLabels && !in.workerRunning;
    p.setPen(QPen(red(255)));
    for (std::uint32_t i : flags.redIndices()) {
        if (i >= nodes.size()) break;
        const Node* n = nodes[i];
        const double x = n->_screen_pos[0], y = n->_screen_pos[1];
        if (!anchorShown(in, QPointF(x, y))) continue;
        const std::uint8_t f = flags.flags(i);
        const bool groupError = (f & NodeLabelFlags::GroupFlagged) && groupErrors;
        const bool deadEnd = f & NodeLabelFlags::DeadEnd;
        if (!groupError && !deadEnd) continue;
        if (place.isCovered(int(x), int(y))) {
            place.hide();
            continue;
        }
        QString lines[2];
        int count = 0;
        if (groupError) lines[count++] = groupErrorText(n);
        if (deadEnd) lines[count++] = deadEndText(n);
        int width = 0;
        for (int k = 0; k < count; ++k) width = std::max(width, fm.horizontalAdvance(lines[k]));
        const auto shift = placeLabel(place, baselineBox(fm, int(x), int(y), width, count));
        if (!shift) continue;
        fillBacking(p, in, place.placed().back());
        for (int k = 0; k < count; ++k) p.drawText(QPoint(int(x), int(y) + k * fh) + *shift, lines[k]);
    }
}

void drawNodeInfo(QPainter& p, const OverlayInput& in, LabelPlacement& place) {
    const std::vector<Node*>& nodes = *in.nodes;
    const NodeLabelFlags& flags = *in.flags;
    static const SearchSnapshot kNoSearch;
    const SearchSnapshot& search = in.search ? *in.search : kNoSearch;
    const QFontMetrics fm(in.labelFont);
    const int fh = fm.height();
    const int ascent = fm.ascent();
    const bool alwaysText = nodeInfoAlwaysHasText(in.data.evalMode, in.showEdgeLabels);
    p.setPen(ink(in, 200));
    for (std::uint32_t i : flags.order()) {
        if (i >= nodes.size()) continue;
        const Node* n = nodes[i];
        const double x = n->_screen_pos[0], y = n->_screen_pos[1];
        if (!anchorShown(in, QPointF(x, y))) continue;
        const std::uint8_t f = flags.flags(i);
        if (!(f & NodeLabelFlags::Active)) continue;
        if (!in.eval2edgenodes && !(f & NodeLabelFlags::NotDegreeTwo)) continue;
        int lines = 0;
        // A label whose anchor is covered cannot fit: its text is built only when it may be empty.
        const bool covered = place.isCovered(int(x), int(y));
        if (covered && alwaysText) {
            place.hide();
            continue;
        }
        const QString text = nodeInfoText(n, search, i, in.data.evalMode, in.showEdgeLabels, lines);
        if (text.isEmpty()) continue;
        if (covered) {
            place.hide();
            continue;
        }
        if (in.showEdgeLabels) {
            const int tw = fm.horizontalAdvance(text);
            const QRect r(int(x) - tw / 2, int(y) - fh / 2, tw, lines * fh);
            // The lines are centred in the rectangle: the box is as wide as the longest.
            const auto shift = placeLabel(place, padded(fm.boundingRect(r, Qt::AlignCenter, text)));
            if (!shift) continue;
            fillBacking(p, in, place.placed().back());
            p.drawText(r.translated(*shift), Qt::AlignCenter, text);
        } else if (!text.contains('\n') && fm.horizontalAdvance(text) <= 100) {
            // One line that needs no wrapping: the same place as the top-left aligned box, without the
            // cost of laying the box out.
            const auto shift = placeLabel(place, padded(QRect(int(x), int(y), fm.horizontalAdvance(text), fh)));
            if (!shift) continue;
            fillBacking(p, in, place.placed().back());
            p.drawText(QPoint(int(x), int(y) + ascent) + *shift, text);
        } else {
            const QRect r(int(x), int(y), 100, 10 * fh);
            const int flagsWrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
            const auto shift = placeLabel(place, padded(fm.boundingRect(r, flagsWrap, text)));
            if (!shift) continue;
            fillBacking(p, in, place.placed().back());
            p.drawText(r.translated(*shift), flagsWrap, text);
        }
    }
}

void drawElementLabels(QPainter& p, const OverlayInput& in, LabelPlacement& place) {
    if (!in.showElementLabels || !in.layers) return;
    const QFontMetrics fm(in.labelFont);
    const int fh = fm.height();
    p.setPen(ink(in, 200));
    for (int id : {in.originLayer, in.destinationLayer}) {
        if (id < 0 || id >= in.layers->size()) continue;
        for (const Element& e : (*in.layers)[id].elements) {
            const double x = e._screen_pos[0], y = e._screen_pos[1];
            if (!anchorShown(in, QPointF(x, y))) continue;
            const QString text = elementLabel(e._name, e._values, in.elementWeightId);
            if (text.isEmpty()) continue;
            const QRect r(int(x), int(y), 200, fh);
            const auto shift =
                placeLabel(place, padded(QRect(int(x), int(y), std::min(fm.horizontalAdvance(text), 200), fh)));
            if (!shift) continue;
            fillBacking(p, in, place.placed().back());
            p.drawText(r.translated(*shift), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
}

// The fixed texts at the bottom: the invalid-model line, the counts line above it and the scale bar
// (the logo is reserved by the caller). Their space is taken before any label is placed.
// The scale bar is drawn when the view has a scale and its bar fits the window (a camera far away or
// not finite gives a scale of no pixels or of no number).
bool scaleBarShown(const OverlayInput& in) {
    const double length = scaleBar(in.pixelsPer100, in.w).length;
    return std::isfinite(in.pixelsPer100) && in.pixelsPer100 >= 0.0 && std::isfinite(length) &&
           length <= in.w;
}

struct BottomTexts {
    bool invalid = false;
    QRect invalidBox;
    bool counts = false;
    QRect countsRow;
    QRect scaleBox;
};

BottomTexts bottomTexts(const OverlayInput& in, std::size_t nodeCount) {
    BottomTexts b;
    const int h = int(in.h);
    const QFontMetrics message(in.messageFont);
    const QString invalidText("model is not valid (probably line segment(s) are not connected");
    b.invalid = !in.networkValid && nodeCount > 0;
    const int invalidTop = int(in.h - 30) - message.ascent();
    if (b.invalid)
        b.invalidBox =
            padded(QRect(0, invalidTop, message.horizontalAdvance(invalidText), message.height()), 3, 1);
    b.counts = in.labelMode == 0 && in.flags && nodeCount > 0;
    if (b.counts) {
        const int fh = QFontMetrics(in.dataFont).height();
        b.countsRow = QRect(0, invalidTop - kCountsGap - 2 - fh, int(in.w), fh + 2);
    }
    if ((nodeCount > 0 || in.workerRunning) && !in.deformed && scaleBarShown(in)) {
        const QFontMetrics label(in.labelFont);
        const ScaleBar bar = scaleBar(in.pixelsPer100, in.w);
        const QRect text(int(bar.length * 0.5 + 10), h - 13 - label.ascent(),
                         label.horizontalAdvance(bar.label), label.height());
        const QRect line(10, h - 11, int(bar.length) + 1, 3);
        b.scaleBox = padded(text.united(line), 3, 1);
    }
    return b;
}

}  // namespace

QString faultCountsText(int outsideNodes, int outsideGroups, int deadEnds, int hiddenLabels) {
    return QString(
               "%1 node(s) outside the main group in %2 group(s), %3 dead end(s) labelled, "
               "%4 label(s) hidden for lack of room")
        .arg(outsideNodes)
        .arg(outsideGroups)
        .arg(deadEnds)
        .arg(hiddenLabels);
}

OverlayOutput paintOverlay(QPainter& p, const OverlayInput& in) {
    OverlayOutput out;
    out.status = in.status;
    out.toastAlpha = in.toastAlpha;
    const double w = in.w, h = in.h;
    const std::size_t nodeCount = in.nodes ? in.nodes->size() : 0;
    LabelPlacement place(QRect(0, 0, std::max(1, int(w)), std::max(1, int(h))));

    // 1. Logo, bottom-right.
    if (in.logo && !in.logo->isNull()) {
        const QPoint corner(int(w - in.logo->width()), int(h - in.logo->height()));
        p.drawImage(corner, *in.logo);
        place.reserve(QRect(corner, in.logo->size()));
    }

    // 2. Progress line.
    drawProgress(p, in, out, place);

    // 3. Data text.
    if (in.showDataText) {
        p.setFont(in.dataFont);
        p.setPen(ink(in, 200));
        drawDataText(p, in, dataText(in.data), place);
    }

    // The fixed texts at the bottom keep their space.
    const BottomTexts bottom = bottomTexts(in, nodeCount);
    place.reserve(bottom.invalidBox);
    place.reserve(bottom.countsRow);
    place.reserve(bottom.scaleBox);
    if (in.showDataText)
        for (const LegendPlace& legend : legendPlaces(in.legends, int(w), in.dataFont)) place.reserve(legend.box);

    // 4. Delivery missions.
    drawMissions(p, in, place);

    // 5. Label font and pen.
    p.setFont(in.labelFont);
    p.setPen(ink(in, 200));

    // 6. Connect rubber band.
    // The part inside the window (and a little beyond), so that a node projected far away draws the
    // band towards it.
    QPointF bandFrom = in.cursor, bandTo = in.connectTo;
    if (in.connectActive && clipSegment(bandFrom, bandTo, in.rect.adjusted(-10, -10, 10, 10))) {
        QPen band(red(200));
        band.setWidth(2);
        band.setStyle(Qt::DashLine);
        p.setPen(band);
        p.drawLine(bandFrom, bandTo);
        p.setPen(ink(in, 200));
    }

    // 7. Node labels and 8. element labels, placed so that none overlaps another: the red labels
    // first, then the element labels, then the node info.
    if (in.labelMode == 0 && in.nodes && in.flags) drawRedLabels(p, in, place);
    drawElementLabels(p, in, place);
    if (in.labelMode == 0 && in.nodes && in.flags && in.showNodeInfo) drawNodeInfo(p, in, place);
    p.setPen(ink(in, 200));
    out.labelBoxes = place.placed();
    out.labelsHidden = place.hiddenCount();

    // 9. Invalid model, and above it the faults in numbers.
    if (bottom.invalid) {
        p.setFont(in.messageFont);
        p.setPen(red(120));
        fillBacking(p, in, bottom.invalidBox);
        p.drawText(QPoint(0, int(h - 30)), "model is not valid (probably line segment(s) are not connected");
    }
    if (bottom.counts) {
        const NodeLabelFlags& flags = *in.flags;
        if (flags.outsideNodeCount() > 0 || flags.deadEndCount() > 0 || out.labelsHidden > 0) {
            out.faultCounts = faultCountsText(flags.outsideNodeCount(), flags.outsideGroupCount(),
                                              flags.deadEndCount(), out.labelsHidden);
            const QPen pen = p.pen();
            p.setFont(in.dataFont);
            p.setPen(red(220));
            drawBackedText(p, in, bottom.countsRow.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           out.faultCounts);
            p.setPen(pen);
        }
    }

    // 10. Scale bar or drop hint.
    if (nodeCount > 0 || in.workerRunning) {
        if (!in.deformed && scaleBarShown(in)) {
            p.setFont(in.labelFont);
            const ScaleBar bar = scaleBar(in.pixelsPer100, w);
            fillBacking(p, in, bottom.scaleBox);
            p.drawText(QPoint(int(bar.length * 0.5 + 10), int(h - 13)), bar.label);
            p.drawLine(QPoint(10, int(h - 10)), QPoint(int(bar.length + 10), int(h - 10)));
        }
    } else {
        p.setFont(in.messageFont);
        p.setPen(ink(in, 120));
        const QString hint("drop .3dm file here");
        const QFontMetrics fm(in.messageFont);
        const int tw = fm.horizontalAdvance(hint), th = fm.height();
        p.drawText(QRectF(w * 0.5 - tw / 2, h * 0.5 - th / 2, tw, th), Qt::AlignCenter, hint);
    }

    // Colour legends, with the data text.
    if (in.showDataText && !in.legends.empty()) {
        paintLegends(p, in.legends, int(w), in.dataFont, in.blackBackground);
        const std::vector<LegendPlace> places = legendPlaces(in.legends, int(w), in.dataFont);
        if (!places.empty()) out.legendsBottom = places.back().box.bottom() + 1;
    }

    // 11. Toast, centred across the window on the row under the progress line, so that both can be
    // read while a load starts.
    if (in.toastAlpha > 0) {
        p.setFont(in.messageFont);
        p.setPen(ink(in, int(in.toastAlpha)));
        drawBackedText(p, in, QRect(0, int(h * 0.5) + kToastBelowProgress, int(w), 30),
                       Qt::AlignHCenter | Qt::AlignVCenter, in.toast, in.toastAlpha / 255.0);
        out.toastAlpha = in.toastAlpha - 10.0;
    }
    return out;
}
