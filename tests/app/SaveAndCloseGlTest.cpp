// Saving, closing and leaving with a modified model, through the running
// program: every way out asks about the changes, with Cancel (and Esc)
// keeping everything open; "&Update" never replaces a report the view did
// not read or write without asking; a viewpoint moved or renamed marks the
// model modified; Save As takes the annotations along, so that the model
// opened again in a new program is the one that was saved.
#include "EveryKindOfObject.h"
#include "ProgramFixture.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"
#include "bubble/BubbleViewer.h"
#include "dialogs/EnterPointDlg.h"
#include "dialogs/EventMuncherControlPopUp.h"
#include "dialogs/PlacementPopUp.h"
#include "dialogs/PlacementPromptBox.h"
#include "model/ModelObjectsText.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CompBrowserEntry.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlHooks.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "options/ColourPalettePopUp.h"
#include "options/RenameObjectPopUp.h"
#include "plans/DXFHooked.h"
#include "plans/DXFHookedData.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/Messages.h"
#include "support/FilesUnder.h"
#include "support/ProgressBoxWatcher.h"
#include "support/SparseFiles.h"
#include "support/WriteBarriers.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSingle.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// The scene tree's viewpoint menu: Rename, Placement, Propagate.
constexpr int viewpointMenu = 1;
constexpr int renameItem = 9;
constexpr int placementItem = 15;
constexpr int propagateItem = 16;

QString sampleFolder() { return QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(); }

QByteArray bytesOf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// The pose the report holds for the viewpoint of that name.
const ReportViewpoint* viewpointNamed(const ModelReportData& data, const std::string& name)
{
    for (const ReportViewpoint& viewpoint : data.viewpoints)
        if (viewpoint.name == name)
            return &viewpoint;
    return nullptr;
}

RotVkNode* stationOf(threeDrawClass_c* view, int station)
{
    const std::vector<RotVkNode*> viewpoints = view->getBaseNode()->getViewpoints(ViewpointSet::Scan);
    return station < static_cast<int>(viewpoints.size()) ? viewpoints[station] : nullptr;
}

// The scanner scan a scan node has loaded; null when none.
ScannerScan* scannerScanOf(ImageNode* node) { return dynamic_cast<ScannerScan*>(node->getImageInterface()); }

// Moves a viewpoint as a user does: its menu's placement window, a new x
// position typed in, Apply.
void moveViewpoint(RotVkNode* viewpoint, const QString& x)
{
    ASSERT_NE(viewpoint, nullptr);
    viewpoint->executeNodeMenuItem(viewpointMenu, placementItem);
    ASSERT_TRUE(orvtest::waitFor([] { return viewpointPlacementWindow(false) != nullptr; }))
        << "the viewpoint's placement window";
    PlacementPopUp* window = viewpointPlacementWindow(false);
    ASSERT_NE(window, nullptr);
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("xTransInput"));
    auto* apply = window->findChild<QAbstractButton*>(QStringLiteral("buttonApply"));
    ASSERT_TRUE(field && apply);
    ASSERT_TRUE(apply->isEnabled()) << "viewpoints are placed in the Registration task";
    field->setText(x);
    apply->click();
    const double wanted = x.toDouble();
    ASSERT_TRUE(orvtest::waitFor([&] { return std::abs(viewpoint->getTranslation().x - wanted) < 1e-9; }))
        << "the viewpoint placed at x " << wanted;
}

// Runs open, typing the name into the rename prompt it shows, until the
// object is named so (nameNow).
void typeIntoRenamePrompt(
    const QString& name, const std::function<void()>& open, const std::function<std::string()>& nameNow)
{
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&name] {
        auto* dialog = qobject_cast<RenameObjectPopUp*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("renameBox"))) {
            box->setText(name);
            emit box->returnPressed();
        }
    });
    typist.start(20);
    open();
    ASSERT_TRUE(orvtest::waitFor([&] { return nameNow() == name.toStdString(); }))
        << "renamed " << name.toStdString() << ": " << nameNow();
}

// Renames a viewpoint through its menu, typing the name into the prompt.
void renameViewpoint(RotVkNode* viewpoint, const QString& name)
{
    ASSERT_NE(viewpoint, nullptr);
    typeIntoRenamePrompt(
        name, [viewpoint] { viewpoint->executeNodeMenuItem(viewpointMenu, renameItem); },
        [viewpoint] { return std::string(viewpoint->getName()); });
}

// Renames an object through its menu's Rename.
void renameObject(ThreeDEntity& entity, const QString& name)
{
    typeIntoRenamePrompt(
        name, [&entity] { runEntityCommand(EntityCommand::Rename, entity); },
        [&entity] { return std::string(entity.getName() ? entity.getName() : ""); });
}

// The names and poses of a model's stations: taken as saved, expected as
// read back.
struct StationPoses {
    std::vector<std::string> names;
    std::vector<Vector3d> rotations, translations;

    void take(RotVkNode* world)
    {
        for (RotVkNode* node : world->getViewpoints(ViewpointSet::Scan)) {
            names.emplace_back(node->getName());
            rotations.push_back(node->getRotation());
            translations.push_back(node->getTranslation());
        }
    }

    void expectIn(RotVkNode* world) const
    {
        const std::vector<RotVkNode*> viewpoints = world->getViewpoints(ViewpointSet::Scan);
        ASSERT_EQ(viewpoints.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(viewpoints[i]->getName(), names[i]);
            EXPECT_NEAR(length(viewpoints[i]->getTranslation() - translations[i]), 0.0, 1e-6) << names[i];
            EXPECT_NEAR(length(viewpoints[i]->getRotation() - rotations[i]), 0.0, 1e-6) << names[i];
        }
    }
};

// Tools > Measure2 places a tie-in at the position typed in.
void placeTieIn(const QString& label)
{
    QTimer typist;
    bool typed = false;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        EnterPointDlg* dialog = enterPointDialog();
        if (!dialog || !dialog->isVisible())
            return;
        if (typed) {
            dialog->buttCancel->click();
            return;
        }
        typed = true;
        dialog->xBox->setText(QStringLiteral("1.5"));
        dialog->yBox->setText(QStringLiteral("2"));
        dialog->zBox->setText(QStringLiteral("0.5"));
        dialog->labelLineEdit->setText(label);
        dialog->buttOk->click();
    });
    typist.start(30);
    QAction* tieIn = mainWindow->action("toolsMeasure2Action");
    ASSERT_TRUE(tieIn && tieIn->isEnabled());
    tieIn->trigger();
    EXPECT_TRUE(orvtest::waitFor([&] {
        EnterPointDlg* dialog = enterPointDialog();
        return typed && !(dialog && dialog->isVisible());
    })) << "the tie-in typed in and its window closed";
    EXPECT_TRUE(typed);
}

std::vector<std::string> labelsIn(const AnnotationStore* store)
{
    std::vector<std::string> labels;
    if (store)
        for (const AnnotationScan* annotation : store->list())
            if (annotation && annotation->getName())
                labels.emplace_back(annotation->getName());
    return labels;
}

bool holdsLabel(const std::vector<std::string>& labels, const std::string& label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

size_t countContaining(const std::vector<std::string>& boxes, const std::string& key)
{
    return static_cast<size_t>(std::count_if(
        boxes.begin(), boxes.end(), [&key](const std::string& b) { return b.find(key) != std::string::npos; }));
}

} // namespace

// A model whose viewpoint was moved, closed by each way out with each answer
// to the question about its changes; what is on disk afterwards.
TEST(SaveAndClose, EveryWayOutAsksAndCancelKeepsTheModel)
{
    enum class Way { CloseView, Exit };
    // DialogCancelled: Save As chosen, then its file dialog cancelled.
    enum class Disk { Unchanged, Updated, SavedAs, DialogCancelled };
    struct Case {
        Way way;
        QString answer;
        Disk disk;
        bool stays;
        const char* what;
    };
    const Case cases[] = {
        { Way::CloseView, QStringLiteral("&Update"), Disk::Updated, false, "view, update" },
        { Way::CloseView, QStringLiteral("Save &As"), Disk::SavedAs, false, "view, save as" },
        { Way::CloseView, QStringLiteral("Save &As"), Disk::DialogCancelled, true, "view, save as cancelled" },
        { Way::CloseView, QStringLiteral("&Ignore"), Disk::Unchanged, false, "view, ignore" },
        { Way::CloseView, QStringLiteral("Cancel"), Disk::Unchanged, true, "view, cancel" },
        { Way::CloseView, RunningProgram::escapeKey(), Disk::Unchanged, true, "view, esc" },
        { Way::Exit, QStringLiteral("&Update"), Disk::Updated, false, "exit, update" },
        { Way::Exit, QStringLiteral("Save &As"), Disk::SavedAs, false, "exit, save as" },
        { Way::Exit, QStringLiteral("&Ignore"), Disk::Unchanged, false, "exit, ignore" },
        { Way::Exit, QStringLiteral("Cancel"), Disk::Unchanged, true, "exit, cancel" },
        { Way::Exit, RunningProgram::escapeKey(), Disk::Unchanged, true, "exit, esc" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningProgram program;
        threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
        ASSERT_NE(view, nullptr);
        const std::string report = program.home.file("samples/pipe-room.ovr");
        const std::string elsewhere = program.home.file("moved-room.ovr");
        const QByteArray before = bytesOf(report);
        ASSERT_FALSE(view->isModified());

        RotVkNode* station = stationOf(view, 0);
        const Vector3d was = station->getTranslation();
        moveViewpoint(station, QStringLiteral("1.25"));
        const Vector3d moved = station->getTranslation();
        const std::string stationName = station->getName();
        ASSERT_GT(length(moved - was), 0.1) << "the viewpoint did not move";
        ASSERT_TRUE(view->isModified()) << "moving a viewpoint marks the model modified";

        const unsigned long serial = view->getSerial();
        program.clearBoxes();
        program.answer("has been modified", c.answer);
        QTimer cancelDialog;
        if (c.disk == Disk::DialogCancelled) {
            QObject::connect(&cancelDialog, &QTimer::timeout, [] {
                if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
            });
            cancelDialog.start(20);
        } else {
            program.chooseFile(elsewhere);
        }
        if (c.way == Way::CloseView)
            view->getFrame()->dismiss();
        else
            mainWindow->close();
        ASSERT_TRUE(orvtest::waitFor([&] {
            return countContaining(program.boxes(), "has been modified") > 0 && !QApplication::activeModalWidget()
                && threeDrawClass_c::isLiveView(view, serial) == c.stays
                && (c.way != Way::Exit || (orvFnc != nullptr) == c.stays);
        })) << "the question answered and the model "
            << (c.stays ? "kept" : "closed");
        if (c.stays)
            RunningProgram::settle(100); // shows that the model kept does not go a moment later

        EXPECT_EQ(countContaining(program.boxes(), "has been modified"), 1u);
        if (c.disk == Disk::DialogCancelled) {
            // The user's own Cancel is no error: the status line says the
            // model stays as it is.
            EXPECT_EQ(program.boxes().size(), 1u) << program.boxes().back();
            EXPECT_NE(program.log().find("was not saved: it stays open with its changes"), std::string::npos);
        }
        EXPECT_EQ(threeDrawClass_c::isLiveView(view, serial), c.stays);
        if (c.way == Way::Exit) {
            EXPECT_EQ(orvFnc != nullptr, c.stays) << "the program goes only when nothing was cancelled";
        }
        if (c.stays) {
            EXPECT_TRUE(view->isModified());
            EXPECT_EQ(stationOf(view, 0)->getTranslation().x, moved.x);
        }
        if (c.disk == Disk::Updated) {
            const ReportViewpoint* saved = viewpointNamed(readModelReportAt(report), stationName);
            ASSERT_NE(saved, nullptr);
            EXPECT_NEAR(length(saved->translation - moved), 0.0, 1e-6);
        } else {
            EXPECT_EQ(bytesOf(report), before) << "the model's report was written";
        }
        EXPECT_EQ(exists(elsewhere), c.disk == Disk::SavedAs);
        if (c.disk == Disk::SavedAs) {
            const ReportViewpoint* saved = viewpointNamed(readModelReportAt(elsewhere), stationName);
            ASSERT_NE(saved, nullptr);
            EXPECT_NEAR(length(saved->translation - moved), 0.0, 1e-6);
        }
    }
}

// A scan opened on its own keeps its model in "<scan>.ovr": beside the
// sample scan that is the registered report, which "&Update" must not
// replace without the question Save As asks. Closing any of the scan's
// windows asks about the model, and Cancel or Esc keeps all of them.
TEST(SaveAndClose, AScanModelNeverReplacesTheRegisteredReportUnasked)
{
    enum class Window { ThreeD, TwoD, Bubble };
    struct Case {
        Window window;
        QString answer;
        // How the question about replacing the registered report is answered
        // (empty: it must not be asked).
        QString replace;
        bool reportReplaced;
        bool savedElsewhere;
        bool stays;
        const char* what;
    };
    const QString no = RunningProgram::escapeKey(); // the question's No
    const Case cases[] = {
        { Window::ThreeD, QStringLiteral("&Update"), no, false, true, false, "3D view, update, not replaced" },
        { Window::TwoD, QStringLiteral("&Update"), QStringLiteral("&Yes"), true, false, false,
            "image window, update, replaced on yes" },
        { Window::ThreeD, QStringLiteral("&Ignore"), QString(), false, false, false, "3D view, ignore" },
        { Window::TwoD, QStringLiteral("Cancel"), QString(), false, false, true, "image window, cancel" },
        { Window::Bubble, RunningProgram::escapeKey(), QString(), false, false, true, "bubble window, esc" },
        { Window::Bubble, QStringLiteral("Cancel"), QString(), false, false, true, "bubble window, cancel" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningProgram program;
        const std::string report = program.copySampleModel(sampleFolder());
        ASSERT_FALSE(report.empty());
        const QByteArray before = bytesOf(report);
        const std::string scan = program.home.file("samples/pipe-room.qjc");
        const std::string elsewhere = program.home.file("my-measures.ovr");

        useBubbleViews = c.window != Window::TwoD;
        const bool opened = openFileAtStart(scan.c_str());
        useBubbleViews = true;
        ASSERT_TRUE(opened);
        ASSERT_TRUE(orvtest::waitFor([&] {
            if (orvFnc->documents.count != 1 || !orvFnc->documents.head->item->view)
                return false;
            const DocumentEntry* entry = orvFnc->documents.head->item;
            return c.window == Window::TwoD ? entry->twoDWindow != nullptr : entry->bubbleViewer != nullptr;
        })) << "the scan open with its windows";
        ASSERT_EQ(orvFnc->documents.count, 1);
        DocumentEntry* document = orvFnc->documents.head->item;
        threeDrawSingle_c* view = document->view;
        ASSERT_NE(view, nullptr);
        const unsigned long serial = view->getSerial();
        view->setModified(true);

        program.clearBoxes();
        program.answer("has been modified", c.answer);
        if (!c.replace.isEmpty())
            program.answer("Replace it?", c.replace);
        program.chooseFile(elsewhere);
        switch (c.window) {
        case Window::ThreeD:
            view->getFrame()->dismiss();
            break;
        case Window::TwoD:
            ASSERT_NE(document->twoDWindow, nullptr);
            document->twoDWindow->dismiss();
            break;
        case Window::Bubble:
            ASSERT_NE(document->bubbleViewer, nullptr);
            document->bubbleViewer->dismiss();
            break;
        }
        ASSERT_TRUE(orvtest::waitFor([&] {
            return countContaining(program.boxes(), "has been modified") > 0 && !QApplication::activeModalWidget()
                && threeDrawClass_c::isLiveView(view, serial) == c.stays
                && orvFnc->documents.count == (c.stays ? 1 : 0);
        })) << "the question answered and the scan "
            << (c.stays ? "kept" : "closed");
        if (c.stays)
            RunningProgram::settle(100); // shows that the scan kept does not go a moment later

        EXPECT_EQ(countContaining(program.boxes(), "has been modified"), 1u);
        EXPECT_EQ(countContaining(program.boxes(), "holds another model: 3 viewpoints, a plan. Replace it?"),
            c.replace.isEmpty() ? 0u : 1u);
        EXPECT_EQ(threeDrawClass_c::isLiveView(view, serial), c.stays);
        EXPECT_EQ(orvFnc->documents.count, c.stays ? 1 : 0);
        if (c.stays) {
            // Every window of the scan is still there.
            EXPECT_TRUE(c.window == Window::TwoD ? document->twoDWindow != nullptr : document->bubbleViewer != nullptr);
            EXPECT_TRUE(view->isModified());
        }
        const ModelReportData data = readModelReportAt(report);
        if (c.reportReplaced)
            EXPECT_EQ(data.viewpoints.size(), 1u) << "the scan's own model, as the user agreed";
        else
            EXPECT_EQ(bytesOf(report), before) << "the registered report was written over";
        EXPECT_EQ(exists(elsewhere), c.savedElsewhere);
    }
}

// Viewpoint commands change the model: each marks it modified.
TEST(SaveAndClose, ViewpointChangesMarkTheModelModified)
{
    struct Case {
        const char* what;
        std::function<void(RotVkNode*)> change;
    };
    const Case cases[] = {
        { "placement", [](RotVkNode* node) { moveViewpoint(node, QStringLiteral("2.5")); } },
        { "rename", [](RotVkNode* node) { renameViewpoint(node, QStringLiteral("North Station")); } },
        { "propagate", [](RotVkNode* node) { node->executeNodeMenuItem(viewpointMenu, propagateItem); } },
    };
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
    ASSERT_NE(view, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setModified(false);
        c.change(stationOf(view, 1));
        EXPECT_TRUE(orvtest::waitFor([&] { return view->isModified(); })) << "the model marked modified";
    }
    EXPECT_STREQ(stationOf(view, 1)->getName(), "North Station");
    view->setModified(false);
}

// Object commands that change the model mark it modified: a rename, a
// colour, a placement and a move into a group.
TEST(SaveAndClose, ObjectChangesMarkTheModelModified)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
    ASSERT_NE(view, nullptr);
    RotVkNode* world = view->getBaseNode();
    auto* pipe = new PipeObject(Vector3d(-1, 3, 0.5), Vector3d(1, 3, 0.5), 0.2, world);
    view->nameEntityInNode(pipe, world, "pipeA");
    pipe->setHostNode(world);
    RotVkNode* station = stationOf(view, 0);

    // The modal prompts of the commands answered as a user would.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [] {
        if (auto* rename = qobject_cast<RenameObjectPopUp*>(QApplication::activeModalWidget())) {
            if (auto* box = rename->findChild<QLineEdit*>(QStringLiteral("renameBox"))) {
                box->setText(QStringLiteral("Riser 1"));
                emit box->returnPressed();
            }
        } else if (auto* colour = qobject_cast<ColourPalettePopUp*>(QApplication::activeModalWidget())) {
            colour->accept();
        }
    });
    user.start(20);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "rename", [&] { runEntityCommand(EntityCommand::Rename, *pipe); } },
        { "colour", [&] { runEntityCommand(EntityCommand::Colour, *pipe); } },
        { "placement",
            [&] {
                runEntityCommand(EntityCommand::ObjectPlacement, *pipe);
                ASSERT_TRUE(orvtest::waitFor([] { return objectPlacementWindow(false) != nullptr; }))
                    << "the object's placement window";
                PlacementPopUp* window = objectPlacementWindow(false);
                ASSERT_NE(window, nullptr);
                auto* field = window->findChild<QLineEdit*>(QStringLiteral("zTransInput"));
                auto* apply = window->findChild<QAbstractButton*>(QStringLiteral("buttonApply"));
                ASSERT_TRUE(field && apply && apply->isEnabled());
                field->setText(QStringLiteral("0.25"));
                apply->click();
            } },
        { "into a viewpoint's layer", [&] { EXPECT_TRUE(copyEntityToModCntrl(world, station, pipe, nullptr, 1, 0)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setModified(false);
        c.change();
        EXPECT_TRUE(orvtest::waitFor([&] { return view->isModified(); })) << "the model marked modified";
    }
    EXPECT_STREQ(pipe->getName(), "Riser 1");
    view->setModified(false);
}

// The main road: the sample model edited (a viewpoint moved and renamed, a
// tie-in placed, a pipe renamed), saved under a new name from another working folder, the
// program closed and started again, the saved report opened: the poses, the
// names and the annotations are those saved, and the sample is untouched.
TEST(SaveAndClose, AModelSavedAsElsewhereOpensAgainAsItWasSaved)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string saved = elsewhere.filePath(QStringLiteral("edited-room.ovr")).toStdString();
    const std::string savedAnnotations = elsewhere.filePath(QStringLiteral("edited-room.ano")).toStdString();

    StationPoses poses;
    const Vector3d pipeStart(-1, 3, 0.5), pipeEnd(1, 3, 0.5);
    {
        RunningProgram program;
        threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
        ASSERT_NE(view, nullptr);
        const std::string sampleReport = program.home.file("samples/pipe-room.ovr");
        const QByteArray sampleBytes = bytesOf(sampleReport);

        moveViewpoint(stationOf(view, 0), QStringLiteral("0.75"));
        renameViewpoint(stationOf(view, 1), QStringLiteral("East Station"));
        placeTieIn(QStringLiteral("Valve 7"));
        // A pipe of the model, renamed from its menu.
        RotVkNode* world = view->getBaseNode();
        auto* pipe = new PipeObject(pipeStart, pipeEnd, 0.2, world);
        view->nameEntityInNode(pipe, world, "pipeA");
        pipe->setHostNode(world);
        renameObject(*pipe, QStringLiteral("Riser 1"));
        ASSERT_STREQ(pipe->getName(), "Riser 1");
        ASSERT_TRUE(view->isModified());
        ASSERT_TRUE(holdsLabel(labelsIn(view->getAnnotationStore()), "Valve 7"));

        poses.take(view->getBaseNode());
        ASSERT_EQ(poses.names.size(), 2u);
        EXPECT_EQ(poses.names[1], "East Station");

        // Saved from another working folder, where nothing of the model is.
        ASSERT_NO_FATAL_FAILURE(saveAsFrom(program, QString::fromStdString(program.home.file("work")), saved));
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_FALSE(view->isModified());
        EXPECT_EQ(view->getModelFileName(), saved);
        ASSERT_TRUE(exists(saved));
        EXPECT_TRUE(bytesOf(savedAnnotations).contains("Valve 7")) << "the annotations stayed behind";
        EXPECT_EQ(view->getAnnotationStore()->getFileName(), savedAnnotations);
        EXPECT_EQ(bytesOf(sampleReport), sampleBytes) << "Save As wrote the sample report";

        // Closed as a user closes it: nothing is left to ask about.
        mainWindow->close();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc == nullptr; })) << "the program closed";
        EXPECT_EQ(countContaining(program.boxes(), "has been modified"), 0u);
    }

    RunningProgram program;
    ASSERT_FALSE(program.copySampleModel(sampleFolder()).empty()); // the scans, on the search path
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
    program.chooseFile(saved);
    mainWindow->action("fileImportXmlAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 1; })) << "the saved report opened";
    ASSERT_EQ(orvFnc->models.count, 1);
    threeDrawMulti_c* view = orvFnc->models.head->item->view;
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isModified());

    ASSERT_NO_FATAL_FAILURE(poses.expectIn(view->getBaseNode()));
    ASSERT_NE(view->getAnnotationStore(), nullptr);
    EXPECT_EQ(view->getAnnotationStore()->getFileName(), savedAnnotations);
    EXPECT_TRUE(holdsLabel(labelsIn(view->getAnnotationStore()), "Valve 7"));
    const std::vector<PipeObject*> pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(pipes.size(), 1u);
    EXPECT_STREQ(pipes[0]->getName(), "Riser 1");
    EXPECT_NEAR(pipes[0]->getRadius(), 0.2, 1e-6);
    EXPECT_NEAR(length(pipes[0]->getStartPoint() - pipeStart), 0.0, 1e-6);
    EXPECT_NEAR(length(pipes[0]->getEndPoint() - pipeEnd), 0.0, 1e-6);
}

// Save As is all or nothing: when the disk takes the annotations but not the
// report, or the report but not the annotations (a folder has their name),
// no file is written at the new name (neither report, annotations nor lock
// file), the sample's files stay as they were, and the model is still the
// sample's, with changes to save. With room on the disk the same Save As
// writes both.
TEST(SaveAndClose, AFailedSaveAsWritesNothingAndTheModelStaysToSave)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string saved = elsewhere.filePath(QStringLiteral("edited-room.ovr")).toStdString();
    const QString savedAnnotations = elsewhere.filePath(QStringLiteral("edited-room.ano"));
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
    ASSERT_NE(view, nullptr);
    const std::string sampleReport = program.home.file("samples/pipe-room.ovr");
    placeTieIn(QStringLiteral("Valve 8"));
    ASSERT_TRUE(view->isModified());
    const std::string annotations = view->getAnnotationStore()->getFileName();
    const QByteArray reportBytes = bytesOf(sampleReport);
    const QByteArray annotationBytes = bytesOf(annotations);
    ASSERT_TRUE(annotationBytes.contains("Valve 8"));
    ASSERT_GT(reportBytes.size(), 2 * annotationBytes.size() + 1024);

    for (bool reportFails : { true, false }) {
        SCOPED_TRACE(reportFails ? "the report cannot be written" : "the annotations cannot be written");
        rlimit before {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (reportFails) {
            const rlimit small { rlim_t(annotationBytes.size() + 512), before.rlim_max };
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(savedAnnotations));
        }
        saveAsFrom(program, QString::fromStdString(program.home.file("work")), saved);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(countContaining(program.boxes(), "The model was not saved in " + saved), 1u);
        const QStringList left
            = QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, reportFails ? QStringList() : QStringList { QStringLiteral("edited-room.ano") });
        EXPECT_TRUE(view->isModified());
        EXPECT_NE(view->getModelFileName(), saved);
        EXPECT_EQ(view->getAnnotationStore()->getFileName(), annotations);
        EXPECT_EQ(bytesOf(sampleReport), reportBytes);
        EXPECT_EQ(bytesOf(annotations), annotationBytes);
    }

    ASSERT_TRUE(QDir(savedAnnotations).removeRecursively());
    saveAsFrom(program, QString::fromStdString(program.home.file("work")), saved);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(view->getModelFileName(), saved);
    EXPECT_TRUE(bytesOf(savedAnnotations.toStdString()).contains("Valve 8"));
    EXPECT_EQ(bytesOf(sampleReport), reportBytes);
}

// The main road of a user's work: the sample model given one object of every
// kind the program makes and a cloud lassoed out of a loaded scan, an object
// renamed, a station moved, a tie-in placed; saved under a new name from
// another working folder; the program started again with the saved report on
// its command line, from yet another folder: every object, pose and
// annotation is back, and the cloud, waiting hidden for its scan, takes the
// scan's points again and shows once the scan loads.
TEST(SaveAndClose, EveryObjectPoseAndAnnotationComesBackFromTheCommandLine)
{
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    const std::string saved = site.filePath(QStringLiteral("edited plant.ovr")).toStdString();
    const std::string savedAnnotations = site.filePath(QStringLiteral("edited plant.ano")).toStdString();

    std::string before;
    StationPoses poses;
    std::vector<Vector3f> cloudPoints;
    {
        RunningProgram program;
        threeDrawMulti_c* view = program.openSampleModel(sampleFolder(), site.filePath(QStringLiteral("plant")));
        ASSERT_NE(view, nullptr);
        view->showModellingControl(1);
        ASSERT_TRUE(orvtest::waitFor([&] {
            return view->getModellingControl() && view->getModellingControl()->getPanel()
                && view->getModellingControl()->getPanel()->isVisible();
        })) << "the Modelling Control shown";
        ASSERT_NO_FATAL_FAILURE(addEveryKindOfObject(view, program.home.file("tank.smf")));
        RotVkNode* world = view->getBaseNode();

        // A cloud lassoed out of the first station's scan.
        auto* scanNode = dynamic_cast<ImageNode*>(stationOf(view, 0)->getChildNode(0));
        ASSERT_NE(scanNode, nullptr);
        scanNode->loadImage(true, {});
        ASSERT_TRUE(orvtest::waitFor([&] { return scannerScanOf(scanNode) != nullptr; })) << "the scan loaded";
        ScannerScan* scan = scannerScanOf(scanNode);
        ASSERT_NE(scan, nullptr);
        const int w = scan->getWidth(), h = scan->getHeight();
        List<IndexedPoint> lasso;
        for (const auto& [column, row] : { std::pair { w / 4, h / 4 }, { w / 2, h / 4 }, { 3 * w / 8, h / 2 } })
            lasso.addTail(new IndexedPoint(Vector3d(column, row, 0), 0));
        ASSERT_EQ(1, view->createCloudFromPerimeter(lasso, scan));
        lasso.deleteAll(true);
        CloudObject* cloud = view->getFirstActiveCloud();
        ASSERT_NE(cloud, nullptr);
        ASSERT_TRUE(cloud->isVisible());
        cloudPoints = cloudMaskPixels(*cloud->getClouds().head->item->getMask()).points;
        ASSERT_FALSE(cloudPoints.empty());

        // An object renamed, a station moved, a tie-in placed.
        ThreeDEntity* riser = nullptr;
        for (ListNode<ThreeDEntity>* n = world->getObjectList().head; n; n = n->next)
            if (n->item->getName() && std::string(n->item->getName()) == "riser")
                riser = n->item;
        ASSERT_NE(riser, nullptr);
        renameObject(*riser, QStringLiteral("Riser 2"));
        ASSERT_STREQ(riser->getName(), "Riser 2");
        moveViewpoint(stationOf(view, 0), QStringLiteral("0.75"));
        placeTieIn(QStringLiteral("Valve 9"));
        ASSERT_TRUE(holdsLabel(labelsIn(view->getAnnotationStore()), "Valve 9"));
        before = modeltext::describeModel(*world, true);
        poses.take(world);

        // Saved under a new name from another working folder; nothing left out.
        ASSERT_NO_FATAL_FAILURE(saveAsFrom(program, site.filePath(QStringLiteral("work")), saved));
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        ASSERT_TRUE(exists(saved));
        EXPECT_TRUE(bytesOf(savedAnnotations).contains("Valve 9")) << "the annotations stayed behind";

        mainWindow->close();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc == nullptr; })) << "the program closed";
        EXPECT_EQ(countContaining(program.boxes(), "has been modified"), 0u);
    }

    // Started again in another folder, the saved report given relative to it.
    RunningProgram program;
    const QString start = site.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(start));
    ASSERT_TRUE(QDir::setCurrent(start));
    char program0[] = "orvNT";
    char argument[] = "../edited plant.ovr";
    char* argv[] = { program0, argument, nullptr };
    const std::vector<std::string> atStart = scanCommandLine(2, argv);
    ASSERT_EQ(atStart.size(), 1u);
    ASSERT_TRUE(openFileAtStart(atStart.front().c_str()));
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 1; })) << "the saved report opened";
    ASSERT_EQ(orvFnc->models.count, 1);
    threeDrawMulti_c* view = orvFnc->models.head->item->view;
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_FALSE(view->isModified());

    RotVkNode* world = view->getBaseNode();
    ASSERT_NO_FATAL_FAILURE(poses.expectIn(world));
    ASSERT_NE(view->getAnnotationStore(), nullptr);
    EXPECT_EQ(view->getAnnotationStore()->getFileName(), savedAnnotations);
    EXPECT_TRUE(holdsLabel(labelsIn(view->getAnnotationStore()), "Valve 9"));

    // The lassoed cloud waits hidden for its scan; loaded, the scan gives it
    // the same points and it shows as it was saved.
    auto* scanNode = dynamic_cast<ImageNode*>(stationOf(view, 0)->getChildNode(0));
    ASSERT_NE(scanNode, nullptr);
    CloudObject* cloud = nullptr;
    for (ListNode<ThreeDEntity>* n = scanNode->getObjectList().head; n; n = n->next)
        if (auto* c = dynamic_cast<CloudObject*>(n->item))
            cloud = c;
    ASSERT_NE(cloud, nullptr);
    EXPECT_FALSE(cloud->isVisible());
    scanNode->loadImage(true, {});
    ASSERT_TRUE(orvtest::waitFor([&] { return scannerScanOf(scanNode) != nullptr; })) << "the scan loaded";
    ASSERT_NE(scannerScanOf(scanNode), nullptr);
    EXPECT_TRUE(cloud->isVisible());
    CloudMask* mask = cloud->getClouds().head->item->getMask();
    EXPECT_EQ(mask->scannerScan, scannerScanOf(scanNode)->getCloudHost());
    const std::vector<Vector3f> points = cloudMaskPixels(*mask).points;
    ASSERT_EQ(points.size(), cloudPoints.size());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_TRUE(
            points[i].x == cloudPoints[i].x && points[i].y == cloudPoints[i].y && points[i].z == cloudPoints[i].z)
            << i;
    EXPECT_EQ(modeltext::describeModel(*world, true), before);
}

// Save As beside an annotation file this model did not read or write (no
// report of the new name beside it) asks before replacing it, naming the
// file and what it is: No and Esc write nothing at the new name (no report,
// no lock file, the file as it was) and the model keeps its changes; Yes
// saves, the model's annotations in that file.
TEST(SaveAndClose, SaveAsNeverReplacesAnAnnotationFileItDidNotWriteUnasked)
{
    struct Case {
        QString answer;
        bool replaced;
        const char* what;
    };
    const Case cases[] = {
        { QStringLiteral("&No"), false, "no" },
        { RunningProgram::escapeKey(), false, "esc" },
        { QStringLiteral("&Yes"), true, "yes" },
    };
    const QByteArray foreignBytes = "AnnotationCount,1\nStartAnnotation\nType,112\nCategory,Site\nLabel,Gauge 4\n"
                                    "Scan1,pipe-room.qjc\nEndAnnotation\nLoadedScansCount,0\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir site;
        ASSERT_TRUE(site.isValid());
        const std::string saved = site.filePath(QStringLiteral("other-room.ovr")).toStdString();
        const std::string foreign = site.filePath(QStringLiteral("other-room.ano")).toStdString();
        {
            QFile file(QString::fromStdString(foreign));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(foreignBytes);
        }
        const std::map<QString, QByteArray> before = filesUnder(site.path());

        RunningProgram program;
        threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
        ASSERT_NE(view, nullptr);
        placeTieIn(QStringLiteral("Valve 10"));
        ASSERT_TRUE(view->isModified());
        const std::string annotations = view->getAnnotationStore()->getFileName();
        const QByteArray annotationBytes = bytesOf(annotations);

        program.answer("It is an annotation file", c.answer);
        saveAsFrom(program, QString::fromStdString(program.home.file("work")), saved);
        EXPECT_EQ(countContaining(program.boxes(),
                      "A file with this name already exists.\nDo you wish to overwrite it?\n" + foreign
                          + "\nIt is an annotation file"),
            1u);
        if (c.replaced) {
            EXPECT_TRUE(exists(saved));
            EXPECT_TRUE(bytesOf(foreign).contains("Valve 10"));
            EXPECT_FALSE(bytesOf(foreign).contains("Gauge 4"));
            EXPECT_FALSE(view->isModified());
            EXPECT_EQ(view->getAnnotationStore()->getFileName(), foreign);
        } else {
            EXPECT_EQ(filesUnder(site.path()), before) << "something was written at the new name";
            EXPECT_TRUE(view->isModified());
            EXPECT_NE(view->getModelFileName(), saved);
            EXPECT_EQ(view->getAnnotationStore()->getFileName(), annotations);
            EXPECT_EQ(bytesOf(annotations), annotationBytes);
        }
    }
}

namespace {

// Answers every missing-file question of the program with Ignore All while
// it lives, as a user whose drive is not mounted does.
class IgnoreMissingFiles {
public:
    IgnoreMissingFiles()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            EventMuncherControlPopUp* dialog = missingFileDialog();
            if (dialog && dialog->isVisible() && dialog->ignoreAllButton) {
                ++asked;
                dialog->ignoreAllButton->click();
            }
        });
        timer.start(20);
    }
    int asked = 0;

private:
    QTimer timer;
};

QString canonicalOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).canonicalFilePath(); }

} // namespace

// A plan and a picture whose drive is not mounted when the model is opened
// and saved under a new name elsewhere keep naming where they are, and
// whatever the report held for them: opened once the drive is back, the
// saved model shows the plan with its picture from there. The same when
// only the picture is missing and the plan is there.
TEST(SaveAndClose, APlanAndAPictureMissingAcrossSaveAsAreFoundOnceBack)
{
    struct Case {
        bool planGone;
        const char* what;
    };
    const Case cases[] = { { true, "the plan and its picture missing" }, { false, "the picture missing" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir site;
        QTemporaryDir unmounted;
        ASSERT_TRUE(site.isValid() && unmounted.isValid());
        const QString plant = site.filePath(QStringLiteral("plant"));
        const QString drawings = plant + QStringLiteral("/drawings");
        const QString photos = plant + QStringLiteral("/photos");
        const std::string plan = (drawings + QStringLiteral("/pipe-room-plan.dxf")).toStdString();
        const std::string picture = (photos + QStringLiteral("/valve 3.jpg")).toStdString();
        const std::string copy = site.filePath(QStringLiteral("copies/plant copy.ovr")).toStdString();
        ASSERT_TRUE(QDir().mkpath(site.filePath(QStringLiteral("copies"))));
        {
            RunningProgram program;
            const std::string report = program.copySampleModel(sampleFolder(), plant);
            ASSERT_FALSE(report.empty());
            // The plan in a folder of drawings, with a photo placed on it.
            ASSERT_TRUE(QDir().mkpath(drawings) && QDir().mkpath(photos));
            ASSERT_TRUE(QFile::rename(plant + QStringLiteral("/pipe-room-plan.dxf"), QString::fromStdString(plan)));
            {
                QFile photo(QString::fromStdString(picture));
                ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
                photo.write("a photo");
            }
            QByteArray text = bytesOf(report);
            const QByteArray named = "<plan:filename>pipe-room-plan.dxf</plan:filename>";
            ASSERT_TRUE(text.contains(named));
            text.replace(named,
                "<plan:filename>drawings\\pipe-room-plan.dxf</plan:filename>\n"
                "\t\t\t<picture\n\t\t\t\tpicPos = \"1.5 2.25 0\"\n\t\t\t\tdirection = \"90\" >\n"
                "\t\t\t\t<picture:filename>photos\\valve 3.jpg</picture:filename>\n\t\t\t</picture>");
            text.replace("origin = \"0 0 0\"", "origin = \"0.5 -1.25 0\"");
            {
                QFile file(QString::fromStdString(report));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(text);
            }

            // The drive goes.
            ASSERT_TRUE(QDir().rename(photos, unmounted.filePath(QStringLiteral("photos"))));
            if (c.planGone) {
                ASSERT_TRUE(QDir().rename(drawings, unmounted.filePath(QStringLiteral("drawings"))));
            }
            threeDrawMulti_c* view = nullptr;
            {
                IgnoreMissingFiles user;
                view = program.openReport(report);
                EXPECT_GE(user.asked, 1);
            }
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->getHookedPlans().size(), 1u);
            if (!c.planGone) {
                EXPECT_EQ(canonicalOf(view->getHookedPlans().front()->getPlanData()->getFileName()),
                    canonicalOf(plan));
            }
            ASSERT_NO_FATAL_FAILURE(saveAsFrom(program, site.filePath(QStringLiteral("work")), copy));
            ASSERT_TRUE(exists(copy));

            // Saved elsewhere, both are named by their full paths, with all
            // the report held for them.
            const ModelReportData data = readModelReportAt(copy);
            ASSERT_EQ(data.plans.size(), 1u);
            const ReportPlanRecord& kept = data.plans[0];
            EXPECT_EQ(kept.fileName, plan);
            EXPECT_EQ(kept.origin.x, 0.5f);
            EXPECT_EQ(kept.origin.y, -1.25f);
            ASSERT_EQ(kept.pictures.size(), 1u);
            EXPECT_EQ(kept.pictures[0].fileName, picture);
            EXPECT_EQ(kept.pictures[0].position.y, 2.25f);
            EXPECT_EQ(kept.pictures[0].direction, 90.0f);
        }

        // The drive is back: the copy, opened in a new program, shows the
        // plan and its picture from where they are.
        ASSERT_TRUE(QDir().rename(unmounted.filePath(QStringLiteral("photos")), photos));
        if (c.planGone) {
            ASSERT_TRUE(QDir().rename(unmounted.filePath(QStringLiteral("drawings")), drawings));
        }
        RunningProgram program;
        IgnoreMissingFiles user;
        threeDrawMulti_c* view = program.openReport(copy);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(user.asked, 0) << "a file of the model was not found";
        ASSERT_EQ(view->getHookedPlans().size(), 1u);
        const DXFHookedData* data = view->getHookedPlans().front()->getPlanData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(canonicalOf(data->getFileName()), canonicalOf(plan));
        ASSERT_EQ(data->getPictures().count, 1);
        EXPECT_EQ(canonicalOf(data->getPictures().head->item->getName()), canonicalOf(picture));
        EXPECT_EQ(data->getOrigin().x, 0.5f);
    }
}

// A save or an export that cannot be written tells the user why: "This file
// is protected" for a protected file, else the folder that takes no file,
// the full disk or the system's own words, each with the place concerned;
// nothing at the target changes and the model keeps its changes to save.
// A protection or a full disk this system cannot make is left untried.
TEST(SaveAndClose, AFailedSaveOrExportNamesItsCause)
{
    enum class Barrier { ProtectedFile, ProtectedFolder, FullDisk, FileSizeLimit };
    enum class Way { SaveAs, Export };
    struct Case {
        Barrier barrier;
        Way way;
        const char* what;
    };
    const Case cases[] = {
        { Barrier::ProtectedFile, Way::SaveAs, "save as over a protected file" },
        { Barrier::ProtectedFile, Way::Export, "export over a protected file" },
        { Barrier::ProtectedFolder, Way::SaveAs, "save as into a protected folder" },
        { Barrier::ProtectedFolder, Way::Export, "export into a protected folder" },
        { Barrier::FullDisk, Way::SaveAs, "save as onto a full disk" },
        { Barrier::FullDisk, Way::Export, "export onto a full disk" },
        { Barrier::FileSizeLimit, Way::SaveAs, "save as past the file size limit" },
        { Barrier::FileSizeLimit, Way::Export, "export past the file size limit" },
    };
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
    ASSERT_NE(view, nullptr);
    placeTieIn(QStringLiteral("Valve 11"));
    ASSERT_TRUE(view->isModified());
    const std::string model = view->getModelFileName();
    std::vector<std::string> untried;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir site;
        ASSERT_TRUE(site.isValid());
        const QString folder = site.filePath(QStringLiteral("reports"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::string target = (folder + QStringLiteral("/room.ovr")).toStdString();
        if (c.barrier == Barrier::ProtectedFile) {
            QFile kept(QString::fromStdString(target));
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write("a report its owner protected\n");
        }
        std::optional<WriteProtection> protection;
        std::optional<FullDisk> disk;
        // The cause as the user reads it; the place it names follows it.
        std::string cause;
        switch (c.barrier) {
        case Barrier::ProtectedFile:
            protection.emplace(QString::fromStdString(target));
            cause = "This file is protected\n" + target;
            break;
        case Barrier::ProtectedFolder:
            protection.emplace(folder);
            cause = "The folder cannot be written\n" + folder.toStdString();
            break;
        case Barrier::FullDisk:
            disk.emplace(folder);
            cause = "The disk is full\n" + folder.toStdString() + "/room.";
            break;
        case Barrier::FileSizeLimit:
            cause = "File too large\n" + folder.toStdString() + "/room.";
            break;
        }
        if ((protection && !protection->ready()) || (disk && !disk->ready())) {
            untried.emplace_back(c.what);
            continue;
        }
        const std::map<QString, QByteArray> before = filesUnder(folder);

        program.clearBoxes();
        program.answer("already exists", QStringLiteral("&Yes"));
        rlimit limit {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.barrier == Barrier::FileSizeLimit) {
            const rlimit small { 4096, limit.rlim_max };
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        if (c.way == Way::SaveAs) {
            saveAsFrom(program, QString::fromStdString(program.home.file("work")), target);
        } else {
            program.chooseFile(target);
            mainWindow->action("fileExportModelInfoAction")->trigger();
            ASSERT_TRUE(orvtest::waitFor([&] {
                return !program.boxes().empty() && !QApplication::activeModalWidget();
            })) << "the export said why it failed";
        }
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, oldHandler);

        const std::string shown
            = (c.way == Way::SaveAs ? "The model was not saved in " + target + ":\n" : std::string()) + cause;
        std::string boxes;
        for (const std::string& box : program.boxes())
            boxes += "[" + box + "] ";
        EXPECT_EQ(countContaining(program.boxes(), shown), 1u) << boxes;
        EXPECT_EQ(countContaining(program.boxes(), "This file is protected"),
            c.barrier == Barrier::ProtectedFile ? 1u : 0u)
            << boxes;
        protection.reset();
        disk.reset();
        if (c.barrier != Barrier::FullDisk) {
            EXPECT_EQ(filesUnder(folder), before) << "the failed save changed the folder";
        }
        EXPECT_TRUE(view->isModified());
        EXPECT_EQ(view->getModelFileName(), model);
    }
    for (const std::string& what : untried)
        std::cout << "Not tried on this system: " << what << std::endl;
}

// Another program (or another copy of this one) wrote the report after the
// model was opened: Save asks before it replaces that work, No keeps the
// other writer's report, Yes writes the model.
TEST(SaveAndClose, ASaveOverAReportChangedOnDiskSinceItWasReadAsksFirst)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
    ASSERT_NE(view, nullptr);
    const std::string report = view->getModelFileName();
    const size_t viewpoints = readModelReportAt(report).viewpoints.size();
    QByteArray theirs;
    {
        QFile file(QString::fromStdString(report));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        theirs = file.readAll() + "<!-- written by another program -->\n";
    }
    {
        QFile file(QString::fromStdString(report));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(theirs), theirs.size());
    }
    const auto onDisk = [&] {
        QFile file(QString::fromStdString(report));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    view->setModified(true);
    // It says what the report holds now, as every question before a model
    // is replaced does.
    const std::string question = report
        + " was changed on disk since this model was read or saved.\nIt now holds 3 viewpoints, a plan.\nDo you "
          "wish to overwrite it?";

    program.answer("was changed on disk", QStringLiteral("&No"));
    program.clearBoxes();
    view->activateThreeDrawClass();
    mainWindow->action("fileSaveModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return countContaining(program.boxes(), question) > 0 && !QApplication::activeModalWidget();
    })) << "the question about the changed report answered";
    EXPECT_EQ(countContaining(program.boxes(), question), 1u);
    EXPECT_EQ(onDisk(), theirs) << "the other writer's report was replaced";
    EXPECT_TRUE(view->isModified());

    program.answer("was changed on disk", QStringLiteral("&Yes"));
    program.clearBoxes();
    mainWindow->action("fileSaveModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return !view->isModified(); })) << "the model saved";
    EXPECT_EQ(countContaining(program.boxes(), question), 1u);
    EXPECT_NE(onDisk(), theirs);
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(readModelReportAt(report).viewpoints.size(), viewpoints);

    // The report is the model's own again: the next Save asks nothing.
    view->setModified(true);
    program.clearBoxes();
    mainWindow->action("fileSaveModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return !view->isModified(); })) << "the model saved";
    EXPECT_EQ(countContaining(program.boxes(), "was changed on disk"), 0u);
    EXPECT_FALSE(view->isModified());
}

namespace {

bool isTieInName(const std::string& name) { return name.rfind("Tie-In_", 0) == 0; }

// The names of the tie-in objects a model holds, in its order.
std::vector<std::string> tieInObjectsOf(threeDrawClass_c* view)
{
    std::vector<std::string> names;
    for (ListNode<ThreeDEntity>* n = view->getBaseNode()->getObjectList().head; n; n = n->next)
        if (n->item->getName() && isTieInName(n->item->getName()))
            names.emplace_back(n->item->getName());
    return names;
}

// The same in a saved report.
std::vector<std::string> tieInObjectsIn(const std::string& report)
{
    std::vector<std::string> names;
    for (const ReportObject& object : readModelReportAt(report).objects)
        if (isTieInName(object.name))
            names.push_back(object.name);
    return names;
}

// The rows of the view's Modelling Control (shown as a user shows it) that
// show tie-in objects, as their texts read.
std::vector<std::string> tieInRowsOfModellingControl(threeDrawClass_c* view)
{
    std::vector<std::string> rows;
    view->showModellingControl(0);
    EXPECT_TRUE(orvtest::waitFor([&] {
        return view->getModellingControl() && view->getModellingControl()->getPanel();
    })) << "the Modelling Control shown";
    ModellingControlPopUp* panel = view->getModellingControl() ? view->getModellingControl()->getPanel() : nullptr;
    if (!panel)
        return rows;
    for (QTreeWidget* list : panel->findChildren<QTreeWidget*>())
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            if (isTieInName((*it)->text(0).toStdString()))
                rows.push_back((*it)->text(0).toStdString());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The tie-ins of the model's annotations, each with the text of its row in
// the components browser.
std::vector<std::pair<std::string, std::string>> tieInRowsOf(threeDrawClass_c* view)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const AnnotationScan* annotation : view->getAnnotationStore()->list())
        if (annotation->type == 111)
            rows.emplace_back(annotation->label,
                annotation->getListViewItem() ? annotation->getListViewItem()->text(0).toStdString() : "(no row)");
    return rows;
}

void saveModel(threeDrawClass_c* view)
{
    view->activateThreeDrawClass();
    mainWindow->action("fileSaveModelAction")->trigger();
    EXPECT_TRUE(orvtest::waitFor([&] { return !view->isModified() && !QApplication::activeModalWidget(); }))
        << "the model saved";
}

// Closes the model's window, runs whileClosed, and opens its report again as
// a user does, the message boxes counted afresh: the new view, or null
// (after a failure).
threeDrawMulti_c* openAgain(RunningProgram& program, threeDrawMulti_c* view, const std::string& report,
    const std::function<void()>& whileClosed = {})
{
    view->getFrame()->dismiss();
    EXPECT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
    EXPECT_EQ(orvFnc->models.count, 0);
    if (whileClosed)
        whileClosed();
    program.clearBoxes();
    return program.openReport(report);
}

} // namespace

// Tie-ins labelled with letters outside ASCII, a CJK label and an ASCII one,
// placed in the running program: the browser shows them as typed, and the
// model saved, closed and opened again five times (from another working
// folder) keeps one of each, in the report, the model, the Modelling Control
// and the annotations.
TEST(SaveAndClose, TieInsKeepTheirLabelsAndStayOneEachHoweverOftenTheModelIsSaved)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
    ASSERT_NE(view, nullptr);
    const std::string report = view->getModelFileName();
    const std::vector<std::string> labels = { "Valve V-101 Grüe", "配管 €5", "Valve <ä&>" };
    for (const std::string& label : labels)
        placeTieIn(QString::fromStdString(label));
    std::vector<std::pair<std::string, std::string>> shown;
    std::vector<std::string> objects;
    for (const std::string& label : labels) {
        shown.emplace_back(label, label);
        objects.push_back("Tie-In_" + label);
    }
    ASSERT_EQ(tieInRowsOf(view), shown);
    const std::vector<std::string> rows = tieInRowsOfModellingControl(view);
    ASSERT_EQ(rows.size(), labels.size());

    const QString work = QString::fromStdString(program.home.file("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("open and save " + std::to_string(round));
        view->setModified(true);
        saveModel(view);
        ASSERT_FALSE(view->isModified());
        EXPECT_EQ(tieInObjectsIn(report), objects);
        QDir::setCurrent(work);
        view = openAgain(program, view, report);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_FALSE(view->isModified());
        EXPECT_EQ(tieInRowsOf(view), shown);
        EXPECT_EQ(tieInObjectsOf(view), objects);
        EXPECT_EQ(tieInRowsOfModellingControl(view), rows);
    }
    // The annotations file holds the labels in UTF-8 and says so.
    const QByteArray annotations = bytesOf(view->getAnnotationStore()->getFileName());
    EXPECT_TRUE(annotations.contains("\nTextEncoding,UTF-8\n"));
    for (const std::string& label : labels)
        EXPECT_TRUE(annotations.contains(QByteArray::fromStdString("\nLabel," + label + "\n"))) << label;
}

// A model as earlier versions left it: its report holding its tie-ins'
// objects several times over, its annotations file holding a label in
// Latin-1. Opened, it holds one object of each tie-in, says how many copies
// were merged, shows the label as it was typed and has the change to save;
// saved, its report holds one of each, and it opens again without a word.
TEST(SaveAndClose, AModelHoldingCopiesOfItsTieInsIsCleanedOnOpenSayingSo)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
    ASSERT_NE(view, nullptr);
    const std::string report = view->getModelFileName();
    const std::vector<std::string> labels = { "Valve V-101 Grüe", "Valve 12" };
    std::vector<std::pair<std::string, std::string>> shown;
    std::vector<std::string> objects;
    for (const std::string& label : labels) {
        placeTieIn(QString::fromStdString(label));
        shown.emplace_back(label, label);
        objects.push_back("Tie-In_" + label);
    }
    // Three copies too many: two of the first, one of the second.
    for (const std::string& label : { labels[0], labels[0], labels[1] }) {
        TieInRecord copy;
        copy.position = Vector3d(1.5, 2, 0.5);
        copy.direction = Vector3d(1.5, 2, 0.46);
        copy.value = 0.02;
        copy.label = label;
        view->addTieInObject(copy);
    }
    saveModel(view);
    ASSERT_EQ(tieInObjectsIn(report).size(), labels.size() + 3);
    const std::string annotationFile = view->getAnnotationStore()->getFileName();
    view = openAgain(program, view, report, [&annotationFile] {
        QByteArray older = bytesOf(annotationFile);
        older.replace("TextEncoding,UTF-8\n", "");
        older.replace("Grüe", "Gr\374e");
        QFile file(QString::fromStdString(annotationFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(older), older.size());
    });
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(program.boxes(),
        std::vector<std::string> { "The model held 3 extra copies of its tie-ins: they were merged, so that each "
                                   "tie-in is in the model once.\nSave the model to keep it so." });
    EXPECT_EQ(tieInObjectsOf(view), objects);
    EXPECT_EQ(tieInRowsOf(view), shown);
    EXPECT_TRUE(view->isModified());

    saveModel(view);
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(tieInObjectsIn(report), objects);
    view = openAgain(program, view, report);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(tieInObjectsOf(view), objects);
    EXPECT_EQ(tieInRowsOf(view), shown);
}

// A mesh whose surface the model cannot read (a file larger than a mesh
// file may be) and a faulty pipe: the model opens saying they are kept
// unread, and updated on closing its report holds them again as they were,
// the surface's file untouched; opened again, they are kept still.
TEST(SaveAndClose, WhatTheModelCouldNotReadIsSavedBackWithItsFile)
{
    RunningProgram program;
    const std::string report = program.copySampleModel(sampleFolder());
    ASSERT_FALSE(report.empty());
    const QString surfaces = QString::fromStdString(modelReportCompanionFolder(report));
    ASSERT_TRUE(QDir().mkpath(surfaces));
    const std::string surface = (surfaces + "/mesh7.smf").toStdString();
    {
        QFile file(QString::fromStdString(surface));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(maxReportMeshBytes + 1)); // sparse: nothing is written
    }
    const QByteArray mesh = "<Model:mesh name=\"tank\"><Model:file>pipe-room.ovr-meshes/mesh7.smf</Model:file>"
                            "</Model:mesh>";
    const QByteArray pipe = "<Model:pipe name=\"riser\" radius=\"0\"><Model:start>0,0,0</Model:start>"
                            "<Model:end>0,0,1</Model:end></Model:pipe>";
    QByteArray text = bytesOf(report);
    text.insert(text.lastIndexOf("</model>"), mesh + "\n" + pipe + "\n");
    {
        QFile file(QString::fromStdString(report));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as written by hand" : "as the program saved it");
        program.clearBoxes();
        threeDrawMulti_c* view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(countContaining(program.boxes(), "could not be read; they are kept unread"), 1u);
        EXPECT_EQ(countContaining(program.boxes(), "the mesh \"tank\""), 1u);
        EXPECT_EQ(countContaining(program.boxes(), "the pipe \"riser\""), 1u);
        moveViewpoint(stationOf(view, 0), QStringLiteral("0.5"));
        ASSERT_TRUE(view->isModified());
        program.answer("has been modified", QStringLiteral("&Update"));
        view->getFrame()->dismiss();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model updated and closed";
        ASSERT_EQ(orvFnc->models.count, 0);
        const QByteArray saved = bytesOf(report);
        EXPECT_TRUE(saved.contains(mesh));
        EXPECT_TRUE(saved.contains(pipe));
        EXPECT_EQ(QFileInfo(QString::fromStdString(surface)).size(), maxReportMeshBytes + 1);
    }
}

// A model in a folder the user may not write opens without a word: with no
// annotation file there yet (none is needed until an annotation is made),
// or with one but no lock file beside it (it is read without the lock).
// Save then names the folder and why; the model keeps its changes to save.
// An annotation file that cannot be read is named, with why, and the model
// opens without its annotations.
TEST(SaveAndClose, AModelInAFolderThatCannotBeWrittenOpensQuietlyAndSaveSaysWhy)
{
    enum class Annotations { None, WithoutLock, AFolder };
    for (const Annotations annotations : { Annotations::None, Annotations::WithoutLock, Annotations::AFolder }) {
        SCOPED_TRACE(annotations == Annotations::None ? "no annotation file"
                : annotations == Annotations::WithoutLock ? "an annotation file without its lock file"
                                                          : "a folder where the annotation file should be");
        RunningProgram program;
        QTemporaryDir site;
        ASSERT_TRUE(site.isValid());
        const QString folder = site.filePath(QStringLiteral("plant"));
        const std::string report = program.copySampleModel(sampleFolder(), folder);
        ASSERT_FALSE(report.empty());
        const std::string file = (folder + QStringLiteral("/pipe-room.ano")).toStdString();
        if (annotations == Annotations::WithoutLock) {
            QFile made(QString::fromStdString(file));
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            made.write("AnnotationCount,1\nStartAnnotation\nType,112\nLabel,Gauge 3\nEndAnnotation\n");
        } else if (annotations == Annotations::AFolder) {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file)));
        }
        std::optional<WriteProtection> protection(std::in_place, folder);
        if (!protection->ready())
            GTEST_SKIP() << "a folder cannot be protected on this system";

        threeDrawMulti_c* view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->isModified());
        if (annotations == Annotations::AFolder) {
            ASSERT_EQ(program.boxes().size(), 1u);
            EXPECT_EQ(program.boxes().front(),
                "Cannot open file!\n" + file + ": it is a folder\nThe model opens without its annotations.");
            EXPECT_EQ(view->getAnnotationStore()->size(), 0u);
            continue;
        }
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_EQ(view->getAnnotationStore()->size(), annotations == Annotations::WithoutLock ? 1u : 0u);

        placeTieIn(QStringLiteral("Valve 14"));
        ASSERT_TRUE(view->isModified());
        program.clearBoxes();
        mainWindow->action("fileSaveModelAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty() && !QApplication::activeModalWidget(); }))
            << "the save said why it failed";
        std::string boxes;
        for (const std::string& box : program.boxes())
            boxes += "[" + box + "] ";
        EXPECT_EQ(countContaining(program.boxes(), "The folder cannot be written\n" + folder.toStdString()), 1u)
            << boxes;
        EXPECT_TRUE(view->isModified());
        protection.reset();
        EXPECT_EQ(exists(file), annotations == Annotations::WithoutLock);
        // What the model holds is still there for a Save As elsewhere.
        EXPECT_TRUE(holdsLabel(labelsIn(view->getAnnotationStore()), "Valve 14"));
    }
}

// What a model in a folder the user may not write cannot keep in its
// annotation file is said as it is made: the first tie-in names what is
// kept, the file and why in a box; the next tie-in and a deletion add none
// (the status line says each). The model keeps them to save, and the Exit
// question names them, never saying they are saved: its Ignore writes the
// tie-ins to a recovery copy. The annotation file stays as it was.
TEST(SaveAndClose, WhatTheAnnotationFileCannotTakeIsSaidAtOnceAndNamedAtExit)
{
    RunningProgram program;
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    const QString folder = site.filePath(QStringLiteral("plant"));
    const std::string report = program.copySampleModel(sampleFolder(), folder);
    ASSERT_FALSE(report.empty());
    const std::string file = (folder + QStringLiteral("/pipe-room.ano")).toStdString();
    const QByteArray held("AnnotationCount,1\nStartAnnotation\nType,112\nLabel,Gauge 3\nEndAnnotation\n");
    {
        QFile made(QString::fromStdString(file));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write(held);
    }
    std::optional<WriteProtection> protection(std::in_place, folder);
    if (!protection->ready())
        GTEST_SKIP() << "a folder cannot be protected on this system";
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_NE(store, nullptr);

    placeTieIn(QStringLiteral("Valve 14"));
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front(),
        "The tie-in \"Valve 14\" is kept in the model: it could not be written to the annotation file " + file
            + ".\nThe folder cannot be written\n" + folder.toStdString()
            + "\nIt is written there at the next change of the model's annotations once the file can be written; "
              "Save As writes it with the model in another folder. Until then the model has changes to save.");
    EXPECT_TRUE(view->isModified());

    const auto statusLine = [] { return statusTextField() ? statusTextField()->toPlainText().toStdString() : ""; };
    placeTieIn(QStringLiteral("Valve 15"));
    EXPECT_NE(statusLine().find("The change is kept in the model only: the annotation file " + file
                  + " cannot be written (the folder cannot be written)."),
        std::string::npos)
        << statusLine();
    AnnotationScan* gauge = nullptr;
    for (AnnotationScan* annotation : store->list())
        if (annotation->label == "Gauge 3")
            gauge = annotation;
    ASSERT_NE(gauge, nullptr);
    program.answer("Are you sure you wish to", QStringLiteral("&Yes"));
    showStatusMessage("");
    gauge->executeMenuItem(6, 0, 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return labelsIn(store).size() == 2 && !statusLine().empty(); }))
        << "Gauge 3 deleted";
    EXPECT_NE(statusLine().find("The change is kept in the model only"), std::string::npos) << statusLine();
    EXPECT_EQ(countContaining(program.boxes(), "kept in the model"), 1u);

    program.clearBoxes();
    program.answer("has been modified", QStringLiteral("&Ignore"));
    mainWindow->close();
    const std::string wrote = "offerToSaveModifiedModel ==> wrote ";
    ASSERT_TRUE(orvtest::waitFor([&] {
        return countContaining(program.boxes(), "has been modified") == 1
            && program.log().find(wrote) != std::string::npos;
    })) << program.log();
    std::string question;
    for (const std::string& box : program.boxes())
        if (box.find("has been modified") != std::string::npos)
            question = box;
    EXPECT_NE(question.find("\n2 annotations are kept in this model only, not saved yet: \"Valve 14\", \"Valve 15\". "
                            "Its annotation file "
                + file
                + " could not be written (the folder cannot be written). Changes to 1 annotation of its file (deleted, "
                  "renamed or changed) are in this model only too; Ignore gives those up.\nUpdate or Save As keeps "
                  "them in the model report; Ignore keeps them in a recovery copy"),
        std::string::npos)
        << question;
    EXPECT_EQ(question.find("saved as they are made"), std::string::npos) << question;
    const std::string log = program.log();
    const std::size_t at = log.find(wrote);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string copy = log.substr(at + wrote.size(), log.find('\n', at) - at - wrote.size());
    const std::string kept = readModelReportAt(copy).keptAnnotations;
    for (const char* label : { "Label,Valve 14\n", "Label,Valve 15\n" })
        EXPECT_NE(kept.find(label), std::string::npos) << label << " in " << copy;
    protection.reset();
    EXPECT_EQ(bytesOf(file), held);
}

// An annotation file that may not be written beside a report that may: a
// tie-in it cannot take is said at once; Save writes the report, which
// keeps the tie-in, and says so; the model keeps a change to save. Once the
// file may be written, Save writes the tie-in there and the report keeps
// nothing apart.
TEST(SaveAndClose, ATieInAProtectedAnnotationFileCannotTakeIsKeptInTheReportUntilItCan)
{
    RunningProgram program;
    const std::string report = program.copySampleModel(sampleFolder());
    ASSERT_FALSE(report.empty());
    const std::string file = QFileInfo(QString::fromStdString(report)).dir().filePath("pipe-room.ano").toStdString();
    {
        QFile made(QString::fromStdString(file));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("AnnotationCount,1\nStartAnnotation\nType,112\nLabel,Gauge 3\nEndAnnotation\n");
    }
    std::optional<WriteProtection> protection(std::in_place, QString::fromStdString(file));
    if (!protection->ready())
        GTEST_SKIP() << "a file cannot be protected on this system";
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();

    placeTieIn(QStringLiteral("Valve 16"));
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front().rfind("The tie-in \"Valve 16\" is kept in the model: it could not be written to "
                                            "the annotation file "
                                                + file + ".\nThis file is protected\n" + file + "\n",
                  0),
        0u)
        << program.boxes().front();

    const auto save = [&] {
        program.clearBoxes();
        mainWindow->action("fileSaveModelAction")->trigger();
        return orvtest::waitFor([&] { return !QApplication::activeModalWidget(); });
    };
    ASSERT_TRUE(save());
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front(),
        "The model was saved in " + report + ", but 1 annotation is kept in the model only: the annotation file "
            + file
            + " could not be written (this file is protected).\nThe model report holds it: the next opening of the "
              "model writes it to its annotation file, as does the next save once the file can be written. Until "
              "then the model has changes to save.");
    EXPECT_TRUE(view->isModified());
    EXPECT_NE(readModelReportAt(report).keptAnnotations.find("Label,Valve 16\n"), std::string::npos);

    protection.reset();
    ASSERT_TRUE(save());
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(readModelReportAt(report).keptAnnotations, "");
    const QByteArray written = bytesOf(file);
    EXPECT_TRUE(written.contains("Label,Valve 16\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("Label,Gauge 3\n")) << written.toStdString();
}

// A model saved in a deep folder under a long name, as long as a report's
// may be: 248 bytes, for the files it keeps beside it under its name and
// up to seven bytes more (its surfaces folder "<name>-meshes"; the save
// writes ".<name>.new1" first): Save As and Save write the report, its
// surfaces and the annotations there. A longer name is refused before
// anything is written, the box naming the limit.
TEST(SaveAndClose, ALongNameInADeepFolderIsSavedOrRefusedNamingTheLimit)
{
    RunningProgram program;
    // The model has a mesh: its surface is saved in the surfaces folder.
    const std::string report = program.copySampleModel(sampleFolder());
    ASSERT_FALSE(report.empty());
    {
        const QString surfaces = QString::fromStdString(modelReportCompanionFolder(report));
        ASSERT_TRUE(QDir().mkpath(surfaces));
        QFile surface(surfaces + "/mesh1.smf");
        ASSERT_TRUE(surface.open(QIODevice::WriteOnly));
        surface.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        QByteArray text = bytesOf(report);
        text.insert(text.lastIndexOf("</model>"),
            "<Model:mesh name=\"tank\"><Model:file>pipe-room.ovr-meshes/mesh1.smf</Model:file></Model:mesh>\n");
        QFile file(QString::fromStdString(report));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(program.boxes().empty()) << program.boxes().front();
    placeTieIn(QStringLiteral("Valve 15"));
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    // A folder of 477 characters.
    QString folder = site.path();
    while (folder.size() < 477)
        folder += QLatin1Char('/') + QString(std::min<int>(200, 476 - int(folder.size())), QLatin1Char('f'));
    ASSERT_EQ(folder.size(), 477);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const int length : { 244, 248, 249 }) {
        SCOPED_TRACE(length);
        const QString base = QString(length - 4, QLatin1Char('p'));
        const std::string saved = (folder + "/" + base + ".ovr").toStdString();
        const std::string annotations = (folder + "/" + base + ".ano").toStdString();
        saveAsFrom(program, QString::fromStdString(program.home.file("work")), saved);
        if (length > 248) {
            ASSERT_EQ(program.boxes().size(), 1u);
            const std::string& said = program.boxes().front();
            EXPECT_EQ(said,
                "The model was not saved in " + saved
                    + ":\nThe name is too long to be saved: a model report keeps files beside it under its name and "
                      "up to 7 bytes more (its surfaces in \"<name>-meshes\"), and a file name may have at most 255 "
                      "bytes, so this name may have at most 248 and has 249\n"
                    + saved);
            EXPECT_TRUE(view->isModified());
            // Nothing of that name: no report, annotations, lock or surfaces.
            const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString& name : left)
                EXPECT_FALSE(name.contains(base)) << name.toStdString();
            continue;
        }
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_EQ(view->getModelFileName(), saved);
        EXPECT_FALSE(view->isModified());
        EXPECT_TRUE(bytesOf(annotations).contains("Valve 15"));
        // At 248, the surfaces folder's name has 255 bytes.
        EXPECT_EQ(QDir(QString::fromStdString(saved + "-meshes")).entryList(QDir::Files).size(), 1)
            << "the surface saved beside the report";
        // Save writes over them, the annotations' own file too.
        const QString label = QStringLiteral("Valve %1").arg(length);
        placeTieIn(label);
        program.clearBoxes();
        mainWindow->action("fileSaveModelAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return !view->isModified() || !program.boxes().empty(); }));
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_TRUE(bytesOf(annotations).contains(label.toUtf8()));
        EXPECT_TRUE(bytesOf(saved).contains(label.toUtf8())) << "the tie-in's object in the report";
        // Changes for the next Save As to keep.
        view->setModified(true);
    }
}

// Through the program: the sample model with an object of a kind the
// program does not know, a group holding a mesh whose file is missing and a
// mesh whose surface file is too large to read (past 4 GB, 40 MB of it
// data). The opening names all three; the group's Object Info names its
// unread mesh. Save As into another folder shows its progress, and Cancel
// there writes nothing; let run, it says which file the copy cannot read,
// why and where the copy names it, carries the large file along as sparse
// as it was, and keeps the unknown object. The missing file put where the
// copy names it, the copy opened again reads it.
TEST(SaveAndClose, UnreadObjectsOfEveryKindGoThroughSaveAsElsewhere)
{
    RunningProgram program;
    const std::string report = program.copySampleModel(sampleFolder());
    ASSERT_FALSE(report.empty());
    const QString surfaces = QString::fromStdString(modelReportCompanionFolder(report));
    ASSERT_TRUE(QDir().mkpath(surfaces));
    const std::string large = (surfaces + "/mesh7.smf").toStdString();
    const long long largeSize = maxReportMeshBytes + 4096;
    ASSERT_TRUE(orvtest::writeSparseFile(large, largeSize, 20 << 20, 's'));
    const std::string missing = (surfaces + "/mesh8.smf").toStdString();
    const QByteArray gizmo = "<Model:gizmo name=\"Gizmo1\" size=\"3\"><later/></Model:gizmo>";
    QByteArray text = bytesOf(report);
    text.insert(text.lastIndexOf("</model>"),
        "<Model:mesh name=\"tank\"><Model:file>pipe-room.ovr-meshes/mesh7.smf</Model:file></Model:mesh>\n"
        "<Model:group name=\"run\"><Model:mesh name=\"pump\"><Model:file>pipe-room.ovr-meshes/mesh8.smf"
        "</Model:file></Model:mesh></Model:group>\n"
            + gizmo + "\n");
    {
        QFile file(QString::fromStdString(report));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(countContaining(program.boxes(), "could not be read; they are kept unread"), 1u);
    for (const char* named :
        { "the mesh \"tank\"", "the mesh \"pump\": its file ", "the element <Model:gizmo> \"Gizmo1\"" })
        EXPECT_EQ(countContaining(program.boxes(), named), 1u) << named;
    ThreeDEntity* run = nullptr;
    for (ListNode<ThreeDEntity>* n = view->getBaseNode()->getObjectList().head; n; n = n->next)
        if (n->item->listedName() == "run")
            run = n->item;
    ASSERT_NE(run, nullptr);
    run->writeObjectInfo(true);
    bool shown = false;
    for (const auto& row : ComponentsBrowser::instance()->getInfoPage()->getInfoRows())
        shown = shown
            || (row->getName() == std::string("Kept unread") && row->valueText().find("the mesh \"pump\"") == 0);
    EXPECT_TRUE(shown) << "the group's Object Info names its unread mesh";

    // The box of the save, its Cancel pressed.
    orvtest::ProgressBoxWatcher watcher(QStringLiteral("Saving edited-room.ovr"));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string saved = elsewhere.filePath(QStringLiteral("edited-room.ovr")).toStdString();
    ASSERT_NO_FATAL_FAILURE(saveAsFrom(program, QString::fromStdString(program.home.file("work")), saved));
    EXPECT_TRUE(watcher.seen);
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front(), "The model was not saved in " + saved + ": its saving was cancelled.");
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_EQ(view->getModelFileName(), report);

    watcher.seen = false;
    watcher.cancel = false;
    ASSERT_NO_FATAL_FAILURE(saveAsFrom(program, QString::fromStdString(program.home.file("work")), saved));
    watcher.stop();
    EXPECT_TRUE(watcher.seen);
    EXPECT_EQ(view->getModelFileName(), saved);
    ASSERT_EQ(countContaining(program.boxes(), missing + " does not exist; the report names it "), 1u);
    const QByteArray copy = bytesOf(saved);
    EXPECT_TRUE(copy.contains(gizmo));
    // Where the copy names the pump's file and the tank's.
    const auto namedIn = [&copy, &elsewhere](const char* mesh) {
        const qsizetype at = copy.indexOf(QByteArray("<Model:mesh name=\"") + mesh + "\"");
        const qsizetype from = copy.indexOf("<Model:file>", at) + 12;
        return elsewhere.filePath(QString::fromLatin1(copy.mid(from, copy.indexOf("</Model:file>", from) - from)))
            .toStdString();
    };
    const std::string pumpFile = namedIn("pump");
    const std::string tankFile = namedIn("tank");
    EXPECT_EQ(QFileInfo(QString::fromStdString(pumpFile)).path().toStdString(), modelReportCompanionFolder(saved));
    EXPECT_NE(
        countContaining(program.boxes(), "names it " + pumpFile + " instead and reads it once it is put there"), 0u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(tankFile)).size(), largeSize) << tankFile;
    EXPECT_LE(orvtest::diskBytesOf(tankFile), orvtest::diskBytesOf(large) + (1 << 20)) << "its holes were written out";

    // The pump's surface put where the copy names it: read there.
    {
        QFile file(QString::fromStdString(pumpFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    }
    view->setModified(false);
    view->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
    program.clearBoxes();
    view = program.openReport(saved);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(countContaining(program.boxes(), "the mesh \"pump\""), 0u);
    EXPECT_EQ(countContaining(program.boxes(), "<Model:gizmo> \"Gizmo1\""), 1u);
}
