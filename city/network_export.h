#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "model3dm_writer.h"
#include "point3d.h"

class City;
class Edge;
class Node;
class Progress;

// The evaluated network as a .3dm model: edges as polylines (whole, or as two coloured halves),
// routes as red polylines, a disc per node sized and coloured by its display value, and a text per
// node with the value of the current evaluation. Scene points (x, y, z) become model points
// (x, -z, y).

// The model point of a scene point.
inline Point3d exportPoint(const Point3d& p) {
    return {p.x, -p.z, p.y};
}

// The suffix of the evaluation layer's name for the evaluation mode ("_degree", ...; empty for a
// mode without one).
QString evaluationLayerSuffix(int evalMode);
// The text written at a node for the evaluation mode; empty when the node has none.
QString exportNodeText(const Node& node, int evalMode);
// The two halves of an edge, in scene coordinates, split near half its length along its drawn points.
std::pair<std::vector<Point3d>, std::vector<Point3d>> edgeHalves(const Edge& edge);

// Everything the export writes for the City (read as it stands; nothing is changed). `progress` is
// moved from 0 to 8 % as the network is described; a stop asked for through it ends the description
// early with a part of the model.
ModelWriteDescription networkExportModel(const City& city, double csize, int edge_color_mode,
                                         Progress* progress = nullptr);

// Builds the model and writes it to `filename` (replaced only when the whole model was written).
// Prints "ok 1" or "ok 0"; on failure returns false with the cause in `error`. `progress` is given
// the export's progress (the model 0..8 %, its bytes up to 10 %, the bridge up to 95 %, the file up to
// 100 %); a stop asked for through it ends the export, leaving the file as it was.
bool exportNetwork3dm(QString filename, City* city, double csize, int edge_color_mode, QString* error = nullptr,
                      Progress* progress = nullptr);
