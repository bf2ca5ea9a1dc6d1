/*
 * Holds one pending tool tip for a viewport. takeTip stores its rectangle and text, and maybeTip
 * shows and clears it, so each stored tip appears at most once.
 */
#include "model/entities/DynamicTip.h"

#include <QToolTip>
#include <QWidget>

DynamicToolTip::DynamicToolTip(QWidget* viewport_)
    : viewport(viewport_)
{
}

bool DynamicToolTip::maybeTip(const QPoint& /*position*/)
{
    if (text.isEmpty())
        return false;
    // The rectangle is in viewport coordinates, while showText expects a global position.
    if (viewport)
        QToolTip::showText(viewport->mapToGlobal(rect.topLeft()), text, viewport, rect);
    text.clear();
    return true;
}

DynamicTip::DynamicTip(QWidget* viewport)
    : QObject(viewport)
    , tipObject(new DynamicToolTip(viewport))
{
}

// The tip object is no QObject, so Qt's parent ownership does not free it.
DynamicTip::~DynamicTip() { delete tipObject; }

void DynamicTip::takeTip(const QRect& rect, const QString& text)
{
    // Replaces a tip that is still waiting; an empty text cancels it.
    tipObject->rect = rect;
    tipObject->text = text;
}
