/*
 * Holds a fitted cylinder as a radius and an axis segment, fills it from a fit's parameter array
 * or from given ends, and puts it into words. One message callback serves all instances:
 * construction installs the console printer when none is set, and describe sends its text there on
 * request.
 */
#include "fitting/CylinderCore.h"

#include "fitting/AlgebraicFit.h"
#include "services/MessageKind.h"

FitCoreMessageFunction cylinderCoreMessageCallback = nullptr;

void setCylinderCoreMessageCallback(FitCoreMessageFunction function) { cylinderCoreMessageCallback = function; }
FitCoreMessageFunction cylinderCoreMessageFunction() { return cylinderCoreMessageCallback; }

CylinderCore::CylinderCore()
{
    if (!cylinderCoreMessageCallback)
        cylinderCoreMessageCallback = fitCorePrintToConsole;
}

CylinderCore::CylinderCore(const double* params)
    : CylinderCore()
{
    radius = params[2];
    axisStart = Vector3d(params[3], params[4], params[5]);
    direction = anglesToDirection(params[0], params[1]);
    // The end is taken before normalising, so the segment is as long as the vector the angles
    // gave; only the stored direction is brought to unit length.
    axisEnd = axisStart + direction;
    normalise(direction);
}

void CylinderCore::setCylinder(double r, const Vector3d& start, const Vector3d& end)
{
    radius = r;
    axisStart = start;
    axisEnd = end;
}

void CylinderCore::copyCylinder(const CylinderCore& other)
{
    radius = other.radius;
    axisStart = other.axisStart;
    axisEnd = other.axisEnd;
    direction = other.direction;
    extraInt = other.extraInt;
    extraValue = other.extraValue;
    messageRow = other.messageRow;
}

char* CylinderCore::describe(bool show)
{
    const std::string diameterText = fitCoreFormatNumber(2.0 * radius, 0);
    const std::string lengthText = fitCoreFormatNumber(length(axisEnd - axisStart), 0);
    const std::string startText = fitCorePointText(axisStart);
    const std::string endText = fitCorePointText(axisEnd);
    const std::string unitText = fitCoreUnitSuffix();
    char* text = fitCoreFillTemplate(fitDescriptionTemplates[CylinderDescription].text,
        { "[Class CylinderCore]", diameterText, lengthText, startText, unitText, endText, unitText },
        { direction.x, direction.y, direction.z });
    // The callback can be set back to null after construction, so it is tested again here.
    if (show && text && cylinderCoreMessageCallback)
        cylinderCoreMessageCallback(text, MessageInformation);
    return text;
}
