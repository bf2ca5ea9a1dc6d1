// The main road through the program as it starts: the sample scan opened,
// two scan points measured, a pipe's points lassoed into a cloud and a pipe
// fitted through the menus, the pipe listed in the Modelling Control with
// its menu and interrogated, the model saved and read back with the pipe,
// the view closed with "&Update" and the program quit with one question.
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/CommandBridge.h"
#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"
#include "app/WorkspaceRegistry.h"
#include "app/WorkspaceSettings.h"
#include "app/WorkspaceView.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "services/BackingFrame.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "services/PopFunction.h"
#include "view3d/ThreeDrawSingle.h"

#include "view3d/ClickScript.h"
#include "view3d/SingleViewFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

namespace {

// The world view's pipes of a report, without its other objects.
std::vector<ReportObject> pipesOf(const ModelReportData& data)
{
    std::vector<ReportObject> pipes;
    for (const ReportObject& object : data.objects)
        if (object.kind == ReportObject::Kind::Pipe)
            pipes.push_back(object);
    return pipes;
}

class MainRoad : public ::testing::Test {
protected:
    // The window pixel where a point of the scan's frame shows now.
    QPoint onScreen(const Vector3d& p)
    {
        int x = 0;
        int y = 0;
        EXPECT_TRUE(projectScanNodePoint(*view, p, x, y)) << "not in view: " << p.x << " " << p.y << " " << p.z;
        return QPoint(x, y);
    }

    // The overview point of the scan the view draws nearest the direction
    // of p from the scanner: what a click can measure.
    Vector3d drawnPointToward(const Vector3d& p)
    {
        const CartImage& overview = orvFnc->documents.head->item->scannerScan->getOverview();
        const Vector3d direction = unit(p);
        Vector3d best;
        double bestCos = -2.0;
        for (int k = 0; k < overview.cellCount(); ++k) {
            const Vector3d cell(overview.cells[k].x, overview.cells[k].y, overview.cells[k].z);
            if (length(cell) < 0.1)
                continue;
            const double c = dot(unit(cell), direction);
            if (c > bestCos) {
                bestCos = c;
                best = cell;
            }
        }
        return best;
    }

    // A menu or toolbar entry of the main window, as the user chooses it;
    // the steps are played into the 3D view while its operation waits,
    // until every step is played and no pick waits.
    void choose(const char* actionName, std::vector<Step> steps = {})
    {
        QAction* action = mainWindow->action(actionName);
        ASSERT_NE(action, nullptr) << actionName;
        ASSERT_TRUE(action->isEnabled()) << actionName;
        Script script(view, std::move(steps));
        action->trigger();
        EXPECT_TRUE(orvtest::waitFor([&] { return script.finished() && !view->isModalPickActive(); }))
            << actionName << ": its picks were not all taken";
        EXPECT_TRUE(script.finished()) << actionName;
    }

    void click(const QPoint& at, Qt::MouseButton button)
    {
        QWidget* widget = view->getWidget();
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    // F8, then the outline clicked around a stretch of a pipe along x (its
    // centre line at y, z, with its radius), then the right button: the
    // pipe's scan points become a cloud.
    void lassoPipe(double y, double z, double radius)
    {
        const int clouds = view->getSelectedClouds().count;
        QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
        QCoreApplication::sendEvent(view->getWidget(), &f8);
        // Inside the pipe's outline as the scanner saw it.
        const double low = z - 0.5 * radius;
        const double high = z + 0.5 * radius;
        for (const Vector3d& corner :
             { Vector3d(-1.2, y, low), Vector3d(1.2, y, low), Vector3d(1.2, y, high), Vector3d(-1.2, y, high) })
            click(onScreen(corner), Qt::LeftButton);
        click(onScreen(Vector3d(0, y, z)), Qt::RightButton);
        EXPECT_TRUE(orvtest::waitFor([&] { return view->getSelectedClouds().count > clouds; }))
            << "the lasso made a cloud";
    }

    // The Modelling Control opened, then the lower pipe of the rack lassoed
    // and fitted through the Equipment task's pipe fit.
    void fitLowerRackPipe()
    {
        choose("viewModellingControlAction");
        ASSERT_TRUE(orvtest::waitFor([this] { return modellingControlShown(view); }))
            << "the Modelling Control is shown";
        // The pipe fit is on the Equipment toolbar: Task > Equipment.
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "equipmentTask"));
        // The pipe rack is above the view from the scanner: "Rotate about
        // Self", then the middle button dragged up tilts the view 15 degrees.
        choose("toolsFlyingSelfRotationAction");
        {
            QWidget* widget = view->getWidget();
            const QPoint from(widget->width() / 2, widget->height() / 2);
            const QPoint to = from - QPoint(0, 30);
            QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::MiddleButton,
                Qt::MiddleButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &press);
            QMouseEvent move(
                QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::MiddleButton, Qt::NoButton,
                Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &release);
        }
        ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view drew itself tilted";
        ASSERT_NEAR(length(view->getGlobalEyePosn()), 0.0, 1e-6) << "the eye stays at the scanner";
        // Every point of the scan drawn (Up, Up, Up, Up: factor 16 to 1), so
        // that the lasso takes them all.
        for (int i = 0; i < 4; ++i) {
            QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
            QCoreApplication::sendEvent(view->getWidget(), &up);
        }
        EXPECT_EQ(view->getSubsampleFactor(), 1);
        ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view drew every point";
        // The lower pipe of the rack: nothing stands in front of it.
        lassoPipe(4.2, 1.3, 0.10);
        choose("modelFitObjectPipeAction");
    }

    // A copy of the sample scan (the program keeps the scan's layout beside
    // it), opened as the command line opens it; the view set to its view.
    std::string openSample()
    {
        const std::string scanPath = program.home.file("pipe-room.qjc");
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
        EXPECT_TRUE(openFileAtStart(scanPath.c_str()));
        EXPECT_TRUE(orvtest::waitFor([] {
            return orvFnc->documents.count > 0 && viewShown(orvFnc->documents.head->item->view);
        })) << "the scan's view is shown";
        view = orvFnc->documents.count == 1 ? orvFnc->documents.head->item->view : nullptr;
        return scanPath;
    }

    RunningProgram program;
    threeDrawSingle_c* view = nullptr;
};

} // namespace

TEST_F(MainRoad, FromTheSampleScanToASavedModelWithItsPipes)
{
    // ---- the sample scan, named on the command line ----
    const std::string scanPath = openSample();
    ASSERT_NE(view, nullptr);
    DocumentEntry* entry = orvFnc->documents.head->item;
    ASSERT_TRUE(orvtest::waitFor([&] { return entry->bubbleViewer != nullptr; }))
        << "the bubble viewer opens once the panorama is built in the background";

    EXPECT_EQ(currentThreeDraw, view);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();

    // ---- two points of the north wall, about 2 m apart ----
    const Vector3d p1 = drawnPointToward(Vector3d(-1, 5, 0));
    const Vector3d p2 = drawnPointToward(Vector3d(1, 5, 0));
    ASSERT_NEAR(p1.y, 5.0, 0.05);
    choose("toolsShowPositionalInfoAction",
        { leftAt(onScreen(p1).x(), onScreen(p1).y()), leftAt(onScreen(p2).x(), onScreen(p2).y()), escape() });
    ASSERT_NE(measurementLog(), nullptr);
    const QString readOut = measurementLog()->toPlainText();
    const QRegularExpressionMatch distance
        = QRegularExpression(QStringLiteral("Distance from P1 = ([0-9.]+)")).match(readOut);
    ASSERT_TRUE(distance.hasMatch()) << readOut.toStdString();
    EXPECT_NEAR(distance.captured(1).toDouble(), length(p2 - p1), 0.01);

    // ---- the Modelling Control, then a pipe fitted to lassoed points ----
    fitLowerRackPipe();
    std::vector<PipeObject*> pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(pipes.size(), 1u);
    PipeObject* pipe = pipes.front();
    EXPECT_NEAR(pipe->getRadius(), 0.10, 0.01);
    EXPECT_NEAR(pipe->getStartPoint().z, 1.3, 0.02);
    EXPECT_NEAR(pipe->getEndPoint().y, 4.2, 0.02);
    EXPECT_TRUE(view->isModified());
    EXPECT_TRUE(program.boxes().empty()) << "no false memory message: " << program.boxes().front();

    // Listed in the Modelling Control, with the menu of a pipe.
    ASSERT_NE(pipe->getListItem(), nullptr);
    ModellingControl* control = ModellingControl::ofView(view);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(pipe->getListItem()->treeWidget(), view->getOwnScanNode()->getModCtrlLayer()->listView);
    const std::list<PopFunction>* menu = ThreeDEntity::getMenuTable(pipe->getPopUpMenuCode());
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> labels;
    for (const PopFunction& entry : *menu)
        labels.push_back(entry.label);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "R&ename ..."), labels.end());

    // ---- interrogated: picked, current and described ----
    const QPoint onPipe = onScreen(Vector3d(0.3, 4.2 - 0.10, 1.3));
    choose("toolsShowObjectPropertiesAction", { leftAt(onPipe.x(), onPipe.y()) });
    // What the Modelling Control asks to paint the pipe's row orange.
    ASSERT_NE(sceneViewHooks(view), nullptr);
    EXPECT_TRUE(sceneViewHooks(view)->isPickedEntity(pipe));
    EXPECT_NE(program.log().find("showStatusMessage ==> Done."), std::string::npos);
    // What the scene tree asks when one of its objects wants another picked
    // (a group gathering its members): the user's click on the pipe.
    {
        Script pick(view, { leftAt(onPipe.x(), onPipe.y()) });
        EXPECT_EQ(sceneViewHooks(view)->pickObjectOfType(0), pipe);
        EXPECT_TRUE(pick.finished());
    }

    // ---- saved where the user chooses, read back with the pipe ----
    const std::string modelPath = program.home.file("room-model.ovr");
    program.chooseFile(modelPath);
    choose("fileSaveModelAction");
    EXPECT_EQ(program.lastDialogFilters, QStringList { QStringLiteral("Model Report (*.ovr)") });
    EXPECT_FALSE(view->isModified());
    const std::vector<ReportObject> saved = pipesOf(readModelReportAt(modelPath));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NEAR(saved[0].radius, pipe->getRadius(), 1e-6);
    EXPECT_NEAR(length(saved[0].start - pipe->getStartPoint()), 0.0, 1e-6);
    EXPECT_STREQ(saved[0].name.c_str(), pipe->getName());
    // The scan itself is never written over.
    EXPECT_TRUE(QFile(QString::fromStdString(scanPath)).size() == QFile(QStringLiteral(ORV_SAMPLE_SCAN)).size());
    // The open scan is the file the report describes: nobody is asked where
    // it is, and its header and targets are written.
    QFile report(QString::fromStdString(modelPath));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_FALSE(report.readAll().contains("Could not read file"));

    // ---- a second pipe (fitted again to the same stretch), then the view
    // closed with "&Update" ----
    lassoPipe(4.2, 1.3, 0.10);
    choose("modelFitObjectPipeAction");
    ASSERT_EQ(shownPipesOf(view->getBaseNode()).size(), 2u);
    // The view's own History > Undo takes the fit back, and Ctrl+Z of the
    // main window the next; fitted again for the close below.
    QAction* undo = nullptr;
    for (QAction* item : view->getFrame()->getMenu()->actions())
        if (item->menu() && item->text() == QStringLiteral("&History"))
            undo = item->menu()->actions().value(0);
    ASSERT_TRUE(undo && undo->text() == QStringLiteral("&Undo"));
    undo->trigger();
    EXPECT_TRUE(orvtest::waitFor([this] { return shownPipesOf(view->getBaseNode()).size() == 1; }))
        << "the fit taken back";
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), 1u);
    choose("editUndoAction");
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), 0u);
    // Nothing can be redone: neither the Edit menu, the tool bar nor the
    // view's History offers Redo.
    EXPECT_FALSE(mainWindow->action("editRedoAction")->isVisible());
    for (QAction* item : view->getFrame()->getMenu()->actions())
        if (item->menu() && item->text() == QStringLiteral("&History")) {
            EXPECT_EQ(item->menu()->actions().size(), 1);
        }
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), 0u);
    lassoPipe(4.2, 1.3, 0.10);
    choose("modelFitObjectPipeAction");
    lassoPipe(4.2, 1.3, 0.10);
    choose("modelFitObjectPipeAction");
    ASSERT_EQ(shownPipesOf(view->getBaseNode()).size(), 2u);
    ASSERT_TRUE(view->isModified());
    program.clearBoxes();
    program.answer("has been modified", QStringLiteral("&Update"));
    view->getFrame()->dismiss();
    EXPECT_TRUE(orvtest::waitFor([this] { return !program.boxes().empty() && orvFnc->documents.count == 0; }))
        << "asked, and the view closed once its model was saved";
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_NE(program.boxes()[0].find("has been modified"), std::string::npos);
    EXPECT_EQ(orvFnc->documents.count, 0) << "the view goes once its model is saved";
    EXPECT_EQ(pipesOf(readModelReportAt(modelPath)).size(), 2u);

    // ---- quit: the exit question, then the modified model's ----
    ASSERT_TRUE(openFileAtStart(scanPath.c_str()));
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count > 0; })) << "the scan opened";
    ASSERT_EQ(orvFnc->documents.count, 1);
    orvFnc->documents.head->item->view->setModified(true);
    program.clearBoxes();
    program.answer("has been modified", QStringLiteral("&Ignore"));
    mainWindow->close();
    EXPECT_TRUE(orvtest::waitFor([this] { return program.boxes().size() >= 2; })) << "both questions asked";
    ASSERT_EQ(program.boxes().size(), 2u);
    EXPECT_NE(program.boxes()[0].find("Are you sure you wish to exit"), std::string::npos);
    EXPECT_NE(program.boxes()[1].find("has been modified"), std::string::npos);
}

TEST_F(MainRoad, TheScanNodeOpensItsBubbleWindowsAndTheLayoutKeepsTheirPlace)
{
    openSample();
    ASSERT_NE(view, nullptr);

    // The scan node's own windows, as its menu opens them.
    ImageNode* node = view->getOwnScanNode();
    node->displayBubble(false);
    ASSERT_TRUE(orvtest::waitFor([node] {
        BubbleViewer* shown = bubbleViewerOf(node->getBubbleViewer());
        return shown && shown->getFrame() && shown->getFrame()->isVisible();
    })) << "the bubble window is shown";
    ASSERT_NE(node->getBubbleViewer(), nullptr) << "no bubble window for the scan node";
    QPointer<BubbleViewer> viewer = bubbleViewerOf(node->getBubbleViewer());
    ASSERT_FALSE(viewer.isNull());
    EXPECT_EQ(viewer->getScanNode(), node);
    EXPECT_TRUE(viewer->getFrame() && viewer->getFrame()->isVisible());
    // Shown again: the same window comes forward.
    node->displayBubble(false);
    EXPECT_EQ(bubbleViewerOf(node->getBubbleViewer()), viewer.data());
    // Closed by the user: the node lets it go.
    viewer->getFrame()->dismiss();
    EXPECT_TRUE(orvtest::waitFor([&] { return viewer.isNull() && !node->getBubbleViewer(); }))
        << "the bubble window closed";
    EXPECT_TRUE(viewer.isNull());
    EXPECT_EQ(node->getBubbleViewer(), nullptr);
    EXPECT_EQ(orvFnc->documents.count, 1) << "the scan's document stays";

    // The scan's bubble window resized by the user is kept in the
    // workspace layout of its 3D view's model.
    BubbleViewer* documentViewer = orvFnc->documents.head->item->bubbleViewer;
    ASSERT_NE(documentViewer, nullptr);
    documentViewer->getFrame()->resize(520, 410);
    WorkspaceRegistry* layout = mainWindow->getWorkspace()->registerFrameName(view->getModelFileName());
    EXPECT_TRUE(orvtest::waitFor([&] {
        const WorkspaceSettings* now = layout->current();
        const int width = documentViewer->getFrame()->width();
        return now && width != 400
            && (std::find(now->sizeXBubble.begin(), now->sizeXBubble.end(), width) != now->sizeXBubble.end()
                || std::find(now->sizeX2D.begin(), now->sizeX2D.end(), width) != now->sizeX2D.end());
    })) << "the layout keeps the resized window's width";
    ASSERT_NE(layout->current(), nullptr);
    const WorkspaceSettings& kept = *layout->current();
    std::vector<int> widths = kept.sizeXBubble;
    widths.insert(widths.end(), kept.sizeX2D.begin(), kept.sizeX2D.end());
    const int shownWidth = documentViewer->getFrame()->width();
    EXPECT_NE(shownWidth, 400) << "the frame was not resized";
    EXPECT_NE(std::find(widths.begin(), widths.end(), shownWidth), widths.end()) << shownWidth;
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
}

TEST_F(MainRoad, UndoTakesBackADeletionACutAndAFitAndTheModellingControlFollows)
{
    openSample();
    ASSERT_NE(view, nullptr);
    fitLowerRackPipe();
    std::vector<PipeObject*> pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(pipes.size(), 1u);
    PipeObject* pipe = pipes.front();
    ASSERT_NE(pipe->getListItem(), nullptr);
    QTreeWidget* list = pipe->getListItem()->treeWidget();
    const auto rowCount = [list] {
        int n = 0;
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            ++n;
        return n;
    };
    const int rows = rowCount();
    const QPoint onPipe = onScreen(Vector3d(0.3, 4.2 - 0.10, 1.3));

    // Deleted: gone from the view and from the Modelling Control's list,
    // with the row of the cloud it was fitted to below its own.
    const int pipeRows = 1 + pipe->getChildList().count;
    choose("editDeleteObjectAction", { leftAt(onPipe.x(), onPipe.y()) });
    EXPECT_TRUE(shownPipesOf(view->getBaseNode()).empty());
    EXPECT_EQ(pipe->getListItem(), nullptr);
    EXPECT_EQ(rowCount(), rows - pipeRows);
    // A rebuilt list does not bring it back.
    view->getBaseNode()->reparentAllObjects();
    EXPECT_EQ(pipe->getListItem(), nullptr);
    // Ctrl+Z: the pipe and its row are back.
    choose("editUndoAction");
    EXPECT_EQ(shownPipesOf(view->getBaseNode()), std::vector<PipeObject*> { pipe });
    ASSERT_NE(pipe->getListItem(), nullptr);
    EXPECT_EQ(rowCount(), rows);

    // Cut in two between two points of its length: two pipes in its place.
    const QPoint cutFrom = onScreen(Vector3d(-0.3, 4.2 - 0.10, 1.3));
    const QPoint cutTo = onScreen(Vector3d(0.3, 4.2 - 0.10, 1.3));
    {
        Script script(
            view, { leftAt(onPipe.x(), onPipe.y()), leftAt(cutFrom.x(), cutFrom.y()), leftAt(cutTo.x(), cutTo.y()) });
        setOrvFnc(commandValue(0.0), 5049, 0, 0, 0);
        EXPECT_TRUE(orvtest::waitFor([&] { return script.finished() && !view->isModalPickActive(); }))
            << "the cut took its three picks";
        EXPECT_TRUE(script.finished());
    }
    pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(pipes.size(), 2u);
    EXPECT_EQ(std::find(pipes.begin(), pipes.end(), pipe), pipes.end());
    EXPECT_EQ(pipe->getListItem(), nullptr);
    const std::vector<PipeObject*> halves = pipes;

    // Undo takes the newest operation back first: the cut (the whole pipe
    // again, the halves gone with their rows), then the fit.
    choose("editUndoAction");
    EXPECT_EQ(shownPipesOf(view->getBaseNode()), std::vector<PipeObject*> { pipe });
    EXPECT_NE(pipe->getListItem(), nullptr);
    for (PipeObject* half : halves)
        EXPECT_EQ(half->getListItem(), nullptr);
    choose("editUndoAction");
    EXPECT_TRUE(shownPipesOf(view->getBaseNode()).empty());
    EXPECT_EQ(pipe->getListItem(), nullptr);
    // With nothing left to undo nothing changes.
    choose("editUndoAction");
    EXPECT_TRUE(shownPipesOf(view->getBaseNode()).empty());
    EXPECT_EQ(view->getBaseNode()->getObjectConnections().entryCount(), 0);
}
