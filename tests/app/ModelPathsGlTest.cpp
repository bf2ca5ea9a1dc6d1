// A model finds its files from its own folder wherever the program was
// started, says which scans it could not find or found elsewhere, stores
// names that lead back to its files, and opens from the command line and
// File > Open > Model.
#include "ProgramFixture.h"
#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "scanimage/ScanObject.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSingle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// What a file dialog offered when it showed; it is then cancelled.
struct OfferedFileDialog {
    bool shown = false;
    QStringList filters;
    QString selectedFilter;
    QString folder;
    QStringList files;
};

void cancelFileDialogNoting(OfferedFileDialog* offered)
{
    QTimer::singleShot(20, qApp, [offered] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            cancelFileDialogNoting(offered);
            return;
        }
        offered->shown = true;
        offered->filters = dialog->nameFilters();
        offered->selectedFilter = dialog->selectedNameFilter();
        offered->folder = dialog->directory().absolutePath();
        offered->files = dialog->selectedFiles();
        dialog->reject();
    });
}

// The names a model report keeps for its scans, viewpoint by viewpoint.
std::vector<std::string> scanNamesIn(const ModelReportData& report)
{
    std::vector<std::string> names;
    for (const ReportViewpoint& v : report.viewpoints)
        for (const ReportImage& i : v.images)
            names.push_back(i.name);
    return names;
}

const char* const sampleModelFiles[] = { "pipe-room.qjc", "pipe-room-2.qjc", "pipe-room.ovr", "pipe-room-plan.dxf" };

class ModelPaths : public ::testing::Test {
protected:
    void SetUp() override { startedIn = QDir::currentPath(); }
    void TearDown() override { QDir::setCurrent(startedIn); }

    // The sample model copied into <home>/<folder>, nothing on the search
    // path; the copied report's full name.
    std::string copySampleModelTo(const QString& folder)
    {
        const QString to = home() + "/" + folder;
        EXPECT_TRUE(QDir().mkpath(to));
        const QString from = QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath();
        for (const char* name : sampleModelFiles)
            EXPECT_TRUE(QFile::copy(from + "/" + name, to + "/" + name)) << name;
        return (to + "/pipe-room.ovr").toStdString();
    }

    // The program started in <home>/<folder>, which holds a scan of the same
    // name as the model's: not the model's own.
    void startIn(const QString& folder)
    {
        const QString start = home() + "/" + folder;
        ASSERT_TRUE(QDir().mkpath(start));
        QFile::copy(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath() + "/pipe-room-2.qjc",
            start + "/pipe-room.qjc");
        ASSERT_TRUE(QDir::setCurrent(start));
    }

    QString home() const { return QString::fromStdString(program.home.path()); }

    static QByteArray bytesOf(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool writeBytes(const std::string& path, const QByteArray& bytes)
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    threeDrawMulti_c* openedModel() const
    {
        return orvFnc->models.count == 1 ? orvFnc->models.head->item->view : nullptr;
    }

    static std::vector<ImageNode*> scanNodesOf(threeDrawMulti_c* view)
    {
        std::vector<ImageNode*> nodes;
        for (RotVkNode* station : view->getBaseNode()->getViewpoints(ViewpointSet::All))
            for (int i = 0; i < station->getNumChildren(); ++i)
                // A node of surveyed points ("survey") names no scan file.
                if (auto* node = dynamic_cast<ImageNode*>(station->getChildNode(i));
                    node && node->getNameString().find('.') != std::string::npos)
                    nodes.push_back(node);
        return nodes;
    }

    RunningProgram program;
    QString startedIn;
};

} // namespace

TEST_F(ModelPaths, AReportOnTheCommandLineOpensWithItsOwnScansFromAnotherFolder)
{
    const std::string report = copySampleModelTo("site");
    startIn("elsewhere");
    // `orvNT ../site/pipe-room.ovr`, given relative to where it was started.
    char program0[] = "orvNT";
    char argument[] = "../site/pipe-room.ovr";
    char* argv[] = { program0, argument, nullptr };
    const std::vector<std::string> atStart = scanCommandLine(2, argv);
    ASSERT_EQ(atStart.size(), 1u);
    ASSERT_TRUE(openFileAtStart(atStart.front().c_str()));
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count > 0; })) << "the model opened";

    threeDrawMulti_c* view = openedModel();
    ASSERT_NE(view, nullptr) << "the report did not open as a model";
    EXPECT_EQ(view->getDocumentName(), report);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    const std::vector<ImageNode*> nodes = scanNodesOf(view);
    ASSERT_EQ(nodes.size(), 2u);
    for (ImageNode* node : nodes) {
        EXPECT_TRUE(node->getScanFileFound()) << node->getNameString();
        EXPECT_FALSE(node->getScanFoundElsewhere()) << node->getNameString();
        EXPECT_EQ(QFileInfo(QString::fromStdString(node->getLocatedScanFile())).absolutePath(), home() + "/site")
            << node->getLocatedScanFile();
    }
    // Loaded, a scan is the model's own file, not the one of the same name
    // in the start folder.
    nodes[0]->loadImage(true, {});
    ASSERT_TRUE(orvtest::waitFor([&] { return nodes[0]->getImageInterface() != nullptr; })) << "the scan is loaded";
    ASSERT_NE(nodes[0]->getImageInterface(), nullptr);
    EXPECT_EQ(QFileInfo(QString::fromStdString(nodes[0]->getImageInterface()->getFilePath())).absolutePath(),
        home() + "/site");
}

TEST_F(ModelPaths, FileOpenModelOffersModelReportsAndOpensOne)
{
    const std::string report = copySampleModelTo("site");
    program.chooseFile(report);
    QAction* open = mainWindow->action("fileOpenModelAction");
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count > 0; })) << "the model opened";
    ASSERT_FALSE(program.lastDialogFilters.isEmpty());
    EXPECT_EQ(program.lastDialogFilters.front(), "Model Reports (*.ovr)");
    threeDrawMulti_c* view = openedModel();
    ASSERT_NE(view, nullptr) << "the chosen report did not open";
    EXPECT_EQ(view->getDocumentName(), report);
}

TEST_F(ModelPaths, OpenModelStartsOnModelReportsInTheLastModelFolderAndExportProposesTheModelsOwnReport)
{
    const std::string report = copySampleModelTo("site");
    startIn("elsewhere");
    // The options' model extension of a fresh options file: a kind of file
    // no reader opens.
    ASSERT_EQ(gv->defaultModExt, "sat");
    ASSERT_TRUE(openFileAtStart(report.c_str()));
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count > 0; })) << "the model opened";
    ASSERT_NE(openedModel(), nullptr);

    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        OfferedFileDialog offered;
        cancelFileDialogNoting(&offered);
        mainWindow->action("fileOpenModelAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return offered.shown; })) << "the file dialog showed";
        ASSERT_TRUE(offered.shown);
        EXPECT_EQ(offered.filters, (QStringList { "Model Reports (*.ovr)", "*.sat" }));
        EXPECT_EQ(offered.selectedFilter, "Model Reports (*.ovr)");
        EXPECT_EQ(offered.folder, home() + "/site") << "the folder of the model opened last";
    }

    // The report of the open model is proposed where it is, under its name.
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
    openedModel()->activate();
    OfferedFileDialog exported;
    cancelFileDialogNoting(&exported);
    mainWindow->action("fileExportModelInfoAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return exported.shown; })) << "the file dialog showed";
    ASSERT_TRUE(exported.shown);
    EXPECT_EQ(exported.folder, home() + "/site");
    EXPECT_EQ(exported.files, QStringList { QString::fromStdString(report) });
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
}

// An export's file dialog starts in the model's folder, not where the
// program was started. An export with no scan to write says so and asks for
// no name; so does one that has no writer.
TEST_F(ModelPaths, ExportsStartInTheModelsFolderAndSayWhatTheyCannotDoBeforeAskingForAName)
{
    const std::string report = copySampleModelTo("site");
    startIn("elsewhere");
    ASSERT_TRUE(openFileAtStart(report.c_str()));
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count > 0; })) << "the model opened";
    threeDrawMulti_c* view = openedModel();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
    view->activate();
    // What the export's dialog offered, with the status line as it showed;
    // shown is false when no dialog came.
    const auto exportDialogOf = [this](const char* action) {
        OfferedFileDialog offered;
        QString status;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            watch.stop();
            offered.shown = true;
            offered.folder = dialog->directory().absolutePath();
            offered.files = dialog->selectedFiles();
            status = mainWindow->getStatusTextField()->toPlainText();
            dialog->reject();
        });
        watch.start();
        mainWindow->getStatusTextField()->clear();
        QAction* trigger = mainWindow->action(action);
        EXPECT_TRUE(trigger && trigger->isEnabled()) << action;
        const size_t boxes = program.boxes().size();
        if (trigger)
            trigger->trigger();
        EXPECT_TRUE(orvtest::waitFor([&] { return offered.shown || program.boxes().size() > boxes; }))
            << action << ": its dialog showed, or a box said why not";
        return std::make_pair(offered, status.toStdString());
    };
    const QString site = home() + "/site";

    // The model's scans are not loaded: nothing to write, no name asked for.
    // Nor for a format no writer writes.
    const struct {
        const char* action;
        const char* said;
    } refused[] = {
        { "fileExportASCIIAction", "There is no scan in this view to export." },
        { "fileExportPTXAction", "There is no scan in this view to export." },
        { "fileExportStlAction", "STL Model export is not available in this version: no file would be written." },
        { "fileExportVrmlAction", "VRML Model export is not available in this version: no file would be written." },
        { "fileExportIgripAction", "IGRIP export is not available in this version: no file would be written." },
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.action);
        program.clearBoxes();
        const auto [offered, status] = exportDialogOf(r.action);
        EXPECT_FALSE(offered.shown);
        ASSERT_EQ(program.boxes().size(), 1u);
        EXPECT_NE(program.boxes().front().find(r.said), std::string::npos) << program.boxes().front();
    }

    view->loadScan("pipe-room.qjc");
    ASSERT_TRUE(orvtest::waitFor([view] {
        for (ImageNode* node : scanNodesOf(view))
            if (node->getNameString().find("pipe-room.qjc") != std::string::npos && node->getImageInterface())
                return true;
        return false;
    })) << "the scan is loaded";
    const struct {
        const char* action;
        const char* file; // proposed in the model's folder
    } cases[] = {
        { "fileExportASCIIAction", "pipe-room.asc" },
        { "fileExportPTXAction", "pipe-room.ptx" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        program.clearBoxes();
        const auto [offered, status] = exportDialogOf(c.action);
        ASSERT_TRUE(offered.shown);
        EXPECT_EQ(offered.folder.toStdString(), site.toStdString());
        EXPECT_EQ(offered.files.join(QLatin1Char('|')).toStdString(), (site + "/" + c.file).toStdString());
        EXPECT_EQ(status, "");
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    }
}

TEST_F(ModelPaths, ScansNotFoundOrFoundElsewhereAreNamedToTheUser)
{
    const std::string report = copySampleModelTo("site");
    // The report as another machine wrote it for the second scan; the first
    // scan is gone.
    QByteArray text = bytesOf(report);
    ASSERT_TRUE(text.contains(">pipe-room-2.qjc<")) << "the sample names its scans beside it";
    text.replace("pipe-room-2.qjc", "D:\\old\\site\\pipe-room-2.qjc");
    ASSERT_TRUE(writeBytes(report, text));
    ASSERT_TRUE(QFile::remove(home() + "/site/pipe-room.qjc"));
    startIn("elsewhere");

    program.chooseFile(report);
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
    mainWindow->action("fileImportXmlAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count > 0; })) << "the model opened";

    threeDrawMulti_c* view = openedModel();
    ASSERT_NE(view, nullptr);
    const std::vector<ImageNode*> nodes = scanNodesOf(view);
    ASSERT_EQ(nodes.size(), 2u);
    // Not the scan of the same name in the start folder.
    EXPECT_FALSE(nodes[0]->getScanFileFound()) << nodes[0]->getLocatedScanFile();
    EXPECT_TRUE(nodes[1]->getScanFileFound());
    EXPECT_TRUE(nodes[1]->getScanFoundElsewhere());
    const std::string used = (home() + "/site/pipe-room-2.qjc").toStdString();
    EXPECT_EQ(nodes[1]->getLocatedScanFile(), used);

    ASSERT_EQ(program.boxes().size(), 1u);
    const std::string& said = program.boxes().front();
    EXPECT_NE(said.find("were not found"), std::string::npos) << said;
    EXPECT_NE(said.find("\npipe-room.qjc"), std::string::npos) << said;
    // The name recorded on the other machine, shown with this system's
    // separators.
    EXPECT_NE(said.find("D:/old/site/pipe-room-2.qjc  ->  " + used), std::string::npos) << said;
}

TEST_F(ModelPaths, AModelSavedFromAScanOpenedByItsBareNameFindsItAgain)
{
    copySampleModelTo("site");
    ASSERT_TRUE(QDir::setCurrent(home() + "/site"));
    ASSERT_TRUE(openFileAtStart("pipe-room.qjc"));
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count > 0; })) << "the scan opened";
    ASSERT_EQ(orvFnc->documents.count, 1);

    // Saved in another folder: the report names the scan by its full path.
    ASSERT_TRUE(QDir().mkpath(home() + "/saved"));
    const std::string saved = (home() + "/saved/room.ovr").toStdString();
    program.chooseFile(saved);
    mainWindow->action("fileSaveAsModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return QFileInfo::exists(QString::fromStdString(saved)); }))
        << "the model is saved";
    const ModelReportData written = readModelReportAt(saved);
    EXPECT_EQ(scanNamesIn(written), (std::vector<std::string> { (home() + "/site/pipe-room.qjc").toStdString() }));

    // The scan's window holds the saved report now; closed, the report
    // opens again from yet another folder, and the scan is found.
    ASSERT_NE(orvFnc->documents.head->item->view, nullptr);
    EXPECT_EQ(orvFnc->documents.head->item->view->getModelFileName(), saved);
    orvFnc->documents.head->item->view->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count == 0; })) << "the scan closed";
    ASSERT_EQ(orvFnc->documents.count, 0);
    startIn("elsewhere");
    program.chooseFile(saved);
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
    mainWindow->action("fileImportXmlAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] {
        for (ListNode<NamedDocumentEntry>* n = orvFnc->models.head; n; n = n->next)
            if (n->item->view && n->item->view->getDocumentName() == saved)
                return true;
        return false;
    })) << "the saved report opened";
    threeDrawMulti_c* view = nullptr;
    for (ListNode<NamedDocumentEntry>* n = orvFnc->models.head; n; n = n->next)
        if (n->item->view && n->item->view->getDocumentName() == saved)
            view = n->item->view;
    ASSERT_NE(view, nullptr);
    const std::vector<ImageNode*> nodes = scanNodesOf(view);
    ASSERT_EQ(nodes.size(), 1u) << orvFnc->models.count << " models; " << view->getBaseNode()->getNumChildren();
    EXPECT_TRUE(nodes[0]->getScanFileFound());
    EXPECT_FALSE(nodes[0]->getScanFoundElsewhere());
}

TEST_F(ModelPaths, SavedInAnotherFolderTheReportNamesItsScansFromThere)
{
    const std::string report = copySampleModelTo("site");
    startIn("elsewhere");
    program.chooseFile(report);
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
    mainWindow->action("fileImportXmlAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count > 0; })) << "the model opened";
    ASSERT_NE(openedModel(), nullptr);

    // One folder up: the scans lie below the new report.
    const std::string saved = (home() + "/above.ovr").toStdString();
    program.chooseFile(saved);
    mainWindow->action("fileSaveAsModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return QFileInfo::exists(QString::fromStdString(saved)); }))
        << "the model is saved";
    const ModelReportData written = readModelReportAt(saved);
    EXPECT_EQ(
        scanNamesIn(written), (std::vector<std::string> { "survey", "site\\pipe-room.qjc", "site\\pipe-room-2.qjc" }));
    ASSERT_EQ(written.plans.size(), 1u);
    EXPECT_EQ(written.plans[0].fileName, "site\\pipe-room-plan.dxf");
    QFile file(QString::fromStdString(saved));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Could not read file"));
}

TEST_F(ModelPaths, OpenModelStartsInTheFolderOfTheLastReportThatOpened)
{
    const std::string report = copySampleModelTo("site");
    ASSERT_TRUE(openFileAtStart(report.c_str()));
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count > 0; })) << "the model opened";
    ASSERT_NE(openedModel(), nullptr);
    ASSERT_TRUE(QDir().mkpath(home() + "/other"));
    // Reports that are not there, named on the command line: each is said
    // not to exist, and File > Open > Model still starts where the model
    // that opened lies.
    const QString missing[] = { home() + "/other/gone.ovr", home() + "/gone/site.ovr" };
    for (const QString& name : missing) {
        SCOPED_TRACE(name.toStdString());
        program.clearBoxes();
        openFileAtStart(name.toStdString().c_str());
        ASSERT_TRUE(orvtest::waitFor([this] { return !program.boxes().empty(); })) << "the user is told";
        ASSERT_EQ(program.boxes().size(), 1u);
        EXPECT_NE(program.boxes().front().find("the file does not exist."), std::string::npos)
            << program.boxes().front();
        OfferedFileDialog offered;
        cancelFileDialogNoting(&offered);
        mainWindow->action("fileOpenModelAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return offered.shown; })) << "the file dialog showed";
        ASSERT_TRUE(offered.shown);
        EXPECT_EQ(offered.folder.toStdString(), (home() + "/site").toStdString());
    }
}

// The names a report keeps for its scans (with backslashes, as its format
// writes them) are shown with the system's separator: in the browser's
// rows, the Modelling Control's pages and the note of scans found
// elsewhere. The report written again keeps them as its format has them.
TEST_F(ModelPaths, ScanNamesAreShownWithTheSystemsSeparator)
{
    const std::string sample = copySampleModelTo("site");
    // A report one folder up: one scan below it by the relative name the
    // program writes, the other by a full name whose folder is gone; that
    // scan lies beside the report now.
    QByteArray text = bytesOf(sample);
    const QString gone = home() + "/old/PIPE-ROOM-2.qjc";
    const QByteArray goneStored = QString(gone).replace('/', '\\').toUtf8();
    text.replace("\"pipe-room-2.qjc\"", "\"" + goneStored + "\"");
    text.replace(">pipe-room-2.qjc<", ">" + goneStored + "<");
    text.replace("\"pipe-room.qjc\"", "\"site\\pipe-room.qjc\"");
    text.replace(">pipe-room.qjc<", ">site\\pipe-room.qjc<");
    text.replace(">pipe-room-plan.dxf<", ">site\\pipe-room-plan.dxf<");
    const std::string report = (home() + "/above.ovr").toStdString();
    ASSERT_TRUE(writeBytes(report, text));
    ASSERT_TRUE(QFile::copy(home() + "/site/pipe-room-2.qjc", home() + "/pipe-room-2.qjc"));

    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);

    ASSERT_EQ(program.boxes().size(), 1u);
    const std::string& said = program.boxes().front();
    EXPECT_NE(said.find(gone.toStdString() + "  ->  " + (home() + "/pipe-room-2.qjc").toStdString()), std::string::npos)
        << said;
    EXPECT_EQ(said.find('\\'), std::string::npos) << said;

    const std::vector<ImageNode*> nodes = scanNodesOf(view);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->getTreeObject()->text(0).toStdString(), "site/pipe-room.qjc");
    EXPECT_EQ(nodes[1]->getTreeObject()->text(0).toStdString(), gone.toStdString());

    // A scan holding an object has its page in the Modelling Control.
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.05, nodes[0]);
    view->nameEntityInNode(pipe, nodes[0], "Line 1");
    view->showModellingControl(1);
    ASSERT_TRUE(orvtest::waitFor([view] { return modellingControlShown(view); })) << "the Modelling Control is shown";
    ASSERT_NE(view->getModellingControl()->getPanel(), nullptr);
    QStringList pages;
    for (QTabWidget* tabs :
        view->getModellingControl()->getPanel()->findChildren<QTabWidget*>(QStringLiteral("imagenodesTabWidget")))
        for (int i = 0; i < tabs->count(); ++i)
            pages << tabs->tabText(i);
    EXPECT_TRUE(pages.contains(QStringLiteral("site/pipe-room.qjc"))) << pages.join(", ").toStdString();
    for (const QString& page : pages)
        EXPECT_FALSE(page.contains('\\')) << page.toStdString();

    // Written again, the report keeps the names as its format has them.
    view->setModified(true);
    mainWindow->action("fileSaveModelAction")->trigger();
    EXPECT_TRUE(orvtest::waitFor([view] { return !view->isModified(); })) << "the model is saved";
    const std::vector<std::string> names = scanNamesIn(readModelReportAt(report));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], "site\\pipe-room.qjc");
}
