#pragma once
// RegistrationMatcher: the rigid pose of a viewpoint from pairs of model
// objects, one object of each pair in the viewpoint being registered (the
// unregistered side, in the viewpoint's own frame) and one elsewhere in the
// model (the reference side, in the frame of the viewpoint's parent, the
// world view). The i-th object of a type on one side pairs with the i-th of
// that type on the other side; points, pipes, planes and spheres take part,
// any other type is left out.
//
// What each pair contributes:
//   point, sphere  its position or centre (a position pair)
//   pipe, plane    its axis or unit normal (a direction whose sign the
//                  search chooses, since a fit gives either way round)
//   two pipes      the middle of their common perpendicular, when their
//                  axes are not parallel (a position pair)
//   three planes   their common point, without pipes (a position pair)
// Three or more positions also give the directions of their first triangle
// (two sides and the normal), which fix the rotation where centred
// positions alone lie in one plane. A pair whose object on either side has
// no geometry (a placeholder object) is left out on both sides.
//
// A solution is accepted when the solve found a rotation, the mean residual
// r satisfies 0 < r < 0.04 with no single pair beyond 0.1, and every
// position pair lands within the registration threshold of its reference.

#include "math/Vector3.h"

#include <memory>
#include <vector>

class RotVkNode;
class ThreeDEntity;

// One object of a working list.
struct MatchObject {
    // The working copy (type and geometry in its own frame); not owned.
    ThreeDEntity* object = nullptr;
    // Where the original lives; pseudo-points made from it go there too.
    RotVkNode* host = nullptr;
    // The object's frame in its host node's, and the host node's frame in
    // the side's frame; row-major, translation in the last row, row vectors.
    double inNode[16];
    double nodeToSide[16];

    MatchObject();
};

// The result codes: the messages of the registration table by number.
enum RegistrationMatchCode {
    MatchTooFewObjects = 0,
    MatchNoFit = 1,
    MatchNotEnoughInformation = 2,
    MatchSucceeded = 3
};

class RegistrationMatcher {
public:
    // threshold: the registration threshold in metres.
    explicit RegistrationMatcher(double threshold);
    ~RegistrationMatcher();
    RegistrationMatcher(const RegistrationMatcher&) = delete;
    RegistrationMatcher& operator=(const RegistrationMatcher&) = delete;

    // Matches the two working lists; a RegistrationMatchCode. On success
    // rotation (rotation vector) and translation carry the viewpoint's
    // frame into the world view's.
    int run(std::vector<MatchObject> reference, std::vector<MatchObject> unregistered);

    Vector3d rotation { 0, 0, 0 };
    Vector3d translation { 0, 0, 0 };
    double residual = -1.0;
    // Set when a solve met geometry that fixes no rotation.
    bool degenerate = false;
    // The pseudo-points put into the model (only points, one or two pairs),
    // reference side first; the model owns them.
    std::vector<ThreeDEntity*> pseudoPoints;

private:
    double threshold;
    // Pseudo-points of points that are in no node: they live as long as
    // the matcher.
    std::vector<std::unique_ptr<ThreeDEntity>> detached;
};

// The 4x4 (row vectors) carrying the frame of node into the frame of
// ancestor (node itself or one above it); the identity for the same node.
void nodeFrameIn(const RotVkNode* node, const RotVkNode* ancestor, double* out);
// A working-list entry for object, placed in the frame of side (an
// ancestor of the original's host node): geometry from copy, frame from
// original.
MatchObject matchObjectOf(ThreeDEntity* copy, ThreeDEntity& original, const RotVkNode* side);
