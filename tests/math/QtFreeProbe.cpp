// Built against orv_math alone: the geometry library must compile and link
// without Qt, so that its code can be used where Qt is not at hand. The
// program fails when Qt's headers reached its include path or a Qt library
// was linked into it (it is linked without --as-needed, so every library on
// its link line is loaded).

#include "math/MatFunctions.h"
#include "math/Strings.h"

#include <cstdio>
#include <fstream>
#include <string>

#if __has_include(<QtCore/qglobal.h>) || __has_include(<qglobal.h>)
constexpr bool qtHeadersVisible = true;
#else
constexpr bool qtHeadersVisible = false;
#endif

int main()
{
    int failures = 0;
    if (qtHeadersVisible) {
        std::puts("Qt headers are on the include path of a user of orv_math");
        ++failures;
    }
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libQt") != std::string::npos) {
            std::printf("a Qt library is linked with orv_math: %s\n", line.c_str());
            ++failures;
            break;
        }
    }
    // Something of the library itself, so that it is really linked.
    double m[9];
    expToMat3(Vector3d(0, 0, 0.5), m);
    if (getFileName("a/b.qjc") != "b.qjc")
        ++failures;
    return failures == 0 ? 0 : 1;
}
