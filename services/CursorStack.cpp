/*
 * Keeps a stack of cursor pointers and sets the top one on registered widgets, which it tracks
 * through QPointer. Changes to the stack go through push, pop or restore, which pass the cursor to
 * showOnWidgets; that one paints this stack's widgets, those of directly linked stacks and, on
 * request, the groups. Links change what is painted and leave the other stack's entries alone.
 * Each link is recorded on both sides, so either object can be destroyed first. The three shared
 * cursors are made when the first stack is initialised.
 */
#include "services/CursorStack.h"

#include <QBitmap>
#include <QCursor>

#include <algorithm>

QCursor* openHandCursor = nullptr;
QCursor* closedHandCursor = nullptr;
QCursor* crossCursor = nullptr;

namespace {

// 16 x 16 bitmaps, two bytes a row, least significant bit leftmost (X bitmap
// order). 1 bits of the mask are drawn, in black where the bitmap has 1.
const unsigned char openHandBits[] = {
    0x80, 0x01, 0x58, 0x0e, 0x64, 0x12, 0x64, 0x52, 0x48, 0xb2, 0x48, 0x92,
    0x16, 0x90, 0x19, 0x80, 0x11, 0x40, 0x02, 0x40, 0x04, 0x40, 0x04, 0x20,
    0x08, 0x20, 0x10, 0x10, 0x20, 0x10, 0x00, 0x00};
const unsigned char openHandMask[] = {
    0x80, 0x01, 0xd8, 0x0f, 0xfc, 0x1f, 0xfc, 0x5f, 0xf8, 0xff, 0xf8, 0xff,
    0xf6, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xfe, 0x7f, 0xfc, 0x7f, 0xfc, 0x3f,
    0xf8, 0x3f, 0xf0, 0x1f, 0xe0, 0x1f, 0x00, 0x00};
const unsigned char closedHandBits[] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xb0, 0x0d, 0x48, 0x32,
    0x08, 0x50, 0x10, 0x40, 0x18, 0x40, 0x04, 0x40, 0x04, 0x20, 0x08, 0x20,
    0x10, 0x10, 0x20, 0x10, 0x20, 0x10, 0x00, 0x00};
const unsigned char closedHandMask[] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xb0, 0x0d, 0xf8, 0x3f,
    0xf8, 0x7f, 0xf0, 0x7f, 0xf8, 0x7f, 0xfc, 0x7f, 0xfc, 0x3f, 0xf8, 0x3f,
    0xf0, 0x1f, 0xe0, 0x1f, 0xe0, 0x1f, 0x00, 0x00};

// The hot spot (8, 8) is the middle of the 16 x 16 image. The caller gets a new object to keep.
QCursor* bitmapCursor(const unsigned char* bits, const unsigned char* mask)
{
    const QBitmap bitmap = QBitmap::fromData(QSize(16, 16), bits, QImage::Format_MonoLSB);
    const QBitmap maskBitmap = QBitmap::fromData(QSize(16, 16), mask, QImage::Format_MonoLSB);
    return new QCursor(bitmap, maskBitmap, 8, 8);
}

} // namespace

// Needs a running QGuiApplication, as QBitmap and QCursor do. The null checks keep the pointers
// stable on repeated calls, since existing stacks hold them.
void createCustomCursors()
{
    if (!openHandCursor)
        openHandCursor = bitmapCursor(openHandBits, openHandMask);
    if (!closedHandCursor)
        closedHandCursor = bitmapCursor(closedHandBits, closedHandMask);
    if (!crossCursor)
        crossCursor = new QCursor(Qt::CrossCursor);
}

CursorStack::CursorStack()
{
    init();
}

CursorStack::~CursorStack()
{
    // Takes this object out of the linkedInto list of every stack it links to, so none of them
    // later calls back into a destroyed object.
    clearLinkedStacks();
    // Copy first: unlinkStack edits linkedInto.
    const std::vector<CursorStack*> holders = linkedInto;
    for (CursorStack* holder : holders)
        holder->unlinkStack(this);
}

void CursorStack::init()
{
    stack.clear();
    widgets.clear();
    groups.clear();
    lastPoppedCursor = nullptr;
    // Must come before reset(), which pushes openHandCursor. Links to other stacks survive init().
    createCustomCursors();
    reset();
}

void CursorStack::showOnWidgets(QCursor* cursor, bool includeGroups)
{
    if (!cursor)
        return;
    for (const auto& widget : widgets)
        if (widget)
            widget->setCursor(*cursor);
    // One level deep: the widgets of a linked stack are painted, but not its groups or the stacks
    // it links to in turn.
    for (CursorStack* linked : linkedStacks)
        for (const auto& widget : linked->widgets)
            if (widget)
                widget->setCursor(*cursor);
    if (!includeGroups)
        return;
    for (CursorWidgetGroup* group : groups) {
        if (!group)
            continue;
        for (const auto& widget : group->widgets)
            if (widget)
                widget->setCursor(*cursor);
    }
}

void CursorStack::push(QCursor* cursor)
{
    stack.push_back(cursor);
    showOnWidgets(cursor, true);
}

QCursor* CursorStack::pop()
{
    if (stack.size() < 2)
        return nullptr;
    // Kept for lastPopped(); a refused pop leaves the earlier value there.
    lastPoppedCursor = stack.back();
    stack.pop_back();
    showOnWidgets(stack.back(), false);
    return lastPoppedCursor;
}

void CursorStack::reset()
{
    stack.clear();
    push(openHandCursor);
}

void CursorStack::pushCrossCursor()
{
    push(crossCursor);
}

void CursorStack::pushClosedHand()
{
    push(closedHandCursor);
}

// With one entry pop() removes nothing, so a stack of depth 1 ends at depth 2 with the old bottom
// below the new cursor.
void CursorStack::replaceTop(QCursor* cursor)
{
    pop();
    push(cursor);
}

void CursorStack::addWidget(QWidget* widget)
{
    if (widget)
        widgets.emplace_back(widget);
}

void CursorStack::linkStack(CursorStack* other)
{
    // Refusing duplicates keeps one entry per link on each side, which unlinkStack relies on when
    // it erases a single one.
    if (!other || other == this || isLinked(other))
        return;
    linkedStacks.push_back(other);
    other->linkedInto.push_back(this);
}

void CursorStack::unlinkStack(CursorStack* other)
{
    const auto it = std::find(linkedStacks.begin(), linkedStacks.end(), other);
    if (it == linkedStacks.end())
        return;
    linkedStacks.erase(it);
    auto& back = other->linkedInto;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void CursorStack::clearLinkedStacks()
{
    // Each call removes the last entry, so the loop ends.
    while (!linkedStacks.empty())
        unlinkStack(linkedStacks.back());
}

bool CursorStack::isLinked(const CursorStack* other) const
{
    return std::find(linkedStacks.begin(), linkedStacks.end(), other) != linkedStacks.end();
}

// Brings back this stack's own cursor after a stack linked to it has painted over its widgets;
// linked stacks and groups are not touched.
void CursorStack::reapplyTop()
{
    if (QCursor* cursor = top())
        for (const auto& widget : widgets)
            if (widget)
                widget->setCursor(*cursor);
}

void CursorStack::save(std::deque<QCursor*>& copy) const
{
    copy = stack;
}

void CursorStack::restore(const std::deque<QCursor*>& copy)
{
    stack = copy;
    if (!stack.empty())
        showOnWidgets(stack.back(), true);
}
