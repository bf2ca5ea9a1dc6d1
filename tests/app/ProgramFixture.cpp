/*
 * Runs the whole program inside a test process and drives it as a user would. The constructor of
 * RunningProgram sets up the globals, the services and the main window, and the destructor takes
 * them down so that another program can start in the same process. In between, a 20 ms timer calls
 * answerBoxes, which fills in the file dialog, records each message box and presses a button in
 * it. A test therefore names its file or answers first, then triggers the action, then waits for
 * the result. The free functions read the state that such waits and checks need.
 */
#include "support/ShownFileDialog.h"
#include "ProgramFixture.h"

#include "app/NamedDocumentEntry.h"
#include "bubble/BubbleDrawingArea.h"
#include "bubble/UkBubbleView.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/PreferredFont.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "app/WorkspaceSettings.h"
#include "math/Trace.h"
#include "model/entities/EntityMenuTables.h"
#include "model/entities/ThreeDEntity.h"
#include "model/entities/PipeObject.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "services/GlobalVariables.h"
#include "services/PopFunction.h"
#include "services/Progress.h"
#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QWindow>

#include <algorithm>

// A file that does not open is reported but does not stop the test: the parser then gets no bytes,
// and the caller receives whatever data holds.
ModelReportData readModelReportAt(const std::string& path)
{
    ModelReportData data;
    ModelReportError error;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    EXPECT_TRUE(parseModelReport(file.readAll(), data, error)) << error.message;
    return data;
}

// A failed ASSERT or FAIL leaves only this function, so the calling test runs on unless it checks
// for the fatal failure itself.
void renameAScanViewpoint(threeDrawMulti_c* view, const char* name)
{
    RotVkNode* world = view ? view->getBaseNode() : nullptr;
    ASSERT_NE(world, nullptr);
    for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All))
        if (viewpoint->getNumChildren() > 0 && viewpoint->getNameString() != "Survey") {
            ASSERT_TRUE(viewpoint->renameNode(name));
            view->setModified(true);
            return;
        }
    FAIL() << "no viewpoint with scans";
}

PaintCounter::PaintCounter(QWidget* watched) { watched->installEventFilter(this); }

bool PaintCounter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++paints;
    // The event goes on to the widget; true would swallow it and the widget would never draw.
    return false;
}

bool viewShown(const threeDrawClass_c* view)
{
    return view && view->getWidget() && view->getWidget()->isVisible() && view->getWidget()->isValid()
        && view->getGlFlag();
}

// Settled means that no resize timer is pending and the image matches the drawing area: an 800 x
// 600 area still holding a 640 x 480 image does not count yet.
bool bubbleViewSettled(const UkBubbleView* view)
{
    return view && view->isVisible() && view->resizeTimerId == 0 && !view->image.isNull() && view->drawingArea
        && view->drawingArea->size() == view->image.size();
}

bool modellingControlShown(const threeDrawClass_c* view)
{
    const ModellingControl* control = view ? view->getModellingControl() : nullptr;
    return control && control->getPanel() && control->getPanel()->isVisible();
}

// With a submenu open, several menus are visible and the one returned depends on the order of Qt's
// widget list.
QMenu* shownPopUpMenu()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Disabled entries are listed too, and the texts keep any & that marks a shortcut letter. A null
// menu gives an empty list.
std::vector<std::string> menuLabels(QMenu* menu)
{
    std::vector<std::string> labels;
    for (const QAction* action : menu ? menu->actions() : QList<QAction*>())
        if (!action->isSeparator() && action->isVisible())
            labels.push_back(action->text().toStdString());
    return labels;
}

// The label must equal the action's whole text, including any &. True means that the entry was
// found, not that it did something: triggering a disabled action has no effect.
bool chooseMenuEntry(QMenu* menu, const char* label)
{
    if (!menu)
        return false;
    for (QAction* action : menu->actions())
        if (action->text() == QLatin1String(label)) {
            action->hover();
            // Hidden first because trigger runs the connected slots before it returns: a dialog
            // opened by one of them would otherwise appear with the menu still up.
            menu->hide();
            action->trigger();
            return true;
        }
    // Closed here too, or a later shownPopUpMenu could still find this menu.
    menu->hide();
    return false;
}

// The current folder stays at work afterwards; the destructor of RunningProgram sets it back.
void saveAsFrom(RunningProgram& program, const QString& work, const std::string& saved)
{
    ASSERT_TRUE(QDir().mkpath(work));
    QDir::setCurrent(work);
    // The wait below accepts any recorded box as an outcome, so one left from an earlier step
    // would end it too soon.
    program.clearBoxes();
    program.chooseFile(saved);
    mainWindow->action("fileSaveAsModelAction")->trigger();
    // Done when the model is saved there or a box said why not, and no
    // question waits for an answer.
    ASSERT_TRUE(orvtest::waitFor([&] {
        const bool savedThere = orvFnc->models.count > 0 && orvFnc->models.head->item->view
            && orvFnc->models.head->item->view->getModelFileName() == saved;
        return (savedThere || !program.boxes().empty()) && !QApplication::activeModalWidget();
    })) << "Save As to "
        << saved;
}

// Counts boxes, not occurrences: a text that holds the key twice counts once, and an empty key
// matches every box.
size_t boxesContaining(const std::vector<std::string>& boxes, const std::string& key)
{
    return size_t(std::count_if(
        boxes.begin(), boxes.end(), [&key](const std::string& box) { return box.find(key) != std::string::npos; }));
}

// Looks at the node's own object list only, not at its children; the node must not be null.
std::vector<PipeObject*> shownPipesOf(RotVkNode* node)
{
    std::vector<PipeObject*> pipes;
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        if (auto* pipe = dynamic_cast<PipeObject*>(n->item); pipe && !pipe->isErased())
            pipes.push_back(pipe);
    return pipes;
}

RunningProgram::RunningProgram()
{
    // The file dialogs are Qt's own, which the test can fill in.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Names a model gives relative to the program's folder are looked up
    // there first: the program runs in its home, never in the checkout,
    // whose samples would otherwise be found and written.
    startFolder = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(home.path()));
    // Set before the services are created, so that what they log while starting is caught as well.
    setLogStream(&logText);
    workspaceFallbackFolder = home.path() + "/";
    gv = new GlobalVariables;
    gv->loadOptions();
    installModuleServices();
    orvFnc = new OrvFunctionality;
    applicationFont = new QFont;
    choosePreferredFont(*applicationFont, 11);
    smallApplicationFont = new QFont(*applicationFont);
    smallApplicationFont->setPointSize(8);
    createMainWindow();
    mainWindow->resize(1280, 1000);
    QObject::connect(&watcher, &QTimer::timeout, [this] { answerBoxes(); });
    // Boxes are answered only from here on; one opened by an earlier step of this constructor
    // would find no timer running.
    watcher.start(20);
    // EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(orvtest::waitFor([] { return mainWindow->windowHandle() && mainWindow->windowHandle()->isExposed(); }))
        << "the main window is shown";
}

threeDrawMulti_c* RunningProgram::openSampleModel(const QString& sampleFolder, const QString& folder)
{
    const std::string report = copySampleModel(sampleFolder, folder);
    return report.empty() ? nullptr : openReport(report);
}

// Works only when no model is open yet: with one open, the count goes from 1 to 2, which ends the
// wait but fails the check for exactly one.
threeDrawMulti_c* RunningProgram::openReport(const std::string& report)
{
    if (!QMetaObject::invokeMethod(mainWindow, "registrationTask")) {
        ADD_FAILURE() << "no Registration task";
        return nullptr;
    }
    chooseFile(report);
    // Taken before the trigger, which may already have opened the model by the time it returns.
    const int before = orvFnc->models.count;
    mainWindow->action("fileImportXmlAction")->trigger();
    if (!orvtest::waitFor([before] { return orvFnc->models.count != before; })
        || orvFnc->models.count != 1) {
        ADD_FAILURE() << report << " did not open: " << orvFnc->models.count << " models";
        return nullptr;
    }
    threeDrawMulti_c* view = orvFnc->models.head->item->view;
    if (!orvtest::waitFor([view] { return viewShown(view); })) {
        ADD_FAILURE() << report << " opened, but its 3D view was not shown";
        return nullptr;
    }
    return view;
}

// QFile::copy does not overwrite, so a second copy into the same folder fails. An empty result
// means that the failure is already reported.
std::string RunningProgram::copySampleModel(const QString& sampleFolder, const QString& folder)
{
    const QString to = folder.isEmpty() ? QString::fromStdString(home.path()) + "/samples" : folder;
    if (!QDir().mkpath(to)) {
        ADD_FAILURE() << "cannot make " << to.toStdString();
        return {};
    }
    for (const char* name : { "pipe-room.qjc", "pipe-room-2.qjc", "pipe-room.ovr", "pipe-room-plan.dxf" })
        if (!QFile::copy(sampleFolder + "/" + name, to + "/" + name)) {
            ADD_FAILURE() << "cannot copy " << name;
            return {};
        }
    gv->addSearchPath(home.path());
    return (to + "/pipe-room.ovr").toStdString();
}

RunningProgram::~RunningProgram()
{
    // Every operation closes the progress box it opened; one left running
    // would take the steps of the next operation and stay on screen.
    EXPECT_EQ(theProgressMeter, nullptr) << "progress box left running: " << getProgressMeterTitle();
    // The meter is a global, so it is removed after being reported, or the next program of the run
    // would start with it.
    if (theProgressMeter)
        killProgressMeter();
    // The window goes first, while the fonts and services it may use still exist.
    destroyMainWindow();
    // What the closed windows left queued (their deferred deletions) is
    // carried out before the services go; nothing new is waited for.
    QCoreApplication::processEvents();
    // processEvents leaves deferred deletions alone, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete applicationFont;
    applicationFont = nullptr;
    delete smallApplicationFont;
    smallApplicationFont = nullptr;
    removeModuleServices();
    watcher.stop();
    setLogStream(nullptr);
    QDir::setCurrent(startFolder);
    // The points of the last lasso belong to this program's scans: the next
    // program of the same test run starts with none, as a fresh start does.
    lastSelectedPoints.clear();
}

// Runs at least one round, even for 0 milliseconds.
void RunningProgram::settle(int milliseconds)
{
    // The loop waits for the next event, or for the time to run out, rather
    // than asking again and again: a test that lets the program run spends
    // that time idle, not on a core that the other tests of a run need.
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.setSingleShot(true);
    do {
        // Set anew each round to the time that remains: with 100 asked and an event after 30, the
        // next wait is at most 70. The lower bound of 0 covers time running out between the loop's
        // check and this line. Without this timer, WaitForMoreEvents could sleep on with nothing
        // to wake it.
        wake.start(static_cast<int>(std::max<qint64>(0, milliseconds - timer.elapsed())));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (timer.elapsed() < milliseconds);
}

// Called on each tick of the watcher, also from the event loop of a modal dialog, which is how a
// dialog gets answered while the action that opened it has not returned.
void RunningProgram::answerBoxes()
{
    if (!pendingFile.empty())
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            // The dialog's filters, folder and proposed name are noted before typing changes them,
            // so a test can check what the program offered.
            lastDialogFilters = dialog->nameFilters();
            lastDialogFolder = dialog->directory().absolutePath();
            auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            lastDialogName = nameEdit ? nameEdit->text() : QString();
            typeIntoFileDialog(dialog, QString::fromStdString(pendingFile));
            // One chosen file serves one dialog: later ticks leave this dialog alone, and a second
            // dialog needs another chooseFile.
            pendingFile.clear();
            // Named through QDialog because accept is protected in QFileDialog; being virtual, the
            // call still reaches the file dialog's own version.
            QTimer::singleShot(0, dialog, &QDialog::accept);
        }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible() || box->property("answered").toBool())
            continue;
        // A box can stay visible over several ticks; the mark keeps it from being recorded and
        // pressed again.
        box->setProperty("answered", true);
        const std::string text = box->text().toStdString();
        shownBoxes.push_back(text);
        QAbstractButton* press = nullptr;
        bool escape = false;
        // There is no break, so the last matching answer wins: if "save" gives No and a later
        // "save changes" gives Yes, a box asking to save changes gets Yes.
        for (const auto& [key, label] : answers)
            if (text.find(key) != std::string::npos) {
                escape = label == escapeKey();
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == label)
                        press = button;
            }
        if (escape) {
            QTimer::singleShot(0, box, [box] {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(box, &key);
            });
            continue;
        }
        // Without a matching answer the default button is pressed, then the first one; a box with
        // no buttons is closed.
        if (!press)
            press = box->defaultButton();
        if (!press && !box->buttons().isEmpty())
            press = box->buttons().first();
        if (press)
            QTimer::singleShot(0, press, &QAbstractButton::click);
        else
            QTimer::singleShot(0, box, &QWidget::close);
    }
}

// Calls the entry directly, without showing a menu. The entry is passed on as its position in the
// table counted from 0, so the third label gives 2; of two equal labels the first is taken.
void chooseFromMenu(RotVkNode* node, ThreeDEntity* entity, const std::string& label)
{
    const int table = entity->getPopUpMenuCode();
    const std::list<PopFunction>* entries = ThreeDEntity::getMenuTable(table);
    ASSERT_NE(entries, nullptr);
    int at = 0;
    for (const PopFunction& entry : *entries) {
        if (entry.label == label) {
            int out = 0;
            linkCallModCtrl(node, entity, table, at, &out, 0);
            return;
        }
        ++at;
    }
    ADD_FAILURE() << "no entry " << label;
}
