#pragma once

#include <vector>

#include "subtrack.h"

class Node;

// A node of a search tree over network nodes. Owns its children: destroying it destroys its subtree.
class TreeNode {
public:
    TreeNode(TreeNode* parent, Node* node, int depth);
    ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    TreeNode* addChild(Node* node);
    // `node` when an ancestor (not this tree node itself) stands for it, else null.
    Node* hasAncestor(const Node* node) const;
    // This tree node's network node, its parent's, ... up to the root.
    std::vector<Node*> pathToRoot() const;

    TreeNode* _parent = nullptr;
    Node* _node = nullptr;
    std::vector<TreeNode*> _children;
    int _depth = 0;
    bool _closing = false;
    std::vector<Subtrack> _path_subtracks;
    std::vector<Subtrack> _own_subtracks;
};
