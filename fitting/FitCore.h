#pragma once

#include "math/Vector3.h"

#include <string>
#include <vector>

// Base of the results the fit drivers hand out (PlaneCore, CylinderCore,
// SphereCore). A result is created with new by the driver and owned by the
// receiver, who deletes it through the virtual destructor. Each result can
// describe itself as HTML for the information panes; lengths in those texts go
// through one process-wide number formatter and unit suffix, so that the
// length units of the application can be installed in one place.

// Formats a length for the descriptions; the result stays valid until the
// next call. The int argument is passed on unused by the default.
using FitCoreNumberFormatter = const char* (*)(double value, int flags);
using FitCoreUnitSuffixFunction = const char* (*)();
// Message function of one result class (text, value).
using FitCoreMessageFunction = int (*)(const char* text, int value);

// Installed by the FitCore constructor while null.
extern FitCoreNumberFormatter fitCoreFormatNumber;
extern FitCoreUnitSuffixFunction fitCoreUnitSuffix;
void setFitCoreNumberFormatter(FitCoreNumberFormatter formatter);
void setFitCoreUnitSuffix(FitCoreUnitSuffixFunction suffix);
// The defaults: four decimals followed by " m" (locale-independent), and " m".
const char* fitCoreDefaultFormatNumber(double value, int flags);
const char* fitCoreDefaultUnitSuffix();
// Text and a line end on standard output; returns 1. The result classes
// install it as their message function while theirs is null.
int fitCorePrintToConsole(const char* text, int value);

// The description templates, {text, code} with code = row + 1 (0 in the last
// row). Rows 3, 4 and 5 describe cylinders, planes and spheres; the others
// belong to kinds that are modelled only as placeholders.
struct FitDescriptionRow {
    const char* text;
    int code;
};
extern const FitDescriptionRow fitDescriptionTemplates[13];

class FitCore {
public:
    // Rows of fitDescriptionTemplates.
    enum DescriptionRow {
        NotEnoughPoints = 0,
        EnoughPoints = 1,
        FitErrors = 2,
        CylinderDescription = 3,
        PlaneDescription = 4,
        SphereDescription = 5,
        ConeDescription = 6,
        BendDescription = 7,
        PointDescription = 8,
        FlangeDescription = 9,
        DishedEndDescription = 10,
        ExtrudedSectionDescription = 11,
        ExtrudedSectionShortDescription = 12
    };
    // Values of getFitType.
    enum FitType { GenericFit = 0, PlaneFit = 1, CylinderFit = 2, SphereFit = 3 };

    FitCore();
    virtual ~FitCore();
    virtual int getFitType() const { return GenericFit; }
    // A new text (delete[] by the caller) describing the fit in HTML; with
    // show true it is also passed to the class's message function with the
    // value 1. Null here.
    virtual char* describe(bool show);
};

// Fills a description template: %s takes the next of texts, %.4lf and %lf
// the next of numbers (four or six decimals, locale-independent), "%%" gives
// "%". Returns a copy in a new array of exactly its length plus one (delete[]
// by the caller), null when memory runs out.
char* fitCoreFillTemplate(const char* templ, const std::vector<std::string>& texts, const std::vector<double>& numbers);
// The text inside the brackets of a point field: the three coordinates, each
// through fitCoreFormatNumber with a trailing unit suffix removed, separated
// by ", "; the unit then follows the brackets once, as in "[1.0000, 2.0000,
// 3.0000] m".
std::string fitCorePointText(const Vector3d& point);
