#pragma once
// The shaded drawing of a mesh held in a vertex buffer and an index buffer
// (see MeshDraw.cpp): a vertex per face in use, in slot order, carrying its
// grey (and a few more where a corner has none near), and per face the
// corners of an outline copy and a fill copy as 16-bit indices counted from
// the base vertex of the face's block; and the runs of faces that one
// facing draws for the camera of the last frame.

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
        int firstSlot; // the mesh's face slot of the first face
    };

    unsigned buffer = 0;      // the vertices
    unsigned indexBuffer = 0; // six indices a face
    bool usable = true;       // false when the buffers could not be filled
    // The greys as the bytes of a frame of 8 bits a colour (16 bytes a
    // vertex), or as floats (24 bytes) for any other frame.
    bool byteGreys = false;
    // The faces in the buffer are those in use, in slot order (the mesh's
    // own table tells which): their number and the last one's slot.
    int faceTotal = 0;
    int lastFace = 0;
    // Per block of faces, the vertex its indices count from.
    std::vector<int> blockBase;
    int vertexTotal = 0;

    std::vector<Run> runs;
    double camera[20] = {}; // projection x model view, then the viewport
    bool runsValid = false;

    // Sub-draws of one run: index counts, offsets into the index buffer and
    // base vertices.
    std::vector<int> counts, bases;
    std::vector<const void*> offsets;
};
