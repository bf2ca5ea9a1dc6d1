/*
 * Exercises CursorStack, whose top entry is the cursor shown on the widgets registered with it, in
 * its groups and in stacks linked to it. The tests push and pop bare QCursor pointers and read the
 * result back from plain QWidgets that are never shown. The open, closed and cross cursors are
 * shared globals, so identity is checked by comparing pointers.
 */
#include "services/CursorStack.h"

#include <gtest/gtest.h>

#include <QCursor>

#include <memory>

namespace {

// All bitmap cursors have the same shape value, so for those the images are compared too.
bool shows(const QWidget& widget, const QCursor* cursor)
{
    if (cursor->shape() == Qt::BitmapCursor)
        return widget.cursor().shape() == Qt::BitmapCursor
               && widget.cursor().bitmap().toImage() == cursor->bitmap().toImage();
    return widget.cursor().shape() == cursor->shape();
}

} // namespace

TEST(CursorStack, StartsWithTheOpenHandAndNeverEmptiesByPop)
{
    CursorStack stack;
    EXPECT_EQ(stack.depth(), 1u);
    EXPECT_EQ(stack.top(), openHandCursor);
    // The last entry cannot be popped: the call returns nullptr and the open hand stays.
    EXPECT_EQ(stack.pop(), nullptr);
    EXPECT_EQ(stack.top(), openHandCursor);

    QCursor* firstHand = openHandCursor;
    createCustomCursors();
    // A second creation must keep the same object, since stacks hold pointers to it.
    EXPECT_EQ(openHandCursor, firstHand);
    ASSERT_NE(closedHandCursor, nullptr);
    EXPECT_EQ(crossCursor->shape(), Qt::CrossCursor);
}

TEST(CursorStack, PushPopShowTheTopOnRegisteredWidgets)
{
    CursorStack stack;
    QWidget view;
    stack.addWidget(&view);
    QCursor a(Qt::PointingHandCursor), b(Qt::IBeamCursor);
    stack.push(&a);
    stack.push(&b);
    EXPECT_TRUE(shows(view, &b));
    EXPECT_EQ(stack.pop(), &b);
    EXPECT_TRUE(shows(view, &a));
    EXPECT_EQ(stack.lastPopped(), &b);

    // replaceTop on a stack of one entry: the pop is refused, so it grows.
    stack.reset();
    stack.replaceTop(&a);
    EXPECT_EQ(stack.depth(), 2u);
    EXPECT_TRUE(shows(view, &a));
}

TEST(CursorStack, LateWidgetsAndGroups)
{
    CursorStack stack;
    QCursor a(Qt::PointingHandCursor);
    stack.push(&a);
    QWidget late;
    late.setCursor(Qt::ForbiddenCursor);
    stack.addWidget(&late);
    // Registering does not apply the current top; the widget keeps its cursor until the next
    // change of the stack.
    EXPECT_EQ(late.cursor().shape(), Qt::ForbiddenCursor);

    QWidget grouped;
    CursorWidgetGroup group;
    group.widgets.emplace_back(&grouped);
    stack.groups.push_back(&group);

    // A push reaches registered and grouped widgets alike, unlike the pop below.
    stack.pushCrossCursor();
    EXPECT_EQ(late.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(grouped.cursor().shape(), Qt::CrossCursor);
    stack.pop();
    // Groups keep their cursor on a pop.
    EXPECT_EQ(late.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(grouped.cursor().shape(), Qt::CrossCursor);

    // A widget that goes away is skipped.
    {
        QWidget shortLived;
        stack.addWidget(&shortLived);
    }
    stack.pushClosedHand();
    EXPECT_TRUE(shows(late, closedHandCursor));
}

TEST(CursorStack, SaveAndRestore)
{
    CursorStack stack;
    QWidget view;
    stack.addWidget(&view);
    QCursor a(Qt::PointingHandCursor);
    stack.push(&a);
    stack.pushCrossCursor();
    std::deque<QCursor*> copy;
    stack.save(copy);

    stack.reset();
    EXPECT_EQ(stack.depth(), 1u);
    stack.restore(copy);
    // The open hand, a and the cross come back, and the restored top is shown at once.
    EXPECT_EQ(stack.depth(), 3u);
    EXPECT_EQ(stack.top(), crossCursor);
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(stack.pop(), crossCursor);
    EXPECT_EQ(stack.top(), &a);

    // An empty copy empties the stack and changes no cursor.
    stack.restore({});
    EXPECT_EQ(stack.depth(), 0u);
    // Still the cursor from the pop above, which had uncovered a.
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(stack.pop(), nullptr);
}

TEST(CursorStack, LinkedStacksShareCursorsAndForgetAStackThatGoes)
{
    CursorStack holder;
    QWidget own;
    QWidget linkedWidget;
    holder.addWidget(&own);
    auto linked = std::make_unique<CursorStack>();
    linked->addWidget(&linkedWidget);

    holder.linkStack(linked.get());
    holder.linkStack(linked.get()); // once only
    holder.linkStack(&holder); // never itself
    EXPECT_TRUE(holder.isLinked(linked.get()));
    // Shows the cross on the linked stack's widgets without pushing an entry there.
    holder.pushCrossCursor();
    EXPECT_TRUE(shows(own, crossCursor));
    EXPECT_TRUE(shows(linkedWidget, crossCursor));
    EXPECT_EQ(linked->top(), openHandCursor) << "the linked stack keeps its own entries";

    // The linked stack shows its own top again when asked.
    linked->reapplyTop();
    EXPECT_TRUE(shows(linkedWidget, openHandCursor));

    holder.unlinkStack(linked.get());
    // One unlink is enough although the stack was linked twice, so the second link added nothing.
    EXPECT_FALSE(holder.isLinked(linked.get()));
    holder.pushClosedHand();
    EXPECT_TRUE(shows(linkedWidget, openHandCursor));

    // A linked stack that is destroyed leaves its holder's list.
    holder.linkStack(linked.get());
    // Keeps the old address merely to look it up in the holder's list.
    const CursorStack* gone = linked.get();
    linked.reset();
    EXPECT_FALSE(holder.isLinked(gone));
    // A further push must work without reaching for the destroyed stack.
    holder.pushCrossCursor();
    EXPECT_TRUE(shows(own, crossCursor));
}
