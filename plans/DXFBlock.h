#pragma once
// A BLOCK definition of a DXF drawing: its entities compiled into a display
// list of their own, which INSERTs call by number.

#include "math/List.h"
#include "math/Vector3.h"
#include "plans/DXFEntity.h"

#include <string>

class DXFBlock : public MyNode {
public:
    List<DXFEntity> entities; // in file order; owned
    int index = -67; // display-list number
    std::string name = "*** NAMELESS ***";
    Vector3f basePoint;

    DXFBlock() = default;
    DXFBlock(const DXFBlock&) = delete;
    DXFBlock& operator=(const DXFBlock&) = delete;
    // Deletes the entities and, when one was made, the display list.
    ~DXFBlock() override;

    // Compiles every entity into list index; needs the GL context of the
    // plan view (without one nothing is compiled).
    void compile();
    bool isCompiled() const { return compiled; }

private:
    bool compiled = false;
};
