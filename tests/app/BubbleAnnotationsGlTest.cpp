// Annotations of the sample model in its bubble windows, in the program as
// start-up assembles it: a measurement across both scans and a tie-in in
// the shared annotation file show in the first scan's bubble window with
// their labels; the label menu opens on a label; a click on an annotation's
// browser row highlights it and reports a tie-in; a double click goes to
// it; the annotation menu hides it.
#include "ProgramFixture.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "model/entities/GenericContextMenu.h"
#include "model/entities/ListViewHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "services/GlobalVariables.h"
#include "view2d/TwoDWindowHooks.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>

#include <algorithm>
#include <string>
#include <vector>

namespace {

QByteArray annotationFileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class BubbleAnnotations : public ::testing::Test {
protected:
    void SetUp() override
    {
        useBubbleViews = true;
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        annotationFile = program.home.path() + "/samples/pipe-room.ano";
    }

    ImageNode* scanNode(int station)
    {
        return dynamic_cast<ImageNode*>(
            view->getBaseNode()->getViewpoints(ViewpointSet::Scan)[station]->getChildNode(0));
    }

    static void click(QWidget* w, QPoint at, Qt::MouseButton button)
    {
        for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
            QApplication::sendEvent(w, &event);
        }
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    std::string annotationFile;
};

} // namespace

TEST_F(BubbleAnnotations, TheSampleModelsAnnotationsShowInItsBubbleWindowAndAnswerTheBrowser)
{
    ImageNode* first = scanNode(0);
    ImageNode* second = scanNode(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->displayBubble(false);
    ASSERT_TRUE(orvtest::waitFor([first] {
        BubbleViewer* shown = bubbleViewerOf(first->getBubbleViewer());
        return shown && bubbleViewSettled(shown->getView());
    })) << "the bubble window is shown";
    BubbleViewer* viewer = bubbleViewerOf(first->getBubbleViewer());
    ASSERT_NE(viewer, nullptr) << "no bubble window";
    ModellerBubbleView* bubble = viewer->getView();
    ASSERT_NE(bubble, nullptr);
    const std::string here = first->getNameString();
    ASSERT_EQ(bubble->scanKey(), here);

    // The shared file gets a measurement from this scan to the other and a
    // tie-in seen from both, through the store's cycle.
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_NE(store, nullptr);
    const Vector3i a = bubble->viewToImagePixelAt(bubble->viewWidth / 3, bubble->viewHeight / 2);
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    auto* gap = new AnnotationScan(110, "Gap", "None", bubble->viewPixelToWorldPoint(bubble->viewWidth / 3,
                                       bubble->viewHeight / 2), here, a.x, a.y, view);
    gap->setSecondPlacement(Vector3d(1, 1, 0), second->getNameString(), 10, 10);
    gap->idItem();
    store->append(gap);
    ASSERT_EQ(store->save(), 8);
    const Vector3f seen = bubble->viewPixelToWorldPoint(2 * bubble->viewWidth / 3, bubble->viewHeight / 2);
    ASSERT_EQ(store->addAnnotation("Flange", Vector3d(seen), Vector3d(0, 0, 1), 0.05), TieInAdded::Added);
    ASSERT_GE(store->size(), 2u);
    ASSERT_FALSE(store->holdsLock());
    EXPECT_TRUE(annotationFileBytes(annotationFile).contains("Gap"));
    EXPECT_TRUE(annotationFileBytes(annotationFile).contains("Flange"));
    AnnotationScan* flange = nullptr;
    for (AnnotationScan* each : store->list())
        if (each->label == "Flange")
            flange = each;
    ASSERT_NE(flange, nullptr);
    if (!flange->findScanEntry(here))
        flange->addScan(here, true, new AnnotationScanEntry(here, flange, view));

    // The window draws both; the measurement's one end here has one label.
    bubble->drawingArea->repaint();
    std::vector<std::string> drawn;
    EXPECT_TRUE(orvtest::waitFor([&] {
        drawn.clear();
        for (const BubbleLabelRecord& record : bubble->getLabelRecords())
            drawn.push_back(record.key.label);
        std::sort(drawn.begin(), drawn.end());
        return drawn.size() == 2;
    })) << "the window draws two labels";
    EXPECT_EQ(drawn, (std::vector<std::string> { "Flange", "Gap" }));

    // A right click on the measurement's label opens the label menu.
    const Vector3i corner = bubble->imageToViewPixel(gap->placement1.textX, gap->placement1.textY);
    const QPoint onLabel(corner.x + 3, corner.y + 3);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(onLabel), bubble->mapToGlobal(QPointF(onLabel)),
        Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(bubble, &press);
    GenericContextMenu* labelMenu = bubble->getContextMenu(1);
    ASSERT_NE(labelMenu, nullptr);
    EXPECT_TRUE(labelMenu->isVisible());
    labelMenu->hide();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(onLabel), bubble->mapToGlobal(QPointF(onLabel)),
        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bubble, &release);

    // The browser: a click on the tie-in's row highlights it alone and
    // reports where it is; a double click goes to it.
    viewer->activateViewer();
    BrowserPageHooks* browser = browserPageHooks();
    ASSERT_NE(browser, nullptr);
    gap->highlighted = true;
    browser->annotationClicked(*flange);
    EXPECT_TRUE(orvtest::waitFor([&] {
        return flange->highlighted && program.log().find("Tie-In: Flange") != std::string::npos;
    })) << "the clicked annotation is highlighted and reported";
    EXPECT_TRUE(flange->highlighted);
    EXPECT_FALSE(gap->highlighted);
    EXPECT_NE(program.log().find("Tie-In: Flange"), std::string::npos);
    const Vector3d eyeBefore = view->getGlobalEyePosn();
    browser->showAnnotation(*gap);
    EXPECT_TRUE(orvtest::waitFor([&] { return length(view->getGlobalEyePosn() - eyeBefore) > 1e-6; }))
        << "the camera moved to the annotation";
    const Vector3d eye = view->getGlobalEyePosn();
    EXPECT_NEAR(length(eye - gap->placement1.point), 4.0, 1e-3) << "the camera 4 m in front of the point";
    EXPECT_GT(length(eye - eyeBefore), 1e-6);
    for (const char* slot : { "BrowserPageHooks::showAnnotation", "ComponentsBrowserHost::goToAnnotation",
             "AnnotationWindowHooks", "ComponentsBrowserHost::activateAnnotation" })
        EXPECT_EQ(program.log().find(slot), std::string::npos) << slot;

    // Its menu hides it: the window no longer draws it.
    gap->executeMenuItem(4, 5, 0);
    bubble->drawingArea->repaint();
    EXPECT_TRUE(orvtest::waitFor([&] {
        for (const BubbleLabelRecord& record : bubble->getLabelRecords())
            if (record.key.label == "Gap")
                return false;
        return true;
    })) << "the window no longer draws the hidden annotation";
    for (const BubbleLabelRecord& record : bubble->getLabelRecords())
        EXPECT_NE(record.key.label, "Gap");
}
