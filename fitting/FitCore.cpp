/*
 * Turns the numbers of a fit into the HTML shown for it. A row of the template table supplies the
 * wording, fitCorePointText prepares the coordinate fields, and fitCoreFillTemplate merges texts
 * and numbers into a heap copy for the caller. Lengths depend on two process-wide function
 * pointers, which start null and are filled either by the setters or by the first FitCore
 * constructed.
 */
#include "fitting/FitCore.h"

#include "math/Strings.h"

#include <cstdio>
#include <cstring>
#include <new>

FitCoreNumberFormatter fitCoreFormatNumber = nullptr;
FitCoreUnitSuffixFunction fitCoreUnitSuffix = nullptr;

// Setting null brings the default back only when the next FitCore is constructed; until then
// fitCorePointText falls back to plain four-decimal numbers.
void setFitCoreNumberFormatter(FitCoreNumberFormatter formatter) { fitCoreFormatNumber = formatter; }

void setFitCoreUnitSuffix(FitCoreUnitSuffixFunction suffix) { fitCoreUnitSuffix = suffix; }

const char* fitCoreDefaultFormatNumber(double value, int)
{
    // One buffer serves all calls, so a caller that needs two lengths must copy the first before
    // asking for the second. Text beyond 63 characters is cut off.
    static char buffer[64];
    const std::string text = formatFixed(value, 4) + " m";
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    return buffer;
}

const char* fitCoreDefaultUnitSuffix() { return " m"; }

int fitCorePrintToConsole(const char* text, int)
{
    std::printf("%s\n", text ? text : "");
    // Flushed so that the line appears at once even when standard output is buffered, as into a
    // pipe.
    std::fflush(stdout);
    return 1;
}

// The row order must match FitCore::DescriptionRow, which indexes this table. Texts and numbers
// are counted separately: the cylinder row takes seven texts (name, diameter, length, then point
// and unit for each end) and three numbers for the direction.
const FitDescriptionRow fitDescriptionTemplates[13] = {
    { "Not enough points to fit the model.<br>Choose another cloud.", 1 },
    { "Enough points.", 2 },
    { "The minimum fit error is %lf;<br>the maximum fit error is %lf;<br>the fit error is %lf.", 3 },
    { "<b>Name:</b> %s<br><b>Type of fit</b>: CYLINDER<br><b>Diameter:</b> %s<br><b>Length:</b> %s<br>"
      "<b>Direction:</b> [%.4lf, %.4lf, %.4lf]<br><b>Start:</b> [%s]%s<br><b>End:</b> [%s]%s",
        4 },
    { "<b>Name:</b> %s<br><b>Type of fit:</b> PLANE<br><b>Normal:</b> [%.4lf, %.4lf, %.4lf]<br>"
      "<b>Distance:</b> %s<br><b>Thickness:</b> %s",
        5 },
    { "<b>Name:</b> %s<br><b>Type of fit:</b> SPHERE<br><b>Radius:</b> %s<br><b>Centre:</b> [%s]%s", 6 },
    { "<b>Name:</b> %s<br><b>Type of fit:</b> CONE<br><b>First diameter:</b> %s<br><b>Second diameter:</b> %s<br>"
      "<b>Length:</b> %s<br><b>Direction:</b> [%.4lf, %.4lf, %.4lf]<br><b>Start:</b> [%s]%s<br><b>End:</b> [%s]%s",
        7 },
    { "<b>Name:</b> %s<br><b>Type of fit:</b> BEND<br><b>Diameter:</b> %s<br><b>Bend radius:</b> %s<br>"
      "<b>Bend centre:</b> [%s]%s<br><b>Bend normal:</b> [%.4lf, %.4lf, %.4lf]<br><b>Start:</b> [%s]%s<br>"
      "<b>End:</b> [%s]%s",
        8 },
    { "<b>Name:</b> %s<br><b>Type of fit:</b> POINT<br><b>Position:</b> [%s]%s", 9 },
    { "<b>Name:</b> %s<br><b>Type of fit:</b> FLANGE<br><b>Diameter:</b> %s<br><b>Thickness:</b> %s<br>"
      "<b>Direction:</b> [%.4lf, %.4lf, %.4lf]<br><b>Start:</b> [%s]%s<br><b>End:</b> [%s]%s",
        10 },
    { "<b>Name:</b> %s<br><b>Type of fit:</b> DISHED-END<br>This is a dished-end of a pipe or cylinder.", 11 },
    { "<b>Name:</b> %s<br><b>Type of fit:</b> EXTRUDED SECTION<br><b>Model parameter string:</b> %s<br>"
      "<b>Extruded direction vector:</b> [%.4lf, %.4lf, %.4lf]<br><b>Side normal vector:</b> [%.4lf, %.4lf, "
      "%.4lf]<br><b>Start:</b> [%s]%s<br><b>End:</b> [%s]%s<br><b>Length:</b> %s<br><b>Profile height:</b> "
      "%s<br><b>Profile width:</b> %s",
        12 },
    { "<b>Name:</b> %s<br><b>Type of fit:</b> EXTRUDED SECTION<br><b>Model parameter string:</b> %s", 0 },
};

FitCore::FitCore()
{
    // Only a null pointer is replaced, so a formatter installed before the first result is kept.
    if (!fitCoreFormatNumber)
        fitCoreFormatNumber = fitCoreDefaultFormatNumber;
    if (!fitCoreUnitSuffix)
        fitCoreUnitSuffix = fitCoreDefaultUnitSuffix;
}

FitCore::~FitCore() = default;

char* FitCore::describe(bool) { return nullptr; }

char* fitCoreFillTemplate(const char* templ, const std::vector<std::string>& texts, const std::vector<double>& numbers)
{
    std::string out;
    size_t nextText = 0;
    size_t nextNumber = 0;
    try {
        // A null template gives an empty text, not a null result.
        for (const char* c = templ; c && *c; ++c) {
            if (*c != '%') {
                out += *c;
                continue;
            }
            if (std::strncmp(c, "%%", 2) == 0) {
                out += '%';
                c += 1;
            } else if (std::strncmp(c, "%s", 2) == 0) {
                // When the texts run out the placeholder vanishes from the output; surplus texts
                // are ignored. Numbers behave the same way.
                if (nextText < texts.size())
                    out += texts[nextText++];
                c += 1;
            } else if (std::strncmp(c, "%.4lf", 5) == 0) {
                if (nextNumber < numbers.size())
                    out += formatFixed(numbers[nextNumber++], 4);
                // One less than the five characters of the placeholder, as the loop's own
                // increment steps over the last.
                c += 4;
            } else if (std::strncmp(c, "%lf", 3) == 0) {
                if (nextNumber < numbers.size())
                    out += formatFixed(numbers[nextNumber++], 6);
                c += 2;
            } else {
                // An unrecognised placeholder is copied as it stands, starting with its percent
                // sign.
                out += *c;
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    char* copy = new (std::nothrow) char[out.size() + 1];
    if (copy)
        std::memcpy(copy, out.c_str(), out.size() + 1);
    return copy;
}

std::string fitCorePointText(const Vector3d& point)
{
    const char* suffix = fitCoreUnitSuffix ? fitCoreUnitSuffix() : "";
    const size_t suffixLength = suffix ? std::strlen(suffix) : 0;
    auto one = [&](double v) {
        // Copied into a string at once, because the next coordinate's call may overwrite the
        // formatter's buffer.
        std::string t = fitCoreFormatNumber ? fitCoreFormatNumber(v, 0) : formatFixed(v, 4);
        // With the defaults 1.5 becomes "1.5000 m"; the last two characters match " m", leaving
        // "1.5000". The length test comes first to keep the unsigned subtraction from wrapping,
        // and a text ending in anything else is left whole.
        if (suffixLength > 0 && t.size() >= suffixLength
            && t.compare(t.size() - suffixLength, suffixLength, suffix) == 0)
            t.erase(t.size() - suffixLength);
        return t;
    };
    return one(point.x) + ", " + one(point.y) + ", " + one(point.z);
}
