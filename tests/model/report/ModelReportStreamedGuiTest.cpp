// A report whose objects are read as it streams past goes through the
// program's own open and save whole: opened, saved and opened again it is
// the same model, a second save is the same bytes, and what it holds that
// the program does not read (a group it cannot read, an element it does not
// know, a faulty pipe, a pipe's comment and unknown attribute) comes back as
// the report had it.
#include "UnreadReportFixture.h"
#include "model/ModelObjectsText.h"

#include "support/FileBytes.h"

#include <string>

namespace streamedgui {

std::string pipe(const std::string& name, const std::string& inside = "", const std::string& attributes = "")
{
    return "<Model:pipe name=\"" + name + "\" radius=\"0.05\"" + attributes
        + "><Model:start>0,0,1</Model:start><Model:end>1.5,0.25,1</Model:end>" + inside + "</Model:pipe>\n";
}

using StreamedReportSave = UnreadReportTest;

TEST_F(StreamedReportSave, AReportReadAsItStreamsPastIsSavedWhole)
{
    const std::string unknown = "<Model:tank name=\"T-1\">" + pipe("K1") + "</Model:tank>";
    const std::string oddGroup = "<Model:group name=\"odd\" type=\"x\">" + pipe("G1") + "</Model:group>";
    const std::string faulty = "<Model:pipe name=\"bad\"><Model:start>0,0,0</Model:start></Model:pipe>";
    const std::string body = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n"
        + pipe("A&amp;B&#x41;", "", " type=\"7\" colour=\"1,0,0.5\" hidden=\"1\"")
        + "<Model:group name=\"run\" flags=\"2\"><Model:property key=\"line\" value=\"L-1\"/>"
          "<Model:cone name=\"C1\" radius=\"0.1\" endRadius=\"0.05\"><Model:start>0,0,0</Model:start>"
          "<Model:end>0,0,1</Model:end></Model:cone><Model:group name=\"inner\" "
          "transform=\"1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1\">"
        + pipe("P2", "", " transform=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\"") + "</Model:group>"
        + pipe("P3", "<!-- checked -->") + pipe("P4", "", " insulation=\"50 mm\"") + faulty + "</Model:group>\n"
        + oddGroup + "\n" + unknown + "\n<Model:point name=\"X1\"><Model:position>1,2,3</Model:position>"
          "</Model:point>\n<Model:placeholder name=\"H1\" type=\"12\"/>\n</model>\n";
    const std::string path = folder("models") + "/plant.ovr";
    orvtest::writeBytes(path, QByteArray::fromStdString(body));

    std::string opened;
    {
        std::unique_ptr<Scene> model = open(path);
        opened = modeltext::describeModel(*model->world);
    }
    for (const char* name : { "A&BA", "C1", "P2", "P3", "P4", "X1", "H1" })
        EXPECT_NE(opened.find(name), std::string::npos) << name << "\n" << opened;
    const QByteArray first = openAndSave(path);
    const std::string saved = first.toStdString();
    for (const std::string& kept : { unknown, oddGroup, faulty, std::string("<!-- checked -->"),
             std::string("insulation=\"50 mm\"") })
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\n" << saved;
    {
        std::unique_ptr<Scene> model = open(path);
        EXPECT_EQ(modeltext::describeModel(*model->world), opened);
    }
    EXPECT_EQ(openAndSave(path), first);
}

} // namespace streamedgui
