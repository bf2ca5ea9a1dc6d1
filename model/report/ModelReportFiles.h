#pragma once
// The files a model report names and keeps beside it. Its mesh files, as
// its reader opens them: each is judged by where it leads (a link out of
// the report's folder is outside it), read only when it is a regular file,
// and read once however many meshes name it; what they take together counts
// against the report's budget before any is read. Its companions (the
// surfaces it wrote beside itself), its lock and what saves that died left
// beside it (ModelReport.h declares those).

#include <map>
#include <memory>
#include <string>
#include <vector>

class Mesh;
class ReportFile;
struct ModelReportData;

// Finishes what a save of the report left when its program died, while this
// program holds the report's save lock (clearStaleModelReportFiles); the
// files removed or put back. A file the report names is never taken for a
// left-over, whatever its name; when the report is there and cannot be
// read, nothing is touched.
std::vector<std::string> clearStaleFilesOf(const ReportFile& reportFile, bool* lastSaveLost = nullptr);

class ReportSurfaces {
public:
    // Judges every mesh file the data names from reportFolder. False, with
    // why not (a clause that follows "it"), when the distinct files pass
    // maxReportMeshBytes together; a file that cannot be used on its own
    // only keeps the meshes that name it unread (surface says why).
    bool prepare(const ModelReportData& data, const std::string& reportFolder, std::string& whyNot);
    // The mesh read from the file a mesh names, shared with every other
    // mesh naming the same file; null with why not ("its file ... is a
    // FIFO"). path gets the file read.
    std::shared_ptr<Mesh> surface(const std::string& recorded, std::string& path, std::string& whyNot);

private:
    struct File {
        std::string path; // as the report's folder gives it
        std::string real; // where it leads; "" when it cannot be used
        std::string fault;
    };
    std::string folder;
    std::map<std::string, File> named; // by recorded name
    std::map<std::string, std::shared_ptr<Mesh>> read; // by real path
};
