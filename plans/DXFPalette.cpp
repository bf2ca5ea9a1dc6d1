#include "plans/DXFPalette.h"

#include <array>
#include <cmath>

namespace {

// The fully saturated colour of a hue (degrees, a multiple of 15) at
// brightness 255; the rising or falling channel is truncated, so 15 degrees
// gives (255, 63, 0).
std::array<int, 3> hueColour(int degrees)
{
    const int segment = degrees / 60;
    const double f = (degrees % 60) / 60.0;
    const int up = static_cast<int>(255 * f);
    const int down = static_cast<int>(255 * (1 - f));
    switch (segment) {
    case 0: return {255, up, 0};
    case 1: return {down, 255, 0};
    case 2: return {0, 255, up};
    case 3: return {0, down, 255};
    case 4: return {up, 0, 255};
    default: return {255, 0, down};
    }
}

std::array<DXFRgb, 256> buildPalette()
{
    std::array<DXFRgb, 256> p{};
    const unsigned char named[10][3] = {{0, 0, 0}, {255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255},
        {0, 0, 255}, {255, 0, 255}, {255, 255, 255}, {65, 65, 65}, {128, 128, 128}};
    for (int n = 0; n < 10; ++n)
        p[n] = {named[n][0], named[n][1], named[n][2]};
    const int brightness[5] = {255, 189, 129, 104, 79};
    for (int n = 10; n < 250; ++n) {
        const int k = n - 10;
        const int v = brightness[(k % 10) / 2];
        const std::array<int, 3> full = hueColour((k / 10) * 15);
        unsigned char c[3];
        for (int i = 0; i < 3; ++i) {
            const int dark = full[i] * v / 255;
            // The pale variant lies two thirds of the way to the grey of the
            // same brightness: 11 is (255, 170, 170), 19 is (79, 53, 53).
            const int channel = (k % 2) ? static_cast<int>(std::lround(dark + (v - dark) * 2.0 / 3.0)) : dark;
            c[i] = static_cast<unsigned char>(channel);
        }
        p[n] = {c[0], c[1], c[2]};
    }
    const unsigned char greys[6] = {51, 80, 105, 130, 190, 255};
    for (int n = 250; n < 256; ++n)
        p[n] = {greys[n - 250], greys[n - 250], greys[n - 250]};
    return p;
}

} // namespace

DXFRgb dxfPaletteEntry(int n)
{
    static const std::array<DXFRgb, 256> palette = buildPalette();
    return palette[static_cast<unsigned>(n) & 255u];
}
