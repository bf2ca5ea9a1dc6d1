/*
 * Exercises the program's main window through real Qt events and checks what reaches the rest of
 * the program. Each test gets a fresh window built on newly made global state; process-wide hooks
 * are pointed at small recorders in this file, so a test acts on the window and then reads what
 * was recorded. Modal dialogs block their caller, so the answer to one is queued on a timer before
 * the call that opens it. The later tests put framed windows on the workspace and check how they
 * are placed, listed in the Window menu and arranged.
 */
#include "support/ShownFileDialog.h"
#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/RunLog.h"
#include "app/WorkspaceRegistry.h"
#include "app/WorkspaceView.h"
#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/BoxAnswerer.h"
#include "services/TempHome.h"
#include "view3d/ToolActions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>
#include <sstream>

namespace {

// Filled by recordFile in the order of its calls. It lives outside the fixture because the handler
// is a plain function with no fixture to reach, so SetUp has to empty it for each test.
std::vector<std::string> chosenFiles;

// Stands in for the program's file handling: it keeps the name, ignores the action asked for and
// returns 0 without opening anything.
int recordFile(OrvFunctionality&, FileAction, const std::string& name)
{
    chosenFiles.push_back(name);
    return 0;
}

// Runs action on the file dialog named name once it is up.
void answerFileDialog(const char* name, std::function<void(QFileDialog*)> action, int triesLeft = 12000)
{
    // Looks again every 10 ms, which at 12000 tries is at least two minutes, and then gives up
    // silently. Call it before the code that opens the dialog: the timer fires inside the dialog's
    // own event loop. The name is held as a bare pointer across the tries, so pass a string
    // literal.
    QTimer::singleShot(10, [name, action, triesLeft] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Another modal widget may be up first. A widget that is not a file dialog makes the cast
        // null, and one with a different object name is left alone; both count as not yet shown.
        if (!dialog || dialog->objectName() != QLatin1String(name)) {
            if (triesLeft > 0)
                answerFileDialog(name, action, triesLeft - 1);
            return;
        }
        action(dialog);
    });
}

// Builds the globals, then the window that uses them, and takes them down in the opposite order.
// Tests that need other start conditions may reset the window and build another, since TearDown
// copes with an empty pointer.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        orvFnc = new OrvFunctionality;
        // The recorder is in place before the window exists, so no file choice can go to a handler
        // left by something else.
        setFileActionHandler(recordFile);
        chosenFiles.clear();
        window = std::make_unique<OrvInterface>();
    }
    void TearDown() override
    {
        // The window goes first, while the command object and the hooks it may use are still
        // there.
        window.reset();
        // The hooks belong to the whole process, so whatever a test installed is cleared here,
        // even when an assertion ended that test early.
        setFileActionHandler(nullptr);
        setComponentsBrowserFactory(nullptr);
        setCadLinkSocketCloser(nullptr);
        deleteOrvFunctionality();
        setLogStream(nullptr);
    }
    // As a fixture member it is set up before SetUp creates the options, and it outlasts TearDown.
    TempHome home;
    std::unique_ptr<OrvInterface> window;
};

// Matches the signature the browser factory needs. It sets a title but no object name; the test
// that uses it expects the window to have named the dock itself.
QDockWidget* makeBrowser(OrvInterface* window, int width, int height)
{
    auto* dock = new QDockWidget(QStringLiteral("Model Components Browser"), window);
    dock->resize(width, height);
    return dock;
}

// Counts calls of closeSockets. It is never cleared by the fixture, so the test zeroes it just
// before the step it measures.
int socketsClosed = 0;
void closeSockets() { ++socketsClosed; }

} // namespace

TEST_F(MainWindow, BuiltWithWorkspaceStatusLineAndServices)
{
    EXPECT_EQ(window->objectName(), QStringLiteral("OrvInterface"));
    EXPECT_EQ(window->size(), QSize(900, 800));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orv Viewer Lite"));
    EXPECT_EQ(mainWindow, window.get());
    EXPECT_EQ(getMainWindow(), window.get());
    // The free functions must answer with the same objects as the window's own getters; after the
    // window is destroyed, the end of this test expects null from them.
    EXPECT_EQ(getWorkspace(), window->getWorkspace());

    QWidget* background = window->getWorkspaceBackground();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->objectName(), QStringLiteral("background"));
    EXPECT_EQ(background->size(), QSize(40000, 20000));
    EXPECT_EQ(getWorkspaceBackground(), background);

    QTextEdit* status = window->getStatusTextField();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->objectName(), QStringLiteral("twoLinedTextField"));
    EXPECT_TRUE(status->isReadOnly());
    window->show();
    // One height well below and one well above the initial 800, to show that the status line keeps
    // its 45 pixels however the window is stretched.
    for (int height : { 300, 1100 }) {
        window->resize(900, height);
        QApplication::processEvents();
        EXPECT_EQ(status->height(), 45) << height;
    }
    // The desk is drawn by Qt, not made a window of the X server (which
    // cannot be 40000 pixels wide).
    EXPECT_FALSE(background->testAttribute(Qt::WA_NativeWindow));
    // internalWinId only reports an existing native handle. Calling winId here would create one
    // and so defeat the check.
    EXPECT_EQ(background->internalWinId(), WId(0));

    EXPECT_EQ(window->rememberedFilters[1], QStringLiteral("*.") + QString::fromStdString(gv->qjcExtension));
    EXPECT_EQ(window->rememberedFilters[0], QStringLiteral("*.") + QString::fromStdString(gv->defaultModExt));

    // Destroying the window must clear the global pointers to it. Only after that is a second
    // window made, so the two never compete for those globals.
    window.reset();
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(getMainWindow(), nullptr);
    EXPECT_EQ(getWorkspace(), nullptr);
    OrvInterface named(nullptr, "another");
    EXPECT_EQ(named.objectName(), QStringLiteral("another"));
}

TEST_F(MainWindow, ChosenFilesReachTheCommandObjectInOrder)
{
    QTemporaryDir dir;
    // The files are created empty, each one closed as its QFile leaves scope, so that the dialog
    // finds the names typed into it.
    for (const char* name : { "a.qjc", "b.qjc", "c.qjc" }) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    gv->currentFileReadType = 2;
    // Queued first because popupFileBrowser does not return until the dialog has closed.
    answerFileDialog("fileBrowser", [](QFileDialog* dialog) {
        // Several names are typed as QFileDialog takes them, each in quotes. They are out of
        // alphabetical order on purpose, so that sorting somewhere along the way cannot go
        // unnoticed between the two lists compared below.
        typeIntoFileDialog(dialog, QStringLiteral("\"b.qjc\" \"a.qjc\" \"c.qjc\""));
        // accept is protected in QFileDialog but public in QDialog, hence the cast.
        static_cast<QDialog*>(dialog)->accept();
    });
    const QStringList chosen = window->popupFileBrowser(
        dir.path(), QStringLiteral("Scans (*.qjc *.qjs)"), 3, QStringLiteral("Open"), 1, true);
    ASSERT_EQ(chosen.size(), 3);
    ASSERT_EQ(chosenFiles.size(), 3u);
    // Compares the handler's order with the returned list, not with the typed order: the rule
    // tested is that both see the same sequence.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(chosenFiles[static_cast<size_t>(i)], chosen[i].toStdString());
    EXPECT_EQ(window->lastChosenFile, chosen.first());
    EXPECT_EQ(window->rememberedFilters[1], QStringLiteral("Scans (*.qjc *.qjs)"));
}

TEST_F(MainWindow, CancelledDialogHandsNothingOnButKeepsTheFilter)
{
    gv->currentFileReadType = 2;
    answerFileDialog("fileBrowser", [](QFileDialog* dialog) {
        // The filter is changed before the rejection, so the remembered filter can only have come
        // from a cancelled dialog.
        dialog->selectNameFilter(QStringLiteral("Raw scans (*.qjs)"));
        dialog->reject();
    });
    const QStringList chosen = window->popupFileBrowser(
        QString(), QStringLiteral("Scans (*.qjc);;Raw scans (*.qjs)"), 0, QStringLiteral("Open"), 1, true);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(chosenFiles.empty());
    EXPECT_EQ(window->rememberedFilters[1], QStringLiteral("Raw scans (*.qjs)"));

    std::ostringstream log;
    setLogStream(&log);
    // Asking for several files with the last argument false must be refused before a dialog opens.
    // No answer is queued here, so a dialog would leave the test waiting.
    EXPECT_TRUE(window->popupFileBrowser(QString(), QStringLiteral("*.ovr"), 3, QString(), 0, false).isEmpty());
    EXPECT_EQ(log.str(), "OrvInterface::popupFileBrowser ==> ERROR!! Attempting to save to multiple files!!\n");
}

TEST_F(MainWindow, LogDockFollowsItsToggleAndItsPlace)
{
    window->show();
    // A local action takes the place of the menu's. The window outlives this test body, so its
    // pointer to the action has to be cleared before the body ends.
    QAction logToggle;
    logToggle.setCheckable(true);
    window->viewMeasurementLogTextWindowAction = &logToggle;
    window->initialDockLayout();
    QDockWidget* dock = window->getLogDock();
    EXPECT_FALSE(window->logShown);
    EXPECT_TRUE(dock->isHidden());
    EXPECT_FALSE(logToggle.isChecked());

    window->viewMeasurementLogTextWindow(true);
    // Lets pending dock and layout events run before the state is read; the later calls in this
    // test serve the same purpose.
    QApplication::processEvents();
    EXPECT_TRUE(window->logShown);
    EXPECT_FALSE(dock->isHidden());
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(window->logDockedAtBottom);
    window->viewMeasurementLogTextWindow(true); // already shown: nothing
    EXPECT_FALSE(dock->isHidden());

    // Docked elsewhere after being at the bottom: back to the bottom.
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    QApplication::processEvents();
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    // Floated: no longer at the bottom, and taller.
    dock->setFloating(true);
    QApplication::processEvents();
    // This flag decides what happens at the next docking on the left: while it was true the dock
    // went back to the bottom, and now that it is false the dock is floated again.
    EXPECT_FALSE(window->logDockedAtBottom);
    EXPECT_EQ(dock->size(), QSize(600, 150));
    // Docked on the left when it was not at the bottom: torn off again.
    dock->setFloating(false);
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    QApplication::processEvents();
    EXPECT_TRUE(dock->isFloating());
    // The height tells the two ways of floating apart: 150 when the dock was floated from the
    // bottom, 80 when it was torn off after docking on the left.
    EXPECT_EQ(dock->size(), QSize(600, 80));

    window->viewMeasurementLogTextWindow(false);
    EXPECT_FALSE(window->logShown);
    EXPECT_TRUE(dock->isHidden());
    // The dock was last added on the left and then floated, yet hiding it must also return it to
    // the bottom area.
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(logToggle.isChecked());
    window->viewMeasurementLogTextWindowAction = nullptr;
}

TEST_F(MainWindow, BrowserDockComesFromItsFactoryAndFollowsItsToggle)
{
    EXPECT_EQ(window->getComponentsBrowser(), nullptr); // no factory: no browser, no failure
    // With no browser to show or hide, the call has to do nothing rather than use the null
    // pointer.
    window->viewModelComponentsBrowser(false);
    window.reset();

    setComponentsBrowserFactory(makeBrowser);
    // Built anew after the factory is registered, so that this window has a factory from its
    // construction on.
    window = std::make_unique<OrvInterface>();
    window->show();
    QDockWidget* browser = window->getComponentsBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->objectName(), QStringLiteral("componentsBrowser"));
    QAction toggle;
    toggle.setCheckable(true);
    window->viewComponentsBrowserAction = &toggle;
    window->initialDockLayout();
    EXPECT_EQ(window->dockWidgetArea(browser), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(window->componentsBrowserShown);

    // Hides the dock directly, not through viewModelComponentsBrowser, so the flag and the toggle
    // can only be right if the window follows the dock's own visibility.
    browser->hide(); // the user closes it
    EXPECT_FALSE(window->componentsBrowserShown);
    EXPECT_FALSE(toggle.isChecked());
    window->viewModelComponentsBrowser(true);
    EXPECT_FALSE(browser->isHidden());
    EXPECT_TRUE(window->componentsBrowserShown);
    window->viewComponentsBrowserAction = nullptr;
}

TEST_F(MainWindow, CadLinkEnablesAndResetsItsAction)
{
    QAction reset;
    reset.setEnabled(false);
    window->resetUStationLinkAction = &reset;
    setCadLinkSocketCloser(closeSockets);
    window->newConnect();
    EXPECT_TRUE(reset.isEnabled());
    window->connectLost();
    EXPECT_FALSE(reset.isEnabled());
    // Enables the action again; otherwise the check after the reset would pass merely because
    // connectLost had already disabled it.
    window->newConnect();
    // Zeroed here so that the count covers the reset alone.
    socketsClosed = 0;
    window->resetUStationLink();
    EXPECT_FALSE(reset.isEnabled());
    EXPECT_EQ(socketsClosed, 1);
    window->resetUStationLinkAction = nullptr;
}

TEST_F(MainWindow, ViewsSwitchToolActionsByCode)
{
    // The flying switches run their slots; their commands go nowhere here.
    setCommandSender([](unionType, int, int, int, int) { return 0; });
    // The catalogue's own toggle actions, switched on as an operation would.
    auto makeAction = [this](const char* name, bool on) {
        QAction* action = window->action(name);
        action->setChecked(on);
        return action;
    };
    // The three capture and data point actions start on, to be released, while the rotation starts
    // off, so that setFlyingActionOn has something to change.
    QAction* inside2 = makeAction("toolsCaptureCloudInside2Action", true);
    QAction* inside3 = makeAction("toolsCaptureCloudInside3Action", true);
    QAction* rotation = makeAction("toolsFlyingSelfRotationAction", false);
    QAction* thin = makeAction("toolsDataPointsMixedPixelsAction", true);

    releaseToolsAction(7); // no action for 7
    // Neither 7 nor 15 may touch the three actions that are on.
    releaseToolsAction(15);
    EXPECT_TRUE(inside2->isChecked() && inside3->isChecked() && thin->isChecked());
    // One code can release more than one action: 16 switches off both inside captures, whereas 9
    // below switches off a single one.
    releaseToolsAction(16);
    EXPECT_FALSE(inside2->isChecked());
    EXPECT_FALSE(inside3->isChecked());
    releaseToolsAction(9);
    EXPECT_FALSE(thin->isChecked());
    setFlyingActionOn(4);
    EXPECT_TRUE(rotation->isChecked());
    releaseToolsAction(4);
    EXPECT_FALSE(rotation->isChecked());
    // TearDown does not clear the command sender, so the test does it.
    setCommandSender(nullptr);
}

TEST_F(MainWindow, FrameOutlineLeavesTheDeskAsItWas)
{
    window->show();
    WorkspaceView* workspace = window->getWorkspace();
    QWidget* background = window->getWorkspaceBackground();
    // Only a corner of the desk is grabbed, as the whole is 40000 by 20000 pixels. All outlines
    // drawn below lie within it.
    const QRect area(0, 0, 320, 240);
    QApplication::processEvents();
    // Taken after pending paints are done, because the last check compares the desk with this
    // picture pixel for pixel.
    const QImage before = background->grab(area).toImage();

    workspace->drawOutline(20, 30, 100, 80, false);
    QApplication::processEvents();
    const QImage shown = background->grab(area).toImage();
    // The outline starts at x 20 and is 100 wide, so its edges are at x 20 and 20 + 100 - 1 = 119.
    // Row 50 crosses both, since the outline spans rows 30 to 109. The point (60, 60) is inside
    // and must stay unfilled.
    EXPECT_EQ(QColor(shown.pixel(20, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(119, 50)), QColor(Qt::red));
    EXPECT_NE(QColor(shown.pixel(60, 60)), QColor(Qt::red));

    placeFrameOnWorkspace(40, 50, 120, 90, false); // the framed windows' way in
    EXPECT_TRUE(workspace->isOutlineShown());
    EXPECT_EQ(workspace->outlineRect(), QRect(40, 50, 120, 90));
    // With the last argument true the outline is taken away, and the zero rectangle is not drawn.
    placeFrameOnWorkspace(0, 0, 0, 0, true);
    QApplication::processEvents();
    EXPECT_FALSE(workspace->isOutlineShown());
    EXPECT_EQ(background->grab(area).toImage(), before);
}

namespace {
// Written by recordDrop, which must be a plain function to serve as the drop handler.
std::string droppedName;
void recordDrop(const std::string& name) { droppedName = name; }
} // namespace

TEST_F(MainWindow, TextDroppedOnTheDeskGoesToTheSceneTree)
{
    setSceneDropHandler(recordDrop);
    WorkspaceView* workspace = window->getWorkspace();
    QMimeData text;
    text.setText(QStringLiteral("ScanNode 3"));
    // The events are sent to the viewport, the widget that receives drags in a Qt scroll area. The
    // mime data stays owned by the test and must outlive the events.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(workspace->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(workspace->viewport(), &drop);
    EXPECT_EQ(droppedName, "ScanNode 3");

    // Carries an image and no text, so there is no name to hand on and the drag must be refused on
    // entering.
    QMimeData image;
    image.setImageData(QImage(2, 2, QImage::Format_RGB32));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(workspace->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    // TearDown leaves this hook alone, so it is cleared here.
    setSceneDropHandler(nullptr);
}

TEST_F(MainWindow, WorkspaceNamesSelectTheirLayout)
{
    QTemporaryDir dir;
    // The scan file itself is never created: the name alone is enough to make the layout file
    // s.lwk in the same folder.
    WorkspaceRegistry* registry = window->getWorkspace()->registerFrameName(dir.path().toStdString() + "/s.qjc");
    ASSERT_NE(registry, nullptr);
    ASSERT_NE(registry->current(), nullptr);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("s.lwk"))));
}

namespace {
// Returns void because ASSERT macros need it. A failed assertion leaves only this helper, not the
// calling test. The file is flushed and closed when it goes out of scope.
void writeLogFixture(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readLogFixture(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened distinct from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}
} // namespace

// The logs go to the folder chosen; one that cannot be read is named to the
// user and the copy it would have replaced stays as it was.
TEST_F(MainWindow, CopiedLogsReplaceEarlierCopiesOnlyWhenCopiedWhole)
{
    QTemporaryDir logs;
    QTemporaryDir chosen;
    // tempDirectory is global and decides where the logs are looked for. It is put back right
    // after the copy, before any assertion could end the test early.
    const std::string keptTemp = tempDirectory;
    tempDirectory = logs.path().toStdString() + "/";
    writeLogFixture(logs.filePath("ORVRunA.log"), "run a\n");
    ASSERT_TRUE(QDir(logs.path()).mkdir("ORVRunB.log")); // there, but not a file that reads
    writeLogFixture(logs.filePath("ORVRunC.log"), "run c\n");
    writeLogFixture(chosen.filePath("ORVRunA.log"), "earlier a\n");
    writeLogFixture(chosen.filePath("ORVRunB.log"), "earlier b\n");

    const QString target = chosen.path();
    answerFileDialog("dirBrowser", [target](QFileDialog* dialog) {
        dialog->setDirectory(target);
        typeIntoFileDialog(dialog, target);
        static_cast<QDialog*>(dialog)->accept();
    });
    SeenBox seen;
    // helpCopyLogs blocks on the folder dialog and then on the message box, so both answers have
    // to be waiting before it is called.
    answerNextBox([](QMessageBox* box) { box->accept(); }, &seen, 12000);
    window->helpCopyLogs();
    tempDirectory = keptTemp;

    EXPECT_EQ(readLogFixture(chosen.filePath("ORVRunA.log")), "run a\n");
    EXPECT_EQ(readLogFixture(chosen.filePath("ORVRunB.log")), "earlier b\n");
    EXPECT_EQ(readLogFixture(chosen.filePath("ORVRunC.log")), "run c\n");
    EXPECT_FALSE(QFile::exists(chosen.filePath("ORVRunD.log"))); // no log, no copy
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.contains("ORVRunB.log")) << seen.text.toStdString();
    EXPECT_FALSE(seen.text.contains("ORVRunA.log")) << seen.text.toStdString();
    // The three are A replaced, B kept and C new. A temporary file left by the failed copy of B
    // would make four.
    EXPECT_EQ(QDir(chosen.path()).entryList(QDir::Files).size(), 3); // nothing left beside them
}

namespace {

// A framed window of the given full size, made as the views make theirs.
BackingFrame* newFrame(QWidget* background, int width, int height, const char* title)
{
    auto* frame = new BackingFrame(background, 0, 0, 0);
    // The full size is set before the frame is shown, because an unseen window gets its place
    // according to its size.
    frame->setBorder(width, height, false, -1, -1);
    frame->setTitle(title);
    frame->show();
    return frame;
}

QMenu* windowMenuOf(OrvInterface* window)
{
    // Refills the menu on each call, so action positions and texts reflect the windows open at
    // that moment.
    window->fillWindowMenu(); // as when the menu opens
    return window->windowMenu();
}

QStringList windowMenuTexts(OrvInterface* window)
{
    // Separators have no useful text, so a bar marks them and lets a test compare the whole menu
    // as one list.
    QStringList texts;
    for (QAction* item : windowMenuOf(window)->actions())
        texts << (item->isSeparator() ? QStringLiteral("|") : item->text());
    return texts;
}

// The frame drawn on top of the others among those given.
BackingFrame* topmost(QWidget* background)
{
    // Qt keeps sibling widgets in stacking order, and raising one moves it to the end of the
    // children. The last visible frame found is therefore the top one; with none visible the
    // result is null.
    BackingFrame* top = nullptr;
    for (QObject* child : background->children())
        if (auto* frame = qobject_cast<BackingFrame*>(child); frame && frame->isVisible())
            top = frame;
    return top;
}

} // namespace

// New windows cascade from where the last one opened, each inside the
// visible part of the workspace, and start again at its corner when the next
// would leave it; a window sized before it is seen is placed for its size.
TEST_F(MainWindow, NewWindowsCascadeInsideTheWorkspace)
{
    window->show();
    QApplication::processEvents();
    WorkspaceView* workspace = window->getWorkspace();
    // Scrolled away from the origin, so that the corner of the visible area and the corner of the
    // desk are different points.
    workspace->horizontalScrollBar()->setValue(200);
    workspace->verticalScrollBar()->setValue(100);
    const QRect visible = workspace->visibleArea();
    ASSERT_GT(visible.width(), 300);
    ASSERT_GT(visible.height(), 300);
    // Half the visible size leaves the other half for the cascade to step through before it has to
    // start again.
    const QSize size(visible.width() / 2, visible.height() / 2);

    std::vector<QPoint> places;
    for (int i = 0; i < 12; ++i) {
        BackingFrame* frame = newFrame(window->getWorkspaceBackground(), size.width(), size.height(), "view");
        EXPECT_TRUE(visible.contains(frame->geometry())) << i;
        places.push_back(frame->pos());
    }
    const int step = WorkspaceView::cascadeStep;
    EXPECT_EQ(places[0], visible.topLeft());
    // Zero means no restart was found. That is unambiguous because the search begins at index 1,
    // the first window being at the corner anyway. The assertion after the loop also demands at
    // least one diagonal step before the restart.
    std::size_t wrapped = 0;
    for (std::size_t i = 1; i < places.size(); ++i) {
        if (places[i] == visible.topLeft()) {
            wrapped = i;
            break;
        }
        EXPECT_EQ(places[i], places[i - 1] + QPoint(step, step)) << i;
    }
    // It went back to the corner exactly when the next step would have left
    // the visible area.
    ASSERT_GT(wrapped, 1u);
    EXPECT_FALSE(visible.contains(QRect(places[wrapped - 1] + QPoint(step, step), size)));
    // After the restart the cascade goes on as it began, one step from the corner.
    EXPECT_EQ(places[wrapped + 1], visible.topLeft() + QPoint(step, step));

    // A window grown past the visible area before it was seen goes back to
    // the corner; one as large as the area sits in it.
    BackingFrame* grown = newFrame(window->getWorkspaceBackground(), 300, 200, "grown");
    const QPoint given = grown->pos();
    // Makes the frame end 10 pixels beyond the visible right edge. For a visible area at x 200,
    // 800 wide, and a frame at x 230, the width is 800 - 230 + 200 + 10 = 780, ending at 1010
    // where the area ends at 1000.
    grown->setBorder(visible.width() - given.x() + visible.x() + 10, 200, false, -1, -1);
    EXPECT_EQ(grown->pos(), visible.topLeft());
    BackingFrame* huge = newFrame(window->getWorkspaceBackground(), visible.width(), visible.height(), "huge");
    EXPECT_EQ(huge->geometry(), visible);
}

// The Window menu lists the open windows by their titles; choosing one
// brings it forward (restored, scrolled into sight, on top). Cascade and
// Tile arrange the windows inside the visible area.
TEST_F(MainWindow, TheWindowMenuFindsAHiddenWindow)
{
    window->show();
    QApplication::processEvents();
    WorkspaceView* workspace = window->getWorkspace();
    QWidget* background = window->getWorkspaceBackground();
    // With no windows there is neither a separator nor a list, and Cascade is disabled.
    EXPECT_EQ(windowMenuTexts(window.get()), QStringList({ "&Cascade", "&Tile" }));
    EXPECT_FALSE(windowMenuOf(window.get())->actions().at(0)->isEnabled());

    BackingFrame* first = newFrame(background, 300, 200, "pipe-room.ovr");
    // The title holds a non-ASCII letter and an ampersand. A single ampersand in a Qt menu text
    // marks a shortcut, so the menu entry has to double it to show it.
    BackingFrame* second = newFrame(background, 300, 200, "Drain D-1 <\xc3\xa4&>");
    BackingFrame* closed = newFrame(background, 300, 200, "closed");
    // A hidden frame still exists as a child of the desk but must not be listed.
    closed->hide();
    EXPECT_EQ(windowMenuTexts(window.get()),
        QStringList({ "&Cascade", "&Tile", "|", "&1 pipe-room.ovr", QString::fromUtf8("&2 Drain D-1 <\xc3\xa4&&>") }));

    // The first window, minimised, covered by the second and scrolled out
    // of sight, comes forward when chosen.
    first->minimiseToggle();
    second->move(first->pos());
    workspace->horizontalScrollBar()->setValue(3000);
    // Confirms that the first window really is out of sight, without which the scrolling check
    // after the choice would prove nothing.
    ASSERT_FALSE(workspace->visibleArea().intersects(first->geometry()));
    // Entry 3 is the first window: Cascade, Tile and the separator take 0 to 2.
    windowMenuOf(window.get())->actions().at(3)->trigger();
    EXPECT_FALSE(first->isMinimised());
    EXPECT_TRUE(workspace->visibleArea().contains(first->geometry()));
    EXPECT_EQ(topmost(background), first);

    // The menu lists the windows from the bottom one to the one on top.
    EXPECT_EQ(windowMenuTexts(window.get()).mid(3),
        QStringList({ QString::fromUtf8("&1 Drain D-1 <\xc3\xa4&&>"), "&2 pipe-room.ovr" }));

    // Cascade: one step apart from the visible corner, the one on top last.
    windowMenuOf(window.get())->actions().at(0)->trigger();
    // Read afresh, because choosing the first window scrolled the workspace.
    const QRect visible = workspace->visibleArea();
    const QPoint step(WorkspaceView::cascadeStep, WorkspaceView::cascadeStep);
    EXPECT_EQ(second->pos(), visible.topLeft());
    EXPECT_EQ(first->pos(), visible.topLeft() + step);
    EXPECT_EQ(topmost(background), first);
    EXPECT_FALSE(closed->isVisible());
    // New windows go on from there.
    BackingFrame* third = newFrame(background, 300, 200, "third");
    // Arranging and opening share one cascade position, so the next window lands a step beyond the
    // last one arranged.
    EXPECT_EQ(third->pos(), first->pos() + step);

    // Tile: side by side, none overlapping, all inside the visible area.
    windowMenuOf(window.get())->actions().at(1)->trigger();
    const std::vector<BackingFrame*> tiled { first, second, third };
    // Each pair is compared once, by starting j after i; three windows give three pairs.
    for (std::size_t i = 0; i < tiled.size(); ++i) {
        EXPECT_TRUE(visible.contains(tiled[i]->geometry())) << i;
        for (std::size_t j = i + 1; j < tiled.size(); ++j)
            EXPECT_FALSE(tiled[i]->geometry().intersects(tiled[j]->geometry())) << i << " " << j;
    }
    // The frames are children of the desk. Deleting them here takes them off it, so the window's
    // destruction does not delete them again.
    delete first;
    delete second;
    delete third;
    delete closed;
}
