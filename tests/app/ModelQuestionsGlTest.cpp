// The questions that replace or offer a model, in the running program: each
// says what the model at stake holds the same way (its viewpoints and plans,
// its objects by kind, groups and pipe runs among them), a question before a
// model is replaced answers No to Return, and a recovery copy whose work is
// kept elsewhere is not offered again.
#include "PlantReport.h"
#include "ProgramFixture.h"

#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/RecoveryCopies.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

namespace {

// ORV_SAMPLE_SCAN names a scan file; the helpers that copy the sample model take its folder, so
// the file name is cut off here.
QString samplesFolder() { return QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(); }

// A file that cannot be opened gives the same empty array as an empty file, so two results
// compared as equal prove something only where the file is known to hold bytes.
QByteArray bytesAt(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool fileThere(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// The ASSERT inside needs a void function, and its failure ends only this helper: the caller runs
// on. The view must not be used after the call, as its model is gone.
void closeWithoutSaving(RunningProgram& program, threeDrawMulti_c* view)
{
    // The answer is registered before the close that raises the question.
    program.answer("has been modified", QStringLiteral("&Ignore"));
    view->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; }));
}

} // namespace

TEST(ModelQuestions, EachSaysWhatTheModelHoldsTheSameWayAndAReplaceAnswersNoToReturn)
{
    // The model at stake: the sample's with two pipe runs of 200 pipes.
    const std::string holds = "3 viewpoints, a plan, 400 pipes, 2 pipe runs";
    enum class Way { SaveAs, Export, SaveOverChanged };
    const struct {
        Way way;
        const char* what;
    } cases[] = {
        { Way::SaveAs, "Save As over another model's report" },
        { Way::Export, "Export > Model Report over another model's report" },
        { Way::SaveOverChanged, "Save over the model's report, changed on disk since" },
    };
    // Each case has its own RunningProgram, destroyed at the end of the pass, so neither boxes nor
    // a changed file reach the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunningProgram program;
        const std::string sample = program.copySampleModel(samplesFolder());
        ASSERT_FALSE(sample.empty());
        const std::string plant = QFileInfo(QString::fromStdString(sample)).dir().filePath("plant.ovr").toStdString();
        ASSERT_TRUE(writePlantReport(sample, plant, 400));
        const QByteArray plantBytes = bytesAt(plant);
        program.clearBoxes();
        // No answer given: each box gets its default button, as Return.
        if (c.way == Way::SaveOverChanged) {
            threeDrawMulti_c* view = program.openReport(sample);
            ASSERT_NE(view, nullptr);
            // Another program writes the plant over the report meanwhile.
            const QByteArray theirs = plantBytes;
            // QFile::copy does not overwrite an existing file, so the old report has to go first.
            ASSERT_TRUE(QFile::remove(QString::fromStdString(sample)));
            ASSERT_TRUE(QFile::copy(QString::fromStdString(plant), QString::fromStdString(sample)));
            // The rename exists only in memory: a save carried out would put it in the file and
            // lower the modified flag, and both are checked below.
            renameAScanViewpoint(view, "Site B");
            program.clearBoxes();
            mainWindow->action("fileSaveModelAction")->trigger();
            ASSERT_TRUE(orvtest::waitFor([&program] { return !program.boxes().empty(); }));
            EXPECT_EQ(program.boxes().front(),
                sample + " was changed on disk since this model was read or saved.\nIt now holds " + holds
                    + ".\nDo you wish to overwrite it?");
            // The bytes are still those of the copied plant, not of the open model with its
            // renamed viewpoint.
            EXPECT_EQ(bytesAt(sample), theirs) << "replaced on Return";
            EXPECT_TRUE(view->isModified());
            // The refused save left the change in place; with the flag down, no unsaved change is
            // left to ask about when the program ends.
            view->setModified(false);
            continue;
        }
        threeDrawMulti_c* view = program.openReport(sample);
        ASSERT_NE(view, nullptr);
        renameAScanViewpoint(view, "Site B");
        program.clearBoxes();
        program.chooseFile(plant);
        // Only SaveAs and Export get here, as SaveOverChanged left the pass with continue.
        mainWindow->action(c.way == Way::SaveAs ? "fileSaveAsModelAction" : "fileExportModelInfoAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&program] { return !program.boxes().empty(); }));
        EXPECT_EQ(program.boxes().front(), "plant.ovr holds another model: " + holds + ". Replace it?\n" + plant);
        EXPECT_EQ(bytesAt(plant), plantBytes) << "replaced on Return";
        view->setModified(false);
    }
}

TEST(ModelQuestions, TheRecoveryOfferCountsThePipeRunsAndACopyWhoseWorkIsKeptElsewhereIsNotOfferedAgain)
{
    // The folder is declared outside the blocks, so the report and its recovery copies outlive
    // each of the four program runs that share them.
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    std::string report;
    std::string first;
    {
        // Stopped with a change: the first copy.
        RunningProgram program;
        const std::string sample = program.copySampleModel(samplesFolder(), site.path());
        report = site.filePath(QStringLiteral("plant.ovr")).toStdString();
        ASSERT_TRUE(writePlantReport(sample, report, 400));
        first = recoveryReportPathOf(report);
        threeDrawMulti_c* view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        RotVkNode* station = view->getBaseNode()->getViewpoints(ViewpointSet::Scan)[0];
        // The pipe goes under the station and not into a pipe run, so the next offer counts 400 +
        // 1 = 401 pipes but still 2 pipe runs.
        view->nameEntityInNode(new PipeObject(Vector3d(0, 2, 0), Vector3d(0, 2, 1), 0.05, station), station, "P1");
        // The flag is raised by hand, so the copy does not depend on the insertion having marked
        // the model.
        view->setModified(true);
        writeRecoveryCopies();
        ASSERT_TRUE(fileThere(first));
        // Ignore drops the change from the model but has to leave the copy on disk, since the next
        // run expects to be offered it.
        closeWithoutSaving(program, view);
    }
    std::string second;
    {
        // Taken, worked on, stopped again: the new copy holds the first's
        // work too, and takes its place.
        RunningProgram program;
        // The offer comes up while the report opens, so its answer must be registered before
        // openReport.
        program.answer("A recovery copy of this model", QStringLiteral("&Yes"));
        threeDrawMulti_c* view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(boxesContaining(program.boxes(), "A recovery copy of this model"), 1u);
        EXPECT_NE(program.boxes().front().find("\nIt holds 3 viewpoints, a plan, 401 pipes, 2 pipe runs.\n"),
            std::string::npos)
            << program.boxes().front();
        renameAScanViewpoint(view, "Site B");
        writeRecoveryCopies();
        EXPECT_FALSE(fileThere(first)) << "the copy the new one holds stays";
        // The second copy's path is looked up from the document's recovery origin, and before the
        // close, while the view still exists. front() needs at least one copy in the list.
        second = recoveryCopiesOf(view->document().recoveryOrigin()).front().path;
        closeWithoutSaving(program, view);
    }
    {
        // Taken and saved under another name: no copy is left to offer.
        RunningProgram program;
        program.answer("A recovery copy of this model", QStringLiteral("&Yes"));
        threeDrawMulti_c* view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(boxesContaining(program.boxes(), "A recovery copy of this model"), 1u);
        EXPECT_NE(program.boxes().front().find(second), std::string::npos) << program.boxes().front();
        program.clearBoxes();
        program.chooseFile(site.filePath(QStringLiteral("kept.ovr")).toStdString());
        mainWindow->action("fileSaveAsModelAction")->trigger();
        // The modified flag going down is the sign that the save is done; only then can the copy
        // be expected to be gone.
        ASSERT_TRUE(orvtest::waitFor([view] { return !view->isModified(); }));
        EXPECT_FALSE(fileThere(second));
        // No answer is registered here, as the saved model has no change to ask about.
        view->getFrame()->dismiss();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; }));
    }
    // The report itself was never saved over, so opening it once more shows whether the offer
    // depends on a copy still being there.
    RunningProgram program;
    ASSERT_NE(program.openReport(report), nullptr);
    // The message is evaluated only when the check fails, and then at least one box was counted,
    // so front() has an element.
    EXPECT_EQ(boxesContaining(program.boxes(), "recovery copy"), 0u) << program.boxes().front();
}
