#pragma once

// Lengths are held in metres everywhere; these functions show them in the
// user's IO units kind and read size texts back.
//
//   kind 0  metres                        1.5000 m
//   kind 1  feet and decimal inches       4'11.06"
//   kind 2  feet, inches and sixteenths   4' 11"
//
// The forms without an explicit kind read the kind (and the decimal places
// of metre texts) from the options object.

#include <string>

class QLabel;

enum IOUnitsKind { ioUnitsMetres = 0, ioUnitsFeetDecimalInches = 1, ioUnitsFeetSixteenths = 2 };

// Unit suffix written after a length: " m" for metres, "" for both feet-inch
// kinds, null for an unknown kind. The text stays valid until the next call.
const char* printUnits();
const char* printUnits(int ioUnits);

// Lengths already written as text (a position's coordinates, its deltas)
// followed by the unit suffix: "[1.0000, 2.0000, 3.0000] m" in metres,
// nothing after them in feet and inches, whose texts carry their own marks.
// A readout gives a length its unit by this or by formatLengthString with
// the unit, never by a blank and printUnits of its own: the suffix brings
// its blank, so that a number and its unit are always one blank apart.
std::string withLengthUnit(const std::string& lengths);

// The label of a length field: "m" for metres, empty for feet and inches; an
// unknown kind leaves the label as it is.
// A label once given its text so follows the units in force: when they
// change, unitsInForceChanged labels every such label of every window anew.
void updateUnitsWidgets(QLabel* label);
void updateUnitsWidgets(QLabel* label, int ioUnits);
void unitsInForceChanged();
extern const char* const lengthUnitsLabelProperty;

// Fraction of an inch rounded down to sixteenths and reduced ("5/16", "1/2",
// "1/1"), or "" below one sixteenth. A negative fraction loses its sign and
// one above 1 its integer part, both with a log line. Valid until the next call.
const char* getVulgarFraction16ths(double fraction);

// The length in the given kind; null for an unknown kind. Valid until the
// next call.
const char* formatLength(double metres, bool withUnit);
const char* formatLength(double metres, bool withUnit, int ioUnits);

// The same as a string; metres with decimalPlaces digits after the point.
// Empty for an unknown kind.
std::string formatLengthString(double metres, bool withUnit);
std::string formatLengthString(double metres, bool withUnit, int ioUnits, int decimalPlaces);

// A position as a readout gives it: "[x, y, z]" in the kind, and the unit
// after the brackets ("[1.0000, -2.0000, 3.0000] m"; feet and inches carry
// their marks).
std::string formatPositionString(double x, double y, double z);
std::string formatPositionString(double x, double y, double z, int ioUnits, int decimalPlaces);

// Value of "1 1/2", "3/4" or "2.5". False (value unchanged) for more than two
// blank-separated fields, or two fields without a fraction. Answers are kept
// in a cache for the rest of the run.
bool parseFractionText(const std::string& text, double* value);

// Splits feet-inch text such as 5' 6-3/8" into integer parts; outputs keep
// the caller's values unless the text sets them.
void parseFeetInchText(const std::string& text, bool* negative, int* feet, int* inches,
                       int* sixteenths);

// Numbers read as the C library's atof and atoi read them (leading numeric
// part, 0 when there is none) but independent of the user's locale.
double plainAtof(const std::string& text);
int plainAtoi(const std::string& text);
