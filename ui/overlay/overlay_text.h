#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <map>
#include <vector>

#include "search_snapshot.h"

class Node;

// The texts of the scene overlay, built from plain inputs so that they can be checked without a
// window. Numbers are formatted as QString::arg does: integers plainly, doubles in general form with
// six significant digits or in fixed form.

// The progress line: the status rewritten with the current percentage. A text that names no stage is
// returned unchanged. The kriging progress replaces the percentage while a contour job (modes 20, 21)
// with a grid has not finished it.
QString rewriteStatus(const QString& status, bool isLoaded, double progress, int evalMode, bool hasGrid,
                      double krigingProgress);

// Opacity of the progress line at a wall-clock time: falls from 200 to 51 over every 1500 ms.
int progressAlpha(int secondOfMinute, int millisecond);

struct RouteSummary {
    int nodeCount = 0;
    double cost = 0.0;
    double length = 0.0;
    QString untravelled;  // why the route cannot be travelled (Route::whyNotTravelled), empty when it can
    int from = -1;        // ids of its first and last node
    int to = -1;
};

// Equally cheap routes listed together: a run of consecutive routes between the same two nodes whose
// costs lie within kRouteGroupCostTolerance of the run's first (one distinct cost, as the k-shortest
// search counts costs). A route that cannot be travelled stands alone.
constexpr double kRouteGroupCostTolerance = 0.01;
struct RouteGroup {
    int first = 0;  // index of its first route
    int count = 0;
};
bool joinsRouteGroup(const RouteSummary& first, const RouteSummary& route);
// The groups of the list in order; with `maxGroups` >= 0 at most that many (the first ones).
std::vector<RouteGroup> routeGroups(const std::vector<RouteSummary>& routes, int maxGroups = -1);

struct DataTextInput {
    int nodeCount = 0;
    int edgeCount = 0;
    double edgeLengthAverage = 0.0;
    std::vector<RouteSummary> routes;
    int currentPath = -1;  // counts back from the newest route; -1 marks none
    bool hasEditPanel = false;
    QString upLoadLabel;
    QString downLoadLabel;
    QString statusText;
    int pathMapCount = 0;
    int evalMode = 0;
    int wardClusterCount = 0;
    bool holdPeakBottom = false;
    double bottom = 0.0;
    double peak = 0.0;
    double rawBottom = 0.0;
    double rawPeak = 0.0;
    QStringList edgeTypeLabels;  // index = edge type id
    std::map<int, double> edgeTypes;
};

// The data text lists the routes a group a line ("route 3: …" for a route alone, "routes 1–946 (946 of
// one cost): …" for equally cheap ones), at most this many lines, then "… and N more" routes (the
// data board lists every route).
constexpr int kDataTextRouteLines = 5;

QString dataText(const DataTextInput& in);

// One row of the edge-type list: "\n" and the label when it says "off"; otherwise "\n", the label up
// to its first ":", and ":" with 1 / weight ("inf" for a weight of 0). A type without a weight shows
// its label unchanged, and nothing when the label is empty. The map is never added to.
QString edgeTypeRow(const QString& label, int type, const std::map<int, double>& edgeTypes);

// Minutes of a route at 80 m per minute, rounded up.
double routeMinutes(double cost);

struct ScaleBar {
    QString label;
    double length = 0.0;  // pixels
};
// The scale bar for a window `width` pixels wide when 100 m cover `pixelsPer100` pixels: the largest
// step whose bar is shorter than a fifth of the window.
ScaleBar scaleBar(double pixelsPer100, double width);

// A delivery mission as the overlay shows it.
struct TimetableEntry {
    int kind = 0;  // 0 supplier, 1 order, 2 origin, 3 hub
    QString name;
    QDateTime start;
    QDateTime end;
    QDateTime arrival;
    QString status;
    QStringList items;  // item names in key order
};
QString timetableText(const TimetableEntry& m);
// The label at a mission's node: the name for kinds 0 and 1, "origin", "HUB", else nothing.
QString missionMapLabel(int kind, const QString& name);

// The red label checks of a node.
// Group error: node active and outside the main group, edge labels off and the worker idle.
bool showsGroupError(const Node* n, int mainGroup, bool edgeLabels, bool workerRunning);
// Dead end: one active edge and the first edge blocked in a direction; or, with another count of active
// edges, every edge blocked leaving the node, or every edge blocked entering it (so no edge at all).
bool isDeadEnd(const Node* n);
// The same with the node's number of active edges already counted.
bool isDeadEnd(const Node* n, int degree);
QString groupErrorText(const Node* n);
QString deadEndText(const Node* n);

// Node info: whether a node gets one, and its text. With `showEdgeLabels` the text is the centred form
// (its line count in `lines`); otherwise the value label of the evaluation mode (`lines` 0). What the
// text shows of the last search (distance, root, predecessor, tie parents) comes from `search`, the
// published copy, for the node at `index` of the node list; a node it has no entry for shows no search.
// In the distance labels (modes 13, 14, 16, 17) a node the search did not reach reads "unreached".
bool showsNodeInfo(const Node* n, bool eval2edgenodes);
// Whether every node's info text is non-empty in this mode (otherwise only nodes with a search root
// and a predecessor have one).
bool nodeInfoAlwaysHasText(int evalMode, bool showEdgeLabels);
QString nodeInfoText(const Node* n, const SearchSnapshot& search, std::size_t index, int evalMode,
                     bool showEdgeLabels, int& lines);

// An element's label: its name, and "(value)" when the weight index has a value.
QString elementLabel(const QString& name, const QVector<double>& values, int weightId);
