// ASCII point exports of XYZim images.

#include "scanimage/AsciiPoints.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/XYZim.h"
#include "scanimage/XYZimFile.h"
#include "services/FileNames.h"
#include "services/MessageKind.h"
#include "services/SaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

// Lists the points of an image as lines of text, either in a new file, after asking the user, or
// on a stream the caller already has open. The file export settles the cloud list, the questions
// and the temporary file, then shares one point writer with the stream form. That writer walks
// either the visible clouds or the active region and sends each chosen pixel to
// writeAsciiPointLine. It sets status to ScanWriteOk on entry, so the file export sets its own
// final status after the commit.
int visibleCloudCount(const List<CloudMask>* clouds)
{
    int count = 0;
    if (clouds)
        for (ListNode<CloudMask>* node = clouds->head; node; node = node->next)
            count += node->item->visible ? 1 : 0;
    return count;
}

} // namespace

int XYZim::exportAscii(const std::string& path, bool withValue, int step, List<CloudMask>* clouds)
{
    if (!clouds)
        clouds = &cloudMasks;
    if (path.find(".asc") == std::string::npos) {
        status = ScanBadWriteExtension;
        xyzimMessage(scanStatusText(ScanBadWriteExtension), MessageError);
        return status;
    }
    const bool withClouds = visibleCloudCount(clouds) > 0;
    const char* question = withClouds
        ? "There Are Active Clouds\nThese will be exported as ascii"
        : "There Are No Active Clouds\nThe Whole Image/ any partial area selected will be exported as ascii";
    // Declining here answers -1 and leaves status as it was; the later exits return the status
    // they set.
    if (xyzimMessage(question, MessageWarningYesNo) == 0)
        return -1;
    {
        QFile existing(toQtFileName(path));
        if (existing.open(QIODevice::ReadOnly)) {
            existing.close();
            // Set before the question so that a "no" returns it. After a "yes" one of the exits
            // below replaces it.
            status = ScanFileExists;
            if (xyzimMessage(scanStatusText(ScanFileExists), MessageWarningYesNo) == 0)
                return status;
        }
    }
    // Without points there is nothing to list: say so instead of leaving an
    // empty file where the user expects points.
    if (!header.hasXYZ || !xyz) {
        status = ScanNothingToWrite;
        xyzimMessage(scanStatusText(ScanNothingToWrite), MessageError);
        return status;
    }
    QSaveFile file(toQtFileName(path));
    if (!file.open(QIODevice::WriteOnly)) {
        status = ScanNoWritePermission;
        xyzimMessage(writeFailureReason(path, file.errorString().toStdString()).c_str(), MessageError);
        return status;
    }
    bool ok;
    {
        // The stream lives only in this block, so it is gone before the commit. The flush comes
        // before good() so that a failure on the last buffered bytes counts too.
        DeviceOStream out(file);
        writeAsciiPointsTitled(out, nullptr, withClouds, withValue, step, clouds, "Saving " + path);
        out.flush();
        ok = out.good();
    }
    const std::string reason = commitSaveFileOrReason(file, ok, path);
    if (!reason.empty()) {
        status = ScanNoWritePermission;
        xyzimMessage(reason.c_str(), MessageError);
        return status;
    }
    status = ScanWriteOk;
    return status;
}

void XYZim::writeAsciiPoints(
    std::ostream& stream, const double* matrix, bool cloudsOnly, bool withValue, int step, List<CloudMask>* clouds)
{
    if (!clouds)
        clouds = &cloudMasks;
    writeAsciiPointsTitled(stream, matrix, cloudsOnly, withValue, step, clouds, "Writing ASCII file");
}

void XYZim::writeAsciiPointsTitled(std::ostream& stream, const double* matrix, bool cloudsOnly, bool withValue,
    int step, List<CloudMask>* clouds, const std::string& title)
{
    status = ScanWriteOk;
    if (!header.hasXYZ || !xyz)
        return;
    // Intensity is preferred and the extra layer stands in for it. With neither, or without
    // withValue, the pointer stays null and the lines are written without a value.
    const uint16_t* values = !withValue ? nullptr : intensity ? intensity : extra;
    auto writePixel = [&](int r, int c) {
        const long long i = static_cast<long long>(r) * header.width + c;
        writeAsciiPointLine(stream, xyz[i], matrix, values != nullptr, values ? values[i] : 0);
    };

    if (cloudsOnly) {
        if (!clouds)
            return;
        int total = 0;
        for (ListNode<CloudMask>* node = clouds->head; node; node = node->next)
            if (node->item->visible)
                total += node->item->pointCount;
        // A result of 0 means the meter is ours. Otherwise one is already running, and our steps
        // go on from one past its current position.
        const bool ownMeter = scanProgressBegin(title, total) == 0;
        const unsigned base = ownMeter ? 0u : static_cast<unsigned>(scanProgressQuery() + 1);
        if (!ownMeter)
            scanProgressStep(base, total, false);
        unsigned rowsDone = 0;
        for (ListNode<CloudMask>* node = clouds->head; node; node = node->next) {
            const CloudMask& cloud = *node->item;
            if (!cloud.visible)
                continue;
            // Every pixel of the rectangle, whatever the cloud's steps; the
            // rectangle is kept inside the image.
            const int c0 = std::clamp(cloud.column0, 0, header.width);
            // A cloud may hang over the edge: with an image width of 100, column0 = 90 and a cloud
            // width of 20 give columns 90 to 99. Using c0 as the lower bound keeps the range from
            // turning negative.
            const int c1 = std::clamp(cloud.column0 + cloud.width, c0, header.width);
            const int r0 = std::clamp(cloud.row0, 0, header.height);
            const int r1 = std::clamp(cloud.row0 + cloud.height, r0, header.height);
            // rowsDone runs on from cloud to cloud, so the meter does not jump back when the next
            // cloud starts.
            for (int r = r0; r < r1; ++r, ++rowsDone) {
                scanProgressStep(base + rowsDone);
                for (int c = c0; c < c1; ++c)
                    if (cloud.contains(r, c))
                        writePixel(r, c);
            }
        }
        if (ownMeter)
            scanProgressEnd();
        return;
    }

    int c0, r0, c1, r1;
    getActiveRegion(c0, r0, c1, r1);
    // A partial area is whatever the user drew; keep it inside the image.
    c0 = std::clamp(c0, 0, header.width);
    c1 = std::clamp(c1, c0, header.width);
    r0 = std::clamp(r0, 0, header.height);
    r1 = std::clamp(r1, r0, header.height);
    // A step of 0 would keep both loops below on the same pixel for ever.
    if (step < 1)
        step = 1;
    // Thinning counts from the corner of the region: columns 10 to 19 with step 4 give 10, 14 and
    // 18.
    for (int r = r0; r < r1; r += step)
        for (int c = c0; c < c1; c += step)
            if (isPixelValid(r, c))
                writePixel(r, c);
}
