// The DXF reader's diagnostic files.
#include "plans/DXFReader.h"

// Opens the four diagnostic streams for a read, closes them and writes the summary lines.
// openDumps leaves all four closed when dumpEnabled is false, and the writers test is_open before
// they write, so that one flag turns the output off.
void DXFReader::openDumps()
{
    // Calling open on a stream that is still open fails, so files left from an earlier read are
    // closed first, even when dumping is off.
    closeDumps();
    if (!dumpEnabled)
        return;
    summaryFile.open("DXFFileSummary.dat", std::ios::out | std::ios::trunc);
    entityFile.open("DXFEntityData.dat", std::ios::out | std::ios::trunc);
    referencesFile.open("DXFBlockReferences.dat", std::ios::out | std::ios::trunc);
    tablesFile.open("DXFTableAttributes.dat", std::ios::out | std::ios::trunc);
    summaryFile << "DXF File Summary\n================\nThis file was created by member functions of class "
                   "DXFReader.\n\n";
    entityFile << "DXF Entity Data\n===============\nThis file was created by functions within file dxfClasses.\n\n";
    referencesFile << "DXF Block References\n====================\nThis file was created by member functions of "
                      "class DXFReader.\n\n";
    tablesFile << "DXF Layer Attributes\n====================\nThis file was created by member functions of class "
                  "DXFReader.\n\n";
    summaryFile << "*** Start of DXF File *** at line 1\n";
}

void DXFReader::closeDumps()
{
    for (std::ofstream* f : {&summaryFile, &entityFile, &referencesFile, &tablesFile})
        if (f->is_open())
            f->close();
}

void DXFReader::summary(const std::string& text)
{
    if (summaryFile.is_open())
        summaryFile << indent << text << "\n";
}
