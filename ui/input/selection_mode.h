#pragma once

// What a left click in the view does: the values of the scene's _sel_mode. The panels set it, the
// mouse handlers act on it.
enum SelectionMode {
    sel_mode_none = 0,
    sel_mode_root = 1,
    sel_mode_trace_route = 2,
    sel_mode_trace_route_add = 3,
    sel_mode_shortestpath_furthest = 4,
    sel_mode_add_origin = 5,
    sel_mode_mark_within = 6,
    sel_mode_disconnect = 7,
    sel_mode_connect = 8,
    sel_mode_node_off = 9,
    sel_mode_node_on = 10,
    sel_mode_no_hover = 11,
    sel_mode_second_node = 12,
    sel_mode_add_origin_2 = 13,
    sel_mode_destination_start = 14,
    sel_mode_add_destination = 15,
    sel_mode_isochrone_root = 16,
    sel_mode_spatial_check_origin = 17,
    sel_mode_routing_base = 18,
    sel_mode_routing_add = 19,
    sel_mode_routing_remove = 20,
    sel_mode_delivery_order = 21,
    sel_mode_add_supplier = 22,
};
