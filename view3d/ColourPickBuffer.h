#pragma once
// The colour-coded pick buffer of a view. A colour pick draws candidate i in
// the colour (i & 255, (i >> 8) & 255, (i >> 16) & 255) with the object's
// type as alpha over a white background, reads the frame once (colour and
// depth) with readBack, and then answers any number of objectAt and pointAt
// questions from memory until the buffer goes stale.

#include "math/Vector3.h"

#include <memory>
#include <vector>

class OglClass;
class ThreeDEntity;

class ColourPickBuffer {
public:
    // States: 0 empty or stale, 1 a fresh read-back, 4 a state that is only
    // ever reset.
    enum { stateEmpty = 0, stateFresh = 1, stateOther = 4 };

    explicit ColourPickBuffer(OglClass* owner);
    virtual ~ColourPickBuffer();
    ColourPickBuffer(const ColourPickBuffer&) = delete;
    ColourPickBuffer& operator=(const ColourPickBuffer&) = delete;

    // Frees any arrays, then allocates colour and depth for pixelCount
    // pixels; false, with no arrays, when memory runs out.
    bool allocate(int pixelCount);
    // Frees colour, depth and candidates.
    void release();
    // The frame size the next read-back covers (set with every resize).
    void setSize(int width, int height);

    // Reads the current matrices and viewport, then the whole width x height
    // frame of the bound frame buffer as RGBA bytes (and the depth as floats
    // when withDepth). A buffer whose arrays do not hold the frame reads
    // nothing and stays empty.
    void readBack(bool withDepth, int newState);
    // Reads the depth of the bound frame buffer alone, under the current
    // matrices and viewport, over the colours of the last read-back: a pass
    // that only sharpens the depth of what that read-back found. False (the
    // buffer left empty) when there are no colours of the frame's size to
    // keep.
    bool readDepthOnly(int newState);

    // The candidate whose colour is at window position (x, y) (y downwards);
    // subIndex receives the alpha byte. Null outside the frame, for a buffer
    // that is not fresh, on the white background and for a colour past the
    // candidate count.
    ThreeDEntity* objectAt(int x, int y, int& subIndex) const;
    // The 3D point under window position (x, y); false outside the frame, for
    // a buffer that is not fresh or holds no depth, and where nothing was
    // drawn (depth 1.0).
    bool pointAt(int x, int y, Vector3d& out) const;

    void setCandidates(std::vector<ThreeDEntity*> list) { candidates = std::move(list); }
    const std::vector<ThreeDEntity*>& getCandidates() const { return candidates; }
    int candidateCount() const { return int(candidates.size()); }

    int getState() const { return state; }
    void setState(int s) { state = s; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    OglClass* getOwner() const { return owner; }

private:
    bool holds(int x, int y) const;

    OglClass* owner;
    int state = stateEmpty;
    double modelView[16] = {};
    double projection[16] = {};
    int viewport[4] = {};
    int width = 0;
    int height = 0;
    int allocatedPixels = 0;
    std::unique_ptr<unsigned char[]> colour;
    std::unique_ptr<float[]> depth;
    bool depthRead = false;
    std::vector<ThreeDEntity*> candidates;
};
