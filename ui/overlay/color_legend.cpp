#include "color_legend.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "edge.h"
#include "heat_color.h"
#include "mode_table.h"
#include "node.h"

namespace {

QString number(double v) {
    return QString::number(v, 'g', 6);
}

// The title of a measure whose display values are its slot value placed in the stored range, or empty.
QString rangedMeasureName(int mode, int destinations) {
    const ModeFacts& facts = modeFacts(mode);
    if (facts.legend != LegendKind::ranged) return QString();
    const QString title(facts.legendTitle);
    return title.contains(QLatin1String("%1")) ? title.arg(destinations) : title;
}

// A range the display values were placed in: finite, and not empty (an empty one changes no value).
bool usableRange(double low, double high) {
    return std::isfinite(low) && std::isfinite(high) && high > low;
}

QColor inkColor(bool blackBackground, int alpha) {
    const int g = blackBackground ? 255 : 0;
    return QColor(g, g, g, alpha);
}

constexpr int kPad = 6;
constexpr int kBarHeight = 12;
constexpr int kMinBarWidth = 200;
constexpr int kMargin = 10;
constexpr int kGap = 8;

}  // namespace

std::optional<ColorLegend> nodeLegend(const NodeLegendInput& in) {
    ColorLegend legend;
    const QString ranged = rangedMeasureName(in.mode, in.destinationCount);
    if (!ranged.isEmpty()) {
        if (!usableRange(in.bottom, in.peak)) return std::nullopt;
        legend.title = ranged;
        legend.low = number(in.bottom);
        legend.high = number(in.peak);
        legend.held = in.hold;
        return legend;
    }
    const ModeFacts& facts = modeFacts(in.mode);
    switch (facts.legend) {
        case LegendKind::distance: {
            // Distances from the root over the furthest one reached (over the held width when held).
            const double top = in.hold ? in.peak - in.bottom : in.rawPeak;
            if (!usableRange(0.0, top)) return std::nullopt;
            legend.title = facts.legendTitle;
            legend.low = QStringLiteral("0 m");
            legend.high = number(top) + QStringLiteral(" m");
            legend.held = in.hold;
            return legend;
        }
        case LegendKind::capacity: {
            // The job leaves its smallest and largest capacity value as its status: "%1 ~ %2".
            const QStringList parts = in.statusText.split(QStringLiteral(" ~ "));
            if (parts.size() != 2) return std::nullopt;
            bool okLow = false, okHigh = false;
            const double low = parts[0].toDouble(&okLow);
            const double high = parts[1].toDouble(&okHigh);
            if (!okLow || !okHigh || !usableRange(low, high)) return std::nullopt;
            legend.title = facts.legendTitle;
            legend.low = number(low);
            legend.high = number(high);
            return legend;
        }
        case LegendKind::layer_count: {
            // Pass counts placed between the smallest and the largest count of all nodes.
            if (!in.nodes) return std::nullopt;
            double low = DBL_MAX, high = -DBL_MAX;
            for (const Node* n : *in.nodes) {
                if (!std::isfinite(n->_pass_count)) continue;
                low = std::min(low, n->_pass_count);
                high = std::max(high, n->_pass_count);
            }
            if (!usableRange(low, high)) return std::nullopt;
            legend.title = facts.legendTitle;
            legend.low = number(low);
            legend.high = number(high);
            return legend;
        }
        default:
            return std::nullopt;
    }
}

std::optional<ColorLegend> edgeLegend(int edgeColorMode) {
    ColorLegend legend;
    if (edgeColorMode == 2) {
        legend.title = QStringLiteral("slope (edge cost / length)");
        legend.low = QStringLiteral("1");
        legend.high = QStringLiteral("1.3");
        return legend;
    }
    if (edgeColorMode == 3) {
        legend.title = QStringLiteral("openness");
        legend.low = QStringLiteral("0");
        legend.high = QStringLiteral("1");
        return legend;
    }
    return std::nullopt;
}

bool anyOpennessValues(const EdgeMap& edges) {
    for (const auto& entry : edges)
        if (!entry.second->_end_values.empty()) return true;
    return false;
}

std::vector<ColorLegend> shownLegends(const std::optional<ColorLegend>& node, const LegendDrawing& drawing) {
    std::vector<ColorLegend> shown;
    const bool edgesShowNodes = drawing.showEdges && drawing.edgeColorMode == 1;
    if (node && (drawing.heatColors || edgesShowNodes)) shown.push_back(*node);
    if (drawing.showEdges &&
        (drawing.edgeColorMode == 2 || (drawing.edgeColorMode == 3 && drawing.hasOpenness)))
        shown.push_back(*edgeLegend(drawing.edgeColorMode));
    return shown;
}

std::uint64_t displayValuesFingerprint(const std::vector<Node*>& nodes) {
    // A multiply-xorshift mix of whole words: the node count, then each node's address and the bits of
    // its value. Runs every painted frame, so it stays a few nanoseconds per node.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ nodes.size();
    auto mix = [&h](std::uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    for (const Node* n : nodes) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &n->_value, sizeof bits);
        mix(reinterpret_cast<std::uintptr_t>(n));
        mix(bits);
    }
    return h;
}

namespace {

// Whether the job that ended left the values of its mode's measure. The status line tells for most: the
// final range step writes the measure's name there, the distances and parking capacity their range. The
// layer pass counts write their status before counting: there the values must have changed. A stopped
// job, or one that lacked its input, leaves the values and the stored range of the measure before it.
bool jobLeftItsMeasure(const NodeLegendInput& in, bool valuesChanged) {
    const QString ranged = rangedMeasureName(in.mode, in.destinationCount);
    if (!ranged.isEmpty()) return in.statusText.startsWith(ranged + QLatin1Char(' '));
    switch (modeFacts(in.mode).legend) {
        case LegendKind::distance:
            return in.statusText.startsWith(QLatin1String("0 ~ "));
        case LegendKind::layer_count:
            return valuesChanged;
        default:
            return true;  // parking capacity: the legend reads its range from the status
    }
}

}  // namespace

std::optional<ColorLegend> NodeLegendTracker::update(bool workerRunning, std::uint64_t jobGeneration,
                                                     const NodeLegendInput& in, std::uint64_t fingerprint) {
    if (!workerRunning) {
        if (jobGeneration != _seen_job) {
            _seen_job = jobGeneration;
            std::optional<ColorLegend> fresh;
            if (jobLeftItsMeasure(in, fingerprint != _idle_fingerprint)) fresh = nodeLegend(in);
            if (fresh) {
                _legend = _kept = fresh;
                _fingerprint = fingerprint;
            } else if (_kept && fingerprint == _fingerprint) {
                // A job that left the values as they were (a stopped one puts back those it had
                // changed while it ran): the measure's colours are shown again, and its legend.
                _legend = _kept;
            }
        }
        _idle_fingerprint = fingerprint;
    }
    // The values no longer are those the legend describes.
    if (_legend && fingerprint != _fingerprint) _legend.reset();
    return _legend;
}

QString legendTitle(const ColorLegend& legend) {
    return legend.held ? legend.title + QStringLiteral(" (peak hold)") : legend.title;
}

std::vector<LegendPlace> legendPlaces(const std::vector<ColorLegend>& legends, int w, const QFont& font) {
    const QFontMetrics fm(font);
    const int line = fm.height();
    std::vector<LegendPlace> places;
    int top = kMargin;
    for (const ColorLegend& legend : legends) {
        int inner = std::max({kMinBarWidth, fm.horizontalAdvance(legendTitle(legend)),
                              fm.horizontalAdvance(legend.low) + fm.horizontalAdvance(legend.high) + kGap});
        inner = std::max(1, std::min(inner, w - 2 * kMargin - 2 * kPad));
        const int boxWidth = inner + 2 * kPad;
        const int boxHeight = kPad + line + 4 + kBarHeight + 2 + line + kPad;
        LegendPlace p;
        p.box = QRect(w - kMargin - boxWidth, top, boxWidth, boxHeight);
        const int x = p.box.left() + kPad;
        p.title = QRect(x, top + kPad, inner, line);
        p.bar = QRect(x, p.title.bottom() + 1 + 4, inner, kBarHeight);
        p.low = QRect(x, p.bar.bottom() + 1 + 2, inner / 2, line);
        p.high = QRect(x + inner / 2, p.low.top(), inner - inner / 2, line);
        places.push_back(p);
        top = p.box.bottom() + 1 + kGap;
    }
    return places;
}

void paintLegends(QPainter& painter, const std::vector<ColorLegend>& legends, int w, const QFont& font,
                  bool blackBackground) {
    if (legends.empty()) return;
    const std::vector<LegendPlace> places = legendPlaces(legends, w, font);
    painter.save();
    painter.setFont(font);
    const int back = blackBackground ? 0 : 255;
    for (std::size_t i = 0; i < legends.size(); ++i) {
        const ColorLegend& legend = legends[i];
        const LegendPlace& p = places[i];
        painter.setPen(inkColor(blackBackground, 90));
        painter.setBrush(QColor(back, back, back, 210));
        painter.drawRect(p.box);
        painter.setBrush(Qt::NoBrush);

        // The ramp, one column per pixel: 0 at the left edge, 1 at the right.
        const int n = p.bar.width();
        for (int x = 0; x < n; ++x) {
            int r, g, b;
            heatColor(n > 1 ? double(x) / double(n - 1) : 0.0, r, g, b);
            painter.setPen(QColor(r, g, b));
            painter.drawLine(p.bar.left() + x, p.bar.top(), p.bar.left() + x, p.bar.bottom());
        }

        painter.setPen(inkColor(blackBackground, 230));
        painter.drawText(p.title, Qt::AlignLeft | Qt::AlignVCenter, legendTitle(legend));
        painter.drawText(p.low, Qt::AlignLeft | Qt::AlignVCenter, legend.low);
        painter.drawText(p.high, Qt::AlignRight | Qt::AlignVCenter, legend.high);
    }
    painter.restore();
}
