#pragma once
// What the fit tests read of the model and of the log: the objects of a
// kind the model holds, and the figures a fit's text gives.

#include "math/Vector3.h"
#include "model/scenetree/RotVkNode.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace fitresults {

// Every object of the model of that kind, not erased.
template <class T> std::vector<T*> modelObjects(RotVkNode* world)
{
    std::vector<T*> found;
    world->traverseTreeSum(
        [&found](ThreeDEntity* top) {
            return RotVkNode::traverseObjectTreeSum(top, [&found](ThreeDEntity* e) {
                if (auto* object = dynamic_cast<T*>(e); object && !object->isErased())
                    found.push_back(object);
                return 0;
            });
        },
        1);
    return found;
}

// The three numbers of the first "[x, y, z]" after key in text; NaN when
// there is none.
inline Vector3d tripleAfter(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return Vector3d(std::nan(""), std::nan(""), std::nan(""));
    const char* p = text.c_str() + at + key.size();
    while (*p && *p != '[')
        ++p;
    double v[3] = { std::nan(""), std::nan(""), std::nan("") };
    for (double& value : v) {
        if (!*p)
            break;
        char* next = nullptr;
        value = std::strtod(p + 1, &next);
        p = next;
    }
    return Vector3d(v[0], v[1], v[2]);
}

// The number after the first occurrence of key in text; NaN without it.
inline double numberAfter(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    return at == std::string::npos ? std::nan("") : std::atof(text.c_str() + at + key.size());
}

} // namespace fitresults
