#include "model/entities/ArObjectType.h"

namespace {
struct TypeName {
    int code;
    const char* name;
};

const TypeName typeNames[] = {
    { ArUNKNOWN, "ArUNKNOWN" },
    { ArDISHED_END, "ArDISHED_END" },
    { ArCONE, "ArCONE" },
    { ArSPHERE, "ArSPHERE" },
    { ArFLANGE, "ArFLANGE" },
    { ArBEND, "ArBEND" },
    { ArPIPE, "ArPIPE" },
    { ArPOINT, "ArPOINT" },
    { ArPLANE, "ArPLANE" },
    { ArCBEAM, "ArCBEAM" },
    { ArIBEAM, "ArIBEAM" },
    { ArLBEAM, "ArLBEAM" },
    { ArTBEAM, "ArTBEAM" },
    { ArSQUARE_SECTION, "ArSQUARE_SECTION" },
    { ArUSER_DEFINED_PROFILE, "ArUSER_DEFINED_PROFILE" },
    { ArMESH, "ArMESH" },
    { ArDMESH, "ArDMESH" },
    { ArUNIVERSAL_BEAM, "ArUNIVERSAL_BEAM" },
    { ArUNIVERSAL_COLUMN, "ArUNIVERSAL_COLUMN" },
    { ArCHANNEL, "ArCHANNEL" },
    { ArANGLE, "ArANGLE" },
    { ArROUND_SECTION, "ArROUND_SECTION" },
};
} // namespace

const char* arObjectTypeName(int code)
{
    for (const TypeName& t : typeNames)
        if (t.code == code)
            return t.name;
    return nullptr;
}
