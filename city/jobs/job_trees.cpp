// The trees over the picked nodes (spanning tree, branched tree, full graph).

#include "city.h"
#include "node.h"
#include "trees.h"

void City::runTrees(int m) {
    std::set<Node*, NodeOrder> nodes = _network_pickups;
    // The network lists its nodes in creation order, the set's order: each is put at the end.
    if (m != mode_branched_MST && nodes.empty())
        for (Node* n : _cnetwork._nodes) {
            const int d = n->degree();
            if ((m == mode_MST && _eval_2edgenodes) || (d > 0 && d != 2)) nodes.insert(nodes.end(), n);
        }
    // The count is of the nodes the tree connects: the picked ones, or those taken in their place.
    const int used = static_cast<int>(nodes.size());
    const QString name = m == mode_MST ? "MST" : m == mode_branched_MST ? "branched MST" : "complete graph";
    if (used < 2)
        return missingInput(
            QString("%1: %2 node(s) to connect, at least 2 are needed (pick them with \"set nodes\")")
                .arg(name)
                .arg(used));
    std::vector<Edge*> edges;
    bool finished = false;
    if (m == mode_MST) {
        _status_text = QString("generate MST from %1 node(s)").arg(used);
        finished = NetworkTool::MST(_cnetwork, nodes, &_progress, edges);
    } else if (m == mode_branched_MST) {
        _status_text = QString("generate branched MST from %1 node(s)").arg(used);
        finished = NetworkTool::branchedMST(_cnetwork, nodes, &_progress, edges);
    } else {
        _status_text = QString("generate mode_fullgraph from %1 node(s)").arg(used);
        finished = NetworkTool::fullGraph(_cnetwork, nodes, &_progress, edges);
    }
    if (!settleJob(finished)) return;
    if (edges.empty())
        missingInput(QString("%1: none of the %2 node(s) can be reached from another").arg(name).arg(used));
    // The edge set is no path: it is shown as the paths it is made of.
    std::vector<Route> routes;
    for (const std::vector<Edge*>& path : NetworkTool::edgeSetPaths(edges)) routes.emplace_back(path);
    publishRoutes(routes, true);
    touchDrawing();
}
