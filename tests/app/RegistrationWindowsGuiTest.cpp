// Registration by objects and the report viewer in the running program: the
// scene tree's "Register with Objects" opens the Viewpoint Registration
// dialog through the composition root's model window hooks, its buttons
// register the viewpoint and put it back, and a model report just written
// opens in the report viewer.

#include "ProgramFixture.h"

#include "model/entities/GenericListView.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/RotVkNode.h"
#include "registration/RegistrationTable.h"
#include "registration/RegistrationTablePopUp.h"
#include "registration/ReportDisplay.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Two viewpoints: site2 is site1's objects shifted by (3, -1, 0.5).
struct RegistrationTwoSiteModel {
    // The sites are raw pointers hung under this root by their constructor's parent argument; only
    // the root is held by a smart pointer.
    std::unique_ptr<RotVkNode> world = std::make_unique<RotVkNode>(nullptr, nullptr, "baseNode");
    RotVkNode* site1 = new RotVkNode(nullptr, world.get(), "ViewNode");
    RotVkNode* site2 = new RotVkNode(nullptr, world.get(), "ViewNode");
    // The translation registration must give site2. Its objects are built at site1's coordinates
    // minus this, so the pipe end (4, 0, 0) is stored there as (1, 1, -0.5).
    const Vector3d shift { 3, -1, 0.5 };

    RegistrationTwoSiteModel()
    {
        site1->setName("site1");
        site2->setName("site2");
    }
    // Runs before the members are destroyed, so the root is still alive while its tree is cleared.
    ~RegistrationTwoSiteModel() { world->clearNode(); }
    // Enters the object both through addObject and at the tail of the node's object list, then
    // hands back the same pointer with its own type, so that a pair can be built in one
    // expression.
    template <class T> T* put(RotVkNode* node, T* e)
    {
        node->addObject(e);
        node->getObjectList().addTail(e);
        return e;
    }
};

// Compares whole texts: a box that merely contains the text does not count.
bool registrationBoxShown(const std::vector<std::string>& boxes, const std::string& text)
{
    return std::find(boxes.begin(), boxes.end(), text) != boxes.end();
}

} // namespace

TEST(RegistrationWindowsGuiTest, RegisterWithObjectsOpensTheDialogWhoseButtonsMoveTheViewpointAndBack)
{
    // Declared before the model and so destroyed after it: the nodes go while the program still
    // stands.
    RunningProgram program;
    RegistrationTwoSiteModel model;
    // One axis runs along x and the other along z. Directions that are not parallel leave no
    // rotation free, which a single pipe would.
    const Vector3d ends[][2] = { { { 0, 0, 0 }, { 4, 0, 0 } }, { { 1, 2, 0 }, { 1, 2, 3 } } };
    // In each pair the first object belongs to site1, the reference, and the second is its
    // counterpart in site2.
    std::vector<std::pair<ThreeDEntity*, ThreeDEntity*>> pairs;
    for (const auto& e : ends)
        pairs.emplace_back(model.put(model.site1, new PipeObject(e[0], e[1], 0.1)),
            model.put(model.site2, new PipeObject(e[0] - model.shift, e[1] - model.shift, 0.1)));
    pairs.emplace_back(model.put(model.site1, new PointObject(Vector3d(2, 5, 1))),
        model.put(model.site2, new PointObject(Vector3d(2, 5, 1) - model.shift)));

    // The viewpoint menu's "Register with &Objects", as the browser runs it.
    nodeMenuChosen(model.site2, 1, 3, 0);
    RegistrationTable* table = registrationTable();
    ASSERT_NE(table, nullptr);
    RegistrationTablePopUp* dialog = table->getPopup();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->getFrame()->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("viewpointLineEdit")->text(), QStringLiteral("site2"));
    EXPECT_EQ(table->getNode(), model.site2);
    EXPECT_EQ(program.log().find("error popping-up 'Viewpoint Registration'"), std::string::npos);

    for (const auto& pair : pairs) {
        table->getReferenceList()->addObject(pair.first);
        table->getUnregisteredList()->addObject(pair.second);
    }
    // One row per pair: two pipes and one point.
    EXPECT_EQ(table->getReferenceList()->getListWidget()->topLevelItemCount(), 3);

    dialog->findChild<QPushButton*>("checkMatchBttn")->click();
    // The box must be recorded and also gone, since a modal box still open would block the next
    // button.
    ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty() && !QApplication::activeModalWidget(); }))
        << "the match checked";
    EXPECT_TRUE(registrationBoxShown(program.boxes(), "All the objects match up correctly."));

    dialog->findChild<QPushButton*>("registerBttn")->click();
    // The box of the match check is still in the list, so a list that is not empty would end this
    // wait at once; it waits for the registration's own text instead.
    ASSERT_TRUE(orvtest::waitFor([&] {
        return boxesContaining(program.boxes(), "The registration was successful.") > 0
            && !QApplication::activeModalWidget();
    })) << "the viewpoint registered";
    EXPECT_TRUE(registrationBoxShown(
        program.boxes(), "The registration was successful.\n3 matches were used to compute the transformation."));
    // The sites differ by the shift alone, so the pose found is translation (3, -1, 0.5) with no
    // rotation, up to the rounding of the computation.
    EXPECT_NEAR(length(model.site2->getTranslation() - model.shift), 0.0, 1e-9);
    EXPECT_NEAR(length(model.site2->getRotation()), 0.0, 1e-9);

    dialog->findChild<QPushButton*>("unregisterBttn")->click();
    // Compared exactly, unlike the registered pose: the viewpoint must be back at a translation of
    // plain zero.
    EXPECT_EQ(length(model.site2->getTranslation()), 0.0);
    EXPECT_TRUE(table->getUnregisteredList()->getEntries().isEmpty());

    // The viewpoint goes: the table forgets it.
    delete model.site2;
    // The fixture's destructor goes through the root and not through this pointer, so deleting the
    // node early is compatible with it.
    model.site2 = nullptr;
    EXPECT_EQ(table->getNode(), nullptr);
}

TEST(RegistrationWindowsGuiTest, AModelReportJustWrittenOpensInTheOneViewer)
{
    RunningProgram program;
    RegistrationTwoSiteModel model;
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("plant.ovr")).toStdString();
    ASSERT_TRUE(saveModelReport(*model.world, path));
    ModelWindowHooks* hooks = modelWindowHooks();
    ASSERT_NE(hooks, nullptr);
    hooks->showModelReport(path);
    ReportWindow* first = registrationReportWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // The cast gives null if the window holds another kind of widget, and the assertion then stops
    // the test before the views are read.
    auto* display = qobject_cast<ReportDisplay*>(first->getContent());
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->readProblem().isEmpty());
    ASSERT_EQ(display->getLeftView()->topLevelItemCount(), 1);
    EXPECT_EQ(display->getLeftView()->topLevelItem(0)->text(0), QStringLiteral("Model"));
    // Tolerance and the two viewpoints.
    EXPECT_EQ(display->getRightView()->topLevelItem(0)->childCount(), 3);

    // From here on the first window may be deleted, so its pointer is not used again.
    hooks->showModelReport(path);
    EXPECT_NE(registrationReportWindow(), nullptr);
    // One viewer at a time: the one shown before is gone.
    const auto shownViewers = [] {
        // Looks at every top-level window of the application, so an older viewer left on screen
        // would raise the count to 2.
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::count_if(windows.begin(), windows.end(),
            [](QWidget* w) { return qobject_cast<ReportWindow*>(w) && w->isVisible(); });
    };
    // Polled because the old window may need some turns of the event loop to disappear.
    EXPECT_TRUE(orvtest::waitFor([&] { return shownViewers() == 1; })) << shownViewers() << " viewers shown";
}
