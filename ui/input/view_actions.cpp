/*
 * Turns mouse moves and left clicks in the view into changes to the City. hoverAt finds what the
 * current mode would act on and sets the hand cursor. mouseMoveAction also switches nodes off or
 * on while the left button is held in the two drag modes. leftClickAction carries out a click.
 * Changes are refused with kBusyToast while a job runs, and the caller keeps dragReset and
 * connectFrom across events.
 */
#include "view_actions.h"

#include <QMutexLocker>

#include "city.h"
#include "connect_tool.h"
#include "groups.h"
#include "pick.h"
#include "selection_mode.h"

const char* const kBusyToast = "busy: wait for the running job";

namespace {

// Resets the evaluation flags on the first change of a drag; later changes recount only.
void dragChanged(City& city, bool& dragReset) {
    // Nothing here sets dragReset back to false, so each new drag needs it cleared before its
    // first move.
    if (!dragReset) {
        city.resetEvaluationFlags();
        dragReset = true;
    } else {
        city.updateNetworkStats();
        city.touchDrawing();
    }
}

// Starts the job of the City's _eval_mode (no job runs: the click checked that).
void start(City& city, ClickResult& r) {
    // The job is whatever _eval_mode holds at this point; the click cases that choose a mode set
    // it before calling start.
    city.requestJob(city._eval_mode);
    r.started = true;
}

// Rejects the same modes that clickTarget maps to Nothing.
bool hasClickAction(int mode) {
    return mode != sel_mode_none && mode != sel_mode_node_off && mode != sel_mode_node_on &&
           mode != sel_mode_no_hover;
}

}  // namespace

MoveResult hoverAt(City& city, int selMode, double cx, double cy, int hitRange2) {
    MoveResult r;
    // The drag modes and no hover return the default-built result, hovering nothing.
    switch (selMode) {
        case sel_mode_node_off:
        case sel_mode_node_on:
        case sel_mode_no_hover:
            break;
        case sel_mode_disconnect:
            r.hoveredEdge = pickEdge(city._cnetwork._edges, cx, cy, hitRange2);
            if (r.hoveredEdge) r.cursor = Qt::PointingHandCursor;
            break;
        case sel_mode_routing_remove:
            r.hovered = pickSetNode(city._network_destinations, cx, cy, hitRange2);
            if (r.hovered) r.cursor = Qt::PointingHandCursor;
            break;
        default:
            r.hovered = pickHoverNode(city._cnetwork._nodes, cx, cy, hitRange2, city._eval_2edgenodes);
            if (r.hovered) r.cursor = Qt::PointingHandCursor;
            break;
    }
    return r;
}

MoveResult mouseMoveAction(City& city, int selMode, double cx, double cy, int hitRange2, bool leftHeld,
                           bool& dragReset) {
    // Every mode except the two drag modes only hovers, and then leftHeld and dragReset go unused.
    if (selMode != sel_mode_node_off && selMode != sel_mode_node_on)
        return hoverAt(city, selMode, cx, cy, hitRange2);
    MoveResult r;
    const std::vector<Node*> found = pickNodesInRange(city._cnetwork._nodes, cx, cy, hitRange2);
    if (found.empty()) return r;
    r.cursor = selMode == sel_mode_node_off ? Qt::OpenHandCursor : Qt::PointingHandCursor;
    if (!leftHeld) return r;
    if (city.isRunning()) {
        r.toast = kBusyToast;
        return r;
    }
    // Every node in range switches, not just the nearest: off goes through setOff, while on sets
    // _active directly.
    for (Node* n : found) {
        if (selMode == sel_mode_node_off) {
            n->setOff();
        } else {
            n->_active = true;
        }
    }
    dragChanged(city, dragReset);
    return r;
}

ClickResult leftClickAction(City& city, const ClickInput& in, Node*& connectFrom) {
    ClickResult r;
    const int mode = in.selMode;
    if (!hasClickAction(mode)) return r;
    Node* n = in.hovered;
    Edge* edge = nullptr;
    Node* destination = nullptr;
    // Disconnect and routing remove pick again at click time instead of using in.hovered; every
    // other mode needs a hovered node.
    if (mode == sel_mode_disconnect) {
        {
            // A running load replaces the edges under the mutex: never walk a map it is freeing.
            QMutexLocker lock(&city._mutex);
            edge = pickEdge(city._cnetwork._edges, in.cx, in.cy, in.hitRange2);
        }
        if (!edge) return r;
        r.handCursor = true;
    } else if (mode == sel_mode_routing_remove) {
        {
            QMutexLocker lock(&city._mutex);
            destination = pickSetNode(city._network_destinations, in.cx, in.cy, in.hitRange2);
        }
        if (!destination) return r;
        r.handCursor = true;
    } else if (!n) {
        return r;
    }
    // Nothing the worker reads changes under it.
    if (city.isRunning()) {
        r.toast = kBusyToast;
        return r;
    }
    // acted is set before the switch, and the cases that turn out to do nothing clear it again.
    r.acted = true;
    switch (mode) {
        case sel_mode_root:
            r.animate = true;
            city._root_node = n;
            city.clearRoutes();
            start(city, r);
            break;
        case sel_mode_trace_route:
        case sel_mode_trace_route_add:
            city._target_node = n;
            // More than one path, or a path buffer, needs the complex search, which keeps the old
            // routes. Only the simple search clears routes (when not adding) and sets
            // _trace_destinations.
            if (city._k_paths > 1 || city._path_buffer > 0.0) {
                city._eval_mode = mode == sel_mode_trace_route_add ? mode_shortestpath_complex_add
                                                                   : mode_shortestpath_complex;
            } else {
                if (mode == sel_mode_trace_route) city.clearRoutes();
                city._eval_mode = mode_shortestpath_simple;
                city._trace_destinations = {n};
            }
            start(city, r);
            break;
        case sel_mode_shortestpath_furthest:
            // The clicked node becomes the only pickup and the root; the job run is whatever
            // _eval_mode is current.
            city._network_pickups.clear();
            city._network_pickups.insert(n);
            city.clearRoutes();
            city._root_node = n;
            start(city, r);
            break;
        case sel_mode_add_origin:
        case sel_mode_add_origin_2:
            // Only collects the node; no job starts.
            city._network_pickups.insert(n);
            break;
        case sel_mode_mark_within:
            city._network_pickups.insert(n);
            NetworkTool::markWithinDistance(city._cnetwork, city._unsolved_range, city._network_pickups,
                                            &city._within_distances);
            city.touchDrawing();
            break;
        case sel_mode_disconnect:
            // The edge is switched off, then keepMajorGroup runs on the changed network;
            // changedNetwork tells the caller that the graph changed.
            edge->setOff(true);
            city.resetEvaluationFlags();
            NetworkTool::keepMajorGroup(city._cnetwork);
            city.touchDrawing();
            r.changedNetwork = true;
            break;
        case sel_mode_connect: {
            const ConnectResult c = connectClick(connectFrom, n, city._cnetwork);
            // The held node's ring is part of the drawn picture.
            if (c != ConnectResult::Ignored) city.touchDrawing();
            if (connectChangedNetwork(c)) {
                city.resetEvaluationFlags();
                r.changedNetwork = true;
            }
            break;
        }
        case sel_mode_second_node:
            city._network_pickups.insert(n);
            city._target_node = n;
            city.clearRoutes();
            start(city, r);
            break;
        case sel_mode_destination_start:
            city._target_node = n;
            city._network_destinations.insert(n);
            city.clearRoutes();
            start(city, r);
            break;
        case sel_mode_add_destination:
        case sel_mode_routing_add:
            city._network_destinations.insert(n);
            break;
        case sel_mode_isochrone_root:
            // A node that is its own _search_root is skipped and reported as not acted on.
            if (n->_search_root == n) {
                r.acted = false;
                break;
            }
            city._root_node = n;
            city._network_pickups.insert(n);
            city._eval_mode = mode_return_path;
            start(city, r);
            break;
        case sel_mode_spatial_check_origin:
            city._network_pickups.clear();
            city._network_pickups.insert(n);
            city._eval_mode = mode_local_check;
            start(city, r);
            break;
        case sel_mode_routing_base:
            city._root_node = n;
            break;
        case sel_mode_routing_remove: {
            // The set is changed under the same mutex that its pick was read under.
            QMutexLocker lock(&city._mutex);
            city._network_destinations.erase(destination);
            break;
        }
        case sel_mode_delivery_order:
            r.newOrder = city.addFreeOrder(n);
            break;
        case sel_mode_add_supplier:
            r.newOrder = city.addSupplier(n);
            break;
        default:
            // Any mode without a case here, such as a value that clickTarget sends to its default
            // node pick, does nothing.
            r.acted = false;
            break;
    }
    return r;
}
