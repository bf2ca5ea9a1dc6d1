// Scans opened through the command bridge as the File menu opens them, in
// the program as it starts (its composition root and main window): each
// kind in its views with its document entry, an
// upper-case extension, damaged files leaving nothing behind, and the views
// closing their document.

#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"

#include "ProgramFixture.h"
#include "QjsWriter.h"
#include "model/ScanNodeFixture.h"

#include "bubble/BubblePanoramaBuild.h"
#include "bubble/BubbleViewer.h"
#include "dialogs/GlobalOptionsPopUp.h"
#include "options/Options2DPopUp.h"
#include "options/Options3DPopUp.h"
#include <QTabWidget>
#include "services/BackingFrame.h"
#include "scanfiles/ScanFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/ScanStatus.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/TempHome.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

void flushEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An 8 x 6 XYZim image with all three layers, its points on a wall 3 in
// front of the scanner.
bool writeXYZimScan(const std::string& path)
{
    XYZimScan image;
    if (!image.allocateImage(8, 6, true, true, true))
        return false;
    for (int i = 0; i < 8 * 6; ++i) {
        image.intensityLayer()[i] = static_cast<uint16_t>(100 + i);
        image.rangeLayer()[i] = static_cast<uint16_t>(3000 + i);
        image.xyzLayer()[i] = Vector3f(static_cast<float>(i % 8) * 0.1f, 3.0f, static_cast<float>(i / 8) * 0.1f);
    }
    return image.writeXYZimFile(path) == ScanWriteOk;
}

// An ASCII grid of 3 x 2 points with the identity transform.
bool writeAsciiGrid(const std::string& path)
{
    std::ofstream out(path);
    out << "3\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    for (int i = 0; i < 6; ++i)
        out << i * 0.5 << " 2 " << (i % 2) << " 0.5\n";
    return static_cast<bool>(out);
}

// Paints delivered to the widgets of 3D views.
class ThreeDPaints : public QObject {
public:
    ThreeDPaints() { qApp->installEventFilter(this); }
    ~ThreeDPaints() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<OglClassP*>(watched))
            ++paints;
        return false;
    }
};

// The panorama builds held before their first column until released (or
// stopped); reached tells that a build got there.
struct HeldPanoramas {
    std::atomic<bool> reached { false };
    std::atomic<bool> released { false };
    HeldPanoramas()
    {
        setBubblePanoramaGate([this](const std::atomic<bool>& stop) {
            reached = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!released && !stop && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        });
    }
    ~HeldPanoramas() { setBubblePanoramaGate(nullptr); }
};

bool writeGarbage(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "this is not a scan at all\n" << std::string(300, '\x7f');
    return static_cast<bool>(out);
}

} // namespace

class ScanLoaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.file("scans"))));
        mainWindow->resize(1200, 900);
    }

    // The two calls the File menu's "Open Scan" makes for one chosen file;
    // a scan that opens is waited for until its view is on the screen.
    int openScan(const std::string& path)
    {
        EXPECT_EQ(setOrvFnc(commandValue(0.0), 1, 1, 1, 0), 0);
        std::string name = path;
        const int result = setOrvFnc(commandText(&name), 2, 0, 0, 0);
        flushEvents();
        if (result == 0) {
            EXPECT_TRUE(orvtest::waitFor([this] {
                DocumentEntry* entry = onlyDocument();
                return entry && viewShown(entry->view) && (!entry->panorama || entry->bubbleViewer);
            })) << "the scan's view is shown, and its bubble viewer once the panorama is built";
        }
        return result;
    }

    // True once no document and no 3D view is left.
    static bool allClosed()
    {
        return orvFnc->documents.count == 0 && threeDrawClass_c::allViews().empty();
    }

    DocumentEntry* onlyDocument()
    {
        return orvFnc->documents.count == 1 ? orvFnc->documents.head->item : nullptr;
    }

    // The view is on the main window's workspace, shows the entry's scan
    // and has drawn with GL.
    void expectViewOnWorkspace(DocumentEntry* entry)
    {
        ASSERT_NE(entry->view, nullptr);
        EXPECT_EQ(entry->view->getDocumentEntry(), entry);
        EXPECT_EQ(entry->hasView, 1);
        ASSERT_NE(entry->view->getFrame(), nullptr);
        EXPECT_EQ(entry->view->getFrame()->parentWidget(), getWorkspaceBackground());
        EXPECT_TRUE(entry->view->getFrame()->isVisible());
        EXPECT_EQ(entry->view->getGlFlag(), 1);
        EXPECT_EQ(currentThreeDraw, entry->view);
    }

    // The program as it starts, with every box the user is shown recorded.
    RunningProgram program;
    TempHome& home = program.home;
    const std::vector<std::string>& messages = program.boxes();
};

TEST_F(ScanLoaders, ScannerScansOpenInAViewWithTheirBubbleViewer)
{
    struct Case {
        const char* file;
        bool raw;
        const char* shownName; // the name the entry and view take
    };
    const Case cases[] = {
        { "room.qjc", false, "room.qjc" },
        { "ROOM2.QJC", false, "ROOM2.QJC" }, // the extension in any letter case
        { "f14_1.qjs", true, "f14_1.qjc" }, // a raw scan under its working file's name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        program.clearBoxes();
        const std::string path = home.file(std::string("scans/") + c.file);
        if (c.raw)
            ASSERT_TRUE(qjstest::sampleScan(14, 1).write(path));
        else
            ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 24, 16));
        EXPECT_EQ(openScan(path), 0);
        DocumentEntry* entry = onlyDocument();
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->getName(), c.shownName);
        EXPECT_EQ(entry->entryType, 106);
        expectViewOnWorkspace(entry);
        EXPECT_EQ(entry->view->getOwnScannerScan(), entry->scannerScan.get());
        ASSERT_NE(entry->bubbleViewer, nullptr);
        EXPECT_EQ(entry->bubbleViewer->getDocument(), entry);
        EXPECT_EQ(entry->bubbleViewer->getThreeDraw(), entry->view);
        EXPECT_EQ(entry->hasImageWindow, 1);
        EXPECT_EQ(entry->fileTime != 0, !c.raw); // the QJC working file of a raw scan does not exist
        EXPECT_EQ(gv->lastScanDir, home.file("scans/"));

        // Dismissing the view closes the document with its viewer.
        entry->view->dismiss();
        EXPECT_TRUE(orvtest::waitFor(allClosed)) << "the document closed";
        EXPECT_EQ(orvFnc->documents.count, 0);
        EXPECT_EQ(currentThreeDraw, nullptr);
        // A raw scan says that it has no offset file; a QJC scan opens
        // without a word.
        if (!c.raw) {
            EXPECT_TRUE(messages.empty()) << messages.front();
        }
    }
}

TEST_F(ScanLoaders, TheFirstFrameOfAScannerScanComesBeforeItsPanorama)
{
    const std::string path = home.file("scans/room.qjc");
    ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 24, 16));
    HeldPanoramas held;
    ThreeDPaints frames;
    // The panorama is held until the test lets it go: the opening returns
    // with its first frame painted all the same.
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 1, 1, 1, 0), 0);
    std::string name = path;
    ASSERT_EQ(setOrvFnc(commandText(&name), 2, 0, 0, 0), 0);
    DocumentEntry* entry = onlyDocument();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(viewShown(entry->view));
    EXPECT_GT(frames.paints, 0) << "the scan's first frame";
    ASSERT_NE(entry->panorama, nullptr);
    ASSERT_TRUE(orvtest::waitFor([&held] { return held.reached.load(); })) << "the panorama is being built";
    EXPECT_FALSE(entry->panorama->isFinished());
    EXPECT_EQ(entry->bubbleViewer, nullptr);

    // Let go, the panorama is built and the bubble viewer opens over it,
    // with the 3D view below it.
    held.released = true;
    ASSERT_TRUE(orvtest::waitFor([entry] { return entry->bubbleViewer != nullptr; })) << "the bubble viewer opens";
    BubbleViewer* viewer = entry->bubbleViewer;
    ASSERT_NE(viewer->getBubbleImage(), nullptr);
    EXPECT_EQ(viewer->getDocument(), entry);
    EXPECT_EQ(viewer->getThreeDraw(), entry->view);
    EXPECT_EQ(entry->hasImageWindow, 1);
    EXPECT_TRUE(entry->panorama->isTaken());
    EXPECT_GT(entry->view->getFrame()->y(), viewer->getFrame()->y());
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    entry->view->dismiss();
    EXPECT_TRUE(orvtest::waitFor(allClosed)) << "the document closed";
}

TEST_F(ScanLoaders, ClosingTheScanOrTheProgramWhileThePanoramaIsBuiltStopsIt)
{
    const struct {
        const char* what;
        std::function<void(DocumentEntry*)> close;
    } cases[] = {
        { "the scan's 3D view dismissed", [](DocumentEntry* entry) { entry->view->dismiss(); } },
        { "the program's closing of its documents", [](DocumentEntry*) { orvFnc->closeAllDocuments(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = home.file("scans/room.qjc");
        ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 24, 16));
        HeldPanoramas held;
        EXPECT_EQ(setOrvFnc(commandValue(0.0), 1, 1, 1, 0), 0);
        std::string name = path;
        ASSERT_EQ(setOrvFnc(commandText(&name), 2, 0, 0, 0), 0);
        DocumentEntry* entry = onlyDocument();
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(orvtest::waitFor([&held] { return held.reached.load(); })) << "the panorama is being built";
        const QDir scans(QString::fromStdString(home.file("scans")));
        EXPECT_EQ(scans.entryList({ QStringLiteral("*.int") }, QDir::Files), QStringList { "room.create.int" });

        c.close(entry);
        EXPECT_TRUE(orvtest::waitFor(allClosed)) << "the document closed";
        // The build stopped, and its unfinished cache went with it.
        EXPECT_TRUE(scans.entryList({ QStringLiteral("*.int") }, QDir::Files).isEmpty());
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    }
}

TEST_F(ScanLoaders, XYZimScanOpensInItsImageWindowAndView)
{
    const std::string path = home.file("scans/wall.XYZim");
    ASSERT_TRUE(writeXYZimScan(path));
    EXPECT_EQ(openScan(path), 0);
    DocumentEntry* entry = onlyDocument();
    ASSERT_NE(entry, nullptr);
    expectViewOnWorkspace(entry);
    EXPECT_EQ(entry->view->getOwnXYZimScan(), &entry->xyzimScan);
    ASSERT_NE(entry->twoDWindow, nullptr);
    EXPECT_EQ(entry->twoDWindow->documentEntry, entry);
    EXPECT_EQ(entry->twoDWindow->getXyzimScan(), &entry->xyzimScan);
    EXPECT_EQ(entry->hasImageWindow, 1);

    // Dismissing the image window closes the document and its view.
    entry->twoDWindow->dismiss();
    EXPECT_TRUE(orvtest::waitFor(allClosed)) << "the document closed";
    EXPECT_EQ(orvFnc->documents.count, 0);
    EXPECT_TRUE(threeDrawClass_c::allViews().empty());
    EXPECT_EQ(activeTwoD, nullptr);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ScanLoaders, AsciiGridScanOpensInAView)
{
    const std::string path = home.file("scans/grid.XYZ");
    ASSERT_TRUE(writeAsciiGrid(path));
    EXPECT_EQ(openScan(path), 0);
    DocumentEntry* entry = onlyDocument();
    ASSERT_NE(entry, nullptr);
    expectViewOnWorkspace(entry);
    EXPECT_EQ(entry->xyzimScan.getWidth() * entry->xyzimScan.getHeight(), 6);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ScanLoaders, DamagedScansGiveTheirMessageAndLeaveNothingBehind)
{
    for (const char* file : { "bad.qjc", "bad.qjs", "bad.XYZim", "bad.xyz", "missing.qjc" }) {
        SCOPED_TRACE(file);
        const std::string path = home.file(std::string("scans/") + file);
        if (std::string(file) != "missing.qjc") {
            ASSERT_TRUE(writeGarbage(path));
        }
        program.clearBoxes();
        EXPECT_EQ(openScan(path), 1);
        EXPECT_TRUE(orvtest::waitFor([this] { return !messages.empty(); })) << "the message is shown";
        EXPECT_EQ(orvFnc->documents.count, 0);
        EXPECT_TRUE(threeDrawClass_c::allViews().empty());
        EXPECT_EQ(currentThreeDraw, nullptr);
        EXPECT_EQ(activeTwoD, nullptr);
    }
}

TEST_F(ScanLoaders, CommandsReachTheOpenedScansView)
{
    const std::string path = home.file("scans/room.qjc");
    ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 24, 16));
    ASSERT_EQ(openScan(path), 0);
    program.clearBoxes();
    // "Capture cloud inside" is a command of model views: the single-scan
    // view refuses it.
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 4001, 0, 0, 0), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Invalid operation on a standalone scan");

    // Without a current view the same command does nothing.
    orvFnc->closeAllDocuments();
    ASSERT_TRUE(orvtest::waitFor(allClosed)) << "the scan closed";
    program.clearBoxes();
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 4001, 0, 0, 0), 0);
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 5017, 1, 0, 0), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ScanLoaders, ClosingAnyWindowOfAScanClosesTheDocumentOnce)
{
    const std::string qjc = home.file("scans/room.qjc");
    ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(qjc), 24, 16));
    ASSERT_EQ(openScan(qjc), 0);
    ASSERT_NE(onlyDocument(), nullptr);
    ASSERT_NE(onlyDocument()->bubbleViewer, nullptr);
    onlyDocument()->bubbleViewer->dismiss();
    EXPECT_TRUE(orvtest::waitFor(allClosed)) << "the document closed";
    EXPECT_EQ(orvFnc->documents.count, 0);
    EXPECT_TRUE(threeDrawClass_c::allViews().empty());

    // The image window dismissed while an operation waits in the scan's 3D
    // view: the operation ends first, then the document goes with the view.
    const std::string xyzim = home.file("scans/wall.XYZim");
    ASSERT_TRUE(writeXYZimScan(xyzim));
    ASSERT_EQ(openScan(xyzim), 0);
    DocumentEntry* entry = onlyDocument();
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->twoDWindow, nullptr);
    threeDrawClass_c* view = entry->view;
    const unsigned long serial = view->getSerial();
    bool viewKeptDuringOperation = false;
    runOnCurrentView(true, true, [&](threeDrawClass_c& v) {
        entry->twoDWindow->dismiss();
        viewKeptDuringOperation = threeDrawClass_c::isLiveView(&v, serial) && orvFnc->documents.count == 1;
        return 1;
    });
    EXPECT_TRUE(viewKeptDuringOperation);
    EXPECT_TRUE(orvtest::waitFor(allClosed)) << "the document went with its view";
    EXPECT_EQ(orvFnc->documents.count, 0);
    EXPECT_FALSE(threeDrawClass_c::isLiveView(view, serial));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ScanLoaders, OptionWindowsOpenFromTheMenuAndTheViewersFrames)
{
    // Options > Global Options opens the window, and again shows it.
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 6004, 0, 0, 0), 0);
    GlobalOptionsPopUp* global = globalOptionsWindow();
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(global->isVisible());
    EXPECT_EQ(global->globalVariables(), gv);
    hideGlobalVariablesPromptBox();

    // The bubble viewer's "Options" opens its 2D options window, which
    // changes the viewer's clipping at once.
    const std::string path = home.file("scans/room.qjc");
    ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 24, 16));
    ASSERT_EQ(openScan(path), 0);
    DocumentEntry* entry = onlyDocument();
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->bubbleViewer, nullptr);
    BubbleViewer* bubble = entry->bubbleViewer;
    bubble->f1();
    Options2DPopUp* window = bubble->popUp.data();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->frame, nullptr);
    EXPECT_TRUE(window->frame->isVisible());
    EXPECT_EQ(window->frame->parentWidget(), getWorkspaceBackground());
    window->ranClipSpinBoxFar->setValue(1234);
    EXPECT_EQ(bubble->rangeClipFar, 1234);
    // Asked again, the same window comes back.
    bubble->f1();
    EXPECT_EQ(bubble->popUp.data(), window);

    // The 3D view's "Options" opens its options window; the standards check
    // brings it to the Points page.
    threeDrawClass_c* view = entry->view;
    ASSERT_NE(view, nullptr);
    view->f3();
    Options3DPopUp* options3D = view->popUp.data();
    ASSERT_NE(options3D, nullptr);
    ASSERT_NE(options3D->getFrame(), nullptr);
    EXPECT_TRUE(options3D->getFrame()->isVisible());
    EXPECT_EQ(options3D->getFrame()->parentWidget(), getWorkspaceBackground());
    EXPECT_FALSE(view->checkStandardSet("No standard set"));
    EXPECT_EQ(view->popUp.data(), options3D);
    EXPECT_EQ(options3D->tabWidget->currentIndex(), Options3DPopUp::pointsTab);
}

TEST_F(ScanLoaders, ImageWindowOpensItsOptionsFromItsFrameMenu)
{
    const std::string path = home.file("scans/wall.XYZim");
    ASSERT_TRUE(writeXYZimScan(path));
    ASSERT_EQ(openScan(path), 0);
    DocumentEntry* entry = onlyDocument();
    ASSERT_NE(entry, nullptr);
    twoDrawClass_c* image = entry->twoDWindow;
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->getFrame(), nullptr);
    QAction* options = nullptr;
    for (QAction* action : image->getFrame()->getMenu()->actions())
        if (action->text() == QStringLiteral("&Options"))
            options = action;
    ASSERT_NE(options, nullptr);
    options->trigger();
    Options2DPopUp* window = image->popUp.data();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->frame->isVisible());
    EXPECT_EQ(window->frame->parentWidget(), getWorkspaceBackground());
    // The clipping changes the window's record at once.
    window->intClipCheckBox->setChecked(true);
    window->intClipSpinBoxHigh->setValue(120);
    EXPECT_EQ(image->intClipHigh, 120);
    // Picked again, the same window comes back.
    options->trigger();
    EXPECT_EQ(image->popUp.data(), window);
}

TEST_F(ScanLoaders, ClosingTheMainWindowDuringAPickEndsThePickBeforeTheViewGoes)
{
    const std::string path = home.file("scans/wall.XYZim");
    ASSERT_TRUE(writeXYZimScan(path));
    ASSERT_EQ(openScan(path), 0);
    DocumentEntry* entry = onlyDocument();
    ASSERT_NE(entry, nullptr);
    threeDrawClass_c* view = entry->view;
    const unsigned long serial = view->getSerial();

    // The user closes the program while a point pick waits for its click,
    // and answers the exit question with Yes (the box's default).
    bool closed = false;
    bool viewKeptDuringPick = false;
    program.clearBoxes();
    QTimer::singleShot(0, [&] {
        closed = mainWindow->close();
        viewKeptDuringPick = threeDrawClass_c::isLiveView(view, serial);
    });
    int runs = 0;
    int status = -1;
    runOnCurrentView(true, true, [&](threeDrawClass_c& v) {
        ++runs;
        Vector3d point;
        v.pickPoint3D(&point, &status);
        return 1;
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(orvFnc, nullptr);
    EXPECT_TRUE(viewKeptDuringPick);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(status, threeDrawClass_c::pickNothing);
    ASSERT_EQ(messages.size(), 1u) << "one question, and no other";
    EXPECT_EQ(messages[0].rfind("Are you sure you wish to exit", 0), 0u) << messages[0];

    // Back in the event loop the view goes, with its document.
    EXPECT_TRUE(orvtest::waitFor([] { return threeDrawClass_c::allViews().empty(); })) << "the view went";
    EXPECT_FALSE(threeDrawClass_c::isLiveView(view, serial));
    EXPECT_TRUE(threeDrawClass_c::allViews().empty());
    EXPECT_EQ(currentThreeDraw, nullptr);
}

// A scan written into a folder that is not there: each of the scan's File
// menu writes says that the folder does not exist and names it, as the
// model's saves do (the XYZ Scan export, which the menu does not offer,
// says the same: its library's tests).
TEST_F(ScanLoaders, WritesIntoAFolderThatIsNotThereSaySo)
{
    const std::string path = home.file("scans/room.qjc");
    ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 24, 16));
    ASSERT_EQ(openScan(path), 0);
    // The Registration task offers the scan's File menu writes.
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
    const std::string gone = home.file("gone");
    const struct {
        const char* action;
        const char* file;
    } writes[] = {
        { "fileSaveAsQJCAction", "room.qjc" },
        { "fileExportASCIIAction", "room.asc" },
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.action);
        program.clearBoxes();
        program.chooseFile(gone + "/" + w.file);
        mainWindow->action(w.action)->trigger();
        ASSERT_TRUE(orvtest::waitFor([this] { return !messages.empty(); })) << "the message is shown";
        EXPECT_EQ(messages.back(), "The folder does not exist\n" + gone) << messages.front();
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(gone)));
    }
}
