#include "scanimage/ScanObject.h"

int ScanObject::readAsciiScaled(const std::string&, double) { return 0; }
int ScanObject::readAscii(const std::string&) { return 0; }
int ScanObject::open(const std::string&, const std::list<LoadBox>&, bool, float) { return 0; }
int ScanObject::openFile(const std::string&, bool, float) { return 0; }
int ScanObject::readXYZimPart(const std::string&, int, int, int, int) { return 0; }
int ScanObject::readSimpleScanFile(const std::string&, bool) { return 0; }
bool ScanObject::isStatusOk() { return false; }
void ScanObject::setScannerPose(const Vector3d&, const Vector3d&) {}
void ScanObject::getWindow(int&, int&, int&, int&) {}
void ScanObject::getAngles(bool, float&, float&, int&, int&, int&) {}
int ScanObject::saveQJC(const std::string&, int, int) { return 0; }
int ScanObject::getValidPoint(int, int, Vector3f&) { return 0; }
bool ScanObject::getPointInRange(int, int, double, double, Vector3f&) { return false; }
int ScanObject::setLimits(int, int, int, int, int) { return 0; }
void ScanObject::setTitle(const std::string&) {}
int ScanObject::getIntValue() { return 0; }
void ScanObject::removeTarget(const std::string&) {}
bool ScanObject::insertTarget(const Target&) { return false; }
void ScanObject::renameTarget(const std::string&, const std::string&) {}
void ScanObject::clearAllTargets() {}
void ScanObject::clearExtraTargets() {}
bool ScanObject::isRegistered() { return false; }
bool ScanObject::transformTargetsInto(const TargetMap&, TargetMap&, const double*) { return false; }
void ScanObject::markTarget(const std::string&) {}
void ScanObject::updateTarget(const std::string&, const Target&) {}
void ScanObject::copyTargetsInto(TargetMap&) {}
bool ScanObject::reservedQuery(int, int) { return false; }
int ScanObject::countFlaggedTargets() { return 0; }
TargetMap* ScanObject::getTargetList() { return nullptr; }
int ScanObject::applyAndSave(const std::string&, const Vector3d&, const Vector3d&) { return 0; }
void ScanObject::refresh() {}
bool ScanObject::isNarrowScan() { return false; }
int ScanObject::getCount() { return 0; }
bool ScanObject::projectToImage(int, int, Vector3f&, Vector3f&, double&, double&, double&, double&, double&, int&)
{
    return false;
}
std::list<std::string> ScanObject::getTargetNames() { return {}; }
