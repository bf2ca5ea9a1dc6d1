#pragma once
// The objects file of File > Import Object: lines of text, each split into
// tokens at runs of the double quote, blank, tab, comma, semicolon and
// parentheses. Lines are counted from 0.
// - "Pipe" x1 y1 z1 x2 y2 z2 d: a pipe from (x1, y1, z1) to (x2, y2, z2),
//   both moved by the offset, of diameter d, named "Pipe" and the line's
//   number.
// - "Offset" x y z: the offset of the Pipe lines that follow ((0, 0, 0) at
//   first).
// Numbers read as atof reads them, in the C locale (text that is none: 0);
// the first token is compared exactly. Any other line changes nothing; a
// Pipe line with fewer than seven numbers, a number that is not finite or a
// diameter not greater than 0, and an Offset line with fewer than three
// numbers or one that is not finite, are passed over and listed.

#include "math/Vector3.h"

#include <string>
#include <vector>

struct ObjectsFilePipe {
    Vector3d start;
    Vector3d end;
    double diameter = 0.0;
    std::string name;
};

struct ObjectsFileContents {
    std::vector<ObjectsFilePipe> pipes;
    std::vector<int> skippedLines; // numbers of the short Pipe and Offset lines
};

ObjectsFileContents parseObjectsFile(const std::string& text);
