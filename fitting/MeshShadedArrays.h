#pragma once
// The shaded drawing of a mesh held in one vertex buffer (see MeshDraw.cpp):
// per face in use, in slot order, an outline copy and a fill copy of the
// face, and the runs of faces that one polygon mode draws for the camera of
// the last frame.

#include <vector>

struct MeshShadedArrays {
    enum RunKind {
        FacingViewer, // outline copy facing the viewer: front faces as lines
        FacingAway,   // outline copy facing away: back faces as lines
        Alone,        // facing or clipping not sure: drawn as lines, then polygon
        OutOfView     // wholly beyond one plane of the view: draws nothing
    };
    struct Run {
        RunKind kind;
        int first; // face in the buffer
        int count;
    };

    unsigned buffer = 0;
    bool usable = true; // false when the buffer could not be filled
    // The greys as the bytes of a frame of 8 bits a colour (16 bytes a
    // vertex), or as floats (24 bytes) for any other frame.
    bool byteGreys = false;
    // The faces in the buffer are those in use, in slot order (the mesh's
    // own table tells which): their number and the last one's slot.
    int faceTotal = 0;
    int lastFace = 0;

    std::vector<Run> runs;
    double camera[20] = {}; // projection x model view, then the viewport
    bool runsValid = false;

    // Sub-draws of one run.
    std::vector<int> firsts, counts;
};
