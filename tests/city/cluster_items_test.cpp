// Which items a clustering groups, for each choice beside the clustering buttons: the default rule
// (the City's element layer while the model has element layers, else the picked nodes), the picked
// nodes, or one element layer.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cluster_items.h"
#include "node.h"

namespace {

// Eight nodes; the layer "parking" has three elements at nodes 5, 6 and 7, the layer "empty" none;
// nodes 0 and 1 are picked.
struct Town {
    std::vector<std::unique_ptr<Node>> nodes;
    QVector<ElementLayer> layers;
    std::set<Node*, NodeOrder> picked;
    Town() {
        for (int i = 0; i < 8; ++i) nodes.push_back(std::make_unique<Node>(i, Point3d(i * 10.0, 0, 0), 0));
        ElementLayer parking{QStringLiteral("parking"), {}};
        for (int i : {5, 6, 7}) {
            Element e(nodes[i]->_pos, QStringLiteral("P%1").arg(i));
            e._nearest = nodes[i].get();
            parking.elements.append(e);
        }
        layers = {parking, ElementLayer{QStringLiteral("empty"), {}}};
        picked = {nodes[1].get(), nodes[0].get()};
    }
};

std::vector<int> nodeIds(const ElementLayer& items) {
    std::vector<int> ids;
    for (const Element& e : items.elements) ids.push_back(e._nearest ? e._nearest->_id : -1);
    return ids;
}

}  // namespace

TEST(ClusterItems, EachChoiceGivesItsItemsOrSaysWhyThereAreNone) {
    const struct {
        const char* name;
        int choice;
        int elementLayerId;
        bool layers;  // the model has element layers
        bool picks;   // nodes 0 and 1 are picked
        std::vector<int> items;
        const char* what;
        const char* refusal;
    } cases[] = {
        // clang-format off
        // The default keeps the rule: the element layer wins over picked nodes.
        {"default, layer and picks", cluster_items_default, 0, true, true, {5, 6, 7}, "3 element(s) of layer parking", ""},
        {"default, no layer id", cluster_items_default, -1, true, true, {0, 1}, "2 picked node(s)", ""},
        {"default, no layers", cluster_items_default, 0, false, true, {0, 1}, "2 picked node(s)", ""},
        {"default, nothing", cluster_items_default, 0, false, false, {}, "",
         "clustering: no element layer and no picked nodes"},
        {"default, empty layer", cluster_items_default, 1, true, true, {}, "0 element(s) of layer empty", ""},
        {"default, layer id past the layers", cluster_items_default, 5, true, true, {}, "",
         "clustering: there is no element layer 5"},
        // The picked nodes, whatever layers the model has.
        {"picked nodes beside layers", cluster_items_picked_nodes, 0, true, true, {0, 1}, "2 picked node(s)", ""},
        {"picked nodes, none picked", cluster_items_picked_nodes, 0, true, false, {}, "",
         "clustering: no node is picked"},
        // One element layer by its index, whatever is picked and whichever layer the City has.
        {"a layer", 0, 1, true, true, {5, 6, 7}, "3 element(s) of layer parking", ""},
        {"a layer, nothing picked", 0, -1, true, false, {5, 6, 7}, "3 element(s) of layer parking", ""},
        {"an empty layer", 1, 0, true, true, {}, "", "clustering: the element layer empty has no elements"},
        {"a layer past the layers", 4, 0, true, true, {}, "", "clustering: there is no element layer 4"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Town town;
        if (!c.layers) town.layers.clear();
        if (!c.picks) town.picked.clear();
        const ClusterItems got = clusterItems(c.choice, c.elementLayerId, town.layers, town.picked);
        EXPECT_EQ(nodeIds(got.items), c.items);
        EXPECT_EQ(got.what, QString::fromLatin1(c.what));
        EXPECT_EQ(got.refusal, QString::fromLatin1(c.refusal));
    }
}

TEST(ClusterItems, APickedNodeBecomesAnElementAtItsPlace) {
    Town town;
    const ClusterItems got = clusterItems(cluster_items_picked_nodes, 0, town.layers, town.picked);
    ASSERT_EQ(got.items.elements.size(), 2);
    for (const Element& e : got.items.elements) {
        EXPECT_EQ(e._pos, e._nearest->_pos);
        EXPECT_TRUE(e._name.isEmpty());
    }
}
