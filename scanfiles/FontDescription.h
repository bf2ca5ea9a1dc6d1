#pragma once
// The text form of a font that the options file stores for annotation fonts:
// family, point size, weight name and slant, e.g. "Arial,10,Bold,Italic".

#include <string>

class QFont;

// The weight names are those of the five classic weights; every other weight
// is written as Normal.
std::string fontDescription(const QFont& font);
