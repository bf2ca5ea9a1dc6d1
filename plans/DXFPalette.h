#pragma once
// The AutoCAD Color Index palette of DXF colour numbers: 256 entries of
// (red, green, blue) in 0..255.
//
//   0 black; 1 to 7 red, yellow, green, cyan, blue, magenta, white;
//   8 (65, 65, 65) and 9 (128, 128, 128);
//   10 to 249 the 24 hues in steps of 15 degrees from red, ten entries each:
//     brightness 255, 189, 129, 104, 79, the even entry fully saturated and
//     the odd one its pale variant;
//   250 to 255 the greys 51, 80, 105, 130, 190, 255.

struct DXFRgb {
    unsigned char r, g, b;
};

// Entry n of the palette; n must lie in 0..255.
DXFRgb dxfPaletteEntry(int n);
