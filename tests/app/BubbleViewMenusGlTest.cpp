// The sample scan's bubble window in the running program, assembled as
// start-up assembles it: the user opens its context menu, marks a partial
// box, opens a child window on a box, zooms with the wheel, rotates, saves
// the view as a PNG picture and asks for a cloud capture, which a scan
// opened on its own refuses.
#include "ProgramFixture.h"
#include "app/CommandBridge.h"
#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "support/ShownFileDialog.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "model/entities/GenericContextMenu.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/TempHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace {

void sendBubbleMouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button)
{
    const QPointF local(x, y);
    QMouseEvent event(type, local, w->mapToGlobal(local), button,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void dragBubbleBox(QWidget* view, int x0, int y0, int x1, int y1)
{
    sendBubbleMouse(view, QEvent::MouseButtonPress, x0, y0, Qt::LeftButton);
    sendBubbleMouse(view, QEvent::MouseMove, x1, y1, Qt::LeftButton);
    sendBubbleMouse(view, QEvent::MouseButtonRelease, x1, y1, Qt::LeftButton);
}

// The entry of the view's main menu as the user picks it: a right click,
// then the entry with that label in the pop-up.
bool pickBubbleMenuEntry(ModellerBubbleView* view, const QString& label)
{
    sendBubbleMouse(view, QEvent::MouseButtonPress, 30, 30, Qt::RightButton);
    sendBubbleMouse(view, QEvent::MouseButtonRelease, 30, 30, Qt::RightButton);
    GenericContextMenu* menu = view->getContextMenu(0);
    if (!menu || !menu->isVisible())
        return false;
    for (QAction* action : menu->actions())
        if (action->text() == label) {
            menu->hide();
            action->trigger();
            return true;
        }
    menu->hide();
    return false;
}

class BubbleViewMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string scanPath = home.file("pipe-room.qjc");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
        ASSERT_TRUE(openFileAtStart(scanPath.c_str()));
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count > 0; })) << "the scan opened";
        ASSERT_EQ(orvFnc->documents.count, 1);
        entry = orvFnc->documents.head->item;
        ASSERT_TRUE(orvtest::waitFor([this] { return entry->bubbleViewer != nullptr; }))
            << "the bubble viewer opens once the panorama is built in the background";
        viewer = entry->bubbleViewer;
        view = viewer->getView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(orvtest::waitFor([this] { return bubbleViewSettled(view); })) << "the bubble window is shown";
    }

    RunningProgram program;
    TempHome& home = program.home;
    DocumentEntry* entry = nullptr;
    BubbleViewer* viewer = nullptr;
    ModellerBubbleView* view = nullptr;
};

} // namespace

TEST_F(BubbleViewMenus, TheUserWorksTheSampleScanThroughItsBubbleWindowsMenu)
{
    // The menu of a flat window of a scan opened on its own.
    sendBubbleMouse(view, QEvent::MouseButtonPress, 30, 30, Qt::RightButton);
    GenericContextMenu* menu = view->getContextMenu(0);
    ASSERT_TRUE(menu->isVisible());
    QStringList shown;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            shown << action->text();
    menu->hide();
    sendBubbleMouse(view, QEvent::MouseButtonRelease, 30, 30, Qt::RightButton);
    EXPECT_TRUE(shown.contains("Select &Partial"));
    EXPECT_TRUE(shown.contains("Create &Child Window"));
    EXPECT_TRUE(shown.contains("Rotate"));
    EXPECT_TRUE(shown.contains("Save Current View as PNG"));
    EXPECT_FALSE(shown.contains("Identify &Targets"));
    EXPECT_FALSE(shown.contains("Switch to Flat View"));

    // A partial box becomes the scan's partial region.
    ScannerScan* scan = viewer->getScan();
    ASSERT_TRUE(pickBubbleMenuEntry(view, "Select &Partial"));
    ASSERT_TRUE(view->boxSelecting);
    dragBubbleBox(view, 40, 30, 120, 90);
    EXPECT_EQ(scan->getNumPartials(), 1);
    EXPECT_EQ(viewer->boxCount(), 1);

    // The search of "Find Targets" (an entry the menu always hides) looks at
    // the one box and leaves everything as it was.
    program.clearBoxes();
    viewer->findTargetsAll();
    EXPECT_TRUE(program.boxes().empty());
    EXPECT_EQ(program.log().find("BubbleViewerHooks::detectCheckerboard"), std::string::npos);
    EXPECT_EQ(scan->getNumPartials(), 1);
    EXPECT_EQ(viewer->boxCount(), 1);

    // A child window opens on a box and shows its region.
    ASSERT_TRUE(pickBubbleMenuEntry(view, "Create &Child Window"));
    dragBubbleBox(view, 60, 40, 160, 100);
    ASSERT_EQ(viewer->getChildViewers().size(), 1u);
    BubbleViewer* child = viewer->getChildViewers().front();
    ASSERT_NE(child->getFrame(), nullptr);
    EXPECT_TRUE(child->getFrame()->isVisible());
    EXPECT_EQ(child->getView()->getZoomChoices().front(), "0.0625");
    EXPECT_EQ(scan->getNumPartials(), 0) << "a new selection without Shift starts afresh";

    // The wheel zooms in; "Rotate" turns the view.
    const double before = view->getZoom();
    view->zoom = 4;
    QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_DOUBLE_EQ(view->getZoom(), 2.0);
    view->zoom = before;
    ASSERT_TRUE(pickBubbleMenuEntry(view, "Rotate"));
    EXPECT_EQ(view->rotation, 2);

    // "Save Current View as PNG" writes what the window shows.
    view->renderImage();
    view->drawingArea->repaint();
    const QImage onScreen = view->drawingArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString chosen = QString::fromStdString(home.file("room view"));
    answerNextFileDialog(chosen);
    ASSERT_TRUE(pickBubbleMenuEntry(view, "Save Current View as PNG"));
    const QString saved = chosen + ".png";
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(QImage(saved).convertToFormat(QImage::Format_RGB32), onScreen);

    // Capturing a cloud from the window of a scan opened on its own is
    // refused; the window stays as it was.
    program.clearBoxes();
    viewer->activateViewer();
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 4002, 0, 0, 0), 0);
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_NE(program.boxes().front().find("Invalid operation on a standalone scan"), std::string::npos);
}
