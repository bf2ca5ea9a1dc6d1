/*
 * Gives the virtual operations of ScanObject defaults that do no work, so a class joined with it
 * can override just those it supports. Each default ignores its arguments and returns 0, false,
 * null, an empty list or nothing at all. Output references are left as they were, so a caller must
 * set them beforehand or check the result.
 */
#include "scanimage/ScanObject.h"

int ScanObject::readAsciiScan(const std::string&, double) { return 0; }
int ScanObject::readAsciiPoints(const std::string&) { return 0; }
int ScanObject::openScan(const std::string&, const std::list<LoadBox>&, bool, float) { return 0; }
int ScanObject::openScanWithoutBoxes(const std::string&, bool, float) { return 0; }
int ScanObject::readImgScan(const std::string&, int, int, int, int) { return 0; }
int ScanObject::readImgFile(const std::string&, bool) { return 0; }
bool ScanObject::isLoaded() { return false; }
void ScanObject::setScannerPose(const Vector3d&, const Vector3d&) {}
// There is no result to test: the four values keep whatever the caller put in them.
void ScanObject::getWindowWords(int&, int&, int&, int&) {}
void ScanObject::getAngularExtent(bool, float&, float&, int&, int&, int&) {}
int ScanObject::saveScan(const std::string&, int, int) { return 0; }
// The 0 tells the caller that out holds no point.
int ScanObject::getValidPoint(int, int, Vector3f&) { return 0; }
bool ScanObject::getPointWithinRange(int, int, double, double, Vector3f&) { return false; }
int ScanObject::setLimits(int, int, int, int, int) { return 0; }
void ScanObject::setIniDirectory(const std::string&) {}
int ScanObject::getOverviewFactor() { return 0; }
void ScanObject::removeTarget(const std::string&) {}
bool ScanObject::insertTarget(const Target&) { return false; }
void ScanObject::renameTarget(const std::string&, const std::string&) {}
void ScanObject::clearAllTargets() {}
void ScanObject::clearExtraTargets() {}
bool ScanObject::isRegistered() { return false; }
// On this false nothing has been added to the output map.
bool ScanObject::transformTargetsInto(const TargetMap&, TargetMap&, const double*) { return false; }
void ScanObject::markTarget(const std::string&) {}
void ScanObject::updateTarget(const std::string&, const Target&) {}
void ScanObject::copyTargetsInto(TargetMap&) {}
bool ScanObject::reservedQuery(int, int) { return false; }
int ScanObject::countRegistrationTargets() { return 0; }
// Callers must be ready for null, as there is no map behind the default.
TargetMap* ScanObject::getTargetMap() { return nullptr; }
int ScanObject::setPoseAndSave(const std::string&, const Vector3d&, const Vector3d&) { return 0; }
void ScanObject::refresh() {}
bool ScanObject::isNarrowHalf() { return false; }
int ScanObject::getScannerModel() { return 0; }
// On this false none of the eight outputs has been written.
bool ScanObject::getPixelGeometry(int, int, Vector3f&, Vector3f&, double&, double&, double&, double&, double&, int&)
{
    return false;
}
std::list<std::string> ScanObject::listLinkedScanFiles() { return {}; }
