// The point-list imports: ASCII points, point records and gridded points,
// the named-point, point-list and tunnel-profile files of the views, and
// survey files in their four layouts.
// The first byte picks the importer, the rest is the file.
#include "FuzzSupport.h"

#include "scanimage/NamedPoints.h"
#include "scanimage/SurveyPoints.h"
#include "scanimage/XYZim.h"

#include <map>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string path = fuzz::writeInput(data + 1, size - 1, "points.txt");
    XYZim image;
    std::map<std::string, Vector3d> named;
    std::vector<Vector3d> points;
    std::vector<TunnelProfileRecord> profiles;
    switch (data[0] % 7) {
    case 0:
        image.importAsciiPoints(path, 0.001);
        break;
    case 1:
        image.importPointRecords(path);
        break;
    case 2:
        image.importAsciiGrid(path);
        break;
    case 3:
        readNamedPoints(path, named);
        break;
    case 4:
        readPointsList(path, points);
        break;
    case 5:
        readTunnelProfiles(path, profiles);
        break;
    default:
        // The layout follows the file name: every layout reads the same bytes.
        for (const char* suffix : {".K", ".QJsurvey", ".crd", ".txt"}) {
            const std::string named = fuzz::writeInput(data + 1, size - 1, std::string("survey") + suffix);
            readSurveyPoints(named);
        }
        break;
    }
    fuzz::clearFolder();
    return 0;
}
