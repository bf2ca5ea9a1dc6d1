/*
 * Writes small scan files and supplies the fakes that stand between scan nodes and the
 * application. A FixtureScan fills itself with computed data and writeQjcScan streams it to disk.
 * The view, browser and window fakes record each request in fields or logs that a test reads
 * afterwards. ScanNodeTest ties them together: SetUp installs the fakes as global hooks before it
 * builds the scene, and TearDown destroys the scene before it takes them out. The hooks, message
 * callbacks and gv are process-wide, so what is installed at one end must be undone at the other.
 */
#include "model/ScanNodeFixture.h"

#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/SceneTreeState.h"
#include "targets/BrowserEntryBase.h"
#include "targets/Target.h"
#include "scanfiles/ScanFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ScanParameter.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextEdit>

#include <cstdint>
#include <cstring>

namespace scannode {

namespace {
// A scanner scan made in memory: both layers, one record per column.
class FixtureScan : public ScanFile {
public:
    void build(int columns, int rows, int scannerType)
    {
        width = columns;
        height = rows;
        hasRangeFlag = 1;
        hasIntensityFlag = 1;
        rangeOffsetApplied = 1;
        intensity.createRaw(columns, rows, 0);
        range.createRaw(columns, rows, 0);
        // One column buffer serves both layers: it is filled and handed to range, then refilled
        // for intensity.
        std::vector<std::uint16_t> values(static_cast<size_t>(rows));
        for (int c = 0; c < columns; ++c) {
            // The steps of 37 per column and 11 per row make neighbouring samples differ, so
            // swapped axes show up: column 2, row 3 holds 1000 + 74 + 33 = 1107. The cast keeps 16
            // bits, which the small sizes used here stay well below.
            for (int r = 0; r < rows; ++r)
                values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(1000 + 37 * c + 11 * r);
            range.setLine(c, values.data());
            for (int r = 0; r < rows; ++r)
                values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(100 + c + r);
            intensity.setLine(c, values.data());
        }
        // Compression comes after the last setLine, when both layers hold all their columns.
        range.compressAll();
        intensity.compressAll();
        lineInfo.assign(static_cast<size_t>(columns), LineInfo());
        for (int c = 0; c < columns; ++c) {
            LineInfo& info = lineInfo[static_cast<size_t>(c)];
            info.value[0] = rows;
            info.value[2] = elevationCountsPerTurn / 2;
            info.value[3] = 1000 + 7 * c;
        }
        combinedMask.create("fixture", DrawMask, columns, rows);
        // An empty parameter block (preamble and end record) with room for
        // the scanner type and the column count.
        delete[] parameterBlock;
        // The trailing parentheses zero the whole block, so bytes 8 and 9 are the only ones set
        // when it is walked below.
        parameterBlockSize = 8192;
        parameterBlock = new unsigned char[parameterBlockSize]();
        parameterBlock[8] = 0xff;
        parameterBlock[9] = 0xff;
        parameters.clear();
        // The walk refills the parameter list from the new block and gives the end index. It
        // precedes the setParamInt calls, which add to that state.
        parameterEndIndex = walkParameterBlock(parameterBlock, parameterBlockSize, parameters);
        setParamInt(1, scannerType);
        // Integer division: 24 columns store 12, and so do 25.
        setParamInt(4, columns / 2);
        const char* names[] = { "alpha", "bravo", "charlie" };
        for (int i = 0; i < 3; ++i) {
            // The coordinates run on through the three targets: i = 1 gives (4, 5, 6), with pixel
            // (3, 4).
            Target t(names[i], Vector3d(1 + 3 * i, 2 + 3 * i, 3 + 3 * i), Vector3d(0, 0, 0), false);
            t.hasOrientation = false;
            t.pixelX = 2.0f + i;
            t.pixelY = 3.0f + i;
            targets.insert(t);
        }
    }
};
} // namespace

bool writeQjcScan(const QString& path, int columns, int rows, int scannerType)
{
    // The result is not checked here, because a folder that could not be made shows up as a failed
    // open below.
    QDir().mkpath(QFileInfo(path).path());
    FixtureScan scan;
    scan.build(columns, rows, scannerType);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream stream(&file);
    return scan.writeQJC(stream, {}, 2);
}

} // namespace scannode

// ---- view ----

void FakeScanViewHooks::forgetLoadedScan(ScanObject* scan)
{
    // addLoadedScan does not look for duplicates, so this removes each occurrence of the scan, not
    // just the first.
    loadedScans.erase(std::remove(loadedScans.begin(), loadedScans.end(), scan), loadedScans.end());
}

void FakeScanViewHooks::setCameraMatrices(const double* rotation, const double* translation)
{
    // The sizes come from the member arrays, so both arguments must point to 16 doubles. This
    // override keeps the matrices in the hooks object and leaves the FakeView's camera as it was.
    std::memcpy(cameraRotation, rotation, sizeof cameraRotation);
    std::memcpy(cameraTranslation, translation, sizeof cameraTranslation);
}

// ---- browser ----

namespace {
// Packs an item number into a pointer that serves as a handle only and must not be dereferenced;
// itemNumber turns it back.
EntityListViewItem* itemOf(long n) { return reinterpret_cast<EntityListViewItem*>(std::uintptr_t(n)); }
} // namespace

EntityListViewItem* FakeScanBrowser::newItem(int type)
{
    // Items and rows draw on the same counter, so a number identifies one or the other across all
    // the maps.
    const long n = nextItem++;
    types[n] = type;
    return itemOf(n);
}

EntityListViewItem* FakeScanBrowser::createRow(BrowserEntryBase& entry)
{
    // A row goes under a parent entry, a scan node or into a list view.
    if (!entry.parentEntry() && !entry.parentNode() && !entry.listView())
        return nullptr;
    const long n = nextItem++;
    // rowsMade is a history that outlives the row, while destroyRow erases the entry in texts.
    rowsMade.push_back(entry.getName());
    texts[n] = entry.getName();
    return itemOf(n);
}

void FakeScanBrowser::destroyRow(EntityListViewItem* row)
{
    texts.erase(itemNumber(row));
    FakeWindowHooks::destroyRow(row);
}

void FakeScanBrowser::setItemText(EntityListViewItem* item, int column, const std::string& text)
{
    // Text for the other columns is dropped.
    if (column == 0)
        texts[itemNumber(item)] = text;
}

int FakeScanBrowser::getItemType(const EntityListViewItem* item)
{
    // Uses find so that asking about an unknown item does not add it to the map; such an item has
    // type 0.
    const auto it = types.find(itemNumber(item));
    return it == types.end() ? 0 : it->second;
}

void FakeScanBrowser::setItemLoaded(EntityListViewItem* item, bool isLoaded)
{
    loaded[itemNumber(item)] = isLoaded;
    const bool loaded = isLoaded;
    // An unknown item gets an entry of type 0 here and then becomes 102 or 103. Other types stay,
    // so a viewpoint's 125 survives being marked loaded.
    int& type = types[itemNumber(item)];
    if (type == 102 || type == 103 || type == 0)
        type = loaded ? 102 : 103;
}

void FakeScanBrowser::setNodeItemMissing(EntityListViewItem* item, bool, bool isMissing)
{
    missing[itemNumber(item)] = isMissing;
}

void FakeScanBrowser::makeNodeItems(RotVkNode& node)
{
    // A node that already has an item keeps it, so repeated calls use up no numbers.
    if (!node.getTreeObject())
        node.setTreeObject(newItem(node.getLevel() == 1 ? 125 : 103));
}

FakeScanViewHooks::FakeScanViewHooks()
{
    // The store is given pointers to fields of this object, so a test can read the counts and
    // change the save answer after the document has taken ownership.
    auto store = std::make_unique<RecordingAnnotationStore>();
    store->saves = &annotationSaves;
    store->saveAnswer = &annotationsSave;
    store->renames = &annotationRenames;
    document.setAnnotationStore(std::move(store));
    document.setKeepsAnnotations(true);
    document.setPlanSource(this);
    document.addChangeListener(this, [this] {
        // Changes that leave the document unmodified, such as a reset of its modified state, are
        // not counted.
        if (document.isModified())
            ++modifiedMarks;
    });
}

// The listener captures this and is registered under the same pointer, so it must go before the
// counter it increments.
FakeScanViewHooks::~FakeScanViewHooks() { document.removeChangeListener(this); }

void FakeScanViewHooks::setThreshold(double metres)
{
    bool angular = false;
    // Called only to fetch the current angular switch, which is then passed back unchanged with
    // the new threshold.
    document.registrationThreshold(angular);
    document.setRegistrationThreshold(metres, angular);
}

void FakeScanViewHooks::setAngular(bool on)
{
    bool angular = false;
    // The reverse of setThreshold: the stored value is kept, the old switch is read and discarded.
    document.setRegistrationThreshold(document.registrationThreshold(angular), on);
}

void FakeScanViewHooks::writePlanElements(std::string& out)
{
    for (const ReportPlanRecord& plan : plans)
        writePlanElement(out, plan);
}

void FakeScanViewHooks::addHookedPlan(const ReportPlanRecord& plan) { plans.push_back(plan); }

// ---- windows ----

void FakeScanWindow::getFrameGeometry(int& outX, int& outY, int& outWidth, int& outHeight) const
{
    outX = x;
    outY = y;
    outWidth = width;
    outHeight = height;
}

void FakeScanWindow::moveFrame(int newX, int newY)
{
    x = newX;
    y = newY;
    // Moving a 2D window to 10, 20 logs "moved 2D 10,20".
    log_->push_back("moved " + kind_ + " " + std::to_string(newX) + "," + std::to_string(newY));
}

void FakeScanWindow::centreOn(const Vector3d& position, int column, int row)
{
    // Only x of the position is logged, cut to an integer: x = 4.7, column 3, row 5 gives "centred
    // 2D 4 3,5".
    log_->push_back("centred " + kind_ + " " + std::to_string(int(position.x)) + " " + std::to_string(column) + ","
        + std::to_string(row));
}

void FakeScanWindow::setScanTransform(const double* matrix) { std::memcpy(scanTransform, matrix, sizeof scanTransform); }

bool FakeScanWindows::getWorkspaceGeometry(WorkspaceGeometry& out)
{
    // The geometry is filled in even when the answer is false.
    out = space;
    return haveSpace;
}

ScanNodeWindow* FakeScanWindows::openTwoDWindow(const TwoDWindowRequest& request)
{
    twoDRequests.push_back(request);
    log.push_back("opened 2D " + request.title);
    // Nothing here keeps the window, so whoever asked for it must delete it. It writes to this
    // object's log until its destructor, so the log has to outlive it.
    return new FakeScanWindow(&log, "2D");
}

ScanNodeWindow* FakeScanWindows::openBubbleWindow(const BubbleWindowRequest& request)
{
    bubbleRequests.push_back(request);
    // The request is recorded before the refusal, so a test can still see the attempt, but no
    // "opened" line is logged.
    if (failBubble)
        return nullptr;
    const std::string kind = request.imageStyle ? "image bubble" : "bubble";
    log.push_back("opened " + kind);
    return new FakeScanWindow(&log, kind);
}

// ---- questions ----

std::vector<std::string> QuestionLog::asked;
std::vector<int> QuestionLog::kinds;
std::vector<int> QuestionLog::answers;

int QuestionLog::answer(const char* text, int kind)
{
    asked.push_back(text ? text : "");
    kinds.push_back(kind);
    // Answers are used up from the front: with 0 and 1 queued, the first question gets 0, the
    // second 1, and later ones the default 1.
    if (answers.empty())
        return 1;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
}

namespace {
// The callbacks are plain functions without access to the fixture, so this points to the running
// test's list and is null between tests.
std::vector<std::string>* scanFileMessageLog = nullptr;
int recordScanFileMessage(const char* text, int)
{
    if (scanFileMessageLog)
        scanFileMessageLog->push_back(text ? text : "");
    return 1;
}
} // namespace

// ---- the fixture ----

void ScanNodeTest::SetUp()
{
    // A failure returns from SetUp at once, before a hook is installed, and the test body does not
    // run.
    ASSERT_TRUE(home.isValid());
    setSceneViewLayer(&viewHooks);
    // Both hook sets get the same object, so tree items and entry rows end up in the same maps.
    setModelWindowHooks(&browser);
    setBrowserEntryHooks(&browser);
    setScanWindowHooks(&windows);
    // The scan nodes' answers to their targets, as start-up installs them.
    setScanNodeHooks(&scanNodeTargetHooks());
    rotVkSetMsgFunction(&QuestionLog::answer);
    QuestionLog::asked.clear();
    QuestionLog::kinds.clear();
    QuestionLog::answers.clear();
    scanFileMessageLog = &scanFileMessages;
    ScanFile::setScanFileMessageCallback(&recordScanFileMessage);
    setScannerScanMessageCallback(&recordScanFileMessage);
    scanFilePromptsEnabled = true;
    loadScanReady = true;

    gv = new GlobalVariables;
    gv->loadOptions();
    searchA = folder("scansA");
    searchB = folder("scansB");
    gv->addSearchPath(searchA);
    gv->addSearchPath(searchB);
    // The locator's caches outlast a test, so results from an earlier test's folders must not
    // answer for these.
    clearFileLocatorCaches();
    resetMissingFileSearch();
    dontWarnMultipleFiles = false;

    status = std::make_unique<QTextEdit>();
    setStatusTextField(status.get());

    // Built after the hooks are in place, so calls made while nodes are constructed reach the
    // fakes.
    scene = makeMultiModelScene();
    viewHooks.currentView = asView(scene->view);
    viewpoint = scene->addViewpoint("site");
    viewpoint->setTreeObject(browser.newItem(125));
}

void ScanNodeTest::TearDown()
{
    // The scene goes first, while the hooks, the status field and gv still exist for calls made
    // during node destruction.
    scene.reset();
    // Detached before the widget is deleted, or the global would be left pointing to a dead
    // widget.
    setStatusTextField(nullptr);
    status.reset();
    setSceneViewLayer(nullptr);
    setModelWindowHooks(nullptr);
    setBrowserEntryHooks(nullptr);
    setScanWindowHooks(nullptr);
    setScanNodeHooks(nullptr);
    ScanFile::setScanFileMessageCallback(nullptr);
    setScannerScanMessageCallback(nullptr);
    scanFileMessageLog = nullptr;
    rotVkSetMsgFunction(rotVkConsoleMessage);
    delete gv;
    gv = nullptr;
    clearFileLocatorCaches();
    resetMissingFileSearch();
}

std::string ScanNodeTest::folder(const std::string& relative) const
{
    // mkpath also makes the folders in between and succeeds when the folder already exists, so
    // repeated calls do no harm.
    QDir(QString::fromStdString(home.path())).mkpath(QString::fromStdString(relative));
    return home.file(relative);
}

std::string ScanNodeTest::writeScan(const std::string& relativePath, int columns, int rows, int scannerType)
{
    const std::string path = home.file(relativePath);
    // A failed write marks the test as failed but does not stop it; the path is returned either
    // way.
    EXPECT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), columns, rows, scannerType)) << path;
    // A lookup made before the file existed may have been cached as a miss.
    clearFileLocatorCaches();
    return path;
}

ImageNode* ScanNodeTest::addScanNode(RotVkNode* parent, const std::string& name)
{
    auto* node = new ImageNode(asView(scene->view), parent, "ImageNode");
    node->setName(name.c_str());
    // Because the item is set here, makeNodeItems leaves the node alone; setItemLoaded later
    // switches the 103 to 102.
    node->setTreeObject(browser.newItem(103));
    return node;
}

std::string ScanNodeTest::statusLine() const { return status->toPlainText().toStdString(); }
