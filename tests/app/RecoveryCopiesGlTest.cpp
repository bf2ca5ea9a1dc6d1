// Nothing lost when the program is told to stop: a quit signal writes each
// modified model to a recovery copy beside its report (never over it) and
// names the files in the log; opening the model again offers the copy. And
// the questions before a report is replaced name that report and the model
// it holds.
#include "ProgramFixture.h"

#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "platform/gui/QuitSignals.h"
#include "services/Progress.h"
#include "services/BackingFrame.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSingle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

QString recoverySampleFolder() { return QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(); }

QByteArray recoveryBytesOf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool recoveryFileExists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

bool recoveryEndsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::vector<std::string> viewpointNamesOf(const ModelReportData& data)
{
    std::vector<std::string> names;
    for (const ReportViewpoint& viewpoint : data.viewpoints)
        names.push_back(viewpoint.name);
    return names;
}

std::vector<std::string> viewpointNamesOf(threeDrawClass_c* view)
{
    std::vector<std::string> names;
    if (RotVkNode* world = view ? view->getBaseNode() : nullptr)
        for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All))
            names.push_back(viewpoint->getNameString());
    return names;
}

} // namespace

// The answer to the offer on reopening: the copy taken or the report opened
// as it was. One case a process: a quit signal after the first is a later
// one, which gives the process only its time to end.
struct RecoveryOfferCase {
    QString answer;
    bool taken;
    const char* what;
};

void PrintTo(const RecoveryOfferCase& c, std::ostream* out) { *out << c.what; }

class RecoveryOffer : public ::testing::TestWithParam<RecoveryOfferCase> { };

INSTANTIATE_TEST_SUITE_P(RecoveryCopies, RecoveryOffer,
    ::testing::Values(RecoveryOfferCase { QStringLiteral("&Yes"), true, "the recovery copy taken" },
        RecoveryOfferCase { QStringLiteral("&No"), false, "the report opened as it was" }),
    [](const ::testing::TestParamInfo<RecoveryOfferCase>& info) {
        return std::string(info.param.taken ? "Taken" : "Declined");
    });

TEST_P(RecoveryOffer, AQuitSignalWritesTheModifiedModelBesideItsReportAndReopeningOffersIt)
{
    // The watcher the program installs at start, with the program's answer.
    QObject watcherParent;
    ASSERT_TRUE(orv::platform::watchQuitSignals(&watcherParent, onQuitRequest));
    const RecoveryOfferCase& c = GetParam();
    {
        SCOPED_TRACE(c.what);
        QTemporaryDir site;
        ASSERT_TRUE(site.isValid());
        std::string report;
        std::string recovery;
        QByteArray before;
        std::vector<std::string> savedNames;
        {
            RunningProgram program;
            report = program.copySampleModel(recoverySampleFolder(), site.path());
            ASSERT_FALSE(report.empty());
            recovery = recoveryReportPathOf(report);
            EXPECT_EQ(QFileInfo(QString::fromStdString(recovery)).fileName(), QStringLiteral("pipe-room.recovery.ovr"));
            before = recoveryBytesOf(report);
            threeDrawMulti_c* view = program.openReport(report);
            ASSERT_NE(view, nullptr);
            renameAScanViewpoint(view, "Site B");
            savedNames = viewpointNamesOf(view);
            // One object made; the survey's points are no objects of the user's.
            RotVkNode* site = view->getBaseNode()->getViewpoints(ViewpointSet::Scan)[0];
            view->nameEntityInNode(new PipeObject(Vector3d(0, 2, 0), Vector3d(0, 2, 1), 0.05, site), site, "P1");

            // The signal ends the program's event loop as closing it would,
            // once the changes are written.
            bool stopped = true;
            QTimer stillRunning;
            stillRunning.setSingleShot(true);
            QObject::connect(&stillRunning, &QTimer::timeout, [&stopped] {
                stopped = false;
                QCoreApplication::exit(1);
            });
            stillRunning.start(20000);
            ASSERT_EQ(::raise(SIGTERM), 0);
            EXPECT_EQ(runEventLoop(), 0);
            EXPECT_TRUE(stopped) << "the quit signal did not end the event loop";
            quitRequested = false; // the next program of the test runs its own loop
            withdrawOperationsStop();

            // Nothing asked; the report as it was, the changes beside it.
            EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
            EXPECT_EQ(recoveryBytesOf(report), before);
            ASSERT_TRUE(recoveryFileExists(recovery));
            EXPECT_NE(program.log().find("wrote " + recovery), std::string::npos) << program.log();
            // A model report the reader reads whole: the model as it was in
            // the program.
            const ModelReportData copy = readModelReportAt(recovery);
            const ModelReportData original = readModelReportAt(report);
            EXPECT_EQ(viewpointNamesOf(copy), savedNames);
            EXPECT_EQ(copy.plans.size(), original.plans.size());
            EXPECT_TRUE(copy.skippedObjects.empty());
            ASSERT_EQ(copy.viewpoints.size(), original.viewpoints.size());
            for (size_t i = 0; i < copy.viewpoints.size(); ++i)
                EXPECT_EQ(copy.viewpoints[i].images.size(), original.viewpoints[i].images.size()) << i;

            // Ignore keeps what the annotation store has written, and the
            // question says so.
            program.clearBoxes();
            program.answer("has been modified", QStringLiteral("&Ignore"));
            view->getFrame()->dismiss();
            ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
            ASSERT_EQ(program.boxes().size(), 1u);
            EXPECT_NE(program.boxes()[0].find("\nAnnotations and tie-ins are kept: they are saved as they are made."),
                std::string::npos)
                << program.boxes()[0];
        }

        RunningProgram program;
        program.answer("A recovery copy of this model", c.answer);
        threeDrawMulti_c* view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(boxesContaining(program.boxes(), "A recovery copy of this model"), 1u);
        const std::string& question = program.boxes().front();
        EXPECT_EQ(question.rfind("A recovery copy of this model was written on ", 0), 0u)
            << question;
        // It says what the copy holds: of the objects, only what the user made.
        EXPECT_NE(question.find(":\n" + recovery + "\nIt holds 3 viewpoints, a plan, a pipe.\n"), std::string::npos)
            << question;
        EXPECT_TRUE(recoveryEndsWith(question, ".\nDo you wish to open it instead?")) << question;
        EXPECT_EQ(view->getModelFileName(), report);
        if (!c.taken) {
            EXPECT_FALSE(view->isModified());
            EXPECT_NE(viewpointNamesOf(view), savedNames);
            EXPECT_TRUE(recoveryFileExists(recovery));
            EXPECT_EQ(recoveryBytesOf(report), before);
            // A save of the model as opened leaves the copy the user did
            // not take where it is.
            program.clearBoxes();
            mainWindow->action("fileSaveModelAction")->trigger();
            ASSERT_TRUE(orvtest::waitFor([] { return !QApplication::activeModalWidget(); })) << "the save done";
            EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
            EXPECT_TRUE(recoveryFileExists(recovery));

            // Opened again, the copy is older than the model's last save,
            // which did not take it: it may hold changes the report does
            // not, and is offered to be opened again; declined, to be
            // removed.
            view->getFrame()->dismiss();
            ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
            ASSERT_EQ(orvFnc->models.count, 0);
            program.clearBoxes();
            program.answer("Do you wish to remove the recovery copy", QStringLiteral("&Yes"));
            view = program.openReport(report);
            ASSERT_NE(view, nullptr);
            ASSERT_EQ(program.boxes().size(), 2u);
            EXPECT_NE(
                program.boxes().front().find(":\n" + recovery + "\nIt holds 3 viewpoints, a plan"), std::string::npos)
                << program.boxes().front();
            EXPECT_NE(program.boxes().front().find(".\nThe model was saved after it, on "), std::string::npos)
                << program.boxes().front();
            EXPECT_TRUE(recoveryEndsWith(program.boxes().front(),
                ", by a program that did not take the copy: it may hold changes the model's report does not.\nDo "
                "you wish to open it instead?"))
                << program.boxes().front();
            EXPECT_EQ(program.boxes().back(),
                "Do you wish to remove the recovery copy " + recovery + "?\nThe changes it may hold are lost then.");
            EXPECT_FALSE(recoveryFileExists(recovery));
            EXPECT_FALSE(view->isModified());
            return;
        }
        // The copy is the model of the report, with its changes to save.
        EXPECT_TRUE(view->isModified());
        EXPECT_EQ(viewpointNamesOf(view), savedNames);
        program.clearBoxes();
        mainWindow->action("fileSaveModelAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return !view->isModified(); })) << "the model saved";
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_FALSE(view->isModified());
        EXPECT_EQ(viewpointNamesOf(readModelReportAt(report)), savedNames);
        EXPECT_FALSE(recoveryFileExists(recovery)) << "the saved report holds its changes";
    }
}

TEST(RecoveryCopies, TheScanWindowsUpdateQuestionNamesTheReportItWritesAndTheModelItHolds)
{
    for (const bool replace : { false, true }) {
        SCOPED_TRACE(replace ? "replaced on yes" : "kept whole on no");
        RunningProgram program;
        const std::string report = program.copySampleModel(recoverySampleFolder());
        ASSERT_FALSE(report.empty());
        const QByteArray before = recoveryBytesOf(report);
        const std::string elsewhere = program.home.file("my-measures.ovr");
        ASSERT_TRUE(openFileAtStart(program.home.file("samples/pipe-room.qjc").c_str()));
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count == 1 && orvFnc->documents.head->item->view; }))
            << "the scan open";
        ASSERT_EQ(orvFnc->documents.count, 1);
        threeDrawSingle_c* view = orvFnc->documents.head->item->view;
        ASSERT_NE(view, nullptr);
        view->setModified(true);

        program.clearBoxes();
        program.answer("has been modified", QStringLiteral("&Update"));
        program.answer("Replace it?", replace ? QStringLiteral("&Yes") : QStringLiteral("&No"));
        program.chooseFile(elsewhere);
        view->getFrame()->dismiss();
        ASSERT_TRUE(orvtest::waitFor([&] {
            return program.boxes().size() >= 2 && !QApplication::activeModalWidget() && orvFnc->documents.count == 0;
        })) << "both questions answered and the scan closed";

        ASSERT_GE(program.boxes().size(), 2u);
        EXPECT_EQ(program.boxes()[0],
            "Model 'pipe-room.qjc' has been modified.\nDo you wish to update the model file, or save under a "
            "different filename?\n"
                + report + "\npipe-room.ovr holds another model: 3 viewpoints, a plan.");
        EXPECT_EQ(program.boxes()[1], "pipe-room.ovr holds another model: 3 viewpoints, a plan. Replace it?\n" + report);
        if (replace) {
            EXPECT_EQ(readModelReportAt(report).viewpoints.size(), 1u) << "the scan's own model, as the user agreed";
            EXPECT_FALSE(recoveryFileExists(elsewhere));
        } else {
            EXPECT_EQ(recoveryBytesOf(report), before);
            EXPECT_TRUE(recoveryFileExists(elsewhere)) << "saved where the user chose instead";
        }
    }
}

TEST(RecoveryCopies, SaveAsAndExportOverAnotherReportSayWhatItHolds)
{
    struct Case {
        bool exporting; // File > Export > Model Info instead of Save As
        QByteArray existing; // empty: the sample's report
        QString answer;
        std::string question;
        const char* what;
    };
    const Case cases[] = {
        { false, QByteArray(), QStringLiteral("&No"),
            "other.ovr holds another model: 3 viewpoints, a plan. Replace it?\n", "save as, another model kept" },
        { false, QByteArray(), QStringLiteral("&Yes"),
            "other.ovr holds another model: 3 viewpoints, a plan. Replace it?\n", "save as, another model replaced" },
        { false, QByteArray("not a report\n"), QStringLiteral("&No"),
            "A file with this name already exists.\nDo you wish to overwrite it?\n", "save as, no report kept" },
        { true, QByteArray(), QStringLiteral("&No"),
            "other.ovr holds another model: 3 viewpoints, a plan. Replace it?\n", "export, another model kept" },
        { true, QByteArray(), QStringLiteral("&Yes"),
            "other.ovr holds another model: 3 viewpoints, a plan. Replace it?\n", "export, another model replaced" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningProgram program;
        threeDrawMulti_c* view = program.openSampleModel(recoverySampleFolder());
        ASSERT_NE(view, nullptr);
        renameAScanViewpoint(view, "Site C");
        const std::string other = program.home.file("work/other.ovr");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program.home.file("work"))));
        if (c.existing.isEmpty()) {
            ASSERT_TRUE(QFile::copy(recoverySampleFolder() + "/pipe-room.ovr", QString::fromStdString(other)));
        } else {
            QFile file(QString::fromStdString(other));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.existing);
        }
        const QByteArray before = recoveryBytesOf(other);

        program.clearBoxes();
        program.answer(c.question.substr(0, 30), c.answer);
        // The export's file dialog asks on its own first.
        program.answer("Do you want to replace it?", QStringLiteral("&Yes"));
        program.chooseFile(other);
        mainWindow->action(c.exporting ? "fileExportModelInfoAction" : "fileSaveAsModelAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] {
            return std::count(program.boxes().begin(), program.boxes().end(), c.question + other) > 0
                && !QApplication::activeModalWidget();
        })) << "the question about "
            << other << " answered";

        EXPECT_EQ(std::count(program.boxes().begin(), program.boxes().end(), c.question + other), 1)
            << (program.boxes().empty() ? std::string() : program.boxes().front());
        // An export leaves the model's own file and changes as they were.
        EXPECT_EQ(view->isModified(), c.exporting || c.answer != QStringLiteral("&Yes"));
        if (c.answer == QStringLiteral("&Yes"))
            EXPECT_EQ(viewpointNamesOf(readModelReportAt(other)), viewpointNamesOf(view));
        else
            EXPECT_EQ(recoveryBytesOf(other), before);
    }
}

// A scan opened on its own keeps its own model: its recovery copy names the
// scan, is never offered as the model of the site's report (which may lie
// beside the scan later), and is offered when the scan is opened again,
// saying what it holds.
TEST(RecoveryCopies, AScansOwnModelIsOfferedForTheScanAndNeverAsTheSitesReport)
{
    QObject watcherParent;
    ASSERT_TRUE(orv::platform::watchQuitSignals(&watcherParent, onQuitRequest));
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    std::string report;
    std::string scan;
    QByteArray reportBytes;
    {
        RunningProgram program;
        report = program.copySampleModel(recoverySampleFolder(), site.path());
        ASSERT_FALSE(report.empty());
        scan = site.filePath("pipe-room.qjc").toStdString();
        // The site's report is not there yet when the scan is worked on.
        reportBytes = recoveryBytesOf(report);
        ASSERT_TRUE(QFile::remove(QString::fromStdString(report)));
        ASSERT_TRUE(openFileAtStart(scan.c_str()));
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count == 1 && orvFnc->documents.head->item->view; }))
            << "the scan open";
        ASSERT_EQ(orvFnc->documents.count, 1);
        threeDrawSingle_c* view = orvFnc->documents.head->item->view;
        ASSERT_NE(view, nullptr);
        ImageNode* node = view->getOwnScanNode();
        ASSERT_NE(node, nullptr);
        view->nameEntityInNode(new PipeObject(Vector3d(0, 2, 0), Vector3d(0, 2, 1), 0.05, node), node, "P7");
        view->setModified(true);

        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_EQ(runEventLoop(), 0);
        quitRequested = false;
        withdrawOperationsStop();
        EXPECT_TRUE(recoveryFileExists(scan + ".recovery.ovr")) << program.log();
        EXPECT_FALSE(recoveryFileExists(recoveryReportPathOf(report))) << "never the report's copy";
        program.answer("has been modified", QStringLiteral("&Ignore"));
        view->getFrame()->dismiss();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count == 0; })) << "the scan closed";
    }

    // The site's report lies beside the scan now: opening it offers nothing.
    {
        QFile back(QString::fromStdString(report));
        ASSERT_TRUE(back.open(QIODevice::WriteOnly));
        back.write(reportBytes);
    }
    RunningProgram program;
    threeDrawMulti_c* model = program.openReport(report);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(boxesContaining(program.boxes(), "A recovery copy"), 0u) << program.boxes().front();
    EXPECT_EQ(viewpointNamesOf(model).size(), 3u);
    model->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";

    // The scan opened on its own again: its copy is offered, and taken it is
    // the scan's model with its change to save.
    program.clearBoxes();
    program.answer("A recovery copy of this model", QStringLiteral("&Yes"));
    ASSERT_TRUE(openFileAtStart(scan.c_str()));
    ASSERT_TRUE(orvtest::waitFor([&] {
        return boxesContaining(program.boxes(), "A recovery copy of this model") > 0 && orvFnc->documents.count == 1
            && orvFnc->documents.head->item->view;
    })) << "the scan open, its copy offered";
    ASSERT_EQ(boxesContaining(program.boxes(), "A recovery copy of this model"), 1u);
    EXPECT_NE(program.boxes().front().find(scan + ".recovery.ovr\nIt holds a viewpoint, a pipe."), std::string::npos)
        << program.boxes().front();
    ASSERT_EQ(orvFnc->documents.count, 1);
    threeDrawSingle_c* view = orvFnc->documents.head->item->view;
    EXPECT_TRUE(view->isModified());
    std::vector<std::string> names;
    for (PipeObject* pipe : shownPipesOf(view->getOwnScanNode()))
        names.push_back(pipe->getName());
    EXPECT_EQ(names, std::vector<std::string> { "P7" });

    // Saved under a name of its own, the copy has done its work and goes.
    const std::string mine = site.filePath("measures.ovr").toStdString();
    program.chooseFile(mine);
    mainWindow->action("fileSaveAsModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return !view->isModified(); })) << "the model saved as " << mine;
    EXPECT_FALSE(view->isModified());
    EXPECT_FALSE(recoveryFileExists(scan + ".recovery.ovr"));
    EXPECT_EQ(recoveryBytesOf(report), reportBytes);
}

// Once a quit signal has come no one is there to answer: the questions the
// program's end would ask (a scan whose targets changed) are not shown and
// leave the user's files as they are; the model's change is in its copy.
TEST(RecoveryCopies, NoQuestionWaitsOnceAQuitSignalHasCome)
{
    QObject watcherParent;
    ASSERT_TRUE(orv::platform::watchQuitSignals(&watcherParent, onQuitRequest));
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(recoverySampleFolder());
    ASSERT_NE(view, nullptr);
    const std::string report = view->getModelFileName();
    ImageNode* scan = nullptr;
    for (RotVkNode* viewpoint : view->getBaseNode()->getViewpoints(ViewpointSet::Scan))
        for (int i = 0; i < viewpoint->getNumChildren() && !scan; ++i)
            if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i))) {
                node->loadImage(false, {});
                if (node->hasScan() && !node->getTargetMap().empty())
                    scan = node;
            }
    ASSERT_NE(scan, nullptr);
    const std::string scanFile = scan->getScanFilePath();
    const QByteArray scanBefore = recoveryBytesOf(scanFile);
    ASSERT_FALSE(scanBefore.isEmpty()) << scanFile;
    scan->removeTarget(scan->getTargetMap().begin()->first);
    renameAScanViewpoint(view, "Site D");

    program.clearBoxes();
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(runEventLoop(), 0);
    // The program's end, as orvMain's: the documents close.
    orvFnc->closeAllDocuments();
    ASSERT_TRUE(orvtest::waitFor([&] {
        const std::string log = program.log();
        return orvFnc->models.count == 0 && log.find("Targets in this scan have changed.") != std::string::npos
            && log.find("runBox ==> not shown, the program has been told to quit") != std::string::npos;
    })) << "the documents closed, the question not shown: "
        << program.log();
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    const std::string log = program.log();
    EXPECT_NE(log.find("Targets in this scan have changed."), std::string::npos) << log;
    EXPECT_NE(log.find("runBox ==> not shown, the program has been told to quit"), std::string::npos) << log;
    EXPECT_EQ(recoveryBytesOf(scanFile), scanBefore);
    EXPECT_TRUE(recoveryFileExists(recoveryReportPathOf(report)));
    quitRequested = false;
    withdrawOperationsStop();
}

// A report kept as a link is saved where the link leads, and so is its
// recovery copy: opening the model by either name offers it.
TEST(RecoveryCopies, TheCopyOfAReportKeptAsALinkLiesBesideTheReportAndEitherNameOffersIt)
{
    QObject watcherParent;
    ASSERT_TRUE(orv::platform::watchQuitSignals(&watcherParent, onQuitRequest));
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    ASSERT_TRUE(QDir().mkpath(site.filePath("shared")) && QDir().mkpath(site.filePath("mine")));
    std::string shared;
    const std::string link = site.filePath("mine/pipe-room.ovr").toStdString();
    {
        RunningProgram program;
        shared = program.copySampleModel(recoverySampleFolder(), site.filePath("shared"));
        ASSERT_FALSE(shared.empty());
        ASSERT_TRUE(QFile::link(QString::fromStdString(shared), QString::fromStdString(link)));
        threeDrawMulti_c* view = program.openReport(link);
        ASSERT_NE(view, nullptr);
        renameAScanViewpoint(view, "Site K");
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_EQ(runEventLoop(), 0);
        quitRequested = false;
        withdrawOperationsStop();
        program.answer("has been modified", QStringLiteral("&Ignore"));
        view->getFrame()->dismiss();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
    }
    const std::string copy = recoveryReportPathOf(shared);
    EXPECT_TRUE(recoveryFileExists(copy));
    EXPECT_EQ(QDir(site.filePath("mine")).entryList(QDir::Files | QDir::Hidden | QDir::System),
        QStringList { "pipe-room.ovr" })
        << "nothing beside the link";

    for (const std::string& opened : { shared, link }) {
        SCOPED_TRACE(opened);
        RunningProgram program;
        program.answer("A recovery copy of this model", QStringLiteral("&No"));
        threeDrawMulti_c* view = program.openReport(opened);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(boxesContaining(program.boxes(), "A recovery copy of this model"), 1u);
        EXPECT_NE(program.boxes().front().find(":\n" + copy + "\n"), std::string::npos) << program.boxes().front();
        view->getFrame()->dismiss();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
    }
}

// A copy's age alone does not say whether it holds something new: its stamp
// of the report its model had read is compared with the report as it is. A
// copy whose clock was behind, of a report no one has saved since, is
// offered as any copy; one older than a save another program made later is
// offered to be opened, as it may hold changes that save does not.
TEST(RecoveryCopies, ACopyOlderThanTheReportIsJudgedByTheReportItsModelRead)
{
    QObject watcherParent;
    ASSERT_TRUE(orv::platform::watchQuitSignals(&watcherParent, onQuitRequest));
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    std::string report;
    std::vector<std::string> savedNames;
    {
        RunningProgram program;
        report = program.copySampleModel(recoverySampleFolder(), site.path());
        ASSERT_FALSE(report.empty());
        threeDrawMulti_c* view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        renameAScanViewpoint(view, "Site J");
        savedNames = viewpointNamesOf(view);
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_EQ(runEventLoop(), 0);
        quitRequested = false;
        withdrawOperationsStop();
        program.answer("has been modified", QStringLiteral("&Ignore"));
        view->getFrame()->dismiss();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
    }
    const std::string recovery = recoveryReportPathOf(report);
    ASSERT_TRUE(recoveryFileExists(recovery));
    const auto setTime = [](const std::string& path, const QDateTime& time) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // The copy's clock was behind: it looks older than the report.
    setTime(recovery, QFileInfo(QString::fromStdString(report)).lastModified().addSecs(-60));
    {
        RunningProgram program;
        program.answer("A recovery copy of this model", QStringLiteral("&No"));
        threeDrawMulti_c* view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(program.boxes().size(), 1u);
        EXPECT_NE(
            program.boxes().front().find(":\n" + recovery + "\nIt holds 3 viewpoints, a plan"), std::string::npos)
            << program.boxes().front();
        EXPECT_TRUE(recoveryEndsWith(program.boxes().front(), ".\nDo you wish to open it instead?"))
            << program.boxes().front();
        EXPECT_EQ(program.boxes().front().find("saved after it"), std::string::npos) << program.boxes().front();
        EXPECT_TRUE(recoveryFileExists(recovery));
        view->getFrame()->dismiss();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
    }
    // Another program saved the report later, with changes of its own.
    {
        QByteArray bytes = recoveryBytesOf(report);
        ASSERT_TRUE(bytes.contains("Station 2"));
        bytes.replace("Station 2", "Station T");
        QFile file(QString::fromStdString(report));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    RunningProgram program;
    program.answer("A recovery copy of this model", QStringLiteral("&Yes"));
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_NE(program.boxes().front().find("by a program that did not take the copy: it may hold changes the "
                                           "model's report does not.\nDo you wish to open it instead?"),
        std::string::npos)
        << program.boxes().front();
    EXPECT_TRUE(view->isModified());
    EXPECT_EQ(viewpointNamesOf(view), savedNames);
}

// A report whose name is too long for a recovery copy beside it (written by
// another program, longer than a save here takes): a quit signal writes its
// copy to the program's folder, named in the run log, and opening the
// report again offers it there. Save then names the limit and keeps the
// work; Save As under a shorter name saves it, and the copy goes.
TEST(RecoveryCopies, ACopyTooLongForItsReportsFolderIsWrittenToTheProgramsFolderAndOfferedFromThere)
{
    QObject watcherParent;
    ASSERT_TRUE(orv::platform::watchQuitSignals(&watcherParent, onQuitRequest));
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    RunningProgram program;
    const std::string sample = program.copySampleModel(recoverySampleFolder(), site.path());
    ASSERT_FALSE(sample.empty());
    // 250 bytes: two more than a report's name may have.
    const std::string report = site.filePath(QString(246, QLatin1Char('r')) + QStringLiteral(".ovr")).toStdString();
    ASSERT_TRUE(QFile::rename(QString::fromStdString(sample), QString::fromStdString(report)));
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    renameAScanViewpoint(view, "Site L");
    const std::vector<std::string> savedNames = viewpointNamesOf(view);
    const auto siteFiles = [&site] {
        return QDir(site.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList siteBefore = siteFiles();

    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(runEventLoop(), 0);
    quitRequested = false;
    withdrawOperationsStop();
    EXPECT_EQ(siteFiles(), siteBefore) << "nothing beside the report";
    const QString own = QString::fromStdString(programRecoveryFolder());
    ASSERT_TRUE(own.startsWith(QString::fromStdString(program.home.path()))) << own.toStdString();
    const QStringList copies = QDir(own).entryList({ QStringLiteral("*.ovr") }, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << program.log();
    EXPECT_TRUE(copies.front().startsWith(QString(200, QLatin1Char('r')))) << copies.front().toStdString();
    const std::string copy = QDir(own).filePath(copies.front()).toStdString();
    EXPECT_NE(program.log().find("wrote " + copy + "\n"), std::string::npos) << program.log();

    // Closed, and opened again: the copy is offered, and taken.
    program.answer("has been modified", QStringLiteral("&Ignore"));
    view->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
    program.clearBoxes();
    program.answer("A recovery copy of this model", QStringLiteral("&Yes"));
    view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(boxesContaining(program.boxes(), "A recovery copy of this model"), 1u);
    EXPECT_NE(program.boxes().front().find(":\n" + copy + "\nIt holds 3 viewpoints, a plan"), std::string::npos)
        << program.boxes().front();
    EXPECT_TRUE(view->isModified());
    EXPECT_EQ(viewpointNamesOf(view), savedNames);

    // Save names the limit; the work stays in the model and in its copy.
    program.clearBoxes();
    mainWindow->action("fileSaveModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty() && !QApplication::activeModalWidget(); }))
        << "the save said why not";
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front().rfind(
                  "The model was not saved in " + report + ":\nThe name is too long to be saved: ", 0),
        0u)
        << program.boxes().front();
    EXPECT_TRUE(recoveryEndsWith(program.boxes().front(), "so this name may have at most 248 and has 250\n" + report))
        << program.boxes().front();
    EXPECT_TRUE(view->isModified());
    EXPECT_TRUE(recoveryFileExists(copy));

    // Saved under a shorter name, the copy has done its work and goes.
    const std::string shorter = site.filePath(QStringLiteral("measures.ovr")).toStdString();
    program.clearBoxes();
    program.chooseFile(shorter);
    mainWindow->action("fileSaveAsModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return !view->isModified(); })) << "the model saved as " << shorter;
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_EQ(viewpointNamesOf(readModelReportAt(shorter)), savedNames);
    EXPECT_FALSE(recoveryFileExists(copy));
}
