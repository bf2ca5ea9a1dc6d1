#pragma once

// A stack of mouse cursors whose top is shown on every registered widget.
// An interaction mode pushes its cursor on entry and pops it on exit, so
// nested modes restore the previous cursor by themselves.

#include <QPointer>
#include <QWidget>

#include <deque>
#include <vector>

class QCursor;

// The program's own cursors, built once by createCustomCursors() and kept
// for the whole run.
extern QCursor* openHandCursor;
extern QCursor* closedHandCursor;
extern QCursor* crossCursor;

// Builds the three cursors when they do not exist yet.
void createCustomCursors();

// A group of widgets that take the pushed cursor; the owner fills it.
struct CursorWidgetGroup {
    std::vector<QPointer<QWidget>> widgets;
};

class CursorStack {
public:
    CursorStack();
    virtual ~CursorStack();

    // Empty containers, the custom cursors, then reset().
    void init();

    // Appends the cursor and sets it on every registered widget and on every
    // widget of every group.
    void push(QCursor* cursor);
    // Removes the top and sets the new top on the registered widgets (the
    // groups keep theirs); returns the removed cursor. The bottom entry
    // stays: with fewer than two entries nothing changes and null is returned.
    QCursor* pop();
    // Empties the stack and pushes the open hand.
    void reset();
    void pushCrossCursor();
    void pushClosedHand();
    // pop(), then push(cursor).
    void replaceTop(QCursor* cursor);

    // The widget takes the top cursor at the next push or pop.
    void addWidget(QWidget* widget);

    // Linked stacks receive every cursor pushed on this one, so that the
    // windows of linked scans follow one cursor. A stack unlinks itself from
    // every stack it was linked to when it is destroyed.
    void linkStack(CursorStack* other);
    void unlinkStack(CursorStack* other);
    void clearLinkedStacks();
    bool isLinked(const CursorStack* other) const;
    // Sets the top cursor on the registered widgets again.
    void reapplyTop();

    void save(std::deque<QCursor*>& copy) const;
    // Replaces the stack by the copy and shows its top everywhere; an empty
    // copy leaves the stack empty and changes no cursor.
    void restore(const std::deque<QCursor*>& copy);

    QCursor* top() const { return stack.empty() ? nullptr : stack.back(); }
    size_t depth() const { return stack.size(); }
    QCursor* lastPopped() const { return lastPoppedCursor; }

    // Filled and emptied by the owner.
    std::vector<CursorWidgetGroup*> groups;

private:
    void showOnWidgets(QCursor* cursor, bool includeGroups);

    std::deque<QCursor*> stack; // bottom entry first; owns none
    std::vector<QPointer<QWidget>> widgets;
    QCursor* lastPoppedCursor = nullptr;
    std::vector<CursorStack*> linkedStacks; // not owned
    std::vector<CursorStack*> linkedInto; // the stacks that list this one
};
