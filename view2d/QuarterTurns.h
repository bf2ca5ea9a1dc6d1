#pragma once
// The quarter turns of a canvas between the window image (X, Y), as shown,
// and the unrotated displayed image (u, v). The compiler draws unrotated
// pixel (u, v) where applyQuarterTurn puts it, and a pick is mapped back with
// undoQuarterTurn, so the two are exact integer inverses and a pick names the
// pixel drawn under the pointer. Rotation 1 is a quarter turn clockwise.

template <class T> inline void undoQuarterTurn(int rotation, T X, T Y, T imageWidth, T imageHeight, T& u, T& v)
{
    switch (rotation) {
    case 1:
        u = Y;
        v = imageWidth - 1 - X;
        break;
    case 2:
        u = imageWidth - 1 - X;
        v = imageHeight - 1 - Y;
        break;
    case 3:
        u = imageHeight - 1 - Y;
        v = X;
        break;
    default:
        u = X;
        v = Y;
        break;
    }
}

template <class T> inline void applyQuarterTurn(int rotation, T u, T v, T imageWidth, T imageHeight, T& X, T& Y)
{
    switch (rotation) {
    case 1:
        X = imageWidth - 1 - v;
        Y = u;
        break;
    case 2:
        X = imageWidth - 1 - u;
        Y = imageHeight - 1 - v;
        break;
    case 3:
        X = v;
        Y = imageHeight - 1 - u;
        break;
    default:
        X = u;
        Y = v;
        break;
    }
}
