/*
 * Switches the placement window's stepping mode on a mouse press, then lets the line edit handle
 * the press as usual.
 */
#include "dialogs/PlacementLineEdit.h"

#include "dialogs/PlacementPopUp.h"

PlacementLineEdit::PlacementLineEdit(PlacementPopUp* owner, bool translation, QWidget* parent)
    : QLineEdit(parent)
    , window(owner)
    , translationInput(translation)
{
}

void PlacementLineEdit::mousePressEvent(QMouseEvent* event)
{
    if (window)
        window->setSteppingMode(translationInput);
    QLineEdit::mousePressEvent(event);
}
