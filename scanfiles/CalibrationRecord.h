#pragma once
// The calibration values of one scanner unit: beam direction, mirror and
// cotangent corrections, elevation offsets per sample rate and mirror speed,
// encoder gains and phases, range to reference. Filled from the scanner key
// file (<serial>.ini in HOME) or, by the raw readers, from the calibration
// header parameters.

#include <string>

class ScanFile;

// atoi and atof of the calibration files, independent of the locale: leading
// blanks and a sign are accepted, parsing stops at the first character that
// does not fit, and a text without a number gives 0.
int calibrationAtoi(const std::string& text);
double calibrationAtof(const std::string& text);

class CalibrationRecord {
public:
    static constexpr int ValueCount = 31;
    // Positions in values.
    enum : int {
        Skew = 0,
        MirrorCorrection = 3,
        CotanCorrection = 4,
        AzimuthEncoderGain = 26,
        AzimuthEncoderPhase = 27,
        ElevationEncoderGain = 28,
        ElevationEncoderPhase = 29,
        RangeToReference = 30,
    };

    CalibrationRecord() { reset(); }

    // The defaults: skew (-1, 0, 0), range to reference 0.112, all else 0.
    void reset();
    // Reads the key file at path. False (record unchanged) when it cannot be
    // opened. A key without its value tokens at the end of the file leaves
    // its positions unchanged.
    bool readKeyFile(const char* path);
    // The elevation offset (radians) for a sample-rate code and a mirror
    // speed in revolutions per second; 0 for a combination without a value.
    double elevationOffsetFor(int filterBank, double velocity) const;
    // The HOME folder (the user's home folder when HOME is unset).
    static std::string homeFolder();
    // The key file of a scanner: the serial number and ".ini" in HOME.
    static std::string keyFileName(int scannerID);

    double values[ValueCount];
};
