// The parts of the CAD link's view side that need no view: the checks of
// the numbers a plug-in sends before a view acts on them, and the replies
// made of the program's own data.
#include "cadlink/CadViewLink.h"

#include "cadlink/CadReply.h"
#include "platform/Paths.h"
#include "scanimage/MappedStorage.h"
#include "services/ProgramInfo.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>

bool isCadPictureSizeAccepted(int width, int height)
{
    if (width < 0 || height < 0 || width > maxCadPictureSide || height > maxCadPictureSide)
        return false;
    return static_cast<long long>(width) * height * 4 <= sharedMapSize;
}

bool isCadVolumeSizeAccepted(double sx, double sy, double sz)
{
    for (double s : { sx, sy, sz })
        if (!std::isfinite(s) || s <= 0.0)
            return false;
    return true;
}

void sendCadVersion()
{
    writeCadInt(2);
    writeCadInt(380004);
    writeCadText(programName ? programName : "");
}

bool isCadVersionAccepted(int a, int b, int c, int d) { return a == 3 && b == 80 && c == 0 && d == 4; }

std::string cadInstallRoot()
{
    const QStringList arguments = QCoreApplication::arguments();
    const std::string started = arguments.isEmpty() ? std::string() : arguments.first().toStdString();
    return orv::platform::parentFolder(started);
}

int sendCellPathV7()
{
    writeCadText(cadInstallRoot() + "cellV7Libs\\");
    return 1;
}

int sendCellPathV8()
{
    writeCadText(cadInstallRoot() + "\\cellV8Libs\\");
    return 1;
}
