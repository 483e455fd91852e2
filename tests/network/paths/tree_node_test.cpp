/*
 * Checks a three-level TreeNode chain: the leaf's depth is 2, hasAncestor does not count the
 * leaf's own node, and pathToRoot lists leaf to root.
 */
#include <gtest/gtest.h>

#include <vector>

#include "node.h"
#include "tree_node.h"

TEST(TreeNodeRecord, AncestorsAndPath) {
    Node n0(0, {}, 0), n1(1, {}, 0), n2(2, {}, 0);
    TreeNode root(nullptr, &n0, 0);
    TreeNode* c = root.addChild(&n1)->addChild(&n2);
    EXPECT_EQ(c->_depth, 2);
    EXPECT_EQ(c->hasAncestor(&n0), &n0);
    EXPECT_EQ(c->hasAncestor(&n2), nullptr);
    EXPECT_EQ(c->pathToRoot(), (std::vector<Node*>{&n2, &n1, &n0}));
}
