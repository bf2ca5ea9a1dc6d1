#pragma once
// How deep the elements of an XML text are nested, found by a pass of the
// stream reader. The DOM takes time growing with the square of the nesting
// (30,000 levels take seconds, a million minutes), so the readers of files
// that are only a few levels deep refuse a text nested far deeper from this
// pass, before they build the DOM.

class QByteArray;

// True when some element of text lies more than limit levels deep (the
// root is level 1). A text that is not well-formed is not judged here: its
// reader's parse reports it.
bool xmlNestedDeeperThan(const QByteArray& text, int limit);
