#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "network.h"

class Node;
class QPainter;

// The colour legend of the view: for each measure the node or edge colours show, a bar of the colour
// ramp from low to high with the measure's name and the values at its two ends. The overlay draws the
// legends in the top-right corner, one under the other, with the data text (they hide with it).

struct ColorLegend {
    QString title;      // the measure
    QString low;        // the value at the blue end
    QString high;       // the value at the red end
    bool held = false;  // the ends are the range the user holds
    bool operator==(const ColorLegend& o) const {
        return title == o.title && low == o.low && high == o.high && held == o.held;
    }
};

// What a finished job leaves for the legend of the node colours.
struct NodeLegendInput {
    int mode = 0;  // the job's evaluation mode
    bool hold = false;
    double bottom = 0.0;  // the range of the display values: the held one, or the job's own
    double peak = 0.0;
    double rawPeak = 0.0;                       // the furthest distance reached (the distance modes)
    QString statusText;                         // the job's status (parking capacity writes its range there)
    int destinationCount = 0;                   // picked nodes of the closeness of picked nodes
    const std::vector<Node*>* nodes = nullptr;  // for the measures whose range is not stored
};

// The node legend of a finished job of `in.mode`, or none when the mode colours the nodes by no
// measure with a range (spheres, clusters, marked nodes, paths and trees, ...). The ends are the
// display range: with a held range, the held bottom and peak.
std::optional<ColorLegend> nodeLegend(const NodeLegendInput& in);

// The legend of edge colour mode 2 (slope: the larger direction cost per length, 1 to 1.3) and of mode
// 3 (openness, 0 to 1); none for the other modes (mode 1 shows the node values).
std::optional<ColorLegend> edgeLegend(int edgeColorMode);

// Whether any edge carries openness values (edge colour mode 3 colours only those).
bool anyOpennessValues(const EdgeMap& edges);

// The legends the picture shows: the node legend when the nodes are drawn with the colour ramp or the
// edges show the node values; the edge legend when edges are drawn in a measure's colours.
struct LegendDrawing {
    bool heatColors = true;  // nodes drawn with the ramp (else grey)
    bool showEdges = true;
    int edgeColorMode = 0;
    bool hasOpenness = false;
};
std::vector<ColorLegend> shownLegends(const std::optional<ColorLegend>& node, const LegendDrawing& drawing);

// A fingerprint of the display values of the nodes: any change of a value (or of the node list) changes
// it.
std::uint64_t displayValuesFingerprint(const std::vector<Node*>& nodes);

// Keeps the node legend with the display values it describes. When a job has ended having left its
// measure, its mode gives the new legend; a job that shows no measure, stopped, or lacked its input
// keeps the legend of the values it left untouched. Values changed afterwards by anything else (a
// reset of the display values, marking, a mix of measures) drop the legend; so do the values a job
// changes while it runs, but a job that ends with the values the legend described (a stopped job puts
// them back) brings it back.
class NodeLegendTracker {
public:
    // One overlay pass: `jobGeneration` is the number of the last job started, `in` what the City
    // holds now and `fingerprint` the fingerprint of the current display values.
    std::optional<ColorLegend> update(bool workerRunning, std::uint64_t jobGeneration,
                                      const NodeLegendInput& in, std::uint64_t fingerprint);

private:
    std::uint64_t _seen_job = 0;
    std::uint64_t _fingerprint = 0;       // the values the legend describes
    std::uint64_t _idle_fingerprint = 0;  // the values of the last pass with no job running or ended
    std::optional<ColorLegend> _legend;   // shown
    std::optional<ColorLegend> _kept;     // the legend of the values of _fingerprint, shown or dropped
};

// Where one legend is drawn: its backing box, the title line, the colour bar and the two end values.
struct LegendPlace {
    QRect box;
    QRect title;
    QRect bar;
    QRect low;
    QRect high;
};

// The places of the legends in a window w pixels wide, from the top-right corner downwards, for the
// given font. A box is as wide as its widest text needs (at least the bar), within the window.
std::vector<LegendPlace> legendPlaces(const std::vector<ColorLegend>& legends, int w, const QFont& font);

// Draws the legends: a translucent box, the title (with " (peak hold)" for a held range), the ramp
// (the colours of heatColor from 0 at the left to 1 at the right) and the two end values under it.
void paintLegends(QPainter& painter, const std::vector<ColorLegend>& legends, int w, const QFont& font,
                  bool blackBackground);

// The title as drawn: a held range is marked.
QString legendTitle(const ColorLegend& legend);
