#pragma once
// Small helpers the annotation files share.

#include <string>

class GenericListView;
class threeDrawClass_c;

// The view's browser list view; null without a view or its hooks.
GenericListView* annotationListViewOf(threeDrawClass_c* view);
// A number with the given significant digits, fixed or exponent form
// whichever is shorter (printf "%g"), whatever the user's locale.
std::string formatSignificant(double value, int digits);
// Shows a message through the store's message function (standard output
// until start-up sets one).
int annotationMessage(const char* text, int kind);
