#pragma once

#include <QMutex>
#include <QString>
#include <QVector>
#include <vector>

#include "cluster.h"
#include "element.h"
#include "route.h"

class City;
class Node;

// What the data board lists after a job: the result of the evaluation mode as comma-separated text.
struct DataBoardSource {
    int mode = 0;
    const std::vector<Node*>* nodes = nullptr;
    const QVector<ElementLayer>* layers = nullptr;
    int originLayer = -1;
    int destinationLayer = -1;
    const std::vector<Route>* routes = nullptr;
    const std::vector<Cluster>* clusters = nullptr;
    // What the clusters were made by and of ("k-means (network) of 6 picked node(s)"); listed below
    // the cluster table when given and not empty.
    const QString* clustersOf = nullptr;
    // Held while the routes and the clusters are read (the view reads them while it draws).
    QMutex* mutex = nullptr;
};

// What the table of a mode is made of, copied out of the network: its text can be made from it on any
// thread, also after the network has changed or been freed. Holds only what the mode's table lists.
struct DataBoardSnapshot {
    struct NodeRow {
        int id;
        double value;  // the column of the mode (the degree in mode 3)
    };
    struct ElementRow {
        QString name;
        int node;
        double value;
    };
    // The elements of an origin or destination layer that have a nearest node.
    struct ElementBlock {
        bool listed = false;  // the layer exists
        std::vector<ElementRow> rows;
    };
    struct RouteRow {
        QString from, to;
        bool hasFirst = false, hasLast = false;
        int first = -1, last = -1;
        // The route's nodes by id, and the same as keys of identity (compared, never read).
        std::vector<int> ids;
        std::vector<const Node*> keys;
        int nodeCount = 0, edgeCount = 0;
        double cost = 0.0, length = 0.0;
        QString untravelled;  // whyNotTravelled()
    };
    struct ClusterRow {
        int index;
        int center;
        double cost;
    };

    int mode = 0;
    bool nodeTable = false;
    std::vector<NodeRow> nodes;
    ElementBlock origin, destination;
    bool hasRoutes = false;
    std::vector<RouteRow> routes;
    bool hasClusters = false;
    std::vector<ClusterRow> clusters;
    QString clustersOf;

    // Lines of the table, about (to choose whether its text is worth making on another thread).
    std::size_t lineCount() const;
};

// The copy of what the table of source.mode lists; reads the routes and the clusters under the
// source's mutex, the rest without it.
DataBoardSnapshot dataBoardSnapshot(const DataBoardSource& source);
// The same for the City's current state, all of it in one section under the City's mutex (taken
// here); call it on the GUI thread while the worker is idle.
DataBoardSnapshot dataBoardSnapshot(City& city);

// The table of the mode; empty for a mode without one. Numbers as QString::arg writes them; a name
// that holds a comma, a quote or a line end is quoted as CSV quotes it (csvField). Any thread.
QString dataBoardText(const DataBoardSnapshot& snapshot);
// The same made from the source now, and from the City's current state (see dataBoardSnapshot).
QString dataBoardText(const DataBoardSource& source);
QString dataBoardText(City& city);
