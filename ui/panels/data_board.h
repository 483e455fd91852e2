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

// The table of the mode; empty for a mode without one. Numbers as QString::arg writes them; a name
// that holds a comma, a quote or a line end is quoted as CSV quotes it (csvField).
QString dataBoardText(const DataBoardSource& source);
// The same for the City's current state; call it only while the worker is idle.
QString dataBoardText(City& city);
