/*
 * Keeps a plane as a normal and a distance, and reports it as text through one message callback
 * shared by all planes.
 */
#include "fitting/PlaneCore.h"

#include "services/MessageKind.h"

FitCoreMessageFunction planeCoreMessageCallback = nullptr;

void setPlaneCoreMessageCallback(FitCoreMessageFunction function) { planeCoreMessageCallback = function; }
FitCoreMessageFunction planeCoreMessageFunction() { return planeCoreMessageCallback; }

PlaneCore::PlaneCore()
{
    // The two-argument constructor gets here too, by delegation. A callback set to null therefore
    // stays null only until the next plane is built.
    if (!planeCoreMessageCallback)
        planeCoreMessageCallback = fitCorePrintToConsole;
}

PlaneCore::PlaneCore(const Vector3d& n, double d)
    : PlaneCore()
{
    normal = n;
    distance = d;
}

PlaneCore::~PlaneCore() { items.deleteAll(true); }

void PlaneCore::copyPlane(const PlaneCore& other)
{
    normal = other.normal;
    distance = other.distance;
}

void PlaneCore::setPlane(double nx, double ny, double nz, double d)
{
    normal = Vector3d(nx, ny, nz);
    distance = d;
}

void PlaneCore::flip()
{
    // Both signs must change together: z = 5, held as (0, 0, 1) and 5, becomes (0, 0, -1) and -5,
    // the same points.
    normal = -normal;
    distance = -distance;
}

char* PlaneCore::describe(bool show)
{
    const std::string distanceText = fitCoreFormatNumber(distance, 0);
    const std::string thicknessText = fitCoreFormatNumber(0.0, 0);
    char* text = fitCoreFillTemplate(fitDescriptionTemplates[PlaneDescription].text,
        { "[Class PlaneCore]", distanceText, thicknessText }, { normal.x, normal.y, normal.z });
    if (show && text && planeCoreMessageCallback)
        planeCoreMessageCallback(text, MessageInformation);
    return text;
}
