// The annotations of a 3D view with the view's answers installed: the store
// is the view's, its entries get their rows in the view's browser list, and
// tie-ins become 3D objects of the model and take the model's nearby scans.

#include "tests/view3d/SingleViewFixture.h"

#include "view3d/ThreeDrawAnnotations.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ListViewHooks.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/ImageNode.h"
#include "targets/BrowserEntryHooks.h"
#include "scanfiles/ScannerScan.h"

#include <QFile>
#include <QTreeWidgetItem>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

class ViewAnnotationsTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        if (HasFatalFailure())
            return;
        mainWindow = std::make_unique<QWidget>();
        browser = new ComponentsBrowser(mainWindow.get(), 248, 572, mainWindow.get());
        page = browser->addPage("room");
        ASSERT_NE(page, nullptr);
        page->setView(view);
        setAnnotationViewHooks(&threeDrawAnnotationHooks());
        annotationFile = home.file("room.ano");
    }
    void TearDown() override
    {
        // The view takes its store and the store's rows with it.
        SingleScanViewTest::TearDown();
        setAnnotationViewHooks(nullptr);
        mainWindow.reset();
        setBrowserEntryHooks(nullptr);
        setBrowserPageHooks(nullptr);
        setModelWindowHooks(nullptr);
    }

    GenericListView* list() const { return page->getListView(); }
    QTreeWidgetItem* topRow(const std::string& text) const
    {
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            if (list()->topLevelItem(i)->text(0).toStdString() == text)
                return list()->topLevelItem(i);
        return nullptr;
    }
    static std::vector<std::string> childTexts(const QTreeWidgetItem* row)
    {
        std::vector<std::string> texts;
        for (int i = 0; row && i < row->childCount(); ++i)
            texts.push_back(row->child(i)->text(0).toStdString());
        return texts;
    }
    bool hasObject(const std::string& name) const
    {
        return view->getBaseNode()->findObjectByName(name.c_str()) != nullptr;
    }

    std::unique_ptr<QWidget> mainWindow;
    ComponentsBrowser* browser = nullptr;
    ComponentsBrowserPage* page = nullptr;
    std::string annotationFile;
};

} // namespace

TEST_F(ViewAnnotationsTest, TheStoreIsTheViewsAndItsEntriesShowInTheViewsBrowserList)
{
    EXPECT_EQ(annotationBrowserList(view), list());
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(view->getAnnotationStore(), store);
    EXPECT_EQ(store->getView(), view);
    ASSERT_EQ(store->openFile(annotationFile), 7);

    // A tie-in near the scanner: its row under "Tie-Ins", its 3D object, and
    // the view's scan as a further scan.
    ASSERT_EQ(store->addAnnotation("T1", Vector3d(1, 2, 1.5), Vector3d(0, 0, 1), 0.5), TieInAdded::Added);
    const std::string scanName = view->getOwnScanNode()->getNameString();
    ASSERT_NE(scanName.find(".qjc"), std::string::npos) << scanName;
    QTreeWidgetItem* tieIns = topRow("Tie-Ins");
    ASSERT_NE(tieIns, nullptr);
    EXPECT_EQ(childTexts(tieIns), std::vector<std::string> { "T1" });
    EXPECT_EQ(childTexts(tieIns->child(0)), std::vector<std::string> { scanName });
    EXPECT_TRUE(hasObject("Tie-In_T1"));

    // A labelled annotation under its category folder.
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    auto* valve = new AnnotationScan(112, "Valve 7", "Valves", Vector3d(0.5, 1, 1.2), scanName, 10, 12, view);
    EXPECT_FALSE(valve->placement1.pointText().empty());
    store->append(valve);
    valve->idItem();
    EXPECT_EQ(store->save(), 8);
    EXPECT_EQ(childTexts(topRow("Valves")), std::vector<std::string> { "Valve 7" });

    // Read back from the file: the same rows once each, and the tie-in's
    // object made again in place of the old one.
    store->reload(false);
    EXPECT_EQ(childTexts(topRow("Tie-Ins")), std::vector<std::string> { "T1" });
    EXPECT_EQ(childTexts(topRow("Valves")), std::vector<std::string> { "Valve 7" });
    EXPECT_EQ(store->size(), 2u);
    EXPECT_TRUE(hasObject("Tie-In_T1"));

    // Renaming and removing a tie-in act on its object.
    AnnotationScan* tieIn = nullptr;
    for (AnnotationScan* a = store->firstAnnotation(); a; a = store->nextAnnotation())
        if (a->type == 111)
            tieIn = a;
    ASSERT_NE(tieIn, nullptr);
    store->renameTieIn(tieIn, "T2");
    tieIn->label = "T2";
    EXPECT_FALSE(hasObject("Tie-In_T1"));
    EXPECT_TRUE(hasObject("Tie-In_T2"));
    store->remove(tieIn);
    EXPECT_FALSE(hasObject("Tie-In_T2"));
    EXPECT_TRUE(childTexts(topRow("Tie-Ins")).empty());
}

TEST_F(ViewAnnotationsTest, TheViewAnswersWithItsScans)
{
    AnnotationViewHooks& hooks = threeDrawAnnotationHooks();
    ImageNode* node = view->getOwnScanNode();
    const std::string scanName = node->getNameString();

    const std::vector<AnnotationScanNode> nodes = hooks.scanNodes(view);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].name, scanName);
    Vector3d position(9, 9, 9);
    ASSERT_TRUE(hooks.scanPosition(view, scanName, &position));
    EXPECT_EQ(position.x, nodes[0].scannerPosition.x);
    EXPECT_EQ(position.y, nodes[0].scannerPosition.y);
    EXPECT_EQ(position.z, nodes[0].scannerPosition.z);
    EXPECT_FALSE(hooks.scanPosition(view, "elsewhere.qjc", &position));

    // The scan is in memory: it is listed and the range check has an answer.
    EXPECT_EQ(hooks.loadedQjcScans(view), std::vector<std::string> { scanName });
    double difference = -1;
    EXPECT_TRUE(hooks.rangeDifferenceInScan(view, scanName, Vector3d(0, 2, 1.5), &difference));
    EXPECT_GE(difference, 0.0);
    EXPECT_FALSE(hooks.rangeDifferenceInScan(view, "elsewhere.qjc", Vector3d(0, 2, 1.5), &difference));

    // The active node goes back to none.
    view->setActiveNode(node);
    hooks.clearActiveNode(view);
    EXPECT_NE(view->getActiveNode(), node);
}

namespace {

// The names of the model root's cones, in its order.
std::vector<std::string> coneNames(threeDrawClass_c* view)
{
    std::vector<std::string> names;
    for (ListNode<ThreeDEntity>* n = view->getBaseNode()->getObjectList().head; n; n = n->next)
        if (dynamic_cast<ConeObject*>(n->item) && n->item->getName())
            names.emplace_back(n->item->getName());
    return names;
}

} // namespace

// A model saved by an earlier version held its tie-ins' objects several
// times over. Each tie-in is one object: the copies merge to the first, a
// tie-in read from the annotations replaces every copy of its object, and a
// tie-in removed takes all of them; an object of another kind that happens
// to have such a name is the user's and stays.
TEST_F(ViewAnnotationsTest, EachTieInIsOneObjectHoweverManyCopiesTheModelHeld)
{
    const auto addCopy = [this](const std::string& label) {
        TieInRecord record;
        record.position = Vector3d(1, 2, 1.5);
        record.direction = Vector3d(1, 2, 1.46);
        record.value = 0.02;
        record.label = label;
        view->addTieInObject(record);
    };
    RotVkNode* root = view->getBaseNode();
    auto* point = new PointObject(Vector3d(0, 0, 0));
    point->setName("Tie-In_Grüe");
    root->getObjectList().addTail(point);
    root->addObject(point);
    for (const char* label : { "Grüe", "配管", "Grüe", "Grüe", "配管" })
        addCopy(label);
    EXPECT_EQ(view->mergeDuplicateTieInObjects(), 3);
    EXPECT_EQ(coneNames(view), (std::vector<std::string> { "Tie-In_Grüe", "Tie-In_配管" }));
    EXPECT_TRUE(hasObject("Tie-In_Grüe")) << "the point stays";
    EXPECT_EQ(view->mergeDuplicateTieInObjects(), 0);

    // The annotations' tie-in takes the place of every copy of its object.
    addCopy("Grüe");
    {
        QFile file(QString::fromStdString(annotationFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("AnnotationCount,1\nStartAnnotation\nType,111\nCategory,None\nLabel,Gr\374e\n"
                   "Point1,1,2,1.5\nPoint2,0,0,1\nEndAnnotation\n");
    }
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_EQ(store->openFile(annotationFile), 7);
    EXPECT_EQ(coneNames(view), (std::vector<std::string> { "Tie-In_配管", "Tie-In_Grüe" }));
    EXPECT_EQ(childTexts(topRow("Tie-Ins")), std::vector<std::string> { "Grüe" });

    addCopy("Grüe");
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    store->remove(store->firstAnnotation());
    EXPECT_EQ(store->save(), 8);
    EXPECT_EQ(coneNames(view), std::vector<std::string> { "Tie-In_配管" });
    EXPECT_TRUE(hasObject("Tie-In_Grüe")) << "the point stays";
}
