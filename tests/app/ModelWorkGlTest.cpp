// Working on the sample model in the program as it starts: a scan row
// dropped on the workspace, a change of task, a pipe run made for a pipe of
// a standard size, and the hooked plans when the active node changes.
#include "ProgramFixture.h"

#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/WorkspaceView.h"
#include "math/Strings.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "plans/DXFHooked.h"
#include "plans/DXFViewerP.h"
#include "services/BackingFrame.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

class ModelWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        const std::vector<RotVkNode*> viewpoints = view->getBaseNode()->getViewpoints(ViewpointSet::Scan);
        ASSERT_FALSE(viewpoints.empty());
        node = dynamic_cast<ImageNode*>(viewpoints[0]->getChildNode(0));
        ASSERT_NE(node, nullptr);
    }

    // The lists of the view's Modelling Control that carry the new-group
    // buttons.
    std::vector<GenericListView*> groupButtonLists()
    {
        std::vector<GenericListView*> out;
        ModellingControlPopUp* panel = view->getModellingControl() ? view->getModellingControl()->getPanel() : nullptr;
        if (!panel)
            return out;
        for (GenericListView* list : panel->findChildren<GenericListView*>())
            if (list->groupButton(0) && list->groupButton(1) && list->groupButton(2))
                out.push_back(list);
        return out;
    }

    // The hooked plans painted: shown once, each plan has its scan sites.
    void showHookedPlans()
    {
        for (const auto& plan : view->getHookedPlans())
            if (plan->getView())
                plan->getView()->repaint();
        ASSERT_TRUE(orvtest::waitFor([this] {
            for (const auto& plan : view->getHookedPlans())
                if (plan->isScanListStale())
                    return false;
            return true;
        })) << "the plans show their scan sites";
        for (const auto& plan : view->getHookedPlans())
            ASSERT_FALSE(plan->isScanListStale());
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    ImageNode* node = nullptr;
};

} // namespace

TEST_F(ModelWork, AScanRowDroppedOnTheWorkspaceLoadsThatScan)
{
    ASSERT_FALSE(node->hasScan());
    WorkspaceView* workspace = mainWindow->getWorkspace();
    ASSERT_NE(workspace, nullptr);
    // What a browser page's drag carries: the row's text.
    QMimeData text;
    text.setText(QString::fromStdString(node->getNameString()));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(workspace->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(workspace->viewport(), &drop);
    EXPECT_TRUE(orvtest::waitFor([&] { return node->hasScan(); })) << "the scan dropped loaded";

    // A name no node has loads nothing and breaks nothing.
    ImageNode* other = nullptr;
    for (RotVkNode* viewpoint : view->getBaseNode()->getViewpoints(ViewpointSet::Scan))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* scan = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)); scan && scan != node)
                other = scan;
    ASSERT_NE(other, nullptr);
    text.setText(QStringLiteral("no such scan"));
    QDropEvent stray(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(workspace->viewport(), &stray);
    RunningProgram::settle(); // shows that nothing is loaded
    EXPECT_FALSE(other->hasScan());
}

TEST_F(ModelWork, ATaskChangeShowsThatDisciplinesNewGroupButtonInTheModellingControl)
{
    view->showModellingControl(1);
    ASSERT_TRUE(orvtest::waitFor([this] { return !groupButtonLists().empty(); })) << "the Modelling Control shown";
    const std::vector<GenericListView*> lists = groupButtonLists();
    ASSERT_FALSE(lists.empty());
    const struct {
        const char* slot;
        const char* discipline;
        int shown; // the button's discipline: 0 pipework, 1 equipment, 2 structure; -1 none
    } tasks[] = { { "structureTask", "Structure", 2 }, { "pipeworkTask", "Pipework", 0 },
        { "equipmentTask", "Equipment", 1 }, { "miscellaneousTask", "Miscellaneous", -1 } };
    for (const auto& task : tasks) {
        SCOPED_TRACE(task.slot);
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, task.slot));
        for (GenericListView* list : lists) {
            EXPECT_EQ(list->getCurrentGroupType(), task.discipline);
            for (int d = 0; d < 3; ++d)
                EXPECT_EQ(!list->groupButton(d)->isHidden(), d == task.shown) << d;
            // The collection button stays whatever the task.
            EXPECT_FALSE(list->groupButton(3)->isHidden());
        }
    }
}

TEST_F(ModelWork, CreateMakesThePipeRunAndGoesOnToTheStandardSizeRefit)
{
    view->setStandard(1, nullptr);
    program.answer("First create a new pipe run for this pipe", QStringLiteral("Create"));
    // The user names the run, then is asked for the pipe to refit and
    // presses Esc.
    bool named = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("renameBox"))) {
                named = true;
                box->setText(QStringLiteral("Run 7"));
                dialog->accept();
            }
        }
        if (view->isModalPickActive()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(view->getWidget(), &escape);
        }
    });
    user.start(20);
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5028, 0, 0, 0));
    user.stop();
    EXPECT_TRUE(named);
    ASSERT_FALSE(program.boxes().empty());
    EXPECT_EQ(program.boxes().front(), "First create a new pipe run for this pipe, or activate an existing one");
    // The new run is the current one, of no nominal size yet.
    ThreeDEntity* run = view->getStandard(1);
    ASSERT_NE(run, nullptr);
    EXPECT_STREQ(run->getName(), "Run 7");
    EXPECT_EQ(run->getProperty("PipeD"), "Unspecified");
    EXPECT_NE(run->getListItem(), nullptr) << "listed in the Modelling Control";
    // The refit was reached: it asked for the pipe.
    const std::string log = program.log();
    EXPECT_NE(log.find("showStatusMessage ==> Select the object you wish to re-fit."), std::string::npos) << log;
    EXPECT_NE(log.find("No valid object selected! Constrained fitting cancelled."), std::string::npos);
}

// A group made by the user is a change of the model, whichever way it is
// made: the title says "(modified)" and closing the model asks about it.
TEST_F(ModelWork, AGroupTheUserMakesMarksTheModelModified)
{
    struct Route {
        const char* what;
        const char* name;
        int standard; // the kind of group made current: 1 pipe run, 2 equipment, 3 structure
        std::function<void()> make;
    };
    const Route routes[] = {
        { "a pipe run from Fit Standard's Create", "Run 8", 1,
            [] { EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5028, 0, 0, 0)); } },
        { "a pipe run from the Modelling Control's button", "Run 9", 1,
            [this] {
                const std::vector<GenericListView*> lists = groupButtonLists();
                ASSERT_FALSE(lists.empty());
                lists.front()->groupButton(0)->click();
            } },
        { "an equipment group from the Modelling Control's button", "Pump 3", 2,
            [this] {
                const std::vector<GenericListView*> lists = groupButtonLists();
                ASSERT_FALSE(lists.empty());
                lists.front()->groupButton(1)->click();
            } },
    };
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "pipeworkTask"));
    view->showModellingControl(1);
    ASSERT_TRUE(orvtest::waitFor([this] { return !groupButtonLists().empty(); })) << "the Modelling Control shown";
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        view->setStandard(1, nullptr);
        view->setModified(false);
        ASSERT_EQ(view->getFrame()->title().toStdString().find("(modified)"), std::string::npos);
        program.answer("First create a new pipe run for this pipe", QStringLiteral("Create"));
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("renameBox"))) {
                    box->setText(QString::fromLatin1(route.name));
                    dialog->accept();
                }
            if (view->isModalPickActive()) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(view->getWidget(), &escape);
            }
        });
        user.start(20);
        route.make();
        ASSERT_TRUE(orvtest::waitFor([&] {
            const ThreeDEntity* made = view->getStandard(route.standard);
            return made && made->getName() && std::string(made->getName()) == route.name;
        })) << "the group named "
            << route.name;
        user.stop();
        ThreeDEntity* group = view->getStandard(route.standard);
        ASSERT_NE(group, nullptr);
        EXPECT_STREQ(group->getName(), route.name);
        EXPECT_TRUE(view->isModified());
        EXPECT_NE(view->getFrame()->title().toStdString().find("(modified)"), std::string::npos)
            << view->getFrame()->title().toStdString();
    }
    // Closing asks; Cancel keeps the model and its groups.
    program.clearBoxes();
    program.answer("has been modified", RunningProgram::escapeKey());
    view->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return boxesContaining(program.boxes(), "has been modified") > 0 && !QApplication::activeModalWidget();
    })) << "the question answered";
    RunningProgram::settle(100); // shows that the model kept does not go a moment later
    EXPECT_EQ(boxesContaining(program.boxes(), "has been modified"), 1u);
    ASSERT_EQ(orvFnc->models.count, 1);
    EXPECT_TRUE(view->isModified());
}

TEST_F(ModelWork, ANewActiveNodeMarksTheHookedPlansForUpdate)
{
    ASSERT_GT(view->getHookedPlanCount(), 0);
    ASSERT_NO_FATAL_FAILURE(showHookedPlans());
    view->setActiveNode(node);
    for (const auto& plan : view->getHookedPlans())
        EXPECT_TRUE(plan->isScanListStale());
}

// Tools > Misc "Single Target Registration" reads a scanner locations file
// ("name,x,y,z"): the viewpoint whose scan is named there moves to its place
// and the hooked plans are marked for update, to show the scan sites where
// they now are.
TEST_F(ModelWork, AScannerLocationsImportMovesTheStationAndMarksTheHookedPlansForUpdate)
{
    ASSERT_GT(view->getHookedPlanCount(), 0);
    ASSERT_NO_FATAL_FAILURE(showHookedPlans());

    RotVkNode* station = view->getBaseNode()->getViewpoints(ViewpointSet::Scan).at(0);
    const std::string scanName = getBaseName(convertToBackslashes(station->getChildNode(0)->getNameString()));
    const std::string locations = program.home.file("locations.crd");
    {
        std::ofstream out(locations);
        out << "elsewhere,9,9,9\n" << scanName << ",1.5,-2,0.25\n";
    }
    program.chooseFile(locations);
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "toolsMiscSingleTargetReg"));
    ASSERT_TRUE(orvtest::waitFor([&] {
        return length(station->getTranslation() - Vector3d(1.5, -2, 0.25)) < 1e-9 && !QApplication::activeModalWidget();
    })) << "the station moved";

    EXPECT_NEAR(length(station->getTranslation() - Vector3d(1.5, -2, 0.25)), 0.0, 1e-9);
    for (const auto& plan : view->getHookedPlans())
        EXPECT_TRUE(plan->isScanListStale());
}
