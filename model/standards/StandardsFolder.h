#pragma once
// The tables of a standards folder: every ".sta" file in the folder and in
// the folders in it (one level down, no deeper), in path order, read one at
// a time. A file that cannot be read is passed over with a log line naming
// it and the reason.

#include <map>
#include <memory>
#include <string>
#include <vector>

class StandardsTableData;

class StandardsFolderWalk {
public:
    explicit StandardsFolderWalk(const std::string& folder);

    // The next table of the folder with its category, discipline and
    // standard from its file; null when none is left.
    std::unique_ptr<StandardsTableData> next();
    // "<file>: <reason>" of every file passed over so far.
    const std::vector<std::string>& skipped() const { return skippedFiles; }

private:
    std::vector<std::string> files;
    std::size_t nextFile = 0;
    std::vector<std::string> skippedFiles;
};

// The table read from one file, its category the one the file names; null
// with the reason in why when it cannot be read.
std::unique_ptr<StandardsTableData> readStandardsTableOfFile(const std::string& path, std::string& why);

// The distinct standard names of the folder's tables per category, sorted.
std::map<int, std::vector<std::string>> standardNamesByCategory(const std::string& folder);
