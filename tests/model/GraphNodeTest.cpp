/*
 * Checks the links between graph nodes, which each relation stores twice: in the parent's child
 * list and in the child's parent list. Constructing with a parent or calling addParent fills both,
 * and removeParent or destruction clears both. Lookups outside a list answer null, and the
 * ancestor test counts a node as its own descendant.
 */
#include "model/scenetree/GraphNode.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(GraphNodeTest, ConstructionLinksParentAndCopiesNames)
{
    GraphNode a("baseNode", nullptr, "second");
    EXPECT_EQ(a.getNumParents(), 0);
    EXPECT_EQ(a.getNumChildren(), 0);
    EXPECT_EQ(a.getParent(0), nullptr);
    EXPECT_STREQ(a.getKindName(), "baseNode");
    EXPECT_STREQ(a.getSecondName(), "second");

    char kind[] = "ViewNode";
    GraphNode b(kind, &a, nullptr);
    // Both texts have eight characters, so the overwrite fits the array.
    std::strcpy(kind, "changed!");
    GraphNode d("ViewNode", &a, "ViewNode");
    EXPECT_STREQ(b.getKindName(), "ViewNode"); // a copy, not the caller's text
    EXPECT_EQ(b.getSecondName(), nullptr);
    EXPECT_EQ(a.getChild(0), &b);
    EXPECT_EQ(a.getChild(1), &d);
    EXPECT_EQ(a.getChild(2), nullptr);
    EXPECT_EQ(a.getChild(-1), nullptr);
    EXPECT_EQ(b.getParent(0), &a);
    EXPECT_EQ(b.getParent(1), nullptr);
}

TEST(GraphNodeTest, DescendantsIncludeTheNodeItself)
{
    GraphNode a("a", nullptr, "a");
    GraphNode b("b", &a, "b");
    GraphNode c("c", &b, "c");
    GraphNode other("o", nullptr, "o");
    EXPECT_EQ(a.isDescendantOf(&a), 1);
    EXPECT_EQ(c.isDescendantOf(&a), 1);
    EXPECT_EQ(a.isDescendantOf(&c), 0);
    EXPECT_EQ(c.isDescendantOf(&other), 0);
    EXPECT_EQ(c.isDescendantOf(nullptr), 0);
}

TEST(GraphNodeTest, RemoveAndAddParentKeepBothListsInStep)
{
    GraphNode a("a", nullptr, "a");
    GraphNode p("p", nullptr, "p");
    GraphNode b("b", &a, "b");

    // Success is 1; a parent that is null or not linked gives 0 and changes nothing.
    EXPECT_EQ(b.removeParent(&a), 1);
    EXPECT_EQ(a.getNumChildren(), 0);
    EXPECT_EQ(b.getNumParents(), 0);
    EXPECT_EQ(b.removeParent(&a), 0); // no longer linked
    EXPECT_EQ(b.removeParent(nullptr), 0);
    EXPECT_EQ(b.addParent(nullptr), 0);

    // Moving a node: remove parent 0 until none is left, then add the new one.
    EXPECT_EQ(b.addParent(&p), 1);
    EXPECT_EQ(p.getChild(0), &b);
    EXPECT_EQ(b.getParent(0), &p);

    // Linking the same pair again does not list the child twice.
    EXPECT_EQ(b.addParent(&p), 1);
    EXPECT_EQ(p.getNumChildren(), 1);
    EXPECT_EQ(b.getNumParents(), 1);
}

TEST(GraphNodeTest, DestroyingUnlinksFromBothSides)
{
    GraphNode root("root", nullptr, "root");
    // This node lies on the heap so that it can go while its parent and children live on. It does
    // not own b and c, which are locals.
    auto* a = new GraphNode("a", &root, "a");
    GraphNode b("b", a, "b");
    GraphNode c("c", a, "c");
    delete a;
    EXPECT_EQ(root.getNumChildren(), 0);
    EXPECT_EQ(b.getNumParents(), 0);
    EXPECT_EQ(c.getParent(0), nullptr);
}
