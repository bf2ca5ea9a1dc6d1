#pragma once
// Survey files: named surveyed points in one of four text layouts, chosen by
// the file name (the first test that matches, case as written):
//   ".K" / ".k"   four header lines, then "name ? x y z" lines; offset kept
//   ".QJsurvey"   points after a "Units" line: "name ? x y z", inches unless
//                 the unit names "Metres" (a "Units" line alone means metres)
//   ".crd"        "name x y z" on every line; offset kept
//   otherwise     "? name x y z" between "POINTS" and "END POINTS"
// Tokens are the runs between any of '"', blank, tab, ',', ';', '(' and ')'.
// A line ends at '\n'; a carriage return before it is dropped. Numbers are
// read in the C locale.

#include "math/Vector3.h"

#include <map>
#include <string>
#include <vector>

enum class SurveyReadStatus {
    Read,       // the points (possibly none) were read
    CannotOpen, // the file could not be opened
    BadLine     // a data line was short or not a number: nothing kept
};

struct SurveyPointRead {
    SurveyReadStatus status = SurveyReadStatus::Read;
    // Name -> position (metres, the offset already taken off), in name order;
    // a name read twice keeps every position.
    std::multimap<std::string, Vector3d> points;
    // Subtracted from every point; (0,0,0) unless a ".crd" or ".K" file lies
    // far from the origin.
    Vector3d offset;
    // Whether the offset becomes the model's origin offset (".crd", ".K").
    bool setsOriginOffset = false;
    // The 1-based number of the line refused (BadLine).
    int badLine = 0;
    // "CRD file contains bad data at line %d" or its survey form, filled.
    std::string message;
};

// Reads a survey file by the rules above.
SurveyPointRead readSurveyPoints(const std::string& path);
// The same from text; name picks the layout as the file name would.
SurveyPointRead parseSurveyText(const std::string& name, const std::string& text);

// The names that occur more than once, sorted, each once.
std::vector<std::string> repeatedSurveyNames(const std::multimap<std::string, Vector3d>& points);

// The offset kept by a survey whose points span [minimum, maximum]: when any
// coordinate of the centre lies beyond 1600 in size, each centre coordinate
// truncated towards zero to a multiple of 10; else (0,0,0).
Vector3d surveyOffsetFor(const Vector3d& minimum, const Vector3d& maximum);
