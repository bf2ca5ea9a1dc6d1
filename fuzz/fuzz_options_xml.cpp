// The user's options file: any bytes must give either the parsed document or
// the empty one with the bad file set aside, never a crash.
#include "FuzzSupport.h"

#include "services/OptionsXmlDocument.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, "options.xml");
    {
        OptionsXmlDocument doc(path);
        std::string text;
        double real = 0;
        int number = 0;
        doc.readString("General", "Name", text);
        doc.readReal("General", "Scale", real);
        doc.readInt("Units", "Length", number);
        doc.readHistoryString("Files");
        std::vector<std::string> extensions;
        std::string folderName;
        bool editable = false;
        doc.readFileType("Scans", folderName, extensions, editable);
    }
    fuzz::clearFolder();
    return 0;
}
