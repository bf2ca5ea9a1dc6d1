// The node commands through the running program, on the sample model: new
// viewpoints from a scan file, a survey loaded under the Survey viewpoint,
// errors to survey, transforms written into the scans, the node list and the
// registration report, and thinning with a chosen spacing.
#include "ProgramFixture.h"

#include "annotations/AnnotationStore.h"
#include "app/CommandBridge.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "dialogs/PointsThinningPopUp.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/TargetMap.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/ImageMask.h"
#include "scanimage/ScanStatus.h"
#include "services/GlobalVariables.h"
#include "services/MeasurementLogText.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSingle.h"
#include "app/DocumentEntry.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "model/entities/EntityListViewItem.h"
#include "services/BackingFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <string>

namespace nodecommandsgltest {

namespace {

std::string nodeCommandsFileText(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The kept pixels of a mask of the scan.
int nodeCommandsKeptPixels(ScanObject* scan, int type)
{
    ImageMask* mask = scan ? scan->findImageMask(type) : nullptr;
    if (!mask)
        return -1;
    int kept = 0;
    for (int row = 0; row < mask->getHeight(); ++row)
        for (int column = 0; column < mask->getWidth(); ++column)
            kept += mask->testBit(row, column) ? 1 : 0;
    return kept;
}

// Answers the thinning prompt with a spacing once it shows.
void answerThinningPrompt(const QString& spacing, int triesLeft = 400)
{
    QTimer::singleShot(20, qApp, [spacing, triesLeft] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* prompt = qobject_cast<PointsThinningPopUp*>(window); prompt && prompt->isVisible()) {
                prompt->lengthField->setText(spacing);
                prompt->okButton->click();
                return;
            }
        if (triesLeft > 0)
            answerThinningPrompt(spacing, triesLeft - 1);
    });
}

// A press of the button on the node's row in the browser, as the user gives
// it (Ctrl held for a second row of a selection).
void nodeCommandsPressRow(RotVkNode* node, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTreeWidgetItem* row = node ? node->getTreeObject() : nullptr;
    QTreeWidget* list = row ? row->treeWidget() : nullptr;
    ASSERT_NE(list, nullptr) << "the node has no row";
    list->expandAll();
    list->scrollToItem(row);
    const QPoint at = list->visualItemRect(row).center();
    for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), button,
            type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, modifiers);
        QApplication::sendEvent(list->viewport(), &event);
    }
}

// The node's row right-clicked, and the entry of that label chosen from the
// menu it shows (hovered, then clicked); the caller waits for what it does.
void nodeCommandsChoose(RotVkNode* node, const char* label)
{
    nodeCommandsPressRow(node, Qt::RightButton);
    QMenu* menu = shownPopUpMenu();
    ASSERT_NE(menu, nullptr) << "no menu for the row";
    EXPECT_TRUE(chooseMenuEntry(menu, label)) << "no entry " << label;
}

// The scan's 2D Image Window once it is on the screen, settled; null when it
// is not.
BubbleViewer* nodeCommandsImageWindow(ImageNode* node)
{
    BubbleViewer* shown = node ? bubbleViewerOf(node->getImageBubbleViewer()) : nullptr;
    return shown && shown->getFrame() && shown->getFrame()->isVisible() && bubbleViewSettled(shown->getView())
        ? shown
        : nullptr;
}

class NodeCommandsInProgram : public ::testing::Test {
protected:
    // The samples under <home>/samples, the home on the search path.
    std::string copySampleModel()
    {
        return program.copySampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    }

    threeDrawMulti_c* openSampleModel()
    {
        return program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    }

    std::string homeFile(const std::string& name) const { return program.home.path() + "/" + name; }

    RunningProgram program;
};

} // namespace

TEST_F(NodeCommandsInProgram, ScansSurveyTransformsExportsAndThinningFromTheNodeMenus)
{
    threeDrawMulti_c* view = openSampleModel();
    ASSERT_NE(view, nullptr) << "the sample model did not open";
    RotVkNode* root = view->getBaseNode();
    RotVkNode* surveyViewpoint = root->getViewpoints(ViewpointSet::All).front();
    ASSERT_EQ(surveyViewpoint->getNameString(), "Survey");

    // New viewpoints from a scan file (world view entry 1).
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(homeFile("extra"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(homeFile("extra/site3.qjc"))));
    program.chooseFile(homeFile("extra/site3.qjc"));
    nodeMenuChosen(root, 0, 1, 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return root->getViewpoints(ViewpointSet::Scan).size() == 3; }))
        << "the scan's viewpoint added";
    std::vector<RotVkNode*> stations = root->getViewpoints(ViewpointSet::Scan);
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_EQ(stations[2]->getNameString(), "site3");
    ASSERT_EQ(stations[2]->getNumChildren(), 1);
    EXPECT_EQ(stations[2]->getChildNode(0)->getNameString(), "extra\\site3.qjc");
    EXPECT_NE(stations[2]->getTreeObject(), nullptr);

    // A survey under the Survey viewpoint ("Load Survey", viewpoint entry 0).
    const std::string control = homeFile("control.crd");
    std::ofstream(control) << "P1,1,2,0.5\nP2,4,-2,0.5\nP3,-3,3,1\n";
    const int surveyNodes = surveyViewpoint->getNumChildren();
    program.chooseFile(control);
    nodeMenuChosen(surveyViewpoint, 1, 0, 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return surveyViewpoint->getNumChildren() == surveyNodes + 1; }))
        << "the survey loaded";
    ASSERT_EQ(surveyViewpoint->getNumChildren(), surveyNodes + 1);
    RotVkNode* surveyNode = surveyViewpoint->getChildNode(surveyNodes);
    EXPECT_EQ(surveyNode->getNameString(), "control.crd");
    EXPECT_EQ(surveyNode->getTargetMap().size(), 3u);
    EXPECT_NE(surveyNode->getTreeObject(), nullptr);

    // Errors to survey of a scan node (scan-node entry 21) go to the log.
    RotVkNode* firstScan = stations[0]->getChildNode(0);
    program.chooseFile(control);
    nodeMenuChosen(firstScan, 2, 21, 0);
    ASSERT_TRUE(orvtest::waitFor([] {
        return mainWindow->getMeasurementLogText()
            && mainWindow->getMeasurementLogText()->toPlainText().contains("Total deviation from survey");
    })) << "the errors to survey in the measurement log";
    ASSERT_NE(mainWindow->getMeasurementLogText(), nullptr);
    EXPECT_TRUE(mainWindow->getMeasurementLogText()->toPlainText().contains("Total deviation from survey: 0.000000"));
    EXPECT_EQ(surveyViewpoint->getNumChildren(), surveyNodes + 1);

    // Transforms written into the scans (world view entry 9).
    program.answer("All viewpoint transforms will be written", "&Yes");
    nodeMenuChosen(root, 0, 9, 0);
    ASSERT_TRUE(orvtest::waitFor([&] {
        ScannerScan written;
        return !QApplication::activeModalWidget()
            && written.openScanWithoutBoxes(homeFile("samples/pipe-room-2.qjc"), true, 24.0f) == ScanFileReadOk
            && written.hasScannerPose();
    })) << "the transforms written into the scans";
    {
        ScannerScan reread;
        ASSERT_EQ(reread.openScanWithoutBoxes(homeFile("samples/pipe-room-2.qjc"), true, 24.0f), ScanFileReadOk);
        ASSERT_TRUE(reread.hasScannerPose());
        Vector3d position;
        reread.getScannerPosition(position);
        const Vector3d expected = stations[1]->getTranslation() + view->getOriginOffset();
        EXPECT_NEAR(position.x, expected.x, 1e-4);
        EXPECT_NEAR(position.y, expected.y, 1e-4);
    }

    // The node list (viewpoint entry 18), every node.
    program.answer("Export all nodes", "All");
    program.chooseFile(homeFile("nodes.txt"));
    nodeMenuChosen(stations[0], 1, 18, 0);
    ASSERT_TRUE(orvtest::waitFor([&] {
        return !nodeCommandsFileText(homeFile("nodes.ovo")).empty() && !QApplication::activeModalWidget();
    })) << "the node list written";
    const std::string nodes = nodeCommandsFileText(homeFile("nodes.ovo"));
    EXPECT_EQ(nodes.rfind("Offset,0.00000000,0.00000000,0.00000000\n", 0), 0u) << nodes;
    for (const char* site : {",pipe-room.qjc\n", ",pipe-room-2.qjc\n", ",site3.qjc\n"})
        EXPECT_NE(nodes.find(site), std::string::npos) << site << " in\n" << nodes;

    // The registration report from the File menu.
    QAction* report = mainWindow->action("fileExportTargetReportAction");
    ASSERT_NE(report, nullptr);
    program.chooseFile(homeFile("report.csv"));
    report->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return !nodeCommandsFileText(homeFile("report.csv")).empty() && !QApplication::activeModalWidget();
    })) << "the registration report written";
    const std::string reportText = nodeCommandsFileText(homeFile("report.csv"));
    EXPECT_NE(reportText.find("Survey,control.crd,"), std::string::npos) << reportText;
    EXPECT_NE(reportText.find("Differences from Survey:,"), std::string::npos);
    EXPECT_NE(reportText.find("Differences from Bundle:,"), std::string::npos);

    // Thinning the loaded scan with a chosen spacing (Tools, 4008).
    auto* scanNode = dynamic_cast<ImageNode*>(firstScan);
    ASSERT_NE(scanNode, nullptr);
    scanNode->loadImage(false, {});
    ASSERT_TRUE(orvtest::waitFor([&] { return scanNode->hasScan(); })) << "the scan loaded";
    ASSERT_TRUE(scanNode->hasScan());
    QAction* thin = mainWindow->action("toolsDataPointsThinPointsAction");
    ASSERT_NE(thin, nullptr);
    answerThinningPrompt(QStringLiteral("0.25"));
    thin->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return scanNode->getImageInterface() && scanNode->getImageInterface()->findImageMask(ThinPointsMask)
            && view->getThinningSpacing() != 0.02 && !QApplication::activeModalWidget();
    })) << "the scan thinned";
    ScanObject* scan = scanNode->getImageInterface();
    const int kept = nodeCommandsKeptPixels(scan, ThinPointsMask);
    ASSERT_GT(kept, 0);
    EXPECT_LT(kept, scan->getWidth() * scan->getHeight());
    EXPECT_NE(view->getThinningSpacing(), 0.02);
}

// Thinning the model (Tools, 4008) ends with the clouds the model view shows
// of its loaded scans: with a spacing larger than the room, one cell of a
// scan's overview keeps its pixel, the first one holding a point as the
// cells are walked column by column.
TEST_F(NodeCommandsInProgram, ThinningTheModelThinsTheCloudsItsViewShows)
{
    threeDrawMulti_c* view = openSampleModel();
    ASSERT_NE(view, nullptr) << "the sample model did not open";
    auto* node = dynamic_cast<ImageNode*>(view->getBaseNode()->getViewpoints(ViewpointSet::Scan).front()->getChildNode(0));
    ASSERT_NE(node, nullptr);
    node->loadImage(false, {});
    ASSERT_TRUE(orvtest::waitFor([&] { return dynamic_cast<ScannerScan*>(node->getImageInterface()) != nullptr; }))
        << "the scan loaded";
    auto* scan = dynamic_cast<ScannerScan*>(node->getImageInterface());
    ASSERT_NE(scan, nullptr);
    const CartImage& overview = scan->getOverview();
    ASSERT_FALSE(overview.isEmpty());
    // The first cell with a point, before the thinning hides any.
    int firstColumn = -1, firstRow = -1;
    for (int i = 0; i < overview.nCols && firstColumn < 0; ++i)
        for (int j = 0; j < overview.nRows; ++j) {
            const int column = overview.originCol + i * overview.colStep;
            const int row = overview.originRow + j * overview.rowStep;
            if (scan->isPixelValid(row, column)) {
                firstColumn = column;
                firstRow = row;
                break;
            }
        }
    ASSERT_GE(firstColumn, 0);

    QAction* thin = mainWindow->action("toolsDataPointsThinPointsAction");
    ASSERT_NE(thin, nullptr);
    answerThinningPrompt(QStringLiteral("100"));
    thin->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return scan->findImageMask(ThinPointsMask) && view->getThinningSpacing() == 100.0
            && !QApplication::activeModalWidget();
    })) << "the model thinned";
    ImageMask* mask = scan->findImageMask(ThinPointsMask);
    ASSERT_NE(mask, nullptr);
    int keptCells = 0;
    for (int i = 0; i < overview.nCols; ++i)
        for (int j = 0; j < overview.nRows; ++j)
            keptCells += mask->testBit(overview.originRow + j * overview.rowStep, overview.originCol + i * overview.colStep)
                ? 1
                : 0;
    EXPECT_EQ(keptCells, 1);
    EXPECT_TRUE(mask->testBit(firstRow, firstColumn));
    EXPECT_DOUBLE_EQ(view->getThinningSpacing(), 100.0);
}

TEST_F(NodeCommandsInProgram, ImportSurveyOpensTheSurveyPointsInAViewOfTheirOwn)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
    QAction* action = mainWindow->action("fileImportSurveyAction");
    ASSERT_NE(action, nullptr);
    const int documents = orvFnc->documents.count;

    const std::string control = homeFile("control.crd");
    std::ofstream(control) << "P1,1,2,0.5\nP2,4,-2,0.5\nP3,-3,3,1\n";
    program.chooseFile(control);
    action->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return orvFnc->documents.count == documents + 1 && orvFnc->documents.tail->item->view;
    })) << "the survey's view opened";
    ASSERT_EQ(orvFnc->documents.count, documents + 1);
    threeDrawSingle_c* view = orvFnc->documents.tail->item->view;
    ASSERT_NE(view, nullptr);
    ImageNode* node = view->getOwnScanNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getNameString(), "control.crd");
    EXPECT_EQ(node->getTargetMap().size(), 3u);
    EXPECT_EQ(currentThreeDraw, view);

    // A survey with a bad line opens nothing and says where.
    const std::string bad = homeFile("bad.crd");
    std::ofstream(bad) << "P1,1,2,0.5\nP2,4\n";
    program.clearBoxes();
    program.chooseFile(bad);
    action->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return boxesContaining(program.boxes(), "CRD file contains bad data") > 0 && !QApplication::activeModalWidget();
    })) << "the bad survey refused";
    EXPECT_EQ(orvFnc->documents.count, documents + 1);
    ASSERT_FALSE(program.boxes().empty());
    EXPECT_EQ(program.boxes().back(), "CRD file contains bad data at line 2");
}

TEST_F(NodeCommandsInProgram, ScannerLocationsMoveTheStationsAndTheAnnotationStoreExportsTheNodeList)
{
    threeDrawMulti_c* view = openSampleModel();
    ASSERT_NE(view, nullptr) << "the sample model did not open";
    const std::vector<RotVkNode*> stations = view->getBaseNode()->getViewpoints(ViewpointSet::Scan);
    ASSERT_EQ(stations.size(), 2u);

    // Command 4030: the scanner-locations file puts the second station at
    // its surveyed place, level; the first, not listed, stays.
    const Vector3d firstBefore = stations[0]->getTranslation();
    const std::string locations = homeFile("locations.crd");
    std::ofstream(locations) << "pipe-room-2,12.5,-3,0.75\nunknown,1,1,1\nshort,1\n";
    program.chooseFile(locations);
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 4030, 0, 0, 0), 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return stations[1]->getTranslation().x == 12.5; })) << "the station moved";
    EXPECT_DOUBLE_EQ(stations[1]->getTranslation().x, 12.5);
    EXPECT_DOUBLE_EQ(stations[1]->getTranslation().y, -3);
    EXPECT_DOUBLE_EQ(stations[1]->getTranslation().z, 0.75);
    EXPECT_DOUBLE_EQ(stations[1]->getRotation().z, 0);
    EXPECT_DOUBLE_EQ(stations[0]->getTranslation().x, firstBefore.x);

    // The annotation menu's node-list export is the scene tree's.
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_NE(store, nullptr);
    program.answer("Export all nodes", "All");
    program.chooseFile(homeFile("fromAnnotations.ovo"));
    store->exportNodeList();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return !nodeCommandsFileText(homeFile("fromAnnotations.ovo")).empty() && !QApplication::activeModalWidget();
    })) << "the node list written";
    const std::string nodes = nodeCommandsFileText(homeFile("fromAnnotations.ovo"));
    EXPECT_NE(nodes.find("ScanSite,12.50000000,-3.00000000,0.75000000,pipe-room-2.qjc\n"), std::string::npos) << nodes;
}

// The scan's menu in the browser shows the scan in its 2D Image Window
// whether the scan is loaded yet or not, opened once, again after it was
// closed, and for every scan of a selection; nothing of it asks about the
// scan's targets, which none of these entries change.
TEST_F(NodeCommandsInProgram, TheScanMenuShowsTheScanInItsImageWindowLoadedOrNot)
{
    threeDrawMulti_c* view = openSampleModel();
    ASSERT_NE(view, nullptr) << "the sample model did not open";
    const std::vector<RotVkNode*> stations = view->getBaseNode()->getViewpoints(ViewpointSet::Scan);
    ASSERT_EQ(stations.size(), 2u);
    auto* first = dynamic_cast<ImageNode*>(stations[0]->getChildNode(0));
    auto* second = dynamic_cast<ImageNode*>(stations[1]->getChildNode(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->getImageInterface(), nullptr);
    program.clearBoxes();

    // Not loaded: the scan is loaded and shown.
    nodeCommandsChoose(first, "&Load Scan, view in 2D Image Window");
    ASSERT_TRUE(orvtest::waitFor([&] { return nodeCommandsImageWindow(first) != nullptr; }))
        << "the scan's 2D Image Window opened";
    BubbleViewer* shown = nodeCommandsImageWindow(first);
    EXPECT_NE(first->getImageInterface(), nullptr);

    // Loaded, its window open: the menu offers to view it, and viewing it
    // brings the same window to the front.
    nodeCommandsPressRow(first, Qt::RightButton);
    const std::vector<std::string> loadedMenu = menuLabels(shownPopUpMenu());
    if (QMenu* menu = shownPopUpMenu())
        menu->hide();
    EXPECT_NE(std::find(loadedMenu.begin(), loadedMenu.end(), "&View Scan in 2D Image Window"), loadedMenu.end());
    EXPECT_EQ(std::find(loadedMenu.begin(), loadedMenu.end(), "&Load Scan, view in 2D Image Window"),
        loadedMenu.end());
    if (view->getFrame())
        view->getFrame()->raise();
    nodeCommandsChoose(first, "&View Scan in 2D Image Window");
    ASSERT_TRUE(orvtest::waitFor([&] { return nodeCommandsImageWindow(first) == shown; }))
        << "the same window shown";

    // Closed by the user, it opens again.
    shown->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([&] { return first->getImageBubbleViewer() == nullptr; })) << "the window closed";
    EXPECT_NE(first->getImageInterface(), nullptr) << "the scan stays loaded";
    nodeCommandsChoose(first, "&View Scan in 2D Image Window");
    ASSERT_TRUE(orvtest::waitFor([&] { return nodeCommandsImageWindow(first) != nullptr; }))
        << "the window opened again";

    // A selection of the loaded scan and one not loaded, the entry chosen
    // from the second's menu: each is shown.
    nodeCommandsPressRow(first, Qt::LeftButton);
    nodeCommandsPressRow(second, Qt::LeftButton, Qt::ControlModifier);
    nodeCommandsChoose(second, "&Load Scan, view in 2D Image Window");
    ASSERT_TRUE(orvtest::waitFor([&] {
        return nodeCommandsImageWindow(first) != nullptr && nodeCommandsImageWindow(second) != nullptr;
    })) << "both scans shown";

    EXPECT_EQ(boxesContaining(program.boxes(), "Targets"), 0u) << ::testing::PrintToString(program.boxes());
    EXPECT_TRUE(program.boxes().empty()) << ::testing::PrintToString(program.boxes());
}

} // namespace nodecommandsgltest
