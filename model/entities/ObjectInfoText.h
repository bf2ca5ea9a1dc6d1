#pragma once
// The texts geometric objects describe themselves with: the rows of the
// components browser's Object Info page (comma-separated triples of label,
// row type and value) and the short HTML descriptions shown when an object
// is interrogated.

#include "math/Vector3.h"

#include <string>

class ThreeDEntity;
class threeDrawClass_c;

// Row types of the Object Info page.
constexpr int infoRowText = 130;
constexpr int infoRowLength = 131;

// A value as a row holds it: its commas are escaped, so that a name such
// as "Tank 2, east" stays one value.
std::string infoValue(const std::string& text);
// "Name,130,<name>,Type,130,<type>": the rows every object starts with.
std::string infoNameAndTypeRows(const char* name, const char* typeText);
// ",<label>,130,<value>".
std::string infoTextRow(const char* label, const std::string& value);
// How an object is named among others: "<name> (<TYPE>)", or the type
// alone for an object without a name.
std::string infoMemberText(const ThreeDEntity& entity);
// ",<label>,131,<length with units>".
std::string infoLengthRow(const char* label, double metres);
// The rows of a position as the view formats them; empty without a view.
std::string infoPositionRows(threeDrawClass_c* view, const Vector3d& position, const char* label);
// Hands the rows to the Object Info page.
void showInfoRows(const std::string& rows, bool showPage);
// ",Kept unread,130,<what it is and why>" for every object the entity holds
// that its model report could not read, and every other part of its
// element the program does not read (its attributes, elements, comments;
// those of a cloud's masks): the place the user sees them once the model
// is open.
std::string infoUnreadRows(const ThreeDEntity& entity);
// The same rows of what a model report's element held that the program
// does not read (UnreadMarkup.h); none for null.
std::string infoUnreadRows(const struct UnreadMarkup* kept);
// The entity's rows with those of what it keeps unread, to the page.
void showInfoRows(const ThreeDEntity& entity, const std::string& rows, bool showPage);

// A length as the length formatter writes it, without units.
std::string lengthText(double metres);
// The same with its unit ("0.5006 m").
std::string lengthWithUnitText(double metres);
// "x, y, z m<br>"; with compass set and the survey coordinate system chosen,
// "|y| N|S, |x| E|W, z m<br>" instead (no unit after feet and inches).
std::string htmlPosition(const Vector3d& p, bool compass);
