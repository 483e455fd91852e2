#pragma once

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTime>
#include <QVector>
#include <array>
#include <vector>

#include "color_legend.h"
#include "element.h"
#include "overlay_text.h"

class Node;
class NodeLabelFlags;
class QPainter;

// The toast's row starts this many pixels under the progress line's row (which is 30 pixels high).
constexpr int kToastBelowProgress = 40;

// Everything the overlay draws in one frame, gathered by the scene while it holds the City's mutex.
struct OverlayInput {
    double w = 0.0;  // window size
    double h = 0.0;
    QRectF rect;  // exposed rectangle: anchored labels are drawn only inside it
    bool blackBackground = false;
    QFont dataFont;
    QFont labelFont;
    QFont messageFont;
    const QImage* logo = nullptr;

    // Progress line.
    bool workerRunning = false;
    QString status;
    bool isLoaded = true;
    double progress = 0.0;
    int evalMode = 0;
    bool hasGrid = false;
    double krigingProgress = 1.0;
    QTime now;

    // Data text.
    bool showDataText = false;
    DataTextInput data;
    // Colour legends, top-right; drawn with the data text.
    std::vector<ColorLegend> legends;

    // Delivery missions: map labels at their node and the timetable rows.
    bool showRoutingElements = false;
    std::vector<std::pair<TimetableEntry, QPointF>> missionLabels;
    std::vector<TimetableEntry> timetable;

    // Connect rubber band: from the cursor to the held node.
    bool connectActive = false;
    QPointF cursor;
    QPointF connectTo;

    // Node labels.
    int labelMode = 0;
    bool edgeLabels = false;  // the drawing's edge-label flag
    bool showNodeInfo = false;
    bool showEdgeLabels = false;  // the scene's H flag
    bool eval2edgenodes = false;
    const std::vector<Node*>* nodes = nullptr;
    const NodeLabelFlags* flags = nullptr;   // up to date for `nodes`
    const SearchSnapshot* search = nullptr;  // the published search state the node info shows

    // Element labels.
    bool showElementLabels = true;
    const QVector<ElementLayer>* layers = nullptr;
    int originLayer = -1;
    int destinationLayer = -1;
    int elementWeightId = -1;

    bool networkValid = true;
    bool deformed = false;
    double pixelsPer100 = 0.1;

    QString toast;
    double toastAlpha = 0.0;
};

// What the overlay writes back: the rewritten status and the faded toast opacity; and what it did with
// the labels anchored at nodes and elements.
struct OverlayOutput {
    QString status;
    double toastAlpha = 0.0;
    std::vector<QRect> labelBoxes;  // the labels drawn, with their background, in placement order
    int labelsHidden = 0;           // labels left out: they would overlap another one or not fit in the view
    QString faultCounts;            // the counts line next to the invalid-model line (empty: not drawn)
    int legendsBottom = 0;          // the row just below the lowest legend drawn (0: none drawn)
};

// The counts line: nodes outside the main group and their groups, labelled dead ends, hidden labels.
QString faultCountsText(int outsideNodes, int outsideGroups, int deadEnds, int hiddenLabels);

// Draws the overlay of one frame, in order: logo, progress line, data text, missions, rubber band,
// node labels, element labels, invalid-model line with the counts line, scale bar or drop hint, colour
// legends, toast. Texts stand on a background that keeps them readable over the map. Labels anchored at
// nodes and elements never overlap each other or the fixed texts and are never cut by the window's edge:
// a label reaching over an edge is moved inside, and in the order of preference (mission labels, red
// labels, element labels, node info; nodes of larger groups first, then node order) a label that would
// overlap one already drawn there is left out. Only anchors that are finite and inside the exposed
// rectangle are drawn, the rubber band is cut to the window, and the scale bar is drawn only for a
// finite scale whose bar fits the window: a camera that projects far away (or to no number) never
// turns into pixel positions.
OverlayOutput paintOverlay(QPainter& painter, const OverlayInput& in);
