#pragma once
// How deep what a model keeps unread lies where a save writes it. The
// reader refuses a report whose elements nest deeper than maxReportDepth,
// and a kept element nests as deep inside itself as the report it came
// from had it: written inside a group the user has nested since, it may
// pass the bound. It is counted where it is written, so that no save
// writes a report the reader would refuse.

#include "model/report/UnreadElement.h"

#include <string>

// Why the element cannot be written as a child of an element of the report
// at level (the model element is level 1, its children level 2): in words
// for the user, naming it and how deep it would lie; "" when it can.
std::string unreadDepthProblem(const UnreadElement& element, int level);
