// The single-scan view's ASCII and scan exports, read back with the
// program's own readers.
#include "tests/view3d/SingleViewFixture.h"

#include "model/scenetree/ScanWindowHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ScanCallbacks.h"
#include "view3d/ThreeDrawCommands.h"

#include <QFile>
#include <QFileInfo>

#include <string>
#include <utility>
#include <vector>

namespace {

// What the view said last and what it is answered next. The callback and the tests share these
// file-level variables, so SetUp clears them before each test, and a test that checks several
// exports in a row clears viewMessages between them.
std::vector<std::string> viewMessages;
int viewAnswer = 1;
// Stands in for the message box: it records the text and answers at once with viewAnswer. A null
// text is kept as an empty string, because a std::string can't be built from a null pointer.
int keepViewMessage(const char* text, int)
{
    viewMessages.emplace_back(text ? text : "");
    return viewAnswer;
}

int scanAnswer = 1;
int answerScanQuestion(const char*, int) { return scanAnswer; }

// The points an ASCII file holds, read with the ASCII point reader.
std::vector<Vector3f> readAsciiBack(const std::string& path)
{
    XYZimScan back;
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so
    // don't compile in a function that returns one. After a failed import the loop below still
    // runs on whatever the reader holds.
    EXPECT_EQ(15, back.importAsciiPoints(path, 1.0));
    std::vector<Vector3f> points;
    for (int i = 0; i < back.getWidth() * back.getHeight(); ++i) {
        Vector3f p;
        // Pixels for which getPoint gives no point are skipped, so the result lists only real
        // points, in pixel order.
        if (back.getPoint(i, p))
            points.push_back(p);
    }
    return points;
}

// Compares order as well as values: point i of the file must be point i of the scan, within 1e-4
// on each axis, as the coordinates have been through text.
void expectSamePoints(const std::vector<Vector3f>& expected, const std::vector<Vector3f>& got)
{
    // A difference in length ends the helper here, before the loop could index past the end of
    // got. It ends only the helper; the calling test goes on.
    ASSERT_EQ(expected.size(), got.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(expected[i].x, got[i].x, 1e-4) << i;
        EXPECT_NEAR(expected[i].y, got[i].y, 1e-4) << i;
        EXPECT_NEAR(expected[i].z, got[i].z, 1e-4) << i;
    }
}

class FakeWindow : public ScanNodeWindow {
public:
    void getFrameGeometry(int& x, int& y, int& width, int& height) const override { x = y = width = height = 0; }
    void showRestored() override { }
    void moveFrame(int, int) override { }
    void raiseFrame() override { }
};

// A document that shows the scan in a 2D window and a bubble window.
class FakeDocument : public SingleScanDocument {
public:
    std::string getDocumentName() const override { return "scan"; }
    // The getter is const but must hand out a non-const window, hence the cast. Both getters give
    // the same object, which belongs to the document.
    ScanNodeWindow* getTwoDWindow() const override { return const_cast<FakeWindow*>(&window); }
    ScanNodeWindow* getBubbleWindow() const override { return const_cast<FakeWindow*>(&window); }
    void destroyDocument() override { }
    FakeWindow window;
};

// Adds to the base fixture's view and scan the two message callbacks, so that questions asked
// during an export are answered by the test. The callbacks found in SetUp are kept and put back in
// TearDown, since they outlive a single test.
class SingleViewExport : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        savedView = threeDrawClass_c::getThreeDrawMessageFunction();
        threeDrawClass_c::setThreeDrawMessageFunction(keepViewMessage);
        savedScan = setXYZimMessageCallback(answerScanQuestion);
        viewMessages.clear();
        viewAnswer = 1;
        scanAnswer = 1;
    }
    void TearDown() override
    {
        // The view is parted from the document before the base TearDown deletes it, so its
        // destruction runs with no document attached. A test that never set one loses nothing by
        // this.
        view->setDocumentEntry(nullptr);
        threeDrawClass_c::setThreeDrawMessageFunction(savedView);
        setXYZimMessageCallback(savedScan);
        SingleScanViewTest::TearDown();
    }

    // The valid points of the scan in the writer's order: rows, then columns.
    std::vector<Vector3f> scanPoints(const CloudMask* only = nullptr)
    {
        std::vector<Vector3f> points;
        for (int r = 0; r < scan->getHeight(); ++r)
            for (int c = 0; c < scan->getWidth(); ++c) {
                Vector3f p;
                // Mind the argument order: contains and isPixelValid take row then column,
                // getPoint takes column then row. On a scan that isn't square, a swap would read
                // other pixels or run out of range.
                if ((!only || only->contains(r, c)) && scan->isPixelValid(r, c) && scan->getPoint(c, r, p))
                    points.push_back(p);
            }
        return points;
    }

    threeDrawClass_c::MessageFunction savedView = nullptr;
    ScanMessageCallback savedScan = nullptr;
    FakeDocument document;
};

} // namespace

TEST_F(SingleViewExport, AsciiExportOfAScannerScanReadsBackAsItsPointsAndThenItsCloud)
{
    const std::string path = home.file("scans/room.asc");
    // The export returns 0 here, but also when the user declines and when the file can't be
    // written, as the later checks show. The result is therefore judged by the file and the
    // messages, not by this value.
    EXPECT_EQ(0, view->exportActiveCloudsAscii(path));
    const std::vector<Vector3f> all = scanPoints();
    // Guards the comparison below against passing on an empty or nearly empty scan.
    ASSERT_GT(all.size(), 100u);
    expectSamePoints(all, readAsciiBack(path));
    // The user was told what is written.
    EXPECT_EQ(viewMessages,
        std::vector<std::string> { "There are no active clouds present.\nThe whole Scan or "
                                   "selected Partial will be exported as ASCII points." });
    viewMessages.clear();

    // With a visible cloud only the cloud's pixels are written.
    auto* cloud = new CloudMask(3, 2, 6, 5, scan->getWidth(), scan->getHeight());
    // Rows 2 to 6 and columns 3, 5 and 7 make 15 pixels in a box of 6 x 5 = 30. A writer that took
    // the box instead of the mask would give too many points.
    for (int r = 2; r < 7; ++r)
        for (int c = 3; c < 9; c += 2)
            cloud->add(r, c);
    cloud->recount();
    cloud->setVisible(true);
    cloud->attachToScannerScan(scan->getCloudHost());
    // Without an active cloud the export would take the whole scan, so this is settled before the
    // file is looked at.
    ASSERT_EQ(1, scan->countActiveClouds());
    EXPECT_EQ(0, view->exportActiveCloudsAscii(path));
    const std::vector<Vector3f> inCloud = scanPoints(cloud);
    ASSERT_FALSE(inCloud.empty());
    expectSamePoints(inCloud, readAsciiBack(path));
    EXPECT_EQ(viewMessages,
        std::vector<std::string> { "There are active clouds present.\nThese will be exported as ASCII points." });

    // Declined, nothing is written over the file.
    const QByteArray before = [&] {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The cloud is hidden as well as the answer set to 0: an export that ignored the answer would
    // now write the whole scan, which differs from the cloud's points already in the file. With
    // the cloud still visible, the same bytes would be written and the comparison would prove
    // nothing.
    viewAnswer = 0;
    cloud->setVisible(false);
    EXPECT_EQ(0, view->exportActiveCloudsAscii(path));
    QFile after(QString::fromStdString(path));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(before, after.readAll());
}

TEST_F(SingleViewExport, AnExportThatCannotBeWrittenSaysSoAndLeavesNoFile)
{
    const std::string path = home.file("no/such/folder/room.asc");
    EXPECT_EQ(0, view->exportActiveCloudsAscii(path));
    // The first message is the notice of what will be exported, the second the failure. The size
    // is asserted because back() on an empty vector is undefined.
    ASSERT_EQ(2u, viewMessages.size());
    // The folder is not there: that is what the user is told, not that the
    // file is protected.
    EXPECT_EQ("The folder does not exist\n" + home.file("no/such/folder"), viewMessages.back());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".partial")));
}

TEST_F(SingleViewExport, ALinkPlantedBesideTheTargetIsNotFollowed)
{
    // Someone who can write into the folder leaves links under the names an
    // export might use for its unfinished file; the file they point at is
    // not the export's to touch.
    const std::string path = home.file("scans/room.asc");
    const QString victim = QString::fromStdString(home.file("victim.txt"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    // Two targets for two writers: the plain path goes through the ASCII export, the .ptx one
    // through the PTX export, each with its own link in place beforehand.
    for (const std::string& target : { path, path + ".ptx" }) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(QFile::link(victim, QString::fromStdString(target + ".partial")));
        if (target == path) {
            EXPECT_EQ(0, view->exportActiveCloudsAscii(target));
            // What is written is said, and nothing else.
            ASSERT_EQ(viewMessages.size(), 1u);
            // rfind with position 0 can match only at the start of the text, so this is a test for
            // the prefix.
            EXPECT_EQ(viewMessages[0].rfind("There are no active clouds present.", 0), 0u);
            // Emptied so that the check after the branches can demand silence from both exports
            // alike.
            viewMessages.clear();
        } else
            EXPECT_EQ(1, view->exportScansPtx(target, 0));
        // gtest evaluates the streamed part only when the check fails, so front() is never called
        // on an empty vector.
        EXPECT_TRUE(viewMessages.empty()) << viewMessages.front();
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("keep me\n"));
        // Had the link itself been renamed to the target, its content could still look right
        // through the link. So the target must be a file of its own, and not an empty one.
        EXPECT_FALSE(QFileInfo(QString::fromStdString(target)).isSymLink());
        EXPECT_GT(QFileInfo(QString::fromStdString(target)).size(), 0);
    }
    expectSamePoints(scanPoints(), readAsciiBack(path));
}

TEST_F(SingleViewExport, ScanExportNeedsTheBubbleWindowAndReadsBack)
{
    const std::string path = home.file("scans/copy.qjc");
    // No document entry is set yet, so there is no bubble window. The call returns 0 here as it
    // does on success below; only the missing file tells the two apart.
    EXPECT_EQ(0, view->exportScanImage(path));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "nothing to write without the bubble window";

    view->setDocumentEntry(&document);
    EXPECT_EQ(0, view->exportScanImage(path));
    ASSERT_TRUE(QFile::exists(QString::fromStdString(path)));
    ScannerScan back;
    ASSERT_EQ(27, back.openScan(path, {}, false, 24.0f));
    ASSERT_EQ(scan->getWidth(), back.getWidth());
    ASSERT_EQ(scan->getHeight(), back.getHeight());
    for (int r = 0; r < scan->getHeight(); ++r)
        for (int c = 0; c < scan->getWidth(); ++c) {
            // Validity is asserted, so the first pixel that differs ends the test, while differing
            // intensities are all reported. The first call takes row then column, the second
            // column then row.
            ASSERT_EQ(scan->isPixelValid(r, c), back.isPixelValid(r, c)) << r << " " << c;
            EXPECT_EQ(scan->getIntensity(c, r), back.getIntensity(c, r)) << r << " " << c;
        }
}

TEST_F(SingleViewExport, XYZimSaveOffersTheSelectedPartialAndRefusesWhenTold)
{
    // An image of 12 x 8 points whose intensity names its pixel.
    auto image = std::make_unique<XYZimScan>();
    ASSERT_TRUE(image->allocateImage(12, 8, true, false, true));
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 12; ++c) {
            image->xyzLayer()[r * 12 + c] = Vector3f(0.1f * c, 2.0f, 0.1f * r);
            // Both layers are stored row by row. The value 100 * r + c is unique because columns
            // stay below 100: row 3, column 5 gives 305.
            image->intensityLayer()[r * 12 + c] = static_cast<uint16_t>(100 * r + c);
        }
    const std::string imagePath = home.file("scans/plane.XYZim");
    image->setFileName(imagePath);
    auto* xyzimView = new threeDrawSingle_c(nullptr);
    xyzimView->setModelFileName(imagePath.c_str());
    ASSERT_TRUE(waitForGl(*xyzimView));
    xyzimView->attachScan(image.get());
    // threeDrawSaveXYZim is given only a path, so the new view has to be the current one before
    // the cases run.
    ASSERT_EQ(currentThreeDraw, xyzimView);

    // One save: the partials selected, the answer given to the question, and the size and question
    // expected. A null question means that none may be asked.
    struct Case {
        std::vector<XYZimPartial> partials;
        int answer;
        int width; // of the file written; 0 for none
        int height;
        const char* question;
    };
    const char* one = "A Partial is selected.\nDo you wish to save just this Partial?";
    const char* several = "More than one Partial has been selected.\nYou may save the whole image";
    // A partial's end column and row are not written: (3, 2, 8, 6) gives 8 - 3 = 5 columns and 6 -
    // 2 = 4 rows. With one partial, answer 1 saves it and 2 saves the whole image; with several, 0
    // saves nothing and 1 the whole image.
    const std::vector<Case> cases = {
        { {}, 1, 12, 8, nullptr },
        { { XYZimPartial(3, 2, 8, 6) }, 1, 5, 4, one },
        { { XYZimPartial(3, 2, 8, 6) }, 2, 12, 8, one },
        { { XYZimPartial(3, 2, 8, 6), XYZimPartial(0, 0, 2, 2) }, 0, 0, 0, several },
        { { XYZimPartial(3, 2, 8, 6), XYZimPartial(0, 0, 2, 2) }, 1, 12, 8, several },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& test = cases[i];
        // The image is shared by all cases, so the partials of the case before must go first.
        image->clearPartials();
        for (const XYZimPartial& p : test.partials)
            image->addPartial(p.column0, p.row0, p.column1, p.row1);
        viewMessages.clear();
        viewAnswer = test.answer;
        const std::string path = home.file("scans/saved" + std::to_string(i) + ".XYZim");
        threeDrawSaveXYZim(path);
        if (test.question) {
            ASSERT_EQ(1u, viewMessages.size());
            EXPECT_EQ(test.question, viewMessages.front());
        } else {
            EXPECT_TRUE(viewMessages.empty());
        }
        if (test.width == 0) {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
            continue;
        }
        XYZimScan back;
        ASSERT_EQ(ScanReadOk, back.readXYZimFile(path));
        ASSERT_EQ(test.width, back.getWidth());
        ASSERT_EQ(test.height, back.getHeight());
        // The file's top-left pixel is the partial's (or the image's).
        const int c0 = test.width == 12 ? 0 : test.partials[0].column0;
        const int r0 = test.width == 12 ? 0 : test.partials[0].row0;
        for (int r = 0; r < test.height; ++r)
            for (int c = 0; c < test.width; ++c)
                ASSERT_EQ(100 * (r + r0) + c + c0, back.intensityLayer()[r * test.width + c]) << r << " " << c;
    }
    // The view goes before image, which it shows and which lives until the end of the test. Then
    // the current view is set back to the fixture's, so that it doesn't point at the deleted one.
    xyzimView->setDocumentEntry(nullptr);
    delete xyzimView;
    flushDeferredDeletes();
    currentThreeDraw = view;
}
