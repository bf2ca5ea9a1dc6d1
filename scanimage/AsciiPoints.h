#pragma once

#include "math/Vector3.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QIODevice;

// The text form of a point shared by every ASCII export: X, Y and Z with four
// decimals, each followed by one blank, then the value when there is one,
// then a line end. Independent of the user's locale.
// matrix (row-major 4 x 4, null for none) maps (x, y, z, 1) as a column
// vector; X, Y and Z are the first three results.
void writeAsciiPointLine(
    std::ostream& out, const Vector3f& point, const double* matrix, bool withValue, unsigned value);

// Replaces the contents of out by the non-empty fields of text separated by
// any of the delimiters.
void tokenize(std::vector<std::string>& out, const std::string& text, const std::string& delimiters);

// Reads a number as the C library's strtod does in the C locale (always '.'
// as the decimal point, whatever the user's locale). Answers the number and
// sets end to the first character not used (end == text when no number
// could be read).
double parseDouble(const char* text, const char** end);

// A std::ostream that writes into a QIODevice, so that the stream writers
// can fill a QSaveFile. Check good() after flush() to learn of a failed write.
class DeviceOStream : public std::ostream {
public:
    explicit DeviceOStream(QIODevice& device);
    ~DeviceOStream() override;

private:
    std::unique_ptr<std::streambuf> buffer;
};
