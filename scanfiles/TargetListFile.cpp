// The target files written beside a scan: the binary ".tgt" list of the main
// targets and its ".asc" text listing, and reading a ".tgt" list back into
// one of the scan's target lists.
#include "scanfiles/ScannerScan.h"

#include "math/Strings.h"
#include "services/FileNames.h"
#include "services/MessageKind.h"
#include "services/SaveFile.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <iomanip>
#include <locale>
#include <sstream>
#include <vector>

namespace {

void writeTriple(std::ostream& out, float x, float y, float z)
{
    out << x << "," << y << "," << z;
}

} // namespace

int ScannerScan::saveTargetList(const std::string& path)
{
    const std::string tgtName = endsWithNoCase(path, ".tgt") ? path : changeExtension(path, ".tgt");
    // Written to a temporary file that replaces an existing list only when
    // it is complete.
    QSaveFile tgt(toQtFileName(tgtName));
    if (!tgt.open(QIODevice::WriteOnly)) {
        objectStatus = ScanNoWritePermission;
        scannerScanMessage(writeFailureReason(tgtName, tgt.errorString().toStdString()).c_str(), MessageError);
        return objectStatus;
    }
    if (!hasIntensity()) {
        // Without an intensity image there are no located targets to write;
        // a list already on disc is kept.
        tgt.cancelWriting();
        objectStatus = ScanNothingToWrite;
        return objectStatus;
    }
    QDataStream stream(&tgt);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setVersion(QDataStream::Qt_3_3);
    writeTargetList(stream, targets);
    if (stream.status() != QDataStream::Ok || !commitSaveFile(tgt)) {
        tgt.cancelWriting();
        objectStatus = ScanWriteError;
        scannerScanMessage(scanStatusText(ScanWriteError), MessageError);
        return objectStatus;
    }

    // The listing is a convenience: a failure to write it is not reported.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(8);
    if (!targets.empty())
        out << "Targets in target List\n";
    for (const auto& entry : targets) {
        const Target& t = entry.second;
        t.print(out);
        out << std::fixed << std::setprecision(8);
        const int column = static_cast<int>(t.pixelX);
        const int row = static_cast<int>(t.pixelY);
        int rawColumn = 0;
        int rawRow = 0;
        imageToRawPixel(column, row, rawColumn, rawRow);
        Vector3f point(0.0f, 0.0f, 0.0f);
        computePoint(column, row, point);
        out << t.name << " " << rawColumn << " " << rawRow << " " << t.azimuth << " " << t.elevation << " ";
        writeTriple(out, t.position.x, t.position.y, t.position.z);
        out << " ";
        writeTriple(out, point.x, point.y, point.z);
        out << "\n";
    }
    if (!secondTargets.empty()) {
        out << "\nReference targets used for calibration\n";
        for (const auto& entry : secondTargets) {
            entry.second.print(out);
            out << std::fixed << std::setprecision(8);
        }
    }
    QSaveFile asc(toQtFileName(changeExtension(tgtName, ".asc")));
    if (asc.open(QIODevice::WriteOnly)) {
        const std::string text = out.str();
        if (asc.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()))
            commitSaveFile(asc);
        else
            asc.cancelWriting();
    }
    return ScanFileWriteOk;
}

int ScannerScan::saveTargets(const std::string& path)
{
    const int result = saveTargetList(path);
    if (result == ScanFileWriteOk) {
        secondTargets.clear();
        secondTargets = targets;
    }
    return result;
}

int ScannerScan::readTargetFile(const std::string& path, int list)
{
    QFile file(toQtFileName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        objectStatus = ScanCannotOpen;
        scannerScanMessage(formatMessage(scanStatusText(ScanCannotOpen), stripPath(path.c_str())), MessageError);
        return objectStatus;
    }
    QDataStream stream(&file);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setVersion(QDataStream::Qt_3_3);
    // The count and every record are checked before anything is added.
    std::vector<Target> records;
    if (!readTargetList(stream, records)) {
        objectStatus = ScanUnknownFormat;
        scannerScanMessage(scanStatusText(ScanUnknownFormat), MessageError);
        return objectStatus;
    }
    for (const Target& target : records)
        addTarget(target, list == 1);
    return ScanOperationOk;
}

int ScannerScan::loadReferenceTargets(const std::string& path)
{
    return readTargetFile(path, 1);
}
