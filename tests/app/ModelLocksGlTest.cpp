// One model report is one open model on this machine: a second program
// that opens a report the first has open is told so and opens it read-only
// or not at all, and never saves over it; a window's Save As or Update onto
// a report another window holds is refused with the reason.
#include "ProgramFixture.h"

#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"
#include "app/WorkingModel.h"
#include "model/scenetree/ModelDocument.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/DocumentLock.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSingle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace {

QString lockSampleFolder() { return QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(); }

QByteArray lockBytesOf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The real program, started on a report as a user starts it, with a home
// and a temporary folder of its own.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& report)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("TEMP"), temp.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ORV_PROGRAM), { QString::fromStdString(report) });
    }
    ~OtherProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Waits until the program has the report open (its lock file names
    // it); false when it did not get there.
    bool waitUntilItHas(const std::string& report)
    {
        const std::string lockFile = modelReportLockFile(report);
        const auto has = [&] {
            QFile file(QString::fromStdString(lockFile));
            return file.open(QIODevice::ReadOnly)
                && parseDocumentLockText(file.readAll().toStdString()).process == process.processId();
        };
        orvtest::waitFor([&] { return has() || process.state() == QProcess::NotRunning; }, 60000);
        return has();
    }
    // Asks it to quit as the session would: its exit code (-1 when it did
    // not end).
    int quit()
    {
        process.terminate();
        // Minutes, not seconds: a loaded machine can hold up its ending.
        if (!process.waitForFinished(300000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    QTemporaryDir home;
    QTemporaryDir temp;
    QProcess process;
};

} // namespace

// A second program that opens a model the first has open says so, naming
// the program, user and host, and opens it read-only or not at all; read-only
// it never saves over the report, and Save As saves it elsewhere. Once the
// first program has let go, the report is anyone's again.
TEST(ModelLocks, ASecondProgramOpensAModelOpenElsewhereReadOnlyOrNotAtAll)
{
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    RunningProgram program;
    const std::string report = program.copySampleModel(lockSampleFolder(), site.path());
    ASSERT_FALSE(report.empty());
    const QByteArray before = lockBytesOf(report);

    OtherProgram first(report);
    ASSERT_TRUE(first.process.waitForStarted());
    ASSERT_TRUE(first.waitUntilItHas(report)) << "the first program did not open the model";
    DocumentLockHolder holder = thisDocumentLockHolder();
    holder.program = "orvNT";
    holder.process = first.process.processId();
    const std::string open = "The model " + report + " is open in another program: " + holder.description() + ".";

    // Not at all: nothing opens.
    program.answer("is open in another program", QStringLiteral("&Cancel"));
    program.chooseFile(report);
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
    mainWindow->action("fileImportXmlAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty(); })) << "the user is asked";
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front().rfind(
                  open + "\nIt may be changed and saved there. Do you wish to open it read-only?", 0),
        0u)
        << program.boxes().front();
    EXPECT_EQ(orvFnc->models.count, 0);

    // Read-only: it opens, and a save over the report is refused with the
    // reason; the user saves it elsewhere instead.
    program.clearBoxes();
    program.answer("is open in another program", QStringLiteral("Open &Read-Only"));
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->document().isReadOnly());
    EXPECT_EQ(view->getFrame()->title().toStdString(), "pipe-room.ovr (read-only)");
    renameAScanViewpoint(view, "Site R");
    EXPECT_EQ(view->getFrame()->title().toStdString(), "pipe-room.ovr (read-only) (modified)");
    program.clearBoxes();
    const std::string mine = program.home.file("mine.ovr");
    program.chooseFile(mine);
    mainWindow->action("fileSaveModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return !program.boxes().empty() && QFileInfo::exists(QString::fromStdString(mine)) && !view->isModified();
    })) << "the save refused, and the model saved elsewhere";
    ASSERT_FALSE(program.boxes().empty());
    EXPECT_EQ(program.boxes().front(),
        "The model was not saved in " + report + ":\n" + report + " is open in another program: " + holder.description()
            + ". This model was opened read-only.\nSave the model under another name, or "
              "close it there first.");
    EXPECT_EQ(lockBytesOf(report), before);
    // The Save As offered proposes the folder, not the name refused.
    EXPECT_TRUE(program.lastDialogName.isEmpty()) << program.lastDialogName.toStdString();
    EXPECT_EQ(program.lastDialogFolder, QFileInfo(QString::fromStdString(report)).absolutePath());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(mine))) << "Save As saves it elsewhere";
    EXPECT_FALSE(view->isModified());
    EXPECT_FALSE(view->document().isReadOnly()) << "the model is the new report's now";
    EXPECT_EQ(view->getFrame()->title().toStdString(), "mine.ovr");

    // The first program lets go: the report's lock goes with it.
    EXPECT_EQ(first.quit(), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(modelReportLockFile(report))));
}

// Save As or Update onto a report that another window of the program holds
// is refused with the reason: two windows never hold one report.
TEST(ModelLocks, SaveAsOrUpdateOntoAReportOpenInAnotherWindowIsRefused)
{
    RunningProgram program;
    const std::string ours = program.copySampleModel(lockSampleFolder());
    ASSERT_FALSE(ours.empty());
    const std::string theirs
        = program.copySampleModel(lockSampleFolder(), QString::fromStdString(program.home.file("other")));
    threeDrawMulti_c* our = program.openReport(ours);
    ASSERT_NE(our, nullptr);
    ASSERT_EQ(orvFnc->openModelReport(theirs), 1);
    ASSERT_EQ(orvFnc->models.count, 2);
    const QByteArray theirsBefore = lockBytesOf(theirs);
    const QByteArray oursBefore = lockBytesOf(ours);

    renameAScanViewpoint(our, "Site S");
    noteWorkingModelView(our);
    program.clearBoxes();
    program.chooseFile(theirs);
    mainWindow->action("fileSaveAsModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return boxesContaining(program.boxes(), "is open in another window") > 0; }))
        << "the Save As is refused";
    ASSERT_EQ(boxesContaining(program.boxes(), "is open in another window"), 1u);
    EXPECT_EQ(program.boxes().front(),
        "The model was not saved in " + theirs + ":\n" + theirs
            + " is open in another window: the model pipe-room.ovr in "
            + QFileInfo(QString::fromStdString(theirs)).absolutePath().toStdString()
            + ".\nClose that model first, or save this one under another name.");
    EXPECT_EQ(lockBytesOf(theirs), theirsBefore);
    EXPECT_TRUE(our->isModified());
    EXPECT_EQ(cleanAbsolutePath(our->getModelFileName()), cleanAbsolutePath(ours));

    // A scan's Update onto the report the registered model's window holds.
    ASSERT_TRUE(openFileAtStart(program.home.file("samples/pipe-room.qjc").c_str()));
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count > 0; })) << "the scan opened";
    ASSERT_EQ(orvFnc->documents.count, 1);
    threeDrawSingle_c* scan = orvFnc->documents.head->item->view;
    ASSERT_NE(scan, nullptr);
    scan->setModified(true);
    program.clearBoxes();
    const std::string elsewhere = program.home.file("measures.ovr");
    program.answer("has been modified", QStringLiteral("&Update"));
    program.chooseFile(elsewhere);
    scan->getFrame()->dismiss();
    EXPECT_TRUE(orvtest::waitFor([&] {
        return boxesContaining(program.boxes(), ours + " is open in another window") > 0
            && QFileInfo::exists(QString::fromStdString(elsewhere));
    })) << "the Update refused, and the scan's model saved where the user chose";
    EXPECT_EQ(boxesContaining(program.boxes(), ours + " is open in another window"), 1u)
        << (program.boxes().empty() ? std::string() : program.boxes().back());
    EXPECT_EQ(lockBytesOf(ours), oursBefore);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(elsewhere))) << "saved where the user chose instead";
    our->setModified(false);
}

// Two open models of one file name in different folders are told apart by
// their folders in their windows' titles, the Window menu and the messages
// that name them; with one of them closed, the other goes by its name alone.
TEST(ModelLocks, TwoModelsOfOneFileNameAreToldApartByTheirFolders)
{
    RunningProgram program;
    const std::string ours = program.copySampleModel(lockSampleFolder());
    ASSERT_FALSE(ours.empty());
    const std::string theirs
        = program.copySampleModel(lockSampleFolder(), QString::fromStdString(program.home.file("other")));
    threeDrawMulti_c* our = program.openReport(ours);
    ASSERT_NE(our, nullptr);
    EXPECT_EQ(our->getFrame()->title().toStdString(), "pipe-room.ovr");
    ASSERT_EQ(orvFnc->openModelReport(theirs), 1);
    ASSERT_EQ(orvFnc->models.count, 2);
    threeDrawMulti_c* their = nullptr;
    for (threeDrawClass_c* view : threeDrawClass_c::allViews())
        if (view != our && dynamic_cast<threeDrawMulti_c*>(view))
            their = static_cast<threeDrawMulti_c*>(view);
    ASSERT_NE(their, nullptr);

    const auto folderOf = [](const std::string& report) {
        return QFileInfo(QString::fromStdString(report)).absolutePath().toStdString();
    };
    renameAScanViewpoint(their, "Site T");
    const std::string ourTitle = "pipe-room.ovr in " + folderOf(ours);
    const std::string theirTitle = "pipe-room.ovr in " + folderOf(theirs) + " (modified)";
    EXPECT_TRUE(orvtest::waitFor([&] {
        return our->getFrame()->title().toStdString() == ourTitle
            && their->getFrame()->title().toStdString() == theirTitle;
    })) << "the titles name the folders";
    EXPECT_EQ(our->getFrame()->title().toStdString(), ourTitle);
    EXPECT_EQ(their->getFrame()->title().toStdString(), theirTitle);
    mainWindow->fillWindowMenu(); // as when the menu opens
    QStringList entries;
    for (QAction* item : mainWindow->windowMenu()->actions())
        entries << item->text().remove(QLatin1Char('&'));
    EXPECT_GE(entries.filter(QString::fromStdString(ourTitle)).size(), 1) << entries.join(QLatin1Char('|')).toStdString();
    EXPECT_GE(entries.filter(QString::fromStdString(theirTitle)).size(), 1)
        << entries.join(QLatin1Char('|')).toStdString();

    // The question on closing the modified one names it by its folder.
    program.clearBoxes();
    program.answer("has been modified", QStringLiteral("&Ignore"));
    their->getFrame()->dismiss();
    EXPECT_TRUE(orvtest::waitFor([&] {
        return orvFnc->models.count == 1 && our->getFrame()->title().toStdString() == "pipe-room.ovr";
    })) << "the modified model closed, and the other goes by its name alone";
    EXPECT_EQ(boxesContaining(program.boxes(), "Model 'pipe-room.ovr in " + folderOf(theirs) + "' has been modified"),
        1u)
        << (program.boxes().empty() ? std::string("no box") : program.boxes().front());
    ASSERT_EQ(orvFnc->models.count, 1);
    EXPECT_EQ(our->getFrame()->title().toStdString(), "pipe-room.ovr");
}

// A report kept as a link (to a shared copy) opens and saves where it
// leads: the link stays, the shared file takes the changes, and its lock is
// beside it, where every program that reaches it by any name finds it.
TEST(ModelLocks, AReportKeptAsALinkIsSavedWhereItLeads)
{
    RunningProgram program;
    const std::string shared = program.copySampleModel(lockSampleFolder());
    ASSERT_FALSE(shared.empty());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program.home.file("mine"))));
    const std::string link = program.home.file("mine/pipe-room.ovr");
    ASSERT_TRUE(QFile::link(QString::fromStdString(shared), QString::fromStdString(link)));
    threeDrawMulti_c* view = program.openReport(link);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(modelReportLockFile(shared))));
    renameAScanViewpoint(view, "Site L");
    program.clearBoxes();
    mainWindow->action("fileSaveModelAction")->trigger();
    EXPECT_TRUE(orvtest::waitFor([view] { return !view->isModified(); })) << "the model is saved";
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_FALSE(view->isModified());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
    const ModelReportData saved = readModelReportAt(shared);
    EXPECT_TRUE(std::any_of(
        saved.viewpoints.begin(), saved.viewpoints.end(), [](const ReportViewpoint& v) { return v.name == "Site L"; }));
    EXPECT_EQ(
        QDir(QString::fromStdString(program.home.file("mine"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
        QStringList { "pipe-room.ovr" })
        << "nothing but the link beside the link";
}

// Two reports whose names differ only in their ending or its letter case
// are two models: both open together in one program, neither said to be
// open elsewhere, and each saves to its own report.
TEST(ModelLocks, ReportsWhoseNamesDifferInTheirEndingOrItsCaseOpenTogether)
{
    for (const char* otherName : { "pipe-room.OVR", "pipe-room" }) {
        SCOPED_TRACE(otherName);
        RunningProgram program;
        const std::string report = program.copySampleModel(lockSampleFolder());
        ASSERT_FALSE(report.empty());
        const std::string other = program.home.file(std::string("samples/") + otherName);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(report), QString::fromStdString(other)));
        threeDrawMulti_c* first = program.openReport(report);
        ASSERT_NE(first, nullptr);
        program.clearBoxes();
        program.chooseFile(other);
        mainWindow->action("fileImportXmlAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count > 1; })) << "the second model opened";
        EXPECT_EQ(boxesContaining(program.boxes(), "open in another program"), 0u) << program.boxes().front();
        ASSERT_EQ(orvFnc->models.count, 2);
        threeDrawMulti_c* second = orvFnc->models.tail->item->view;
        ASSERT_NE(second, first);
        EXPECT_EQ(second->getModelFileName(), other);
        EXPECT_FALSE(second->document().isReadOnly());
        EXPECT_NE(modelReportLockFile(report), modelReportLockFile(other));

        // Each saves to its own report (one named without the report's
        // ending is saved as Save As saves it, not in question here).
        if (QFileInfo(QString::fromStdString(other)).suffix().isEmpty())
            continue;
        renameAScanViewpoint(second, "Site O");
        program.clearBoxes();
        mainWindow->action("fileSaveModelAction")->trigger();
        EXPECT_TRUE(orvtest::waitFor([second] { return !second->isModified(); })) << "the model is saved";
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_FALSE(second->isModified());
        const ModelReportData saved = readModelReportAt(other);
        EXPECT_TRUE(std::any_of(saved.viewpoints.begin(), saved.viewpoints.end(),
            [](const ReportViewpoint& v) { return v.name == "Site O"; }));
        const ModelReportData untouched = readModelReportAt(report);
        EXPECT_FALSE(std::any_of(untouched.viewpoints.begin(), untouched.viewpoints.end(),
            [](const ReportViewpoint& v) { return v.name == "Site O"; }));
    }
}

// A save lock that cannot be taken (a link at the lock file's name) lets no
// save go on, nor the clearing of what a save that died left: nothing would
// tell them that no other save of the report runs. The user is told why.
TEST(ModelLocks, NoSaveGoesOnWithoutItsLock)
{
    RunningProgram program;
    const std::string report = program.copySampleModel(lockSampleFolder());
    ASSERT_FALSE(report.empty());
    const QByteArray before = lockBytesOf(report);
    const QString precious = QString::fromStdString(program.home.file("precious.txt"));
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    const std::string lockFile = modelReportLockFile(report);
    ASSERT_TRUE(QFile::link(precious, QString::fromStdString(lockFile)));
    // What a save that died left beside the report.
    const QFileInfo info(QString::fromStdString(report));
    const QString staged = info.dir().filePath("." + info.fileName() + ".new1");
    {
        QFile file(staged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }

    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QFileInfo::exists(staged)) << "cleared without the lock";
    renameAScanViewpoint(view, "Site U");
    program.clearBoxes();
    mainWindow->action("fileSaveModelAction")->trigger();
    EXPECT_TRUE(orvtest::waitFor([&] {
        return boxesContaining(program.boxes(), "its lock file " + lockFile + " cannot be taken") > 0;
    })) << "the save is refused";
    EXPECT_EQ(boxesContaining(program.boxes(), "its lock file " + lockFile + " cannot be taken: a link is at its name"),
        1u)
        << (program.boxes().empty() ? std::string() : program.boxes().front());
    EXPECT_TRUE(view->isModified());
    EXPECT_EQ(lockBytesOf(report), before);
    EXPECT_TRUE(QFileInfo::exists(staged));
    EXPECT_EQ(lockBytesOf(precious.toStdString()), QByteArray("precious"));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(lockFile)).isSymLink());
    view->setModified(false);
}
