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
// A text as a message quotes it: the whole of a short one, the first
// characters of a long one.
std::string textBeginning(const std::string& text);
// What a user calls an annotation of that type: "measurement" (110),
// "tie-in" (111), "annotation".
std::string annotationKindName(int type);
// Shows a message through the store's message function (standard output
// until start-up sets one).
int annotationMessage(const char* text, int kind);
