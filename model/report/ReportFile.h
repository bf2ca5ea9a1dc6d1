#pragma once
// The one name of a model report: the clean absolute path of the file its
// name leads to, through links (the file's chain of links and the links of
// its folder). Every name of one report gives the same value, and from it
// come everything that goes by the report: its lock, its recovery copy, its
// companion folder and what saves of it that died left beside it. Names
// that differ in their ending or its case ("plant" and "plant.ovr",
// "plant.ovr" and "plant.OVR") are two reports, each with its own.

#include "services/SaveFile.h"

#include <string>
#include <vector>

class ReportFile {
public:
    ReportFile() = default;
    // The report name leads to; null for "" or for a chain of links that
    // never ends.
    explicit ReportFile(const std::string& name);

    bool isNull() const { return file.empty(); }
    // The clean absolute path; "" when null.
    const std::string& path() const { return file; }
    std::string folder() const;
    std::string fileName() const;

    // The lock file programs hold while they have the report open or save
    // it (DocumentLock): "plant.ovr.olk".
    std::string lockFile() const;
    // The folder of the files only this report names (its meshes'
    // surfaces): "plant.ovr-meshes".
    std::string companionFolder() const;
    // The first name of its recovery copy: "plant.recovery.ovr".
    std::string recoveryCopy() const;
    // What saves of this very report that died left: new contents they
    // staged and old contents they kept aside, of the report itself and of
    // the files in its companion folder (when that folder is its own).
    // Nothing of any other report, whatever its name. Only meaningful while
    // no save of the report runs (under its save lock).
    std::vector<SaveSet::LeftOver> leftOvers() const;

    bool operator==(const ReportFile& other) const { return file == other.file; }
    bool operator!=(const ReportFile& other) const { return file != other.file; }

private:
    std::string file;
};

// Whether two names name one report (or one file): ReportFile of each.
bool sameReport(const std::string& a, const std::string& b);
