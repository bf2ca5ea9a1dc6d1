// The model exports of the File menu, from the running program with the
// sample model open and a pipe in it: each writes the file the user names,
// or says before it asks for a name that it cannot.
#include "ProgramFixture.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>

#include <string>

TEST(Exports, EveryExportWritesTheFileNamedOrSaysBeforeItAsksThatItCannot)
{
    struct Case {
        const char* action;
        const char* file; // written where the user names it; null: refused before a name is asked
        const char* refusal; // what the refusal says
    };
    // (STL, VRML and IGRIP have no writer either, but their dialogs keep the
    // options' file types: they say so on the status line before the dialog,
    // as the tests of the export dialogs' folders show.)
    const Case cases[] = {
        { "fileExportSatCurrentVersionAction", nullptr,
            "SAT Model export is not available in this version: no file would be written." },
        { "fileExportSatVersion4Action", nullptr,
            "SAT Model export is not available in this version: no file would be written." },
        { "fileExportLayerCurrentVersionAction", nullptr,
            "Layer export is not available in this version: no file would be written." },
        { "fileExportLayerVersion16Action", nullptr,
            "Layer export is not available in this version: no file would be written." },
        { "fileExportModelInfoAction", "copy.ovr", nullptr },
    };
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    ASSERT_NE(view, nullptr);
    // A pipe for the model exports to hold.
    RotVkNode* station = view->getBaseNode()->getViewpoints(ViewpointSet::Scan)[0];
    view->nameEntityInNode(new PipeObject(Vector3d(0, 2, 0), Vector3d(0, 2, 1), 0.05, station), station, "P1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        QAction* action = mainWindow->action(c.action);
        ASSERT_NE(action, nullptr);
        program.clearBoxes();
        program.lastDialogFolder = QStringLiteral("<none>");
        const std::string path = c.file ? program.home.file(std::string("exports/") + c.file) : std::string();
        if (c.file) {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program.home.file("exports"))));
        }
        program.chooseFile(c.file ? path : program.home.file("exports/never.txt"));
        view->activateThreeDrawClass();
        action->trigger();
        if (c.file) {
            ASSERT_TRUE(orvtest::waitFor([&path] { return QFileInfo(QString::fromStdString(path)).size() > 0; }))
                << "nothing written; boxes: " << (program.boxes().empty() ? "none" : program.boxes().front());
            continue;
        }
        ASSERT_TRUE(orvtest::waitFor([&program] { return !program.boxes().empty(); }));
        EXPECT_EQ(program.boxes().front(), c.refusal);
        // No dialog asked for a name (the choice waiting for one is still
        // there to take back).
        EXPECT_EQ(program.lastDialogFolder, QStringLiteral("<none>"));
        program.chooseFile(std::string());
    }
}
