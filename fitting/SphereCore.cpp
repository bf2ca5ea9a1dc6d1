/*
 * Holds a fitted sphere's radius and centre and fills a description template with them; the text
 * goes to the shared message function on request and back to the caller either way.
 */
#include "fitting/SphereCore.h"

#include "services/MessageKind.h"

FitCoreMessageFunction sphereCoreMessageCallback = nullptr;

void setSphereCoreMessageCallback(FitCoreMessageFunction function) { sphereCoreMessageCallback = function; }
FitCoreMessageFunction sphereCoreMessageFunction() { return sphereCoreMessageCallback; }

SphereCore::SphereCore()
{
    if (!sphereCoreMessageCallback)
        sphereCoreMessageCallback = fitCorePrintToConsole;
}

SphereCore::SphereCore(const double* params)
    : SphereCore()
{
    radius = params[0];
    centre = Vector3d(params[1], params[2], params[3]);
}

char* SphereCore::describe(bool show)
{
    const std::string radiusText = fitCoreFormatNumber(radius, 0);
    const std::string centreText = fitCorePointText(centre);
    char* text = fitCoreFillTemplate(fitDescriptionTemplates[SphereDescription].text,
        { "[Class SphereCore]", radiusText, centreText, fitCoreUnitSuffix() }, {});
    // The setter accepts null even after a sphere was built, so the function is tested again here;
    // without one, the text is only returned.
    if (show && text && sphereCoreMessageCallback)
        sphereCoreMessageCallback(text, MessageInformation);
    return text;
}
