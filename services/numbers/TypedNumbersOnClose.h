#pragma once

// A window closing while numbers typed into it are not applied.
//
// A window whose fields its Apply button applies (a placement, a view's
// options) can be closed while a field still holds a number the user typed:
// by its Close or Cancel button, its frame's close box, Esc. Closing never
// passes over it in silence. Every field that is applied when it is left
// (applyWhenFinished), and every NumberSpinBox holding a typed text, takes
// it first, as leaving the field would. What is then still typed and not
// applied is asked about, naming it: Apply (the window's own apply, after
// which the window closes unless a field still holds what it refused, its
// reason said), Discard (each field shows the value in force again) or
// Cancel (the window stays open, the fields as typed).

#include <QStringList>

#include <functional>

class QWidget;

// The texts typed into the window's number entries that it has not applied.
QStringList typedNumbersNotApplied(QWidget* window);

// The rule above, for a window about to close: true when it may close, false
// when it is to stay open. A window not on the screen closes without a word.
bool mayCloseWithTypedNumbers(QWidget* window, const std::function<void()>& apply);
