#pragma once

#include "network.h"

// The two-click connect of the view. The first click holds a node (marked _selected, drawn as a ring);
// the second click on another node joins the two; a click on the held node, or Esc, releases it.

enum class ConnectResult {
    Ignored,         // no node under the cursor
    Held,            // the node is now held
    Released,        // the held node was clicked again and released
    MarksCleared,    // a node left marked by an earlier connect was clicked: every mark cleared
    Connected,       // a new edge joins the two nodes
    EdgeSwitchedOn,  // the two nodes already shared an edge; it is switched on
};

// One click of the connect mode on node n (null: nothing happens). A new edge is manual, of type 0,
// with up load 0 and down load 1. The caller resets the evaluation flags after Connected and
// EdgeSwitchedOn.
ConnectResult connectClick(Node*& connectFrom, Node* n, cNetwork& network);

// Esc: releases a held node and returns true; returns false (nothing held) when Esc should quit.
bool connectEscape(Node*& connectFrom);

// True when the result changed the network.
inline bool connectChangedNetwork(ConnectResult r) {
    return r == ConnectResult::Connected || r == ConnectResult::EdgeSwitchedOn;
}
