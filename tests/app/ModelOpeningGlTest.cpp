// A registered model through the running program: the sample model report
// opened from File > Import > Model Report in a multi-model view with its
// browser page and annotation file; its scan nodes' windows; Save writing a
// report that reads back as the model, and clearing what a save that died
// left beside it; closing during an operation; and a damaged report that
// opens nothing.
#include "ProgramFixture.h"

#include "annotations/AnnotationStore.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "dialogs/EnterPointDlg.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/scenetree/ImageNode.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/XYZim.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "services/NestedLoop.h"
#include "view3d/ThreeDrawMulti.h"

#include "view3d/ClickScript.h"

#include "annotations/AnnotationScan.h"
#include "dialogs/LabelAnnotation.h"
#include "model/entities/ListViewHooks.h"
#include "targets/Target.h"
#include "view2d/QDrawingArea.h"
#include "view2d/TwoDScanWindows.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/twoDrawClass_c.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Every point inside the sample room (what the sample program builds), with
// a margin for the scanner's noise.
bool insideTheRoom(const Vector3d& p)
{
    const double margin = 0.05;
    return p.x > -5.0 - margin && p.x < 7.0 + margin && p.y > -4.0 - margin && p.y < 5.0 + margin
        && p.z > -1.5 - margin && p.z < 2.5 + margin;
}

// The points an ASCII file holds, read by the point importer; how many lie
// outside the room.
int pointsOutsideTheRoom(XYZim& points)
{
    int outside = 0;
    for (int i = 0; i < points.getWidth(); ++i) {
        Vector3f p;
        points.getPoint(i, 0, p);
        if (!insideTheRoom(Vector3d(p)))
            ++outside;
    }
    return outside;
}

// The translation (last row of the transform) of every section of a PTX
// file.
std::vector<Vector3d> ptxSectionPlaces(const std::string& path)
{
    std::vector<Vector3d> places;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return places;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const long long columns = in.readLine().toLongLong();
        const long long rows = in.readLine().toLongLong();
        if (columns <= 0 || rows <= 0)
            break;
        for (int i = 0; i < 7; ++i)
            in.readLine();
        const QStringList t = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (t.size() < 3)
            break;
        places.emplace_back(t[0].toDouble(), t[1].toDouble(), t[2].toDouble());
        for (long long k = 0; k < columns * rows; ++k)
            in.readLine();
    }
    return places;
}

QByteArray fileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int browserPageCount()
{
    ComponentsBrowser* browser = ComponentsBrowser::instance();
    return browser ? static_cast<int>(browser->getPages().size()) : -1;
}

class ModelOpening : public ::testing::Test {
protected:
    // The samples copied under <home>/samples (opening a model writes its
    // annotation file beside it), the home on the search path: the report
    // names its scans by their last folder and file name.
    std::string copySamples()
    {
        return program.copySampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    }

    // Task > Registration, then File > Import > Model Report with the file
    // chosen in its dialog; until the model is open or a box has said why
    // not.
    void importModel(const std::string& path)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
        QAction* action = mainWindow->action("fileImportXmlAction");
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        program.chooseFile(path);
        const int models = orvFnc->models.count;
        const size_t boxes = program.boxes().size();
        action->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return orvFnc->models.count > models || program.boxes().size() > boxes; }))
            << "the model opened, or a box said why not";
    }

    // The 2D window of the model's scan at station (0 or 1), opened with
    // scanner scans shown in 2D windows, and made the active one.
    twoDrawClass_c* openScanWindow(threeDrawMulti_c* view, int station)
    {
        useBubbleViews = false;
        auto* node = dynamic_cast<ImageNode*>(
            view->getBaseNode()->getViewpoints(ViewpointSet::Scan)[station]->getChildNode(0));
        if (!node)
            return nullptr;
        node->displayImage();
        orvtest::waitFor([node] { return twoDWindowOf(node->getTwoDImage()) != nullptr; });
        twoDrawClass_c* window = twoDWindowOf(node->getTwoDImage());
        if (window)
            window->activate();
        return window;
    }

    threeDrawMulti_c* openedView() const
    {
        return orvFnc->models.count == 1 ? orvFnc->models.head->item->view : nullptr;
    }

    void TearDown() override { useBubbleViews = true; }

    RunningProgram program;
};

// A labelled annotation of the scan at a pixel, built as a tool builds one
// before it is labelled.
AnnotationScan* annotationUnderConstruction(threeDrawMulti_c* view, twoDrawClass_c* window, int column, int row)
{
    const std::string scan = window->getImageNode()->getNameString();
    return new AnnotationScan(112, std::string(), std::string(), Vector3d(1.0, 0.5, 0.25), scan, column, row, view);
}

// Answers the label prompt of a Measure3 run: each answer a label and a
// category in turn; an empty pair cancels.
using LabelAnswerList = std::vector<std::pair<std::string, std::string>>;

class LabelPromptAnswers {
public:
    explicit LabelPromptAnswers(LabelAnswerList answers)
        : answers(std::move(answers))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { answerOnce(); });
        timer.start(30);
    }
    int asked = 0;

private:
    void answerOnce()
    {
        LabelAnnotation* dialog = labelAnnotationDialog();
        if (!dialog || !dialog->isVisible() || asked >= static_cast<int>(answers.size()))
            return;
        const auto& [label, category] = answers[asked++];
        if (label.empty() && category.empty()) {
            dialog->buttonCancel->click();
            return;
        }
        dialog->editLabel->setText(QString::fromStdString(label));
        const QString name = QString::fromStdString(category);
        if (dialog->comboCategory->findText(name) < 0)
            dialog->comboCategory->insertItem(0, name);
        dialog->comboCategory->setCurrentIndex(dialog->comboCategory->findText(name));
        dialog->buttonOK->click();
    }
    std::vector<std::pair<std::string, std::string>> answers;
    QTimer timer;
};

// While it lives: Esc ends the picking of a measuring mode once its loop
// runs, once.
class EscapeWhenPicking {
public:
    explicit EscapeWhenPicking(twoDrawClass_c* window)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, window] {
            if (NestedLoop::loopLevel() == 0)
                return;
            timer.stop();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(window->getDrawingArea(), &key);
        });
        timer.start(10);
    }

private:
    QTimer timer;
};

} // namespace

TEST_F(ModelOpening, TheSampleModelOpensWithItsPageScansAndAnnotationFile)
{
    const std::string report = copySamples();
    const int pagesBefore = browserPageCount();
    importModel(report);

    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr) << "no model opened";
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_EQ(currentThreeDraw, view);
    EXPECT_TRUE(view->isMultiModelView());
    EXPECT_EQ(view->getDocumentName(), report);
    EXPECT_FALSE(view->isModified());

    // The model's page, named after the report, holds the scene tree.
    EXPECT_EQ(browserPageCount(), pagesBefore + 1);
    ComponentsBrowserPage* page = view->getBrowserPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getView(), view);
    EXPECT_EQ(page->getName(), "pipe-room.ovr");
    ASSERT_NE(view->getBaseNode()->getTreeObject(), nullptr);
    EXPECT_EQ(view->getBaseNode()->getTreeObject()->treeWidget(), page->getListView());

    // Two scan viewpoints after the Survey one, each scan found.
    RotVkNode* root = view->getBaseNode();
    const std::vector<RotVkNode*> stations = root->getViewpoints(ViewpointSet::Scan);
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(root->getViewpoints(ViewpointSet::All).front()->getNameString(), "Survey");
    for (RotVkNode* station : stations) {
        ASSERT_EQ(station->getNumChildren(), 1);
        auto* node = dynamic_cast<ImageNode*>(station->getChildNode(0));
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->getScanFileFound()) << node->getNameString();
        // Both have their rows on the model's page.
        ASSERT_NE(station->getTreeObject(), nullptr) << station->getNameString();
        EXPECT_EQ(station->getTreeObject()->treeWidget(), page->getListView());
        ASSERT_NE(node->getTreeObject(), nullptr) << node->getNameString();
        EXPECT_EQ(node->getTreeObject()->parent(), station->getTreeObject());
        EXPECT_FALSE(node->getTreeObject()->isHidden());
    }
    // The second station stands 2 m west and 1.5 m north, turned 30 degrees.
    EXPECT_NEAR(stations[1]->getTranslation().x, -2.0, 1e-6);
    EXPECT_NEAR(stations[1]->getRotation().z, 0.5235987755982988, 1e-6);

    // The annotations live in a file beside the report.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(program.home.path() + "/samples/pipe-room.ano")));

    // Closing the view closes the model and its page.
    view->getFrame()->dismiss();
    EXPECT_TRUE(orvtest::waitFor([&] {
        return orvFnc->models.count == 0 && browserPageCount() == pagesBefore && !currentThreeDraw;
    })) << "the model and its page closed";
    EXPECT_EQ(orvFnc->models.count, 0);
    EXPECT_EQ(browserPageCount(), pagesBefore);
    EXPECT_EQ(currentThreeDraw, nullptr);
}

TEST_F(ModelOpening, ScanNodesOpenAndCloseTheirTwoDAndBubbleWindows)
{
    importModel(copySamples());
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr);
    auto* node = dynamic_cast<ImageNode*>(view->getBaseNode()->getViewpoints(ViewpointSet::Scan)[1]->getChildNode(0));
    ASSERT_NE(node, nullptr);

    node->displayBubble(false);
    ASSERT_TRUE(orvtest::waitFor([node] { return node->getBubbleViewer() != nullptr; })) << "no bubble window";
    EXPECT_NE(node->getImageInterface(), nullptr) << "the scan was loaded for it";
    // The image of a scanner scan opens in its image-style window.
    node->displayImage();
    ASSERT_TRUE(orvtest::waitFor([node] { return node->getTwoDImage() || node->getImageBubbleViewer(); }))
        << "no image window";
    ScanNodeWindow* image = node->getTwoDImage() ? node->getTwoDImage() : node->getImageBubbleViewer();
    ASSERT_NE(image, nullptr) << "no image window";
    EXPECT_EQ(view->refreshScanWindows(), 1);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();

    // Closed by the user, the bubble window lets the node go; the model
    // stays.
    QPointer<BubbleViewer> viewer = bubbleViewerOf(node->getBubbleViewer());
    ASSERT_FALSE(viewer.isNull());
    viewer->getFrame()->dismiss();
    EXPECT_TRUE(orvtest::waitFor([&] { return viewer.isNull() && !node->getBubbleViewer(); }))
        << "the bubble window closed";
    EXPECT_TRUE(viewer.isNull());
    EXPECT_EQ(node->getBubbleViewer(), nullptr);
    EXPECT_EQ(orvFnc->models.count, 1);

    // The model closes with its windows.
    view->getFrame()->dismiss();
    EXPECT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
    EXPECT_EQ(orvFnc->models.count, 0);
}

TEST_F(ModelOpening, SaveWritesAReportThatReadsBackAsTheModel)
{
    const std::string report = copySamples();
    importModel(report);
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr);

    const std::string saved = program.home.file("saved.ovr");
    program.chooseFile(saved);
    QAction* save = mainWindow->action("fileSaveAsModelAction");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return QFileInfo::exists(QString::fromStdString(saved)); }))
        << "the model is saved";

    const ModelReportData original = readModelReportAt(report);
    const ModelReportData written = readModelReportAt(saved);
    ASSERT_EQ(written.viewpoints.size(), original.viewpoints.size());
    for (size_t i = 0; i < original.viewpoints.size(); ++i) {
        const ReportViewpoint& a = original.viewpoints[i];
        const ReportViewpoint& b = written.viewpoints[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_NEAR(length(b.translation - a.translation), 0.0, 1e-6) << a.name;
        EXPECT_NEAR(length(b.rotation - a.rotation), 0.0, 1e-6) << a.name;
        ASSERT_EQ(b.images.size(), a.images.size()) << a.name;
        // Each report names the same scan file from its own folder.
        auto fileOf = [](const std::string& report, const std::string& name) {
            const QString relative = QString::fromStdString(name).replace('\\', '/');
            return QFileInfo(QFileInfo(QString::fromStdString(report)).absolutePath() + "/" + relative)
                .absoluteFilePath();
        };
        for (size_t j = 0; j < a.images.size(); ++j) {
            // The Survey's node of surveyed points names no file.
            if (a.images[j].name == "survey") {
                EXPECT_EQ(b.images[j].name, a.images[j].name);
                continue;
            }
            EXPECT_EQ(fileOf(saved, b.images[j].name), fileOf(report, a.images[j].name)) << b.images[j].name;
        }
    }
    // The scans were found: the report describes them from their files.
    QFile file(QString::fromStdString(saved));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Could not read file"));
}

// A save whose program died on the way leaves hidden files beside the
// report: the new report it staged and never put in place (or its writer's
// temporary, when it died writing it), or the old one it kept under a
// second name. The report is whole either way; the next
// opening of the model, and its next save, clear what was left.
TEST_F(ModelOpening, WhatASaveThatDiedLeftIsClearedWhenTheModelIsOpenedOrSaved)
{
    const std::string report = copySamples();
    const QString reportName = QString::fromStdString(report);
    const QFileInfo info(reportName);
    const QString staged = info.dir().filePath("." + info.fileName() + ".new1");
    const QString aside = info.dir().filePath("." + info.fileName() + ".old1");
    QFile original(reportName);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray reportBytes = original.readAll();
    original.close();
    const auto hiddenBesideReport = [&info] {
        return info.dir().entryList({ "." + info.fileName() + ".*" }, QDir::Files | QDir::Hidden | QDir::System);
    };
    // Died before the report went in: its staged report and the old one's
    // second name. Died after: the old report, a file of its own, aside.
    const auto diedBeforeTheReport = [&] {
        QFile file(staged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(reportBytes).replace("Station 1", "Station N"));
        file.close();
        ASSERT_EQ(::link(report.c_str(), aside.toStdString().c_str()), 0);
    };
    // Died while the new report was written: the staged name, empty, and
    // the writer's temporary beside it, full size.
    const auto diedWritingTheReport = [&](const QString& stagedName, const char* temporary) {
        QFile empty(stagedName);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        QFile file(stagedName + "." + temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(reportBytes).replace("Station 1", "Station W"));
    };
    const auto diedAfterTheReport = [&] {
        QFile file(aside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(reportBytes).replace("Station 1", "Station O"));
    };

    diedBeforeTheReport();
    diedWritingTheReport(info.dir().filePath("." + info.fileName() + ".new2"), "ppGWXX");
    ASSERT_EQ(hiddenBesideReport().size(), 4);
    program.clearBoxes();
    importModel(report);
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(hiddenBesideReport().isEmpty()) << hiddenBesideReport().join(' ').toStdString();
    EXPECT_NE(program.log().find("left by a save that did not end"), std::string::npos) << program.log();
    // The user is told that the work of that save is not in the model.
    ASSERT_EQ(boxesContaining(program.boxes(), "The last save of " + report + " did not end"), 1u)
        << (program.boxes().empty() ? std::string("no box") : program.boxes().front());
    EXPECT_NE(program.boxes().front().find("the changes that save was to keep are not in it"), std::string::npos);
    std::vector<std::string> names;
    for (RotVkNode* viewpoint : view->getBaseNode()->getViewpoints(ViewpointSet::Scan))
        names.push_back(viewpoint->getNameString());
    EXPECT_NE(std::find(names.begin(), names.end(), "Station 1"), names.end()) << "the report as it was";

    diedAfterTheReport();
    diedWritingTheReport(staged, "Qx9Lm3");
    view->setModified(true);
    mainWindow->action("fileSaveModelAction")->trigger();
    EXPECT_TRUE(orvtest::waitFor([&] { return !view->isModified() && hiddenBesideReport().isEmpty(); }))
        << "the model is saved, and what the dead save left is cleared";
    EXPECT_FALSE(view->isModified());
    EXPECT_TRUE(hiddenBesideReport().isEmpty()) << hiddenBesideReport().join(' ').toStdString();
    const ModelReportData saved = readModelReportAt(report);
    std::vector<std::string> savedNames;
    for (const ReportViewpoint& viewpoint : saved.viewpoints)
        savedNames.push_back(viewpoint.name);
    EXPECT_NE(std::find(savedNames.begin(), savedNames.end(), "Station 1"), savedNames.end());
    view->setModified(false);

    // A save that died after its report went in lost nothing: it is cleared
    // without a word to the user at the next opening.
    program.answer("has been modified", QStringLiteral("&Ignore"));
    view->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; }));
    diedAfterTheReport();
    program.clearBoxes();
    importModel(report);
    ASSERT_NE(openedView(), nullptr);
    EXPECT_TRUE(hiddenBesideReport().isEmpty()) << hiddenBesideReport().join(' ').toStdString();
    EXPECT_EQ(boxesContaining(program.boxes(), "The last save of"), 0u) << program.boxes().front();
}

TEST_F(ModelOpening, ClosingDuringAnOperationEndsItAndClosesOnce)
{
    importModel(copySamples());
    QPointer<BackingFrame> frame = openedView() ? openedView()->getFrame() : nullptr;
    ASSERT_FALSE(frame.isNull());

    // The frame is closed while the measuring waits for its clicks.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (NestedLoop::loopLevel() == 0)
            return;
        closer.stop();
        if (frame)
            frame->dismiss();
    });
    closer.start(10);
    QAction* measure = mainWindow->action("toolsShowPositionalInfoAction");
    ASSERT_NE(measure, nullptr);
    measure->trigger();
    EXPECT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0 && allMultiViews().empty(); }))
        << "the model closed once the operation returned";

    EXPECT_EQ(orvFnc->models.count, 0) << "the model goes once the operation has returned";
    EXPECT_EQ(currentThreeDraw, nullptr);
    EXPECT_TRUE(allMultiViews().empty());
}

TEST_F(ModelOpening, AReportThatCannotBeReadOpensNothing)
{
    const std::string damaged = program.home.file("damaged.ovr");
    {
        QFile file(QString::fromStdString(damaged));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<model numViewpoints=\"1\">\n<viewpoint index=");
    }
    const int pagesBefore = browserPageCount();
    importModel(damaged);

    EXPECT_EQ(orvFnc->models.count, 0);
    EXPECT_TRUE(allMultiViews().empty());
    EXPECT_EQ(browserPageCount(), pagesBefore);
    ASSERT_FALSE(program.boxes().empty());
    // The box names the report, after the words that say what went wrong.
    const std::string& box = program.boxes().front();
    EXPECT_EQ(box.rfind("Error parsing OVR File " + damaged + "\nPlease report to ", 0), 0u) << box;
    EXPECT_NE(box.find(" 3,18"), std::string::npos) << box; // where the reader stopped
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(program.home.file("damaged.ano"))));
}

// "orvNT path/nothere.ovr": the program says that the file does not exist,
// opens nothing and writes nothing beside it (no layout file).
TEST_F(ModelOpening, AMissingReportOnTheCommandLineSaysSoAndWritesNothing)
{
    const QString folder = QString::fromStdString(program.home.file("path"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string missing = (folder + QStringLiteral("/nothere.ovr")).toStdString();
    std::string argument = missing;
    char program0[] = "orvNT";
    char* argv[] = { program0, argument.data(), nullptr };
    const std::vector<std::string> atStart = scanCommandLine(2, argv);
    ASSERT_EQ(atStart.size(), 1u);
    const int pagesBefore = browserPageCount();
    ASSERT_TRUE(openFileAtStart(atStart.front().c_str()));
    ASSERT_TRUE(orvtest::waitFor([this] { return !program.boxes().empty(); })) << "the user is told";

    EXPECT_EQ(orvFnc->models.count, 0);
    EXPECT_EQ(browserPageCount(), pagesBefore);
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front(), "Cannot open " + missing + ":\nthe file does not exist.");
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ModelOpening, ExportsPlaceBothScansInTheModelAndARefusedOverwriteKeepsTheFile)
{
    importModel(copySamples());
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr);
    for (RotVkNode* station : view->getBaseNode()->getViewpoints(ViewpointSet::Scan))
        station->getChildNode(0)->loadImage(false, {});
    ASSERT_TRUE(orvtest::waitFor([view] {
        for (RotVkNode* station : view->getBaseNode()->getViewpoints(ViewpointSet::Scan))
            if (auto* node = dynamic_cast<ImageNode*>(station->getChildNode(0)); !node || !node->getImageInterface())
                return false;
        return true;
    })) << "both scans are loaded";

    // ASCII: the points of both scans, the second scan's moved and turned
    // into the room with its station.
    const std::string ascii = program.home.file("both.asc");
    ASSERT_EQ(view->exportActiveCloudsAscii(ascii), 1);
    {
        XYZim points;
        ASSERT_EQ(points.importAsciiPoints(ascii, 1.0), ScanAsciiReadOk);
        EXPECT_EQ(points.getWidth(), 1000000) << "every point of both scans";
        EXPECT_EQ(pointsOutsideTheRoom(points), 0);
    }

    // PTX: one section per scan, each placed at its station.
    const std::string ptx = program.home.file("both.ptx");
    ASSERT_EQ(view->exportScansPtx(ptx, 4), 1);
    const std::vector<Vector3d> places = ptxSectionPlaces(ptx);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_NEAR(length(places[0]), 0.0, 1e-6);
    EXPECT_NEAR(length(places[1] - Vector3d(-2.0, 1.5, 0.25)), 0.0, 1e-6);
    {
        XYZim first;
        ASSERT_EQ(first.importAsciiGrid(ptx), ScanAsciiReadOk);
        int outside = 0;
        for (int i = 0; i < first.getWidth(); ++i) {
            Vector3f p;
            first.getPoint(i, 0, p);
            if (length(Vector3d(p)) > 1e-6 && !insideTheRoom(Vector3d(p)))
                ++outside;
        }
        EXPECT_EQ(outside, 0);
    }

    // Asked first: "No" leaves each file as it was.
    program.clearBoxes();
    program.answer("already exists", QStringLiteral("&No"));
    for (const std::string& path : { ascii, ptx }) {
        const QByteArray before = fileBytes(path);
        const int written = path == ascii ? view->exportActiveCloudsAscii(path) : view->exportScansPtx(path, 4);
        EXPECT_EQ(written, 0) << path;
        EXPECT_TRUE(fileBytes(path) == before) << path;
    }
    EXPECT_EQ(program.boxes().size(), 2u);
}

TEST_F(ModelOpening, ToolsMeasure2PlacesATieInAndRefusesALabelInUse)
{
    importModel(copySamples());
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr);
    QAction* tieIn = mainWindow->action("toolsMeasure2Action");
    ASSERT_NE(tieIn, nullptr);
    ASSERT_TRUE(tieIn->isEnabled());

    // The point-entry dialog answered as a user would: a label and a
    // position, then Cancel once the label is refused.
    int asked = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&asked] {
        EnterPointDlg* dialog = enterPointDialog();
        if (!dialog || !dialog->isVisible())
            return;
        ++asked;
        if (asked == 3) {
            dialog->buttCancel->click();
            return;
        }
        dialog->xBox->setText(QStringLiteral("1.5"));
        dialog->yBox->setText(QStringLiteral("2"));
        dialog->zBox->setText(QStringLiteral("0.5"));
        dialog->labelLineEdit->setText(QStringLiteral("Valve 7"));
        dialog->buttOk->click();
    });
    answer.start(30);

    tieIn->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return asked >= 1 && fileBytes(program.home.path() + "/samples/pipe-room.ano").contains("Valve 7");
    })) << "the tie-in placed and stored";
    ASSERT_EQ(asked, 1);
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_NE(store, nullptr);
    const std::size_t stored = store->size();
    EXPECT_GE(stored, 1u);
    EXPECT_TRUE(fileBytes(program.home.path() + "/samples/pipe-room.ano").contains("Valve 7"));

    // The same label again: refused, asked again, cancelled.
    program.clearBoxes();
    tieIn->trigger();
    EXPECT_TRUE(orvtest::waitFor([&] { return asked >= 3 && !program.boxes().empty(); }))
        << "the label refused, asked again and cancelled";
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes()[0], "That label is already in use for a tie-in.");
    EXPECT_EQ(store->size(), stored);
}

// Tools > Add Annotation in a model scan's 2D window: the annotation under
// construction gets its label and category, joins the store and the shared
// file, and shows as a labelled diamond in the window; a label in use is
// refused and asked again; an empty answer adds nothing and keeps it.
TEST_F(ModelOpening, Measure3LabelsTheAnnotationInAModelScanWindow)
{
    importModel(copySamples());
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr);
    twoDrawClass_c* window = openScanWindow(view, 0);
    ASSERT_NE(window, nullptr) << "no 2D window";
    ASSERT_EQ(activeTwoD, window);
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_NE(store, nullptr);
    const std::size_t before = store->size();
    const std::string annoFile = program.home.path() + "/samples/pipe-room.ano";

    // Cancelled: nothing added, the annotation still under construction and
    // the store's lock let go.
    AnnotationScan* first = annotationUnderConstruction(view, window, 40, 30);
    store->setCurrentItem(first);
    {
        LabelPromptAnswers answers(LabelAnswerList{ { "", "" } });
        EscapeWhenPicking escape(window);
        Measure3();
        EXPECT_EQ(answers.asked, 1);
    }
    EXPECT_EQ(store->size(), before);
    EXPECT_EQ(store->getCurrentItem(), first);
    EXPECT_FALSE(store->holdsLock());

    {
        LabelPromptAnswers answers(LabelAnswerList{ { "Valve 1", "Valves" } });
        EscapeWhenPicking escape(window);
        Measure3();
        EXPECT_EQ(answers.asked, 1);
    }
    EXPECT_EQ(store->size(), before + 1);
    EXPECT_TRUE(store->holds(first));
    EXPECT_EQ(store->getCurrentItem(), nullptr);
    EXPECT_EQ(first->label, "Valve 1");
    EXPECT_EQ(first->category, "Valves");
    EXPECT_FALSE(store->holdsLock());
    EXPECT_TRUE(fileBytes(annoFile).contains("Valve 1"));

    // The same label again: refused with the user told, then a new one.
    program.clearBoxes();
    AnnotationScan* second = annotationUnderConstruction(view, window, 200, 90);
    store->setCurrentItem(second);
    {
        LabelPromptAnswers answers(LabelAnswerList{ { "Valve 1", "Valves" }, { "Valve 2", "Valves" } });
        EscapeWhenPicking escape(window);
        Measure3();
        EXPECT_EQ(answers.asked, 2);
    }
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes()[0], "That label is already in use for an annotation.");
    EXPECT_EQ(store->size(), before + 2);
    EXPECT_EQ(second->label, "Valve 2");
    EXPECT_TRUE(fileBytes(annoFile).contains("Valve 2"));
}

// The window's paint draws the annotations of its own scan as labelled
// diamonds and pushes their overlapping labels apart (two labels 30 scan
// pixels wide at one place: 15 each way); an annotation of the other scan
// is left where it is. Selecting an annotation's row highlights it and no
// other.
TEST_F(ModelOpening, AnnotationsShowAsDiamondsAndTheBrowserHighlightsOne)
{
    importModel(copySamples());
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr);
    twoDrawClass_c* window = openScanWindow(view, 0);
    ASSERT_NE(window, nullptr) << "no 2D window";
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_NE(store, nullptr);

    const int column = window->getWidth() / 2;
    const int row = window->getHeight() / 2;
    auto add = [&](const std::string& label, const std::string& scan) {
        auto* a = new AnnotationScan(112, label, "Valves", Vector3d(1.0, 0.5, 0.25), scan, column, row, view);
        a->setParentEntry(store->findOrCreateCategory("Valves"));
        a->idItem();
        a->placement1.textX = column;
        a->placement1.textY = row;
        a->placement1.labelWidth = 30;
        a->placement1.labelHeight = 10;
        store->append(a);
        return a;
    };
    const std::string here = window->getImageNode()->getNameString();
    AnnotationScan* pump = add("Pump", here);
    AnnotationScan* valve = add("Valve", here);
    AnnotationScan* tank = add("Tank", "elsewhere.qjc");
    window->getDrawingArea()->repaint();
    EXPECT_TRUE(orvtest::waitFor([&] {
        return pump->placement1.textX == column + 15 && valve->placement1.textX == column - 15;
    })) << "the overlapping labels pushed apart";
    EXPECT_EQ(pump->placement1.textX, column + 15);
    EXPECT_EQ(valve->placement1.textX, column - 15);
    EXPECT_EQ(pump->placement1.textY, row);
    EXPECT_EQ(tank->placement1.textX, column) << "laid out in a window of another scan";

    BrowserPageHooks* browser = browserPageHooks();
    ASSERT_NE(browser, nullptr);
    tank->highlighted = true;
    browser->annotationClicked(*pump);
    EXPECT_TRUE(orvtest::waitFor([&] { return pump->highlighted && !tank->highlighted; }))
        << "the clicked annotation is the one highlighted";
    EXPECT_TRUE(pump->highlighted);
    EXPECT_FALSE(tank->highlighted);
    EXPECT_FALSE(valve->highlighted);
    EXPECT_EQ(program.log().find("ComponentsBrowserHost::activateAnnotation"), std::string::npos) << program.log();
}

// Selecting a target's row while scans show in 2D windows makes it the one
// marked target of its scan; with bubble views the bubble windows' own
// selection does, and reports it.
TEST_F(ModelOpening, ATargetRowMarksItsTargetInTheScanWindow)
{
    importModel(copySamples());
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr);
    twoDrawClass_c* window = openScanWindow(view, 1);
    ASSERT_NE(window, nullptr) << "no 2D window";
    ImageNode* node = window->getImageNode();
    ASSERT_NE(node, nullptr);
    TargetMap& targets = node->getTargetMap();
    for (const char* name : { "T1", "T2" }) {
        Target t(name, Vector3d(1, 2, 0), Vector3d(0, 0, 1), false);
        t.pixelX = 50;
        t.pixelY = 40;
        Target& stored = targets.insert(t).first->second;
        stored.setParentNode(node);
        stored.idItem();
    }
    targets.findTarget("T1")->mark = true;

    BrowserPageHooks* browser = browserPageHooks();
    ASSERT_NE(browser, nullptr);
    browser->targetClicked(*targets.findTarget("T2"));
    EXPECT_TRUE(orvtest::waitFor([&] { return !targets.findTarget("T1")->mark && targets.findTarget("T2")->mark; }))
        << "T2 is the marked target";
    EXPECT_FALSE(targets.findTarget("T1")->mark);
    EXPECT_TRUE(targets.findTarget("T2")->mark);

    // With bubble views the bubble windows' selection takes it: the target
    // becomes its scan node's one marked target and is reported, with no
    // counterpart in the survey or the bundle.
    useBubbleViews = true;
    browser->targetClicked(*targets.findTarget("T1"));
    EXPECT_TRUE(orvtest::waitFor([&] {
        return targets.findTarget("T1")->mark && !targets.findTarget("T2")->mark
            && program.log().find("Target: T1, position: [") != std::string::npos;
    })) << "T1 is the marked target, and reported";
    EXPECT_TRUE(targets.findTarget("T1")->mark);
    EXPECT_FALSE(targets.findTarget("T2")->mark);
    EXPECT_NE(program.log().find("Target: T1, position: ["), std::string::npos) << program.log();
}
