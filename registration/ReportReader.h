#pragma once
// The reading of a model report (".ovr") for the registration report
// viewer: the tree of the model, its tolerance, its viewpoints, their scan
// images and, for each image, its targets and survey points, with every
// displacement judged against the tolerance. Widget-free, so that the
// viewer's panes are made from it and the reader can be tested and fuzzed
// on its own.
//
// The file is read with QXmlStreamReader, namespace processing off:
// elements are told apart by their qualified names ("Target:name"), as the
// model-report writer spells them (ModelReportNames.h).

#include <QString>

#include <memory>
#include <vector>

class QIODevice;

// What a node of the report knows besides its texts; the viewer's items
// keep it too.
struct ReportNodeState {
    int itemId = 0;
    QString details; // one line per XML attribute: name, TAB, value
    // The colour flags, the first set wins: beyond red, near orange, within
    // dark green, partly matched blue.
    bool beyondTolerance = false;
    bool nearTolerance = false;
    bool withinTolerance = false;
    bool partlyMatched = false;
    // A displacement, with what it is judged by: d and the target's range.
    bool isValue = false;
    double displacement = 0.0;
    double range = 10.0;
    // What the image's matched targets said of it: 0 nothing, 1 too few
    // matched (red), 2 some unmatched (blue).
    int imageVerdict = 0;
};

struct ReportNode : ReportNodeState {
    QString label; // column 0
    QString value; // column 1
    // The tolerance node: its value can be edited.
    bool editable = false;
    bool expanded = false;
    ReportNode* parent = nullptr;
    std::vector<std::unique_ptr<ReportNode>> children;
};

struct ReportTree {
    std::vector<std::unique_ptr<ReportNode>> roots;
    // From the "tolerance" element, else the defaults given to the reader.
    double tolerance = 0.0;
    bool scaleWithRange = false;
    // Why the input is not a readable report; empty when it is.
    QString problem;
};

// Reads the report from input into tree (what was read before a fault
// stays); false when it could not be parsed. The tolerance and its rule
// start as the defaults, for a report without a "tolerance" element.
bool readReportTree(QIODevice& input, ReportTree& tree, double defaultTolerance, bool defaultScaleWithRange);

// The colour rule: 0 within (|d| < T), 1 near (T <= |d| < 2T), 2 beyond.
// With scaleWithRange and a range above 10 m, d becomes atan(d / range) and
// T |atan(0.1 T)|.
int judgeDisplacement(double displacement, double range, double tolerance, bool scaleWithRange);

// The number a text starts with, as a tolerance edit is read ("0.5.1"
// gives 0.5, an empty text 0).
double reportLeadingNumber(const QString& text);

// Sets the flag of node and of every ancestor.
void markReportNodeUpwards(ReportNode* node, bool ReportNodeState::*flag);
