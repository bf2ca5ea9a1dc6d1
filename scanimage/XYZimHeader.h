#pragma once

#include <cstddef>
#include <cstdint>

// The version-4 header of .XYZim files, also the in-memory header of an
// XYZim image. 352 bytes, natural alignment; the file holds it in the byte
// order of the machine that wrote it.
struct XYZimHeader {
    int32_t byteOrder;          // 1 little-endian, 0 big-endian, 999 other
    int32_t version;            // 4
    char title[80];             // NUL-terminated
    int32_t width;              // columns
    int32_t height;             // rows
    double horizontalFieldOfView;
    double verticalFieldOfView;
    double direction[3];        // (0, 0, 1) in a new header
    int32_t captureTime[4];     // t0, seconds, minutes, hours
    int32_t captureDate[3];     // day, month (1 to 12), year
    uint8_t posePresent;
    uint8_t padding0[3];
    double position[3];
    double orientation[3];
    uint8_t hasIntensity;
    uint8_t hasRange;
    uint8_t hasXYZ;
    uint8_t padding1;
    int32_t xyzPrecision;       // 0 float, 1 double
    int32_t numberOfBits;
    uint8_t padding2[4];
    double ambiguityInterval;   // metres
    double standOffRange;
    int32_t maskCount;          // used by the length check
    int32_t maskCountRead;      // used by the mask reader
    int32_t reserved0;
    uint8_t reserved1[12];
    int32_t reserved2;
    uint8_t reserved3;
    uint8_t padding3[3];
    int32_t reserved4[18];

    // The header of a new image: the machine's byte-order value, version 4,
    // direction (0, 0, 1) and zeros elsewhere.
    void setDefaults();
};

static_assert(sizeof(XYZimHeader) == 352, "XYZim header layout");
static_assert(offsetof(XYZimHeader, width) == 88, "XYZim header layout");
static_assert(offsetof(XYZimHeader, captureTime) == 136, "XYZim header layout");
static_assert(offsetof(XYZimHeader, posePresent) == 164, "XYZim header layout");
static_assert(offsetof(XYZimHeader, position) == 168, "XYZim header layout");
static_assert(offsetof(XYZimHeader, hasIntensity) == 216, "XYZim header layout");
static_assert(offsetof(XYZimHeader, xyzPrecision) == 220, "XYZim header layout");
static_assert(offsetof(XYZimHeader, ambiguityInterval) == 232, "XYZim header layout");
static_assert(offsetof(XYZimHeader, maskCount) == 248, "XYZim header layout");
static_assert(offsetof(XYZimHeader, reserved2) == 272, "XYZim header layout");
static_assert(offsetof(XYZimHeader, reserved4) == 280, "XYZim header layout");

// The machine's byte-order value: 1 little-endian, 0 big-endian.
int machineByteOrder();
