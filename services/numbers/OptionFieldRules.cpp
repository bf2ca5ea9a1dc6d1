// The fields of the Global Options window a number is typed into, with
// their rules, by option key.
#include "services/numbers/OptionFieldRules.h"

#include "services/numbers/ReadNumber.h"

#include <utility>
#include <vector>

namespace {

using KeyedRules = std::vector<std::pair<std::string, NumberFieldRule>>;

// Each field's rule in its own sense: a size above 0, a count from where it
// means something, every one finite.
const KeyedRules& optionRules()
{
    static const KeyedRules rules = [] {
        KeyedRules r;
        const auto size = [&r](const char* key, const char* name) {
            r.emplace_back(key, sizeFieldRule(name, false, "m"));
        };
        const auto count = [&r](const char* key, const char* name, double lower, double upper, const char* units) {
            r.emplace_back(key, countFieldRule(name, upper, units, lower));
        };
        // The Paths page's rows edited in place.
        size("UsefulRange", "Useful Range");
        size("SizeOfScanSitesInPlan", "Size of Scan Sites in Plan");
        size("FlatTargetSize", "Flat Target Size");
        size("SphereTargetSize", "Sphere Target Diameter");
        count("DefaultBubbleZoom", "Default Bubble Zoom", 1, 32, "");
        count("Default2DWindowZoom", "Default 2D Window Zoom", 1, 32, "");
        for (const char* key : {"DefaultBubbleSizeX", "DefaultBubbleSizeY"})
            count(key, "Default Bubble Size (width x height)", 1, 32767, "pixels");
        for (const char* key : {"Default2DWindowSizeX", "Default2DWindowSizeY"})
            count(key, "Default 2D Window Size (width x height)", 1, 32767, "pixels");
        for (const char* key : {"DefaultWindowSizeX", "DefaultWindowSizeY"})
            count(key, "Default 3D Window Size (width x height)", 1, 32767, "pixels");
        count("GlobalPointSize", "3D Point Size", 1, 5, "pixels"); // as the 3D views draw points
        count("StatusAreaFontSize", "Status Message Font Size", 1, 100, "points");
        count("DecimalPlaces", "Decimal Places", 0, 16, ""); // more than a double holds mean nothing
        // Set in the font chooser, whose size field takes these.
        count("AnnotationFontSize", "Annotation Font Size", 1, 500, "points");
        // The Miscellaneous page: clipping counts whole, clipping planes
        // lengths; never a negative count or plane.
        count("defaultRangeClippingNear", "Miscellaneous->2-D Scan->Range Clipping->Near", 0, 65535, "");
        count("defaultRangeClippingFar", "Miscellaneous->2-D Scan->Range Clipping->Far", 0, 65535, "");
        count("defaultIntensityClippingLow", "Miscellaneous->2-D Scan->Intensity Clipping->Low", 0, 65535, "");
        count("defaultIntensityClippingHigh", "Miscellaneous->2-D Scan->Intensity Clipping->High", 0, 65535, "");
        r.emplace_back("defaultClippingPlanesNear", NumberFieldRule{"Miscellaneous->3-D Model->Clipping Planes->Near",
                                                                    true, 0.0001, 1e100, NumberGuardLimits::Exact, ""});
        r.emplace_back("defaultClippingPlanesFar", NumberFieldRule{"Miscellaneous->3-D Model->Clipping Planes->Far",
                                                                   true, 0.0001, 1e100, NumberGuardLimits::Exact, ""});
        r.emplace_back("defaultFlyingSensitivity", NumberFieldRule{"Miscellaneous->3-D Model->Flying Sensitivity",
                                                                   false, 0.0001, 10000, NumberGuardLimits::Exact, ""});
        return r;
    }();
    return rules;
}

} // namespace

std::optional<NumberFieldRule> optionFieldRule(const std::string& key)
{
    for (const auto& [k, rule] : optionRules())
        if (k == key)
            return rule;
    return std::nullopt;
}

std::string readStoredOption(const std::string& key, const std::string& stored, double* value)
{
    const std::optional<NumberFieldRule> rule = optionFieldRule(key);
    if (!rule)
        return std::string();
    // The file holds metres and a decimal point, whatever the user's units
    // and locale.
    NumberGuardSettings plain;
    plain.shownSeparator = '.';
    plain.localeSeparator = '.';
    return readNumberFieldText(stored, *rule, plain, value);
}
