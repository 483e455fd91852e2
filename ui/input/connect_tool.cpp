/*
 * Carries out the connect mode's clicks against a caller-owned connectFrom pointer, which holds
 * the first node between clicks. Each node's _selected flag serves as its drawn mark. A release,
 * an Esc and a finished join all clear the marks involved and set connectFrom back to null.
 */
#include "connect_tool.h"

#include "network_tool.h"

ConnectResult connectClick(Node*& connectFrom, Node* n, cNetwork& network) {
    if (!n) return ConnectResult::Ignored;
    if (!connectFrom) {
        // A node still marked while nothing is held was left over from an earlier connect, so the
        // click clears marks instead of holding it.
        if (n->_selected) {
            n->_selected = false;
            NetworkTool::clearPickFlags(network);
            return ConnectResult::MarksCleared;
        }
        connectFrom = n;
        n->_selected = true;
        return ConnectResult::Held;
    }
    if (n == connectFrom) {
        connectFrom = nullptr;
        n->_selected = false;
        return ConnectResult::Released;
    }
    ConnectResult result;
    if (Edge* existing = network.findEdge(n, connectFrom)) {
        existing->_active = true;
        result = ConnectResult::EdgeSwitchedOn;
    } else {
        network.addEdge(n, connectFrom, true, 0, 0.0, 1.0);
        result = ConnectResult::Connected;
    }
    n->_selected = false;
    connectFrom->_selected = false;
    connectFrom = nullptr;
    return result;
}

bool connectEscape(Node*& connectFrom) {
    if (!connectFrom) return false;
    connectFrom->_selected = false;
    connectFrom = nullptr;
    return true;
}
