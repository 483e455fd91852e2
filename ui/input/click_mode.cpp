/*
 * Maps each value of the scene's _sel_mode to what a left click picks, and to the name the overlay
 * shows. Values that neither switch lists fall to its default: a node pick and the name "mode N".
 */
#include "click_mode.h"

#include "selection_mode.h"

ClickTarget clickTarget(int selMode) {
    switch (selMode) {
        case sel_mode_root:
        case sel_mode_trace_route:
        case sel_mode_trace_route_add:
        case sel_mode_shortestpath_furthest:
        case sel_mode_add_origin:
        case sel_mode_mark_within:
        case sel_mode_connect:
        case sel_mode_second_node:
        case sel_mode_add_origin_2:
        case sel_mode_destination_start:
        case sel_mode_add_destination:
        case sel_mode_isochrone_root:
        case sel_mode_spatial_check_origin:
        case sel_mode_routing_base:
        case sel_mode_routing_add:
        case sel_mode_delivery_order:
        case sel_mode_add_supplier:
            return ClickTarget::Node;
        // Disconnect is the only mode that picks an edge; leftClickAction picks it again at click
        // time under the city mutex.
        case sel_mode_disconnect:
            return ClickTarget::Edge;
        case sel_mode_routing_remove:
            return ClickTarget::Destination;
        // These four are exactly the modes that hasClickAction in view_actions rejects, so their
        // clicks do nothing.
        case sel_mode_none:
        case sel_mode_node_off:
        case sel_mode_node_on:
        case sel_mode_no_hover:
            return ClickTarget::Nothing;
        default:
            // Any further click mode acts on the hovered node.
            return ClickTarget::Node;
    }
}

// The names follow the panel buttons. sel_mode_none gives an empty string, which clickModeLine
// takes to mean no overlay line.
QString clickModeName(int selMode) {
    switch (selMode) {
        case sel_mode_none:
            return QString();
        case sel_mode_root:
            return QStringLiteral("origin");
        case sel_mode_trace_route:
            return QStringLiteral("destination");
        case sel_mode_trace_route_add:
            return QStringLiteral("destinations");
        case sel_mode_shortestpath_furthest:
            return QStringLiteral("find furthest");
        case sel_mode_add_origin:
            return QStringLiteral("set nodes");
        case sel_mode_mark_within:
            return QStringLiteral("mark nodes within the range");
        case sel_mode_disconnect:
            return QStringLiteral("disconnect nodes");
        case sel_mode_connect:
            return QStringLiteral("connect nodes");
        case sel_mode_node_off:
            return QStringLiteral("switch nodes off (drag)");
        case sel_mode_node_on:
            return QStringLiteral("switch nodes on (drag)");
        case sel_mode_no_hover:
            return QStringLiteral("no hover");
        case sel_mode_second_node:
            return QStringLiteral("destination for Betweenness");
        case sel_mode_add_origin_2:
            return QStringLiteral("set destinations(Betweenness)");
        case sel_mode_destination_start:
            return QStringLiteral("set origins(Betweenness)");
        case sel_mode_add_destination:
            return QStringLiteral("set nodes(Closeness)");
        case sel_mode_isochrone_root:
            return QStringLiteral("origin for finding return path");
        case sel_mode_spatial_check_origin:
            return QStringLiteral("local check");
        case sel_mode_routing_base:
            return QStringLiteral("set routing base node");
        case sel_mode_routing_add:
            return QStringLiteral("add routing node");
        case sel_mode_routing_remove:
            return QStringLiteral("remove routing node");
        case sel_mode_delivery_order:
            return QStringLiteral("add delivery order");
        case sel_mode_add_supplier:
            return QStringLiteral("add supplier");
        default:
            // Example: an unnamed value 30 reads "mode 30".
            return QStringLiteral("mode %1").arg(selMode);
    }
}

QString clickModeLine(int selMode) {
    const QString name = clickModeName(selMode);
    // An empty name is returned as it is, so the plain mode shows no line at all rather than a
    // bare prefix.
    if (name.isEmpty()) return name;
    // Example: sel_mode_connect gives "click mode: connect nodes   (Esc or right click: leave)".
    return QStringLiteral("click mode: %1   (Esc or right click: leave)").arg(name);
}
