#pragma once

#include <QString>
#include <Qt>

class City;
class Edge;
class Node;

// What the mouse does to the City in each selection mode, apart from the widgets: the scene's
// handlers gather the cursor, the buttons and the hovered node and apply the result (cursor, toast).
//
// While the worker runs, nothing that changes the network or the picking fields happens: the click
// or drag is ignored with a toast (kBusyToast).

extern const char* const kBusyToast;

struct MoveResult {
    Node* hovered = nullptr;  // the node a click picks (mode 20: the picked destination it removes)
    Edge* hoveredEdge = nullptr;  // mode 7: the street a click switches off
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QString toast;  // non-empty: show it
};

// What lies under the cursor at window point (cx, cy), as the last projection placed it, and the
// cursor: in mode 7 the street whose drawn line is nearest (pickEdge), in mode 20 the nearest picked
// destination, in 9 and 10 nothing (they act on every node within the radius), in 11 nothing,
// otherwise the nearest node that is not of two edges. Call it holding the City's _mutex.
MoveResult hoverAt(City& city, int selMode, double cx, double cy, int hitRange2);

// A mouse move at window point (cx, cy): what hoverAt finds, the cursor,
// and the node-off and node-on drags of modes 9 and 10 while exactly the left button is held.
// `dragReset` tells whether this drag has already reset the evaluation flags (and emptied the path
// cache): the first change of a drag resets them, later changes only recount the network; the caller
// clears it when a drag starts.
MoveResult mouseMoveAction(City& city, int selMode, double cx, double cy, int hitRange2, bool leftHeld,
                           bool& dragReset);

class Mission;

struct ClickResult {
    bool acted = false;           // the click did what its mode says
    bool changedNetwork = false;  // edges or nodes were switched or added
    bool started = false;         // the worker was started
    bool handCursor = false;
    bool animate = false;  // the drawing starts its animation (a new root)
    QString toast;
    Mission* newOrder = nullptr;  // the delivery order or supplier the click made (owned by the City)
};

struct ClickInput {
    int selMode = 0;
    Node* hovered = nullptr;  // from the last mouse move, already checked to belong to the network
    double cx = 0.0;
    double cy = 0.0;
    int hitRange2 = 0;
};

// A left click. `connectFrom` is the node held by the connect mode.
ClickResult leftClickAction(City& city, const ClickInput& in, Node*& connectFrom);
