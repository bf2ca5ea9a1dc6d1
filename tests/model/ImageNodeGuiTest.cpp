// Scan nodes showing their scans in windows, their targets, their cursor
// stacks and the target measures.
#include "model/ScanNodeFixture.h"

#include "math/MatFunctions.h"
#include "model/entities/ArObjectType.h"
#include "scanimage/ScanObject.h"
#include "services/CursorStack.h"
#include "services/GlobalVariables.h"

#include <QCursor>
#include <QWidget>

#include <cmath>

namespace {

// Gives null for a null window as well as for one of another class, so callers that dereference
// the result rely on the window being open.
FakeScanWindow* fakeWindow(ScanNodeWindow* window) { return dynamic_cast<FakeScanWindow*>(window); }

bool logged(const std::vector<std::string>& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

} // namespace

TEST_F(ScanNodeTest, WindowsOpenOnTheLoadedScanAndCloseWithIt)
{
    // The file is written below a search folder, and the node's name gives the rest of the path
    // with a backslash. The scan is found by that name when a window first asks for it.
    writeScan("scansA/w1/scan.qjc");
    ImageNode* node = addScanNode(viewpoint, "w1\\scan.qjc");
    node->setRT(0.0, 0.0, 0.5, 2.0, 3.0, 4.0);
    node->rebuildMatrices();
    windows.space = { 40, 60, 1000, 800, 40000, 20000 };

    // Scanner scans (scan type 1) show in the image-style bubble window.
    node->displayImage();
    ASSERT_TRUE(node->hasScan());
    EXPECT_EQ(node->getImageInterface()->getScanType(), 1);
    ASSERT_NE(node->getImageBubbleViewer(), nullptr);
    EXPECT_EQ(node->getTwoDImage(), nullptr);
    // The window is dismissed and the requests are emptied, so that the requests counted further
    // down start at index 0.
    node->releaseBubbleViewer(node->getImageBubbleViewer());
    windows.bubbleRequests.clear();

    // The 2D window, loading the scan first.
    node->unloadImage();
    // This global sends displayImage to the 2D window instead of the bubble window. It is set back
    // below because it outlives the test.
    imageTypeShownInBubble = false;
    node->displayImage();
    ASSERT_TRUE(node->hasScan());
    ASSERT_NE(node->getTwoDImage(), nullptr);
    ASSERT_EQ(windows.twoDRequests.size(), 1u);
    // The reference points into the vector, so it holds only while no further 2D request is added;
    // the second displayImage call must not add one.
    const TwoDWindowRequest& twoD = windows.twoDRequests[0];
    EXPECT_EQ(twoD.title, "w1\\scan.qjc");
    EXPECT_EQ(twoD.windowName, "Q+J UK Ltd.");
    EXPECT_EQ(twoD.scan, node->getImageInterface());
    EXPECT_EQ(twoD.node, node);
    EXPECT_EQ(twoD.x, 40);
    EXPECT_EQ(twoD.y, 60);
    EXPECT_EQ(twoD.borderColour, 3);
    // With the window already open, the call brings it to the front and makes no second one.
    node->displayImage();
    EXPECT_EQ(windows.twoDRequests.size(), 1u);
    EXPECT_TRUE(logged(windows.log, "activated 2D"));
    imageTypeShownInBubble = true;
    node->redrawImageWindow();
    EXPECT_TRUE(logged(windows.log, "refreshed 2D"));

    // The panorama, then the image-style window linked to its zoom.
    node->displayBubble(false);
    node->displayBubble(true);
    ASSERT_EQ(windows.bubbleRequests.size(), 2u);
    // Both references are taken after both windows were requested, since adding the second request
    // could move the first in memory.
    const BubbleWindowRequest& panorama = windows.bubbleRequests[0];
    const BubbleWindowRequest& image = windows.bubbleRequests[1];
    EXPECT_FALSE(panorama.imageStyle);
    EXPECT_EQ(panorama.linkedTo, nullptr);
    EXPECT_EQ(panorama.width, gv->defaultBubbleSizeX);
    EXPECT_EQ(panorama.zoom, float(gv->defaultBubbleZoom));
    EXPECT_EQ(panorama.filePath, node->getScanFilePath());
    EXPECT_TRUE(image.imageStyle);
    EXPECT_EQ(image.linkedTo, node->getBubbleViewer());
    EXPECT_EQ(image.width, gv->default2DWindowSizeX);
    EXPECT_EQ(image.zoom, float(24u / unsigned(gv->default2DWindowSizeX)));
    // The two bubble windows of a node are partners: asked for one, the node names the other. Null
    // has no partner and gives null.
    EXPECT_EQ(node->otherBubbleViewer(node->getBubbleViewer()), node->getImageBubbleViewer());
    EXPECT_EQ(node->otherBubbleViewer(node->getImageBubbleViewer()), node->getBubbleViewer());
    EXPECT_EQ(node->otherBubbleViewer(nullptr), nullptr);

    // The scan-to-world matrix: the node's pose with its translation in the
    // last column.
    double toWorld[16];
    node->getTransfToLevel(toWorld, 0, false);
    // The window receives the transpose of the node's matrix. The translation, at 12, 13 and 14 in
    // the node's layout, therefore arrives at 3, 7 and 11.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_DOUBLE_EQ(panorama.scanToWorld[r * 4 + c], toWorld[c * 4 + r]);
    EXPECT_DOUBLE_EQ(panorama.scanToWorld[3], 2.0);
    EXPECT_DOUBLE_EQ(panorama.scanToWorld[11], 4.0);
    // The viewpoint is the node's parent, so its shift by 1 adds to the node's own 2 and gives an
    // x of 3 in the world.
    viewpoint->setRT(0.0, 0.0, 0.0, 1.0, 0.0, 0.0);
    viewpoint->rebuildMatrices();
    // The windows hold a matrix handed to them earlier, so after a change of pose it has to be
    // sent again to both of them.
    node->updateBubbleMatrices();
    EXPECT_DOUBLE_EQ(fakeWindow(node->getBubbleViewer())->scanTransform[3], 3.0);
    EXPECT_DOUBLE_EQ(fakeWindow(node->getImageBubbleViewer())->scanTransform[3], 3.0);

    // A dismissed window is gone from the node; unloading closes the rest.
    node->releaseBubbleViewer(node->getImageBubbleViewer());
    EXPECT_EQ(node->getImageBubbleViewer(), nullptr);
    EXPECT_TRUE(logged(windows.log, "closed image bubble"));
    // The windows show the scan's data, so unloading has to close them and clear the node's
    // pointers; a pointer left behind would lead to a closed window.
    node->unloadImage();
    EXPECT_EQ(node->getTwoDImage(), nullptr);
    EXPECT_EQ(node->getBubbleViewer(), nullptr);
    EXPECT_TRUE(logged(windows.log, "closed 2D"));
    EXPECT_TRUE(logged(windows.log, "closed bubble"));
}

TEST_F(ScanNodeTest, WithoutAScanNoWindowOpens)
{
    // No file of this name is written, so loading fails and neither kind of window may even be
    // requested.
    ImageNode* node = addScanNode(viewpoint, "w2\\none.qjc");
    node->displayImage();
    node->displayBubble(false);
    EXPECT_TRUE(windows.twoDRequests.empty());
    EXPECT_TRUE(windows.bubbleRequests.empty());

    // A bubble viewer that cannot be made leaves no pointer behind.
    writeScan("scansA/w2/there.qjc");
    ImageNode* other = addScanNode(viewpoint, "w2\\there.qjc");
    // The request is still recorded, but no window comes of it. The node must then keep null,
    // because other calls take a pointer held here for an open window.
    windows.failBubble = true;
    other->displayBubble(false);
    EXPECT_EQ(windows.bubbleRequests.size(), 1u);
    EXPECT_EQ(other->getBubbleViewer(), nullptr);
}

TEST_F(ScanNodeTest, BubbleWindowsMostlyOutOfSightComeBackIntoView)
{
    writeScan("scansA/w3/scan.qjc");
    ImageNode* node = addScanNode(viewpoint, "w3\\scan.qjc");
    node->displayBubble(false);
    FakeScanWindow* window = fakeWindow(node->getBubbleViewer());
    ASSERT_NE(window, nullptr);
    // The visible part spans x from 0 to 1000 and y from 0 to 800. The windows are placed at y =
    // 100, so x alone decides whether one is moved.
    windows.space = { 0, 0, 1000, 800, 40000, 20000 };
    struct Case {
        int x;
        bool moved;
    };
    // 100 x 100 windows at the right edge of the visible part.
    const Case cases[] = { { 500, false }, { 970, false }, { 971, true }, { -71, true }, { -70, false } };
    // A window stays when at least 30 pixels of its width are visible. At x = 970 exactly 30
    // remain and at 971 only 29, so the second is moved to 20,20. On the left, x = -70 leaves 30
    // pixels and x = -71 leaves 29. Raising happens in either case.
    for (const Case& c : cases) {
        windows.log.clear();
        window->x = c.x;
        window->y = 100;
        node->raiseBubbleWindows();
        EXPECT_EQ(logged(windows.log, "moved bubble 20,20"), c.moved) << c.x;
        EXPECT_TRUE(logged(windows.log, "raised bubble")) << c.x;
    }

    windows.log.clear();
    // A point this close to the scanner gives no usable direction to look in, so the call does
    // nothing. The point 5 units away is passed on.
    node->moveBubbleToTarget(Vector3d(0.0005, 0.0, 0.0));
    EXPECT_TRUE(windows.log.empty());
    node->moveBubbleToTarget(Vector3d(5.0, 0.0, 0.0));
    EXPECT_TRUE(logged(windows.log, "centred bubble 5 0,0"));
}

TEST_F(ScanNodeTest, MoveToTargetLooksFromTheScannerAndTurnsTheBubbles)
{
    writeScan("scansA/w4/scan.qjc");
    ImageNode* node = addScanNode(viewpoint, "w4\\scan.qjc");
    // The scanner stands at (10, 0, 0), so the target at (4, 5, 6) of the scan lies at (14, 5, 6)
    // in the world. The two frames differ on purpose: the view needs world coordinates, the bubble
    // those of the scan.
    viewpoint->setRT(0.0, 0.0, 0.0, 10.0, 0.0, 0.0);
    viewpoint->rebuildMatrices();
    node->displayBubble(false);
    const Target* target = node->getTargetMap().findTarget("bravo"); // (4, 5, 6), pixel (3, 4)
    ASSERT_NE(target, nullptr);
    windows.log.clear();

    node->moveToTarget(target);

    EXPECT_EQ(scene->view.activeNode, node);
    const Vector3d t(14.0, 5.0, 6.0);
    // The line of sight runs from the scanner to the target. The eye is placed on it one unit
    // before the target, so the user looks at the target as the scanner did.
    const Vector3d d = unit(t - Vector3d(10.0, 0.0, 0.0));
    expectNear(viewHooks.viewCentre, t);
    expectNear(viewHooks.eye, t - d);
    expectNear(viewHooks.lookDirection, d);
    // The up vector must be perpendicular to the line of sight, and of the two such directions in
    // the vertical plane the one pointing upwards is wanted.
    EXPECT_NEAR(dot(viewHooks.lookUp, d), 0.0, 1e-12);
    EXPECT_GT(viewHooks.lookUp.z, 0.0);
    EXPECT_TRUE(logged(windows.log, "target bravo"));
    // The 4 is the target's x in the scan's frame, not the 14 of the world, and 3,4 is its pixel.
    EXPECT_TRUE(logged(windows.log, "centred bubble 4 3,4"));
}

TEST_F(ScanNodeTest, ViewFromNodeCombinesTheViewpointAndNodePoses)
{
    ImageNode* node = addScanNode(viewpoint, "w5\\scan.qjc");
    // A quarter turn about z takes x to y, so the node's offset (1, 0, 0) becomes (0, 1, 0). Added
    // to the viewpoint's (1, 2, 3) this gives the scanner origin (1, 3, 3) used below.
    viewpoint->setRT(0.0, 0.0, M_PI / 2, 1.0, 2.0, 3.0);
    viewpoint->rebuildMatrices();
    node->setRT(0.0, 0.0, 0.0, 1.0, 0.0, 0.0);
    node->rebuildMatrices();
    viewHooks.cameraMode = 1;

    EXPECT_EQ(node->viewFromNode(Vector3d(0.0, 0.0, 0.0), Vector3d(0.0, 0.0, 0.0)), 7);

    // The camera maps the scanner origin (world (1, 3, 3)) to the eye at 0
    // and undoes the quarter turn.
    Vector3d r;
    Vector3d p;
    // The hooks receive rotation and translation as two matrices. Splitting them into angles and
    // an offset allows the whole camera to be applied to a point like any other pose.
    decomposeTransform(viewHooks.cameraRotation, viewHooks.cameraTranslation, r, p);
    const Vector3d origin(1.0, 3.0, 3.0);
    expectNear(poseApply(r, p, origin), Vector3d(0.0, 0.0, 0.0), 1e-9);
    expectNear(r, Vector3d(0.0, 0.0, -M_PI / 2), 1e-9);
    expectNear(viewHooks.eyePoint, Vector3d(-viewHooks.cameraTranslation[12], -viewHooks.cameraTranslation[13],
                                       -viewHooks.cameraTranslation[14]));
}

TEST_F(ScanNodeTest, ATargetRenameShowsInTheBrowserOnlyWhenItTook)
{
    writeScan("scansA/t1/scan.qjc");
    ImageNode* node = addScanNode(viewpoint, "t1\\scan.qjc");
    node->loadImage(false, {});
    ASSERT_TRUE(node->hasScan());
    EXPECT_EQ(browser.rowsMade, (std::vector<std::string> { "alpha", "bravo", "charlie" }));
    // The scan has a target map of its own beside the node's. Each edit has to reach both, or the
    // two would disagree about the same targets.
    TargetMap* scanTargets = node->getImageInterface()->getTargetMap();
    ASSERT_NE(scanTargets, nullptr);

    // Gathers the texts of the target rows. The node's own row is left out, and the result is
    // sorted because the texts are not stored in the order of the names.
    auto rowTexts = [this] {
        std::vector<std::string> texts;
        for (const auto& entry : browser.texts)
            if (entry.second != "t1\\scan.qjc")
                texts.push_back(entry.second);
        std::sort(texts.begin(), texts.end());
        return texts;
    };

    // Taken: map, scan and browser row follow.
    browser.rowsMade.clear();
    node->updateTarget("alpha", "delta");
    EXPECT_TRUE(node->getTargetsChanged());
    EXPECT_TRUE(node->getTargetMap().contains("delta"));
    EXPECT_FALSE(node->getTargetMap().contains("alpha"));
    // The name is held twice, as the key of the map and inside the target. A rename has to change
    // both.
    EXPECT_EQ(node->getTargetMap().findTarget("delta")->name, "delta");
    EXPECT_TRUE(scanTargets->contains("delta"));
    EXPECT_FALSE(scanTargets->contains("alpha"));
    // A single row is made anew; the rows of the other targets are left in place.
    EXPECT_EQ(browser.rowsMade, std::vector<std::string> { "delta" });
    EXPECT_EQ(rowTexts(), (std::vector<std::string> { "bravo", "charlie", "delta" }));

    // Refused (the name is taken) and unknown: nothing changes anywhere.
    node->setTargetsChanged(false);
    browser.rowsMade.clear();
    // The name charlie is in use, so accepting it would lose one of the two targets. All three
    // must still be there afterwards, and bravo must keep its name inside the target as well.
    node->updateTarget("bravo", "charlie");
    node->updateTarget("zulu", "yankee");
    EXPECT_FALSE(node->getTargetsChanged());
    EXPECT_TRUE(browser.rowsMade.empty());
    EXPECT_EQ(rowTexts(), (std::vector<std::string> { "bravo", "charlie", "delta" }));
    EXPECT_EQ(node->getTargetMap().size(), 3u);
    EXPECT_TRUE(scanTargets->contains("bravo"));
    EXPECT_EQ(node->getTargetMap().findTarget("bravo")->name, "bravo");
}

TEST_F(ScanNodeTest, TargetEditsReachTheScanAndMarkTheNode)
{
    writeScan("scansA/t2/scan.qjc");
    ImageNode* node = addScanNode(viewpoint, "t2\\scan.qjc");

    // Without a scan: the map's flag and the point object of that name.
    auto* point = new TestEntity(ArPOINT, "bravo");
    // The object list gets a point named like a target. Until a scan is loaded, this object is
    // what shows the effect of setTargetUse.
    node->getObjectList().addTail(point);
    node->rebuildTargetMap(); // nothing without a scan
    EXPECT_FALSE(node->reloadTargets());
    node->removeTarget("nothing");
    EXPECT_TRUE(node->getTargetsChanged()) << "even an unknown name marks the node";
    // The use flag and the visibility of the point go together: a target left out of use
    // disappears from the model and returns when it is used again.
    node->setTargetUse("bravo", false);
    EXPECT_FALSE(point->isVisible());
    node->setTargetUse("bravo", true);
    EXPECT_TRUE(point->isVisible());

    node->loadImage(false, {});
    ASSERT_TRUE(node->hasScan());
    TargetMap* scanTargets = node->getImageInterface()->getTargetMap();
    ASSERT_NE(scanTargets, nullptr);
    // The calls above have marked the node already, so the flag is cleared to show that the next
    // edit sets it by itself.
    node->setTargetsChanged(false);

    node->setTargetUse("charlie", false);
    // The edit went through the node, but the scan's own copy is examined, since that is the one
    // that could be forgotten.
    EXPECT_FALSE(scanTargets->findTarget("charlie")->useForRegistration);
    EXPECT_TRUE(node->getTargetsChanged());

    node->markTarget(*node->getTargetMap().findTarget("bravo"));
    EXPECT_TRUE(node->getTargetMap().findTarget("bravo")->mark);
    EXPECT_TRUE(scanTargets->findTarget("bravo")->mark);

    node->removeTarget("alpha");
    EXPECT_FALSE(node->getTargetMap().contains("alpha"));
    EXPECT_FALSE(scanTargets->contains("alpha"));

    // The browser's own rename of an entry goes through the target.
    Target* bravo = node->getTargetMap().findTarget("bravo");
    // Renaming the target directly, without the node's updateTarget, must still reach the scan's
    // map.
    ASSERT_TRUE(bravo->setName("echo", false));
    EXPECT_TRUE(scanTargets->contains("echo"));

    // The use flag of a survey scan node's item is set in the map directly.
    browser.types[FakeWindowHooks::itemNumber(node->getTreeObject())] = 140;
    // The target charlie was switched off further up, so finding it in use below is a real change
    // and not its initial state.
    EXPECT_TRUE(node->setTargetUsed("charlie", true));
    EXPECT_TRUE(node->getTargetMap().findTarget("charlie")->useForRegistration);
}

TEST_F(ScanNodeTest, LinkedCursorStacksForgetANodeThatGoes)
{
    writeScan("scansA/c1/a.qjc");
    ImageNode* a = addScanNode(viewpoint, "c1\\a.qjc");
    // No file is written for b: its cursor stack exists without a scan. For a the file is needed,
    // because its bubble window is opened below.
    ImageNode* b = addScanNode(viewpoint, "c1\\b.qjc");
    CursorStack* shared = b->getOwnCursorStack();
    // The window stands for one of a's own windows. It is known to a's stack alone, so a cursor
    // reaches it from b's stack through the link.
    QWidget aWindow;
    a->getOwnCursorStack()->addWidget(&aWindow);

    a->shareCursorStack(shared);
    EXPECT_EQ(a->getActiveCursorStack(), shared);
    EXPECT_TRUE(shared->isLinked(a->getOwnCursorStack()));
    shared->pushCrossCursor();
    EXPECT_EQ(aWindow.cursor().shape(), Qt::CrossCursor) << "a cursor pushed on the shared stack reaches a's windows";

    // Unsharing needs a bubble window; afterwards b's stack no longer
    // reaches a.
    a->unshareCursorStack();
    // No bubble window is open yet, so the first call changes nothing and a still uses b's stack.
    EXPECT_EQ(a->getActiveCursorStack(), shared);
    a->displayBubble(false);
    ASSERT_NE(a->getBubbleViewer(), nullptr);
    a->unshareCursorStack();
    // Unsharing works on both sides: a returns to its own stack, and b's stack drops its link to
    // it.
    EXPECT_EQ(a->getActiveCursorStack(), a->getOwnCursorStack());
    EXPECT_FALSE(shared->isLinked(a->getOwnCursorStack()));

    // A node that goes while linked leaves no stack behind in b's.
    a->shareCursorStack(shared);
    delete a;
    // Pushing makes the shared stack pass the cursor to its linked stacks. If a's stack were still
    // listed, this would reach into a deleted object.
    shared->pushClosedHand();
    EXPECT_EQ(shared->top(), closedHandCursor);
}

TEST(ScanNodeTargetMeasures, RankTargetMismatch)
{
    const std::vector<std::string> names { "a", "b", "c" };
    // A right triangle with the sides 3, 4 and 5, so the distances between the targets are whole
    // numbers and changes are easy to follow. The ranking compares these distances, not positions.
    const std::vector<Vector3d> first { { 0, 0, 0 }, { 3, 0, 0 }, { 0, 4, 0 } };
    // A multimap, because several targets may share one mismatch; it also keeps the entries
    // sorted, with the worst target last.
    std::multimap<double, std::string> out;

    EXPECT_TRUE(rankTargetMismatch({ "a" }, { first[0] }, { first[0] }, out));
    EXPECT_TRUE(out.empty()) << "one target has nothing to compare with";

    // A rigid move of the set: every target agrees.
    std::vector<Vector3d> moved;
    for (const Vector3d& p : first)
        moved.push_back(poseApply(Vector3d(0.1, 0.2, 0.3), Vector3d(5, -1, 2), p));
    // Turning and shifting the set as a whole leaves all mutual distances as they were, so each
    // mismatch is 0 although every coordinate has changed.
    EXPECT_TRUE(rankTargetMismatch(names, first, moved, out));
    ASSERT_EQ(out.size(), 3u);
    for (const auto& entry : out)
        EXPECT_NEAR(entry.first, 0.0, 1e-9) << entry.second;

    // One target off by 1 in the second set: it ranks last.
    out.clear();
    std::vector<Vector3d> off = first;
    // This moves c from (0, 4, 0) to (0, 5, 0). Its distance to a grows from 4 to 5, the one to b
    // from 5 to sqrt(34), about 5.83. Averaged over two distances, c gets about 0.92, a 0.5 and b
    // 0.42, so b comes first.
    off[2].y += 1.0;
    EXPECT_TRUE(rankTargetMismatch(names, first, off, out));
    EXPECT_EQ(out.rbegin()->second, "c");
    // Its distances change by |5 - 4| and |sqrt(34) - 5|.
    EXPECT_NEAR(out.rbegin()->first, (1.0 + std::sqrt(34.0) - 5.0) / 2.0, 1e-12);
    EXPECT_NEAR(out.begin()->first, (std::sqrt(34.0) - 5.0) / 2.0, 1e-12);
}

namespace {
// A model object that hands the survey point it stands for to the walks
// that gather targets.
class SurveyEntity : public TestEntity {
public:
    explicit SurveyEntity(const Target& point)
        : TestEntity(ArPOINT, point.name.c_str())
        , point_(point)
    {
    }
    // A walk may pass a null map; nothing is stored then, but the answer is still 1.
    int gatherTargets(TargetMap* map, int) override
    {
        if (map)
            map->insert(point_);
        return 1;
    }

private:
    Target point_;
};
} // namespace

TEST_F(ScanNodeTest, RegistrationDeltaAngleAroundTheScanPosition)
{
    ImageNode* node = addScanNode(viewpoint, "d1\\scan.qjc");
    viewpoint->setRT(0.0, 0.0, 0.0, 2.0, 3.0, 0.0);
    viewpoint->rebuildMatrices();
    RotVkNode* survey = scene->viewpoints[0];
    // The survey points hang under the first viewpoint, apart from the scan node, and are matched
    // with the scan's targets by name.
    auto addSurvey = [&](const char* name, const Vector3d& p) {
        survey->getObjectList().addTail(new SurveyEntity(Target(name, p, Vector3d(0, 0, 0), true)));
    };
    // The scan sees the target at (1, 0, 0) of its frame: world (3, 3, 0).
    addSurvey("opposite", Vector3d(1.0, 3.0, 0.5));
    addSurvey("clockwise", Vector3d(2.0, 2.0, 0.0));
    // Three units from the scan position, while the seen target is one unit away. The angle
    // depends on the direction alone, so the distance plays no part.
    addSurvey("same", Vector3d(5.0, 3.0, 0.0));
    struct Case {
        const char* name;
        double angle;
        bool heightDiffers;
    };
    // Seen from the scan position (2, 3), the scan's target lies towards +x. The survey point at
    // (1, 3) lies towards -x, half a turn away, and the one at (2, 2) towards -y, which counted
    // anticlockwise is three quarters of a turn. The heights differ by 0.5 for the first, more
    // than the 0.1 allowed.
    const Case cases[] = { { "opposite", M_PI, true }, { "clockwise", 1.5 * M_PI, false }, { "same", 0.0, false } };
    for (const Case& c : cases) {
        Target seen(c.name, Vector3d(1.0, 0.0, 0.0), Vector3d(0, 0, 0), false);
        bool found = false;
        bool differs = false;
        EXPECT_NEAR(node->getRegistrationDeltaAngle(seen, found, 0.1, differs), c.angle, 1e-6) << c.name;
        EXPECT_TRUE(found) << c.name;
        EXPECT_EQ(differs, c.heightDiffers) << c.name;
    }
    Target unknown("nowhere", Vector3d(1.0, 0.0, 0.0), Vector3d(0, 0, 0), false);
    // Starts as true to show that the call clears it. An angle of 0 is also a proper answer, as
    // for the point named same, so callers have to look at found.
    bool found = true;
    bool differs = false;
    EXPECT_EQ(node->getRegistrationDeltaAngle(unknown, found, 0.1, differs), 0.0);
    EXPECT_FALSE(found);
}

TEST_F(ScanNodeTest, AScanNodeAnswersItsMenuAndQueries)
{
    ImageNode* node = addScanNode(viewpoint, "q1\\scan.xyz");
    EXPECT_EQ(node->getPopUpMenuCode(), 8);
    EXPECT_EQ(node->getLevel(), 2);
    // The answer comes from the name's extension; no file has been loaded, as the next check
    // shows.
    EXPECT_TRUE(node->isXyzScan());
    EXPECT_FALSE(node->hasScan());
    // The free function takes any node: null and a viewpoint, which is no scan node, both answer
    // false.
    EXPECT_FALSE(nodeHasScan(node));
    EXPECT_FALSE(nodeHasScan(nullptr));
    EXPECT_FALSE(nodeHasScan(viewpoint));
    EXPECT_EQ(getCurrentThreeDraw(), asView(scene->view));
    // Neither of these calls has a result to check; the test passes if they return.
    setScanNodeTargetUse(nullptr, "x", true); // safe on null
    renameScanNodeTarget(nullptr, "x", "y");
}
