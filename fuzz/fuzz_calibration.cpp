// Calibration key files and the calibration ini a raw reader looks up.
#include "FuzzSupport.h"

#include "scanfiles/CalibrationRecord.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, "calibration.ini");
    CalibrationRecord record;
    record.readKeyFile(path.c_str());
    fuzz::clearFolder();
    return 0;
}
