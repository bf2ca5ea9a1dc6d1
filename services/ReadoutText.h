#pragma once
// The rules every readout keeps, whichever window writes it (a measurement
// in the Log Window, a pick on the status line): a length is given with its
// unit, one blank apart from its number ("0.5006 m", never "0.5006  m" and
// never a bare "2.306433" after "Dist."). Lengths get their unit from
// formatLengthString or withLengthUnit (LengthUnits.h), which keep them; this
// is how a text as the user sees it is checked against them.

#include <string>

// Why the text, as shown (plain text, markup taken off), breaks a rule:
// "" when it keeps them all, else what breaks one and where.
std::string readoutTextFault(const std::string& shown);
