#pragma once
// A node of a directed graph that knows both its children and its parents.
// The scene tree uses it as a tree (one parent per node, none for the root);
// the class itself only keeps the two lists consistent: N is a child of P
// exactly when P is a parent of N.
//
// Destroying a node unlinks it from its neighbours but destroys none of them:
// children outlive a destroyed parent without a parent, so owners destroy
// children first.

#include "math/List.h"

#include <memory>

class GraphNode : public MyNode {
public:
    // Copies each non-null name; links to parent when it is not null.
    GraphNode(const char* kindName, GraphNode* parent, const char* secondName);
    ~GraphNode() override;

    GraphNode(const GraphNode&) = delete;
    GraphNode& operator=(const GraphNode&) = delete;

    // Links this node under parent: 1, or 0 for a null parent. An existing
    // link is not made twice (a node listed twice would be visited and
    // destroyed twice); asking again answers 1 and changes nothing.
    virtual int addParent(GraphNode* parent);
    // Unlinks parent: 1, or 0 when parent is null or either side did not hold
    // the link.
    int removeParent(GraphNode* parent);

    // Child i counted from 0 in insertion order; null past the end or for a
    // negative i.
    GraphNode* getChild(int i) const;
    int getNumChildren() const;
    // Parent i counted from 0; null when there is none.
    GraphNode* getParent(int i) const;
    int getNumParents() const;
    // 1 when this node is node itself or lies anywhere below it, else 0.
    int isDescendantOf(const GraphNode* node) const;

    // The two names given at construction (null when none was given). They
    // identify the node's kind; the display name of a scene node is elsewhere.
    const char* getKindName() const { return kindName_.get(); }
    const char* getSecondName() const { return secondName_.get(); }

    List<GraphNode>& childList() { return *children_; }
    const List<GraphNode>& childList() const { return *children_; }

private:
    std::unique_ptr<List<GraphNode>> children_;
    std::unique_ptr<List<GraphNode>> parents_;
    std::unique_ptr<char[]> kindName_;
    std::unique_ptr<char[]> secondName_;
};
