/*
 * Finds connected groups of active nodes by breadth-first search over active edges and uses the
 * labels. labelGroups and findGroups share one labelling pass, keepMajorGroup switches off what
 * lies outside the largest group, and isAllConnectedNetwork reads existing labels without
 * relabelling.
 */
#include "groups.h"

#include <algorithm>
#include <cstdio>

namespace NetworkTool {
namespace {

// Breadth-first labelling, each node and edge visited once. When `groups` is given, each group's
// nodes are collected into it.
int label(cNetwork& network, std::vector<NodeGroup>* groups) {
    // Resetting first leaves inactive nodes at -1, and no stale label from an earlier pass blocks
    // the search.
    for (Node* n : network._nodes) {
        n->_group = -1;
        n->_parent = nullptr;
    }
    int g = -1;
    std::vector<Node*> queue;
    for (Node* start : network._nodes) {
        if (!start->_active || start->_group != -1) continue;
        ++g;
        queue.clear();
        queue.push_back(start);
        start->_group = g;
        // The vector is the queue, read by index, so afterwards it holds exactly this group's
        // nodes.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            Node* n = queue[head];
            for (Edge* e : n->_connections) {
                if (!e->_active) continue;
                Node* o = e->other(n);
                if (!o || !o->_active || o->_group != -1) continue;
                o->_group = g;
                queue.push_back(o);
            }
        }
        if (groups) groups->emplace_back(queue.begin(), queue.end());
    }
    // With no active node g stays -1 and 0 is returned, as for a single group.
    return std::max(g, 0);
}

}  // namespace

int findGroups(cNetwork& network, std::vector<NodeGroup>& groups) {
    groups.clear();
    return label(network, &groups);
}

int labelGroups(cNetwork& network) {
    return label(network, nullptr);
}

std::vector<Node*> keepMajorGroup(cNetwork& network) {
    const int last = labelGroups(network);
    std::printf("lastgroupid %d\n", last);
    std::vector<int> counts(static_cast<std::size_t>(last) + 1, 0);
    for (const Node* n : network._nodes)
        if (n->_group >= 0 && n->_group <= last) ++counts[n->_group];
    int major = 0;
    // Strictly greater keeps the lower id on a tie; with no group counts[0] is 0 and no active
    // node remains to switch off.
    for (int g = 1; g <= last; ++g)
        if (counts[g] > counts[major]) major = g;

    std::vector<Node*> off;
    for (Node* n : network._nodes) {
        if (n->_active && n->_group != major) {
            n->setOff();
            off.push_back(n);
        }
    }
    std::printf("major group %d id:%d\n", counts[major], major);
    return off;
}

bool isAllConnectedNetwork(cNetwork& network) {
    std::printf("isAllConnectedNetwork\n");
    if (network._nodes.empty()) return false;
    // Inactive nodes carry -1, so one inactive node beside an active first node makes this false.
    const int first = network._nodes.front()->_group;
    for (const Node* n : network._nodes) {
        if (n->_group != first) {
            std::printf("%d(%d) degree %d active %d\n", n->_id, n->_group, n->degree(), n->_active ? 1 : 0);
            return false;
        }
    }
    return true;
}

void boundingBox(cNetwork& network, Point3d& centre, gmtl::AABoxd& box) {
    Point3d lo, hi;
    if (!network._nodes.empty()) {
        const Point3d& p0 = network._nodes.front()->_pos;
        // Both corners keep y at 0; only x and z follow the nodes.
        lo = Point3d(p0.x, 0.0, p0.z);
        hi = lo;
        for (const Node* n : network._nodes) {
            lo.x = std::min(lo.x, n->_pos.x);
            lo.z = std::min(lo.z, n->_pos.z);
            hi.x = std::max(hi.x, n->_pos.x);
            hi.z = std::max(hi.z, n->_pos.z);
        }
    }
    box.setMin(lo);
    box.setMax(hi);
    centre = (lo + hi) * 0.5;
    std::printf("dimension (%g, %g, %g) (%g, %g, %g)\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
}

}  // namespace NetworkTool
