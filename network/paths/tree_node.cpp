/*
 * Builds and frees a tree of search records, each pointing at a network node and one level deeper
 * than its parent. It can tell whether a network node already stands above a record, and it lists
 * the network nodes from a record up to the root.
 */
#include "tree_node.h"

TreeNode::TreeNode(TreeNode* parent, Node* node, int depth) : _parent(parent), _node(node), _depth(depth) {}

TreeNode::~TreeNode() {
    // Iterative, so that a deep chain cannot overflow the stack.
    std::vector<TreeNode*> stack;
    stack.swap(_children);
    while (!stack.empty()) {
        TreeNode* t = stack.back();
        stack.pop_back();
        for (TreeNode* c : t->_children) stack.push_back(c);
        // Clearing before delete leaves t with no children, so its own destructor swaps in an
        // empty vector and never recurses.
        t->_children.clear();
        delete t;
    }
}

TreeNode* TreeNode::addChild(Node* node) {
    TreeNode* c = new TreeNode(this, node, _depth + 1);
    _children.push_back(c);
    return c;
}

Node* TreeNode::hasAncestor(const Node* node) const {
    for (const TreeNode* t = _parent; t; t = t->_parent)
        if (t->_node == node) return const_cast<Node*>(node);
    return nullptr;
}

std::vector<Node*> TreeNode::pathToRoot() const {
    std::vector<Node*> path;
    for (const TreeNode* t = this; t; t = t->_parent) path.push_back(t->_node);
    return path;
}
