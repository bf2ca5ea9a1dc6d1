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
