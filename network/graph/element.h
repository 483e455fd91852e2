#pragma once

#include <QString>
#include <QVector>
#include <array>
#include <vector>

#include "point3d.h"

class Node;

// A named point of interest from a text dot or a file, attached to its nearest network node.
class Element {
public:
    Element();
    Element(const Point3d& pos, const QString& name);
    Element(const Element&) = default;
    Element& operator=(const Element&) = default;

    // Attaches to the nearest node (3-D when the element has a height, else on the ground plane) and
    // takes its height. Returns null, and leaves _nearest null, when there is no node.
    Node* attachToNearestNode(const std::vector<Node*>& nodes);

    QString _name;
    double _value = 0.0;
    double _percentage = 0.0;
    bool _free = false;
    Point3d _pos;
    Point3d _source_pos;
    Node* _nearest = nullptr;
    std::array<double, 3> _screen_pos{{0.0, 0.0, 0.0}};
    QVector<double> _values;
};

struct ElementLayer {
    QString name;
    QVector<Element> elements;
};
