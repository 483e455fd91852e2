#include "evaluation_range.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "edge.h"
#include "evaluation_slot.h"
#include "measure_values.h"
#include "mode_table.h"
#include "network.h"
#include "node.h"

namespace {

// A node has a distance when the last search reached it.
bool isReached(const Node* n) {
    return n->_distance < DBL_MAX;
}

// Whether a counted node's raw value belongs in the raw range. The closeness measures leave a node
// that could travel with none of its partners at closeness 0 without a distance (a sum of 0, a largest
// distance of minus the largest double), and a node without any partner without a value (NaN).
bool hasRawValue(bool closeness, double slotValue, double raw) {
    if (!closeness) return true;
    if (std::isnan(slotValue) || !std::isfinite(raw) || raw == -DBL_MAX || raw == DBL_MAX) return false;
    return !(slotValue == 0.0 && raw == 0.0);
}

double rawValue(NodeField field, const Node* n) {
    switch (field) {
        case NodeField::pass_count:
            return n->_pass_count;
        case NodeField::degree:
            return n->degree();
        case NodeField::pagerank:
            return n->_pr;
        case NodeField::sum_distance:
            return n->_sum_distance;
        default:
            return n->_max_distance;  // the mini-max modes
    }
}

}  // namespace

int modeValueSlot(int mode) {
    return modeFacts(mode).valueSlot;
}

bool modeHasRawRange(int mode) {
    return modeFacts(mode).hasRawRange();
}

void evaluationRange(int mode, const cNetwork& network, bool eval2edgenodes, double& lowest, double& highest,
                     double& rawLowest, double& rawHighest, bool hold, double bottom, double peak,
                     int gravityIndex) {
    (void)gravityIndex;  // the gravity values have no slot
    const ModeFacts& facts = modeFacts(mode);
    const bool distanceMode = facts.distanceRange;
    rawHighest = -DBL_MAX;
    rawLowest = distanceMode ? 0.0 : DBL_MAX;
    double max = -DBL_MAX;
    double min = DBL_MAX;
    highest = max;
    lowest = min;
    if (mode == mode_gravity) return;

    const int slot = facts.valueSlot;
    const std::vector<Node*>& nodes = network._nodes;
    // Which nodes count, found once: a node's degree walks its edges.
    const std::vector<char> countedFlags =
        slot >= 0 ? NetworkTool::countedNodes(nodes, eval2edgenodes) : std::vector<char>();
    auto counted = [&countedFlags](std::size_t i) { return countedFlags[i] != 0; };

    // One pass reads what the range needs and keeps each counted node's slot value; one pass writes.
    // On a large network every pass over the nodes costs a trip through memory.
    std::vector<double> slotValues(slot >= 0 ? nodes.size() : 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i + 16 < nodes.size()) __builtin_prefetch(nodes[i + 16]);
        if (slot >= 0 && i + 8 < nodes.size()) __builtin_prefetch(nodes[i + 8]->_evaluations.data() + slot);
        const Node* n = nodes[i];
        if (!n->_active) continue;
        if (distanceMode) {
            if (isReached(n) && n->_distance > rawHighest) rawHighest = n->_distance;
        } else if (slot >= 0 && counted(i)) {
            const double v = NetworkTool::slotValue(n, slot);
            slotValues[i] = v;
            if (v > max) max = v;
            if (v < min) min = v;
            const double raw = rawValue(facts.rawValue, n);
            if (hasRawValue(facts.closeness, v, raw)) {
                if (raw > rawHighest) rawHighest = raw;
                if (raw < rawLowest) rawLowest = raw;
            }
        }
    }
    // A closeness measure where no node has a value or a distance shows an empty range.
    const bool closeness = facts.closeness;
    if (closeness) {
        if (max < min) max = min = 0.0;
        if (rawHighest < rawLowest) rawHighest = rawLowest = 0.0;
    }
    highest = max;
    lowest = min;

    double base = distanceMode ? rawHighest : max - min;
    double subtracted = min;
    if (hold) {
        base = peak - bottom;
        subtracted = bottom;
    }
    std::printf("base: %g mmax: %g mmin: %g peak: %g\n", base, max, min, peak);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i + 16 < nodes.size()) {
            __builtin_prefetch(nodes[i + 16]);
            __builtin_prefetch(&nodes[i + 16]->_value, 1);
        }
        Node* n = nodes[i];
        const bool valued = slot >= 0 && counted(i);
        // An unreached node (distance modes) or a counted node without a closeness value is drawn as
        // such.
        if (distanceMode && n->_active && !isReached(n)) n->_value = -1.0;
        if (closeness && valued && std::isnan(slotValues[i])) n->_value = -1.0;
        if (base == 0.0) continue;
        if (n->_active) {
            if (distanceMode) {
                if (isReached(n)) n->_value = n->_distance / base;
            } else if (valued) {
                const double v = slotValues[i];
                if (!(closeness && std::isnan(v))) n->_value = (v - subtracted) / base;
            }
        }
        if (n->_value > 1.0) n->_value = 1.0;
    }
}

bool nodeValueLess(const Node* a, const Node* b) {
    const bool aNaN = std::isnan(a->_value);
    const bool bNaN = std::isnan(b->_value);
    if (aNaN || bNaN) return aNaN && !bNaN;
    return a->_value < b->_value;
}

QString rangeStatusText(int mode, double lowest, double highest, double rawLowest, double rawHighest,
                        int destinationCount, const QString& current, bool anyCounted) {
    auto g = [](double v) { return QString::number(v, 'g', 6); };
    // An unknown raw range (NaN) leaves out the bracket that shows it.
    const bool rawKnown = !std::isnan(rawLowest) && !std::isnan(rawHighest);
    auto withoutRaw = [](const char* format) {
        QString f(format);
        return f.left(f.indexOf(QLatin1String(" (%3")));
    };
    // Without a counted node the range runs from the largest double down to its negative: the text
    // names the measure and says so instead.
    auto noneCounted = [&](const char* format) {
        QString title = QString(format).section(" %1", 0, 0);
        if (title.contains("%5")) title = title.arg(destinationCount);
        return title + ": no node counted";
    };
    auto four = [&](const char* format, double scale) {
        if (!anyCounted) return noneCounted(format);
        if (!rawKnown) return withoutRaw(format).arg(g(lowest), g(highest));
        return QString(format).arg(g(lowest), g(highest), g(rawLowest / scale), g(rawHighest / scale));
    };
    auto five = [&](const char* format, double scale) {
        if (!anyCounted) return noneCounted(format);
        if (!rawKnown)
            return withoutRaw(format).arg(g(lowest), g(highest), QString::number(destinationCount));
        return QString(format).arg(g(lowest), g(highest), g(rawLowest / scale), g(rawHighest / scale),
                                   QString::number(destinationCount));
    };
    const ModeFacts& facts = modeFacts(mode);
    switch (facts.rangeKind) {
        case RangeText::none:
            return current;
        case RangeText::fixed:
            return facts.rangeText;
        case RangeText::range:
            if (!anyCounted) return noneCounted(facts.rangeText);
            return QString(facts.rangeText).arg(g(lowest), g(highest));
        case RangeText::range_and_raw:
            if (QString(facts.rangeText).contains(QLatin1String("%5"))) return five(facts.rangeText, facts.rawScale);
            return four(facts.rangeText, facts.rawScale);
    }
    return current;
}

void sphereStreetLengths(const std::set<Node*, NodeOrder>& pickups, const cNetwork& network) {
    for (Node* p : pickups) p->_weight = 0.0;
    for (Node* p : pickups) {
        const double v = p->_value;
        for (const auto& entry : network._edges) {
            const Edge* e = entry.second;
            const bool a = e->_node_a->_value == v;
            const bool b = e->_node_b->_value == v;
            if (a && b)
                p->_weight += e->_length;
            else if (a || b)
                p->_weight += 0.5 * e->_length;
        }
    }
}
