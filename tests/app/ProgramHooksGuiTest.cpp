// What the composition root installs for the annotations and the prompts:
// the 3D views' answers, the program's message box and the small dialogs;
// taken out again at shut-down.

#include "ProgramFixture.h"

#include "app/ProgramGlobals.h"

#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"

#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"
#include "bubble/BubbleHooks.h"
#include "dialogs/GlobalOptionsPopUp.h"
#include "dialogs/MaskMixedPixelsPopUp.h"
#include "dialogs/PointPlacementPopUp.h"
#include "dialogs/SegmentationTolerancePopUp.h"
#include "math/Trace.h"
#include "scanimage/EdgeExtraction.h"
#include "services/FileLocator.h"
#include "services/Messages.h"
#include "support/DialogDriver.h"
#include "view2d/TwoDWindowHooks.h"
#include "view3d/ThreeDrawAnnotations.h"
#include "view3d/ThreeDrawHooks.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The same pointer is checked on both sides of the program's life: the hooks must be the 3D views'
// own object while it runs and null once it is destroyed, so a hook left behind fails the test.
TEST(ProgramHooksGuiTest, AnnotationsReachTheViewsAndTheProgramsMessageBox)
{
    auto program = std::make_unique<RunningProgram>();
    EXPECT_EQ(annotationViewHooks(), &threeDrawAnnotationHooks());

    // A second open while this store holds the lock says so in the box.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("m.ano").toStdString();
    {
        // The store lives in an inner scope so that it is destroyed while the program, whose
        // message box it reports through, still exists.
        AnnotationStore store(nullptr);
        ASSERT_EQ(store.openFile(file), 7);
        bool changed = false;
        ASSERT_EQ(store.refresh(&changed), 7);
        // No answer was registered for this text, so the fixture's watcher presses the box's
        // default button and the call can return 33.
        EXPECT_EQ(store.openFile(file), 33);
        EXPECT_EQ(store.save(), 8);
    }
    // A reference into the program's own list, not a copy: it has to be read before the reset
    // below destroys that list.
    const std::vector<std::string>& boxes = program->boxes();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "File already locked"), boxes.end());

    program.reset();
    EXPECT_EQ(annotationViewHooks(), nullptr);
}

TEST(ProgramHooksGuiTest, ThePromptsAnswerTheViewsAndTheEdgeExtraction)
{
    auto program = std::make_unique<RunningProgram>();
    ThreeDrawHooks* hooks = threeDrawHooks();
    ASSERT_NE(hooks, nullptr);
    EXPECT_TRUE(hooks->hasMixedPixelPrompt());
    EXPECT_EQ(getEdgeExtractionHooks().tolerancePrompt, &segmentationTolerancePromptBox);

    // The mixed-pixel dialog edits the caller's values; Cancel keeps them.
    float angle = 5.0f;
    int neighbours = 2;
    // The steps are handed over before the prompt is called, because the prompt returns only after
    // the dialog has been closed.
    dialogdriver::Driver<MaskMixedPixelsPopUp>::run({ [](MaskMixedPixelsPopUp* d) {
        EXPECT_EQ(d->mixedNeightboursComboBox->currentText(), "2");
        // The index is not the value: the box opened on "2" for neighbours = 2, and index 3 comes
        // back as 4.
        d->mixedNeightboursComboBox->setCurrentIndex(3);
        d->mixedPixelsRejAngleTextField->setText(QStringLiteral("7.5"));
        d->accept();
    } });
    EXPECT_EQ(hooks->mixedPixelPrompt(angle, neighbours), 0);
    EXPECT_EQ(neighbours, 4);
    EXPECT_FLOAT_EQ(angle, 7.5f);
    dialogdriver::Driver<MaskMixedPixelsPopUp>::run({ [](MaskMixedPixelsPopUp* d) { d->reject(); } });
    // A negative result tells the caller of the cancel; neighbours still holds the 4 accepted
    // before, not the initial 2.
    EXPECT_LT(hooks->mixedPixelPrompt(angle, neighbours), 0);
    EXPECT_EQ(neighbours, 4);

    // A typed position comes back in the caller's vector.
    Vector3d position(0, 0, 0);
    dialogdriver::Driver<PointPlacementPopUp>::run({ [](PointPlacementPopUp* d) {
        d->xTransInput->setText(QStringLiteral("3"));
        d->accept();
    } });
    EXPECT_EQ(hooks->pointPlacementPrompt(position), 0);
    EXPECT_EQ(position.x, 3.0);

    program.reset();
    // Asked for afresh, since the pointer taken at the start may not be used once the program is
    // gone.
    EXPECT_EQ(threeDrawHooks(), nullptr);
    EXPECT_EQ(getEdgeExtractionHooks().tolerancePrompt, nullptr);
}

TEST(ProgramHooksGuiTest, OptionWindowsAreInstalledAndGoAtShutDown)
{
    auto program = std::make_unique<RunningProgram>();
    EXPECT_EQ(globalOptionsUi(), &globalOptionsWindowUi());
    EXPECT_NE(bubbleViewerHooks(), nullptr);
    EXPECT_NE(twoDWindowHooks(), nullptr);
    EXPECT_NE(threeDrawHooks(), nullptr);
    program.reset();
    EXPECT_EQ(globalOptionsUi(), nullptr);

    // Without its window, Options > Global Options says so and names the
    // missing answer in the log.
    QTextEdit statusLine;
    // From here the test stands in for the program, lending its own status line and log to the
    // command.
    setStatusTextField(&statusLine);
    std::ostringstream log;
    setLogStream(&log);
    OrvFunctionality commands;
    EXPECT_EQ(commands.optionsGlobalOptions(commandValue(0.0), 0, 0, 0), 0);
    // Both setters were given addresses of locals, so they are cleared before those locals go out
    // of scope; the texts can still be read below.
    setLogStream(nullptr);
    setStatusTextField(nullptr);
    EXPECT_TRUE(statusLine.toPlainText().contains("not available")) << statusLine.toPlainText().toStdString();
    EXPECT_NE(log.str().find("setGlobalOptionsUi ==> not available"), std::string::npos) << log.str();
}
