#pragma once
// The sampled point cloud of a scan: a regular sub-grid of its image, each
// cell one pixel with its 3D point and a grey byte, drawn and picked in
// OpenGL and written as ASCII points.

#include "math/Vector3.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

class ImageMask;
class ScanObject;

// Progress hooks of the cloud modules (CartImage, thinning). main installs
// the progress meter's functions once; each may stay unset, which only skips
// its step.
using CloudProgressStart = int (*)(const std::string& title, int total, bool withCancel);
using CloudProgressUpdate = int (*)(unsigned step, int steps, bool absolute);
using CloudProgressText = void (*)(const std::string& text);
using CloudProgressKill = bool (*)();
using CloudProgressStep = int (*)();

CloudProgressStart setCartStartCallback(CloudProgressStart callback);
CloudProgressUpdate setCartUpdateCallback(CloudProgressUpdate callback);
CloudProgressKill setCartKillCallback(CloudProgressKill callback);
CloudProgressStep setCartStepCallback(CloudProgressStep callback);

class CartImage {
public:
    CartImage();
    ~CartImage();
    CartImage(const CartImage&) = delete;
    CartImage& operator=(const CartImage&) = delete;

    // Frees what the image held, then makes nCols x nRows zero cells sampling
    // pixel (originCol + i * colStep, originRow + j * rowStep) of a width x
    // height scan. False (the image left empty) for a negative cell count or
    // when memory runs out. The grey bytes are not initialised.
    bool allocate(int width, int height, int originCol, int originRow, int nCols, int nRows, int colStep,
                  int rowStep, ScanObject* scan);
    // Frees cells, grey bytes and selection; the geometry goes back to empty.
    // filled and selectedCount stay.
    void clear();
    bool isEmpty() const { return cells == nullptr; }

    // The point and grey byte of the cell that samples a linear pixel index of
    // the scan. A pixel outside the sampled window gives the zero point and
    // grey 0 instead of reading past the arrays.
    Vector3f& getPointAtPixel(Vector3f& out, int pixelIndex) const;
    uint8_t getGreyAtPixel(int pixelIndex) const;
    // Cell index of a linear pixel index, -1 outside the sampled window.
    int cellOfPixel(int pixelIndex) const;

    // Fills every cell from the scan. With limits the grey byte is the second
    // intensity scaled between intensityLow and intensityHigh and every cell
    // takes its computed point; without, only valid pixels set their point
    // and the grey byte is greyTable[intensity / 64].
    void fill(const uint8_t greyTable[1024], int unused, bool useLimits);
    // As fill, keeping only points whose range (metres) lies strictly between
    // nearRange and farRange unless allPoints is set.
    void fillInRange(double nearRange, double farRange, const uint8_t greyTable[1024], int unused, bool allPoints);
    void refillGrey(const uint8_t greyTable[1024], int unused);
    void setIntensityLimits(int low, int high, const uint8_t greyTable[1024], int unused);
    // 16 doubles, the GL model-view matrix of the view (column-major).
    void setTransform(const double m[16]);

    // GL_POINTS of the valid cells; mode 1 paints yellow-grey. The points
    // handed over are kept for the next frame while the cells, grey bytes,
    // mode and the scan's validity bits stay as they were. With a fixed
    // colour (R, G, B from 0 to 1) every point takes it, whatever the mode.
    void draw(int mode, const float* fixedColour = nullptr) const;
    // To be called after cells or grey bytes were written directly, so that
    // the next draw shows them; the members that write them say so
    // themselves.
    void contentChanged() { ++contentVersion; }
    // One named GL_POINTS block per valid cell (the name is the cell index).
    void drawForPicking(int unused, int tag);
    void getPickedPixel(int& column, int& row) const;

    bool allocateSelection();
    int clearSelection();
    void selectCell(int cell);
    bool isCellSelected(int cell) const;

    // Valid cells as "x y z [grey]" lines, each point carried by the row-major
    // 4 x 4 matrix M (column vectors), four decimals and a blank after each
    // number.
    void saveAscii(std::ostream& stream, const double M[16], bool withGrey) const;

    int cellCount() const { return nCols * nRows; }
    int selectionWordCount() const { return (cellCount() + 31) / 32; }

    int width = 0;
    int height = 0;
    int originCol = 0;
    int originRow = 0;
    int nCols = 0;
    int nRows = 0;
    int colStep = 1;
    int rowStep = 1;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    int pickedCell = 0;
    uint8_t* grey = nullptr;
    int intensityLow = 0;
    int intensityHigh = 65553;
    Vector3f* cells = nullptr;
    ScanObject* scan = nullptr;
    struct {
        int count = 0;
        int* data = nullptr;
    } auxiliary;
    uint32_t* selection = nullptr;
    int selectedCount = 0;
    double transform[16];
    uint8_t filled = 0;

private:
    struct DrawnPoints;
    // Gathers the valid points in drawing order into drawn.
    void gatherDrawnPoints(const ImageMask& mask, int mode) const;
    unsigned long long contentVersion = 0;
    mutable std::unique_ptr<DrawnPoints> drawn;

    // draw, one glVertex at a time.
    void drawPointByPoint(int mode, const float* fixedColour) const;
    // Pixel (column, row) of cell column i and cell row j.
    int pixelColumn(int i) const { return originCol + i * colStep; }
    int pixelRow(int j) const { return originRow + j * rowStep; }
};
