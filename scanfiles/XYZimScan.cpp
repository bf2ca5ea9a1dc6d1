/*
 * Lets an in-memory image stand in as a scan object: each read is passed to the matching inherited
 * reader and its status returned unchanged. The outcome is also kept as the image's own status,
 * which isLoaded checks.
 */
#include "scanfiles/XYZimScan.h"

#include "scanimage/ScanStatus.h"

ScanProgressQueryCallback setScanProgressQueryCallback(ScanProgressQueryCallback callback)
{
    return setScanCancelCallback(callback);
}

XYZimScan::XYZimScan()
{
    setSourceKind(SourceImageFile);
    // The image's cloud host is the scan itself, so the pointer is valid exactly as long as the
    // object.
    cloudHost = this;
}

XYZimScan::~XYZimScan() = default;

XYZimScan& XYZimScan::copyFrom(const XYZim& other)
{
    assignFrom(other);
    return *this;
}

int XYZimScan::readAsciiScan(const std::string& path, double scale)
{
    return importAsciiPoints(path, scale);
}

int XYZimScan::readAsciiPoints(const std::string& path)
{
    return importPointRecords(path);
}

int XYZimScan::readImgScan(const std::string& path, int column0, int row0, int column1, int row1)
{
    return readXYZimPart(path, column0, row0, column1, row1);
}

int XYZimScan::readImgFile(const std::string& path, bool headerOnly)
{
    return readSimpleScanFile(path, headerOnly);
}

bool XYZimScan::isLoaded()
{
    return getStatus() == ScanReadOk;
}
