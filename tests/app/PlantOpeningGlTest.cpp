// A plant-sized model opened as a user opens it, through the command line
// and File > Open > Model: one progress box from the reading of the report
// to the model's first frame, saying what is happening, with Cancel all the
// way; a Cancel at any stage leaves no part of the model open. Reports of one
// file name named together on the command line open each, their pages told
// apart by their folders.
#include "PlantReport.h"
#include "ProgramFixture.h"

#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "math/Trace.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/GenericListView.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "services/Progress.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <set>
#include <string>
#include <vector>

namespace {

QString samplesFolder() { return QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(); }

// The pipes of the model's world, in its pipe runs, and how many of them
// still have a list to compile.
struct PipeCount {
    int pipes = 0;
    int runs = 0;
    int waiting = 0;
};
PipeCount pipesOf(threeDrawMulti_c* view)
{
    PipeCount count;
    for (ListNode<ThreeDEntity>* n = view->getBaseNode()->getObjectList().head; n; n = n->next) {
        auto* run = dynamic_cast<GenericGroupObjectL*>(n->item);
        if (!run)
            continue;
        count.runs += run->getGroupKind() == GenericGroupObjectL::KindPipework ? 1 : 0;
        for (ListNode<ThreeDEntity>* p = run->getChildList().head; p; p = p->next)
            if (auto* pipe = dynamic_cast<PipeObject*>(p->item)) {
                ++count.pipes;
                count.waiting += pipe->isDisplayListDirty() ? 1 : 0;
            }
    }
    return count;
}

// When Cancel is pressed: as soon as the box says the stage, or while the
// model's view draws a frame after the box said it, the press then waiting
// in the event queue until the frame is done, as a user's press does.
enum class Press { AtOnce, DuringAFrame };

// Watches the progress boxes of an opening: every box shown and every text
// it showed, and presses Cancel in it once its text holds cancelAt.
class OpeningWatcher : public QObject {
public:
    explicit OpeningWatcher(const std::string& cancelAt, Press press = Press::AtOnce)
        : cancelAt(cancelAt)
        , press(press)
    {
        // Every turn of the event loop the box lets through.
        QObject::connect(&timer, &QTimer::timeout, [this] { look(); });
        timer.start(0);
    }
    std::set<const void*> boxes;
    std::vector<std::string> texts;
    bool cancelled = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && cancelButton && !cancelled) {
            QMetaObject::invokeMethod(cancelButton, "click", Qt::QueuedConnection);
            cancelled = true;
        }
        return false;
    }

private:
    void look()
    {
        auto* box = dynamic_cast<ProgressBox*>(theProgressMeter);
        if (!box || !box->isVisible())
            return;
        boxes.insert(box);
        const std::string text = box->labelText().toStdString();
        if (texts.empty() || texts.back() != text)
            texts.push_back(text);
        if (cancelled || cancelButton || cancelAt.empty() || text.find(cancelAt) == std::string::npos)
            return;
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Cancel"))
                cancelButton = button;
        if (!cancelButton)
            return;
        if (press == Press::AtOnce) {
            cancelButton->click();
            cancelled = true;
            return;
        }
        for (ListNode<NamedDocumentEntry>* n = orvFnc->models.head; n; n = n->next)
            if (OglClassP* widget = n->item->view ? n->item->view->getWidget() : nullptr)
                widget->installEventFilter(this);
    }
    std::string cancelAt;
    Press press;
    QPointer<QPushButton> cancelButton;
    QTimer timer;
};

// Whether any text shown holds words.
bool shown(const std::vector<std::string>& texts, const std::string& words)
{
    for (const std::string& text : texts)
        if (text.find(words) != std::string::npos)
            return true;
    return false;
}

// Opens the report as the user does: "command line" or "menu" (File > Open >
// Model with the report chosen in its dialog).
void openAsUser(RunningProgram& program, const std::string& way, const std::string& report)
{
    if (way == "command line") {
        std::string argument = report;
        char program0[] = "orvNT";
        char* argv[] = { program0, argument.data(), nullptr };
        openFilesAtStart(scanCommandLine(2, argv));
        return;
    }
    program.chooseFile(report);
    mainWindow->action("fileOpenModelAction")->trigger();
}

// The browser page's tab text and list header of the model's view.
std::pair<std::string, std::string> pageNames(threeDrawMulti_c* view)
{
    ComponentsBrowserPage* page = view ? view->getBrowserPage() : nullptr;
    if (!page)
        return {};
    QTabWidget* tabs = nullptr;
    for (QWidget* up = page->getPageWidget(); up && !tabs; up = up->parentWidget())
        tabs = qobject_cast<QTabWidget*>(up);
    const std::string tab = tabs ? tabs->tabText(tabs->indexOf(page->getPageWidget())).toStdString() : "";
    const std::string header
        = page->getListView() ? page->getListView()->headerItem()->text(0).toStdString() : std::string();
    return { tab, header };
}

} // namespace

TEST(PlantOpening, OneBoxSaysEachStageAndACancelAtAnyLeavesNoPartOfTheModel)
{
    // Large enough for the box (a report of some 600 KB, 3,000 pipes), small
    // enough for a table of openings.
    constexpr int pipes = 3000;
    struct Case {
        const char* way;
        const char* cancelAt; // "": not cancelled
        Press press = Press::AtOnce;
    };
    const Case cases[] = {
        { "menu", "" },
        { "menu", "Reading the report" },
        { "menu", "Loading pipe-room-plan.dxf" },
        { "command line", "Reading the annotations" },
        { "command line", "Preparing the objects for drawing" },
        { "menu", "Drawing the model" },
        // The first frame of a large model takes a while: a press while
        // it is drawn is heard once it is done.
        { "command line", "Drawing the model", Press::DuringAFrame },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.way) + ", cancelled at: " + c.cancelAt
            + (c.press == Press::DuringAFrame ? " (during a frame)" : ""));
        RunningProgram program;
        const std::string sample = program.copySampleModel(samplesFolder());
        ASSERT_FALSE(sample.empty());
        const std::string report = QFileInfo(QString::fromStdString(sample)).dir().filePath("plant.ovr").toStdString();
        ASSERT_TRUE(writePlantReport(sample, report, pipes));
        const int pagesBefore = int(ComponentsBrowser::instance()->getPages().size());

        {
            OpeningWatcher watcher(c.cancelAt, c.press);
            openAsUser(program, c.way, report);
            ASSERT_TRUE(orvtest::waitFor([] { return theProgressMeter == nullptr; }));
            // One box, from the reading to the first frame, saying what is
            // being done under the report's name.
            EXPECT_EQ(watcher.boxes.size(), 1u);
            ASSERT_FALSE(watcher.texts.empty());
            for (const std::string& text : watcher.texts)
                EXPECT_EQ(text.rfind("Opening plant.ovr", 0), 0u) << text;
            EXPECT_TRUE(shown(watcher.texts, "Reading the report"));
            if (*c.cancelAt) {
                EXPECT_TRUE(watcher.cancelled) << "the box never said: " << c.cancelAt;
            }
        }

        if (!*c.cancelAt) {
            ASSERT_EQ(orvFnc->models.count, 1);
            threeDrawMulti_c* view = orvFnc->models.head->item->view;
            const PipeCount count = pipesOf(view);
            EXPECT_EQ(count.pipes, pipes);
            EXPECT_EQ(count.runs, pipes / plantPipesPerRun);
            EXPECT_EQ(count.waiting, 0) << "lists left for the frames to compile";
            EXPECT_NE(program.log().find("OrvFunctionality::openModel ==> opened " + report), std::string::npos);
            EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
            continue;
        }
        // Nothing of the model stays: no window, no page, no lock on the
        // report; the user is told, and opens it in full at the next try.
        EXPECT_EQ(orvFnc->models.count, 0);
        EXPECT_EQ(int(ComponentsBrowser::instance()->getPages().size()), pagesBefore);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(report + ".olk")));
        EXPECT_EQ(boxesContaining(program.boxes(), "The model " + report + " was not opened: its opening was cancelled."),
            1u)
            << (program.boxes().empty() ? std::string("no box") : program.boxes().front());
        program.clearBoxes();
        openAsUser(program, c.way, report);
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 1 && theProgressMeter == nullptr; }));
        EXPECT_EQ(pipesOf(orvFnc->models.head->item->view).pipes, pipes);
    }
}

TEST(PlantOpening, TwoHundredThousandPipesFromTheCommandLineAreShownWithTheirRuns)
{
    constexpr int pipes = 200000;
    RunningProgram program;
    const std::string sample = program.copySampleModel(samplesFolder());
    ASSERT_FALSE(sample.empty());
    const std::string report = QFileInfo(QString::fromStdString(sample)).dir().filePath("p200k.ovr").toStdString();
    ASSERT_TRUE(writePlantReport(sample, report, pipes));

    OpeningWatcher watcher("");
    // What the opening writes to the terminal: a few lines, not a line or
    // four for every pipe.
    testing::internal::CaptureStdout();
    openAsUser(program, "command line", report);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_LT(console.size(), 4096u) << console.substr(0, 2000);
    ASSERT_EQ(orvFnc->models.count, 1);
    EXPECT_EQ(theProgressMeter, nullptr);
    EXPECT_EQ(watcher.boxes.size(), 1u);
    for (const char* stage : { "Reading the report", "Loading pipe-room-plan.dxf", "Reading the annotations",
             "Preparing the objects for drawing", "Drawing the model" })
        EXPECT_TRUE(shown(watcher.texts, stage)) << stage;
    const PipeCount count = pipesOf(orvFnc->models.head->item->view);
    EXPECT_EQ(count.pipes, pipes);
    EXPECT_EQ(count.runs, pipes / plantPipesPerRun);
    // Compiled with the box's progress: the frames only draw.
    EXPECT_EQ(count.waiting, 0);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
}

TEST(PlantOpening, TheTracesOfEveryPipeGoToTheRunLogWhenTheirFlagAsksForThem)
{
    constexpr int pipes = 400;
    for (const bool traced : { false, true }) {
        SCOPED_TRACE(traced ? "model entity traces on" : "model entity traces off");
        RunningProgram program;
        const std::string sample = program.copySampleModel(samplesFolder());
        ASSERT_FALSE(sample.empty());
        const std::string report = QFileInfo(QString::fromStdString(sample)).dir().filePath("plant.ovr").toStdString();
        ASSERT_TRUE(writePlantReport(sample, report, pipes));
        modelEntityDebug = traced;
        testing::internal::CaptureStdout();
        openAsUser(program, "menu", report);
        const bool opened = orvtest::waitFor([] { return orvFnc->models.count == 1 && theProgressMeter == nullptr; });
        const std::string console = testing::internal::GetCapturedStdout();
        modelEntityDebug = false;
        ASSERT_TRUE(opened);
        EXPECT_LT(console.size(), 4096u) << console.substr(0, 2000);
        // A line for each pipe drawn (the plant's and the sample's own), in
        // the run log, while asked for.
        const std::string log = program.log();
        size_t lines = 0;
        for (size_t at = log.find("PipeObject::compileDisplayList ==> start "); at != std::string::npos;
             at = log.find("PipeObject::compileDisplayList ==> start ", at + 1))
            ++lines;
        if (traced)
            EXPECT_GE(lines, size_t(pipes));
        else
            EXPECT_EQ(lines, 0u);
    }
}

TEST(PlantOpening, ReportsOfOneNameOnTheCommandLineOpenEachTheirPagesNamingTheirFolders)
{
    RunningProgram program;
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    const std::string a = program.copySampleModel(samplesFolder(), site.filePath(QStringLiteral("a")));
    const std::string b = program.copySampleModel(samplesFolder(), site.filePath(QStringLiteral("b")));
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    const std::string notes = site.filePath(QStringLiteral("notes.txt")).toStdString();
    std::vector<std::string> arguments = { "orvNT", a, "-t", b, notes };
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    openFilesAtStart(scanCommandLine(int(arguments.size()), argv.data()));
    traceStandardsTables = false;

    ASSERT_EQ(orvFnc->models.count, 2);
    std::set<std::string> opened;
    for (ListNode<NamedDocumentEntry>* n = orvFnc->models.head; n; n = n->next) {
        threeDrawMulti_c* view = n->item->view;
        opened.insert(view->getModelFileName());
        // The tab and the header say which folder each model is of, as the
        // window's title does.
        const QString folder = QFileInfo(QString::fromStdString(view->getModelFileName())).absolutePath();
        const auto [tab, header] = pageNames(view);
        EXPECT_EQ(header, view->shownModelName());
        EXPECT_NE(header.find(" in "), std::string::npos) << header;
        EXPECT_EQ(tab, pageTabLabel(header));
        EXPECT_NE(tab.find(QDir(folder).dirName().toStdString()), std::string::npos) << tab;
    }
    EXPECT_EQ(opened, (std::set<std::string> { a, b }));
    // What is no scan or report is named, not passed over.
    EXPECT_EQ(boxesContaining(program.boxes(), "were not opened: they are neither scans (.qjc, .qjs) nor model "
                                               "reports (.ovr).\n"
            + notes),
        1u)
        << (program.boxes().empty() ? std::string("no box") : program.boxes().front());

    // Once one goes, the other's page shows its plain name again.
    threeDrawMulti_c* first = orvFnc->models.head->item->view;
    first->setModified(false);
    first->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 1; }));
    threeDrawMulti_c* other = orvFnc->models.head->item->view;
    EXPECT_EQ(pageNames(other), std::make_pair(pageTabLabel("pipe-room.ovr"), std::string("pipe-room.ovr")));
}
