// Which model the program works on, through the running program: a report
// opened again (by another spelling of its path or through a link) brings
// up the view that holds it and opens nothing new, so that no second copy
// can save over a rename; Save writes the model whose windows the user
// used last (its Modelling Control, its options window, its browser page),
// not the 3D view clicked before; and after Save As the view, its Modelling
// Control and its options window go by the new name.
#include "ProgramFixture.h"

#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"
#include "app/WorkingModel.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/GenericListView.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "options/Options3DPopUp.h"
#include "services/BackingFrame.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTreeWidgetItem>

#include <functional>
#include <string>
#include <vector>

namespace {

QString sampleFolder() { return QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(); }

QByteArray bytesOf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<std::string> viewpointNamesIn(const std::string& report)
{
    std::vector<std::string> names;
    for (const ReportViewpoint& viewpoint : readModelReportAt(report).viewpoints)
        names.push_back(viewpoint.name);
    return names;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool holds(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

// A left click on the widget, as the user's mouse gives it.
void clickOn(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(
        QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The keyboard focus going into the widget (Tab, or a click the window
// system turns into focus).
void focusInto(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &in);
}

// Waits until the windows used last are the view's model's: whether they are.
bool workingModelIs(threeDrawMulti_c* view)
{
    return orvtest::waitFor([view] { return workingModelView() == view; });
}

class WorkingModel : public ::testing::Test {
protected:
    // The sample model under <home>/samples, opened from File > Import >
    // Model Report with the path chosen in the dialog as the user types it.
    void openReportAs(const std::string& path)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
        program.chooseFile(path);
        mainWindow->action("fileImportXmlAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return openViewOfReport(path) && !QApplication::activeModalWidget(); }))
            << path << " open";
    }

    threeDrawMulti_c* modelView(int index) const
    {
        int i = 0;
        for (ListNode<NamedDocumentEntry>* node = orvFnc->models.head; node; node = node->next, ++i)
            if (i == index)
                return node->item->view;
        return nullptr;
    }

    // The sample model and a copy of its report beside it, "beta.ovr", both
    // open (the models 0 and 1): their reports and views.
    std::string alphaReport;
    std::string betaReport;
    threeDrawMulti_c* alpha = nullptr;
    threeDrawMulti_c* beta = nullptr;
    void openAlphaAndBeta()
    {
        alphaReport = program.copySampleModel(sampleFolder());
        ASSERT_FALSE(alphaReport.empty());
        betaReport = program.home.file("samples/beta.ovr");
        ASSERT_TRUE(QFile::copy(QString::fromStdString(alphaReport), QString::fromStdString(betaReport)));
        openReportAs(alphaReport);
        openReportAs(betaReport);
        ASSERT_EQ(orvFnc->models.count, 2);
        alpha = modelView(0);
        beta = modelView(1);
        ASSERT_TRUE(alpha && beta);
    }

    void save()
    {
        const std::size_t logBefore = program.log().size();
        mainWindow->action("fileSaveModelAction")->trigger();
        EXPECT_TRUE(orvtest::waitFor([&] {
            return program.log().find("The model was saved in ", logBefore) != std::string::npos
                && !QApplication::activeModalWidget();
        })) << "the model saved";
    }

    RunningProgram program;
};

TEST_F(WorkingModel, AReportOpenedAgainBringsUpItsViewAndASavedRenameStays)
{
    const std::string report = program.copySampleModel(sampleFolder());
    ASSERT_FALSE(report.empty());
    const QString samples = QFileInfo(QString::fromStdString(report)).absolutePath();
    // The same file through a link in another folder.
    const QString linkFolder = QString::fromStdString(program.home.path()) + QStringLiteral("/links");
    ASSERT_TRUE(QDir().mkpath(linkFolder));
    ASSERT_TRUE(QFile::link(QString::fromStdString(report), linkFolder + QStringLiteral("/room.ovr")));

    openReportAs(report);
    ASSERT_EQ(orvFnc->models.count, 1);
    threeDrawMulti_c* view = modelView(0);
    ASSERT_NE(view, nullptr);
    const unsigned long serial = view->getSerial();

    // The user renames a viewpoint and saves.
    RotVkNode* viewpoint = view->getBaseNode()->getViewpoints(ViewpointSet::Scan).at(0);
    const std::string oldName = viewpoint->getNameString();
    ASSERT_TRUE(viewpoint->renameNode("Renamed station"));
    view->setModified(true);
    save();
    ASSERT_TRUE(holds(viewpointNamesIn(report), "Renamed station"));
    ASSERT_FALSE(view->isModified());

    const struct {
        const char* how;
        std::string path;
    } again[] = {
        { "the same path", report },
        { "a path with . and ..", (samples + QStringLiteral("/./../samples//pipe-room.ovr")).toStdString() },
        { "through a link", (linkFolder + QStringLiteral("/room.ovr")).toStdString() },
    };
    size_t broughtUp = 0;
    for (const auto& c : again) {
        SCOPED_TRACE(c.how);
        program.clearBoxes();
        // Another window is current when the report is opened again.
        currentThreeDraw = nullptr;
        openReportAs(c.path);
        EXPECT_EQ(orvFnc->models.count, 1);
        EXPECT_TRUE(threeDrawClass_c::isLiveView(view, serial));
        EXPECT_EQ(threeDrawClass_c::allViews().size(), 1u);
        // Its view is brought up, current, with its browser page in front.
        EXPECT_EQ(currentThreeDraw, view);
        EXPECT_EQ(workingModelView(), view);
        ComponentsBrowser* browser = ComponentsBrowser::instance();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->getTabWidget()->currentWidget(), view->getBrowserPage()->getPageWidget());
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        const std::string log = program.log();
        EXPECT_EQ(countOf(log, " is open already: its window is brought to the front."), ++broughtUp) << log;
        // The view keeps the rename: nothing was read over it.
        EXPECT_EQ(viewpoint->getNameString(), "Renamed station");
        EXPECT_FALSE(view->isModified());
        // Save writes the one model again: the rename stays in the file.
        save();
        EXPECT_TRUE(holds(viewpointNamesIn(report), "Renamed station"));
        EXPECT_FALSE(holds(viewpointNamesIn(report), oldName));
    }
    EXPECT_EQ(openViewOfReport(report), view);
    EXPECT_EQ(openViewOfReport(program.home.file("elsewhere.ovr")), nullptr);
}

TEST_F(WorkingModel, SaveWritesTheModelWhoseWindowsWereUsedLast)
{
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());

    alpha->showModellingControl(1);
    alpha->f3(); // its options window, from the frame's menu
    ASSERT_TRUE(orvtest::waitFor([&] {
        return alpha->getModellingControl() && alpha->getModellingControl()->getPanel() && alpha->popUp;
    })) << "the Modelling Control and the options window";
    ModellingControlPopUp* panel = alpha->getModellingControl()->getPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(alpha->popUp, nullptr);

    const struct {
        const char* where;
        std::function<void()> use;
    } windows[] = {
        { "a click in its Modelling Control", [&] { clickOn(panel); } },
        { "the focus in its Modelling Control", [&] { focusInto(panel); } },
        { "a click in its options window", [&] { clickOn(alpha->popUp); } },
        { "a click on its browser page", [&] { clickOn(alpha->getBrowserPage()->getPageWidget()); } },
    };
    int round = 0;
    for (const auto& c : windows) {
        SCOPED_TRACE(c.where);
        const std::string name = "Alpha round " + std::to_string(++round);
        RotVkNode* viewpoint = alpha->getBaseNode()->getViewpoints(ViewpointSet::Scan).at(0);
        ASSERT_TRUE(viewpoint->renameNode(name.c_str()));
        alpha->setModified(true);
        beta->setModified(true);
        const QByteArray betaBefore = bytesOf(betaReport);
        // Beta's view is clicked once, then the user goes on in alpha.
        clickOn(beta->getWidget());
        ASSERT_TRUE(workingModelIs(beta));
        ASSERT_EQ(currentThreeDraw, beta);
        ASSERT_EQ(workingModelView(), beta);
        c.use();
        EXPECT_TRUE(workingModelIs(alpha));
        EXPECT_EQ(workingModelView(), alpha);

        program.clearBoxes();
        save();
        EXPECT_TRUE(holds(viewpointNamesIn(alphaReport), name));
        EXPECT_FALSE(alpha->isModified());
        EXPECT_TRUE(beta->isModified());
        EXPECT_EQ(bytesOf(betaReport), betaBefore);
        EXPECT_NE(
            program.log().find("showStatusMessage ==> The model was saved in " + alphaReport + "."), std::string::npos);
        EXPECT_EQ(program.log().find("The model was saved in " + betaReport), std::string::npos);
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    }

    // Closed, the working model gives way to the current view.
    clickOn(panel);
    ASSERT_TRUE(workingModelIs(alpha));
    ASSERT_EQ(workingModelView(), alpha);
    alpha->setModified(false);
    alpha->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 1; })) << "alpha closed";
    ASSERT_EQ(orvFnc->models.count, 1);
    beta->activateThreeDrawClass();
    EXPECT_EQ(workingModelView(), beta);
}

TEST_F(WorkingModel, SaveSaysWhenTheModelItWritesHasNoChangesAndAnotherHas)
{
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());

    const struct {
        bool alphaChanged;
        bool betaChanged;
        bool said;
    } cases[] = { { false, true, true }, { true, true, false }, { false, false, false }, { true, false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.alphaChanged) + " " + std::to_string(c.betaChanged));
        alpha->setModified(c.alphaChanged);
        beta->setModified(c.betaChanged);
        // The user edited beta, then clicked in alpha's view to look.
        clickOn(beta->getWidget());
        ASSERT_TRUE(workingModelIs(beta));
        clickOn(alpha->getWidget());
        ASSERT_TRUE(workingModelIs(alpha));
        ASSERT_EQ(workingModelView(), alpha);
        const QByteArray betaBefore = bytesOf(betaReport);

        program.clearBoxes();
        const std::size_t logBefore = program.log().size();
        save();
        // The working model is written, whatever it holds.
        EXPECT_NE(program.log().find("The model was saved in " + alphaReport + ".", logBefore), std::string::npos);
        EXPECT_FALSE(alpha->isModified());
        EXPECT_EQ(beta->isModified(), c.betaChanged);
        EXPECT_EQ(bytesOf(betaReport), betaBefore);
        if (!c.said) {
            EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
            continue;
        }
        ASSERT_EQ(program.boxes().size(), 1u);
        EXPECT_EQ(program.boxes().front(),
            "pipe-room.ovr had no changes; it was saved as it was.\n"
            "beta.ovr has changes that are not saved. Save writes the model whose window was used last: to save "
            "beta.ovr, click in its 3D view, browser page or Modelling Control, then choose Save again.");
    }

    // A model of the same name from another folder is named by its path,
    // and so is the one written.
    const std::string otherReport
        = program.copySampleModel(sampleFolder(), QString::fromStdString(program.home.file("other")));
    openReportAs(otherReport);
    ASSERT_EQ(orvFnc->models.count, 3);
    threeDrawMulti_c* other = modelView(2);
    alpha->setModified(false);
    beta->setModified(true);
    other->setModified(true);
    clickOn(alpha->getWidget());
    ASSERT_TRUE(workingModelIs(alpha));
    program.clearBoxes();
    save();
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front(),
        alphaReport + " had no changes; it was saved as it was.\nbeta.ovr and " + otherReport
            + " have changes that are not saved. Save writes the model whose window was used last: to save one of "
              "them, click in its 3D view, browser page or Modelling Control, then choose Save again.");
}

TEST_F(WorkingModel, AfterSaveAsTheModelsWindowsGoByTheNewName)
{
    const std::string report = program.copySampleModel(sampleFolder());
    ASSERT_FALSE(report.empty());
    openReportAs(report);
    ASSERT_EQ(orvFnc->models.count, 1);
    threeDrawMulti_c* view = modelView(0);
    view->showModellingControl(1);
    view->f3();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return view->getModellingControl() && view->getModellingControl()->getPanel() && view->popUp;
    })) << "the Modelling Control and the options window";
    ModellingControlPopUp* panel = view->getModellingControl()->getPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(view->popUp, nullptr);
    EXPECT_EQ(panel->getFrame()->title().toStdString(), "pipe-room.ovr [mod.cntrl]");
    EXPECT_EQ(view->popUp->getFrame()->title().toStdString(), "pipe-room.ovr [options]");

    const std::string renamed = program.home.file("plant-b.ovr");
    view->setModified(true);
    program.chooseFile(renamed);
    mainWindow->action("fileSaveAsModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return view->getModelFileName() == renamed && !QApplication::activeModalWidget();
    })) << "the model saved as "
        << renamed;
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(renamed)));
    EXPECT_EQ(view->getModelFileName(), renamed);
    EXPECT_EQ(view->getFrame()->title().toStdString(), "plant-b.ovr");
    EXPECT_EQ(panel->getFrame()->title().toStdString(), "plant-b.ovr [mod.cntrl]");
    EXPECT_EQ(view->popUp->getFrame()->title().toStdString(), "plant-b.ovr [options]");
    EXPECT_EQ(view->getBrowserPage()->getListView()->headerItem()->text(0).toStdString(), "plant-b.ovr");

    // The model is the new report now: opening the new file brings it up,
    // the old one opens as a model of its own.
    openReportAs(renamed);
    EXPECT_EQ(orvFnc->models.count, 1);
    openReportAs(report);
    EXPECT_EQ(orvFnc->models.count, 2);
}

} // namespace
