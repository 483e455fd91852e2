#pragma once

#include <QDataStream>
#include <QImage>
#include <QString>
#include <QVector>
#include <map>
#include <vector>

#include "aabox.h"
#include "element.h"
#include "network.h"
#include "point3d.h"

class City;
class Progress;

// The network file (.ntwk2, and .ntwk for automatic saves): the Qt data stream image of one
// Packet_City, stream version Qt_5_12, big-endian, no magic number and no format version.
//
// Layout, in stream order (every list a 32-bit count followed by its items):
//   nodes      per node: id, tag, group (int32); x, y, z (double); neighbour ids (list of int32);
//              layer values (list of double); texts (list of QString); evaluations (list of double);
//              active (bool)
//   edges      per edge: node id a, node id b, type (int32); active, manual (bool); length, cost a to
//              b, cost b to a, stored value (double); interior points (list of x, y, z doubles)
//   edge types per entry type (int32) and weight (double), in descending type order
//   up-hill factor, down-hill factor (double); directed flag (bool)
//   element layers  per layer: name (QString), elements (list of: name (QString), position x, y, z,
//              value, second position x, y, z (doubles))
//   evaluation flags (list of bool); grid pictures (list of QImage, 0 or 1)
//   grid box minimum x, y, z, maximum x, y, z (double); grid unit (double)
//   then, optionally (files written before it existed end at the grid unit): the elements'
//   percentages, per layer a count and that many doubles, in the order of the element layers.
//
// Reading parses the whole file into a packet first; nothing else changes until the packet is
// complete and checked, so a bad file leaves the current network as it was.

struct Packet_Node {
    qint32 id = 0;
    qint32 tag = 0;
    qint32 group = 0;
    Point3d pos;
    std::vector<qint32> neighbours;
    std::vector<double> layer_values;
    std::vector<QString> texts;
    std::vector<double> evaluations;
    bool active = true;
};

struct Packet_Edge {
    qint32 node_a = 0;
    qint32 node_b = 0;
    qint32 type = 0;
    bool active = true;
    bool manual = false;
    double length = 0.0;
    double cost_ab = 0.0;
    double cost_ba = 0.0;
    double stored_value = 0.0;
    std::vector<Point3d> points;
};

struct Packet_Network {
    Packet_Network() = default;
    // The image of a network: nodes in the order of _nodes, edges in the order of the edge map, each
    // node's neighbour ids in the order of its _connections. Positions are the working positions
    // (_pos), never the animated drawn ones.
    explicit Packet_Network(const cNetwork& network);

    std::vector<Packet_Node> nodes;
    std::vector<Packet_Edge> edges;
    std::map<int, double> edge_types;
    double up_load = 0.0;
    double down_load = 0.0;
};

// What a network file rebuilds: a network of new nodes and edges and everything around it. The
// caller swaps it into place.
struct NetworkFileContent {
    cNetwork network;
    bool directed = true;
    QVector<ElementLayer> layers;  // every element attached to its nearest node of `network`
    std::vector<bool> flags;       // as saved, however many
    bool hasGrid = false;          // the file holds a grid picture
    QImage picture;
    gmtl::AABoxd box;
    double unit = 0.0;
};

class Packet_City {
public:
    Packet_City() = default;
    // The snapshot of a City: its network, directed flag, element layers, evaluation flags and grid.
    explicit Packet_City(const City& city);
    // The same from the parts, for callers without a City. `picture` null: no grid.
    Packet_City(const cNetwork& network, bool directed, const QVector<ElementLayer>& layers,
                const std::vector<bool>& flags, const QImage* picture, const gmtl::AABoxd& box, double unit);

    // Writes the packet through QSaveFile: the target is replaced only when everything was written.
    // On failure returns false with the cause of the first failure in `error` (a full disk: "no
    // space left on the device"); the target is untouched.
    bool save(const QString& path, QString* error) const;
    // Parses the file into this packet (which it replaces). A missing, unreadable, short, damaged or
    // overlong file, and anything that is no regular file (a FIFO, a device, a folder: refused without
    // waiting), gives false and the reason in `error`; the packet is then empty.
    bool read(const QString& path, QString* error);
    // The same from bytes already in memory.
    bool read(const QByteArray& bytes, QString* error);
    // The file's bytes.
    QByteArray encode() const;

    // Checks the packet and builds new nodes, edges and element layers from it, writing the
    // progress (2n + m steps) and giving up when a stop is requested. A packet that names unknown or
    // repeated node ids, repeats a node pair, has negative or NaN costs or lengths, non-finite
    // positions or a grid box and unit that give no sound grid (Grid::canBuild) gives false and the
    // reason; `out` is then unusable. The grid itself is built by the caller from `out`.
    bool build(NetworkFileContent& out, QString* error, Progress* progress) const;

    // Reads and builds in one go (the load of a network file); nothing outside `out` changes.
    static bool load(const QString& path, NetworkFileContent& out, QString* error, Progress* progress);

    Packet_Network _network;
    bool _directed = true;
    QVector<ElementLayer> _layers;
    std::vector<bool> _flags;
    QVector<QImage> _pictures;
    Point3d _box_min;
    Point3d _box_max;
    double _unit = 0.0;
    // The file carried the elements' percentages (files written before them did not).
    bool _has_percentages = true;

private:
    void write(QDataStream& out) const;
    bool parse(QDataStream& in, const QByteArray& bytes, QString* error);
};
