// ASCII point exports of XYZim images.

#include "scanimage/AsciiPoints.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/XYZim.h"
#include "scanimage/XYZimFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

int XYZim::exportAscii(const std::string& path, bool withValue, int step)
{
    if (path.find(".asc") == std::string::npos) {
        status = ScanBadWriteExtension;
        xyzimMessage(scanStatusText(ScanBadWriteExtension), 0);
        return status;
    }
    // An XYZim image carries no clouds of its own, so the whole image (or
    // its partial area) is what goes out.
    if (xyzimMessage(
            "There Are No Active Clouds\nThe Whole Image/ any partial area selected will be exported as ascii", 3)
        == 0)
        return -1;
    {
        QFile existing(QString::fromStdString(path));
        if (existing.open(QIODevice::ReadOnly)) {
            existing.close();
            status = ScanFileExists;
            if (xyzimMessage(scanStatusText(ScanFileExists), 3) == 0)
                return status;
        }
    }
    // Without points there is nothing to list: say so instead of leaving an
    // empty file where the user expects points.
    if (!header.hasXYZ || !xyz) {
        status = ScanNothingToWrite;
        xyzimMessage(scanStatusText(ScanNothingToWrite), 0);
        return status;
    }
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        status = ScanNoWritePermission;
        xyzimMessage(scanStatusMessage(ScanNoWritePermission, path).c_str(), 0);
        return status;
    }
    bool ok;
    {
        DeviceOStream out(file);
        writeAsciiPoints(out, nullptr, false, withValue, step);
        out.flush();
        ok = out.good();
    }
    if (!ok || !file.commit()) {
        if (!ok)
            file.cancelWriting();
        status = ScanNoWritePermission;
        xyzimMessage(scanStatusMessage(ScanNoWritePermission, path).c_str(), 0);
        return status;
    }
    status = ScanWriteOk;
    return status;
}

void XYZim::writeAsciiPoints(std::ostream& stream, const double* matrix, bool cloudsOnly, bool withValue, int step)
{
    status = ScanWriteOk;
    // Only the clouds were asked for, and an XYZim image has none.
    if (cloudsOnly || !header.hasXYZ || !xyz)
        return;
    const uint16_t* values = !withValue ? nullptr : intensity ? intensity : extra;
    int c0, r0, c1, r1;
    getActiveRegion(c0, r0, c1, r1);
    // A partial area is whatever the user drew; keep it inside the image.
    c0 = std::clamp(c0, 0, header.width);
    c1 = std::clamp(c1, c0, header.width);
    r0 = std::clamp(r0, 0, header.height);
    r1 = std::clamp(r1, r0, header.height);
    if (step < 1)
        step = 1;
    for (int r = r0; r < r1; r += step)
        for (int c = c0; c < c1; c += step) {
            if (!isPixelValid(r, c))
                continue;
            const long long i = static_cast<long long>(r) * header.width + c;
            writeAsciiPointLine(stream, xyz[i], matrix, values != nullptr, values ? values[i] : 0);
        }
}
