// Stored view sequences of a bubble view: recording from the keyboard,
// the ".ssq" file written in the documents folder without touching earlier
// ones, read back with its bad lines skipped, and played round and round on
// the view's own timer, which a closed window simply ends.

#include "BubbleFixture.h"

#include "bubble/BubbleHooks.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "services/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BubbleSequencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setBubbleViewerHooks(&hooks);
        bubbletest::buildRoomScan(scan);
        viewer = new BubbleViewer(nullptr, nullptr, &scan, folder.path("room.qjc"), true);
        viewer->resizeFrame(400, 200);
        view = viewer->getView();
        bubbletest::applyPendingResize(*view);
        // The documents folder of a home of the test's own.
        keptHome = qgetenv("HOME");
        qputenv("HOME", QByteArray::fromStdString(folder.path("home")));
    }
    void TearDown() override
    {
        qputenv("HOME", keptHome);
        delete viewer;
        setBubbleViewerHooks(nullptr);
    }
    void key(int qtKey)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
    }
    std::string documents() const { return folder.path("home") + "/Documents"; }
    static std::string readText(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    static void writeText(const std::string& path, const std::string& text)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    // Whether a timer of the view fires at every turn of the event loop.
    bool spinning() const
    {
        for (const QTimer* timer : view->findChildren<QTimer*>())
            if (timer->isActive() && timer->interval() == 0)
                return true;
        return false;
    }
    void showAt(int column, int row, double zoom)
    {
        view->centreColumn = column;
        view->centreRow = row;
        view->zoom = zoom;
        view->renderImage();
    }

    BubbleViewerHooks hooks;
    TestScannerScan scan;
    bubbletest::ScratchFolder folder;
    BubbleViewer* viewer = nullptr;
    ModellerBubbleView* view = nullptr;
    QByteArray keptHome;
};

} // namespace

TEST_F(BubbleSequencesTest, F6RecordsEachChangedViewOnceAndEscSavesItInTheDocumentsFolder)
{
    key(Qt::Key_Escape);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(documents() + "/storedSequence0.ssq")))
        << "Esc while idle writes nothing";

    key(Qt::Key_F6);
    ASSERT_TRUE(view->recordingViews);
    showAt(200, 150, 1);
    showAt(200, 150, 1);
    showAt(260, 140, 2);
    // A render of the same view again is recorded once.
    ASSERT_EQ(view->getStoredViews().size(), 2u);
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->recordingViews);
    const std::string text = readText(documents() + "/storedSequence0.ssq");
    EXPECT_EQ(text, "200,150,1\n260,140,2\n");
}

TEST_F(BubbleSequencesTest, ASaveTakesTheFirstFreeNameAndLeavesEarlierFilesAlone)
{
    const std::string dir = folder.path("seq");
    QDir().mkpath(QString::fromStdString(dir));
    writeText(dir + "/storedSequence0.ssq", "first\n");
    writeText(dir + "/storedSequence1.ssq", "second\n");
    view->addStoredView({ 10, 20, 0.125 });
    view->addStoredView({ 30, 40, 2.5 });
    std::string name, error;
    ASSERT_TRUE(view->saveStoredViewsIn(dir, &name, &error)) << error;
    EXPECT_EQ(name, dir + "/storedSequence2.ssq");
    EXPECT_EQ(readText(dir + "/storedSequence0.ssq"), "first\n");
    EXPECT_EQ(readText(dir + "/storedSequence1.ssq"), "second\n");
    EXPECT_EQ(readText(name), "10,20,0.125\n30,40,2.5\n");

    // Read back, the views are the same.
    const std::vector<StoredView> written = view->getStoredViews();
    view->clearStoredViews();
    ASSERT_TRUE(view->loadStoredViews(name, &error));
    EXPECT_EQ(view->getStoredViews(), written);

    // A folder that cannot be written in: nothing is made and it says why.
    EXPECT_FALSE(view->saveStoredViewsIn(folder.path("missing/deeper"), &name, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(BubbleSequencesTest, LinesOfOtherThanThreeFieldsAreSkippedAndFieldsReadByTheirLeadingDigits)
{
    const std::string path = folder.path("views.ssq");
    writeText(path, "100,200\n1,2,3,4\n100,200,0.5\n7,8,2\r\nabc,5,x\n\n-3, 9,1.5e1\n");
    std::string error;
    ASSERT_TRUE(view->loadStoredViews(path, &error));
    // "abc,5,x" reads as a zoom of 0, which no view can show: left out.
    const std::vector<StoredView> expected = { { 100, 200, 0.5 }, { 7, 8, 2.0 }, { -3, 9, 15.0 } };
    EXPECT_EQ(view->getStoredViews(), expected);

    // A file that cannot be read keeps the sequence and says why.
    EXPECT_FALSE(view->loadStoredViews(folder.path("none.ssq"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(view->getStoredViews(), expected);
}

TEST_F(BubbleSequencesTest, F5WithNoSequenceSaysSoAndStartsNothing)
{
    QTextEdit status;
    setStatusTextField(&status);
    key(Qt::Key_F5);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_FALSE(spinning());
    EXPECT_NE(status.toPlainText().toStdString().find("There is no view sequence to play"), std::string::npos)
        << status.toPlainText().toStdString();

    // A sequence emptied while it plays stops the play instead of spinning.
    status.clear();
    view->addStoredView({ 200, 150, 1 });
    key(Qt::Key_F5);
    ASSERT_TRUE(view->isPlaying());
    const std::string empty = folder.path("empty.ssq");
    writeText(empty, "");
    std::string error;
    ASSERT_TRUE(view->loadStoredViews(empty, &error));
    view->playNextStoredView();
    EXPECT_FALSE(view->isPlaying());
    EXPECT_FALSE(spinning());
    EXPECT_NE(status.toPlainText().toStdString().find("There is no view sequence to play"), std::string::npos);
    setStatusTextField(nullptr);
}

TEST_F(BubbleSequencesTest, ViewsOutOfRangeAreLeftOutAndSaidSo)
{
    QTextEdit status;
    setStatusTextField(&status);
    const std::string path = folder.path("hostile.ssq");
    writeText(path, "10,20,nan\n10,20,1e300\n10,20,-2\n2147483647,20,1\n10,-2147483648,1\n10,20,inf\n200,150,1\n");
    std::string error;
    ASSERT_TRUE(view->loadStoredViews(path, &error));
    EXPECT_EQ(view->getStoredViews(), (std::vector<StoredView> { { 200, 150, 1.0 } }));
    EXPECT_NE(status.toPlainText().toStdString().find("6 view(s) out of a bubble view's range"), std::string::npos)
        << status.toPlainText().toStdString();
    // What is left plays.
    key(Qt::Key_F5);
    view->playNextStoredView();
    EXPECT_EQ(view->centreColumn, 200);
    EXPECT_EQ(view->centreRow, 150);
    key(Qt::Key_Escape);
    setStatusTextField(nullptr);
}

TEST_F(BubbleSequencesTest, PlayingShowsEachViewInTurnRoundAndRound)
{
    view->addStoredView({ 200, 150, 1 });
    view->addStoredView({ 230, 150, 1 });
    view->addStoredView({ 230, 120, 1 });
    view->startPlaying();
    struct Pass {
        int column, row;
    };
    const Pass passes[] = { { 200, 150 }, { 230, 150 }, { 230, 120 }, { 200, 150 } };
    for (const Pass& p : passes) {
        view->playNextStoredView();
        EXPECT_EQ(view->centreColumn, p.column);
        EXPECT_EQ(view->centreRow, p.row);
        EXPECT_DOUBLE_EQ(view->getZoom(), 1.0);
    }
    // Esc stops; F5 goes on from the view after the last one played.
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->isPlaying());
    key(Qt::Key_F5);
    ASSERT_TRUE(view->isPlaying());
    view->playNextStoredView();
    EXPECT_EQ(view->centreColumn, 230);
    EXPECT_EQ(view->centreRow, 150);

    // F6 while playing and F5 while recording are refused.
    key(Qt::Key_F6);
    EXPECT_FALSE(view->recordingViews);
    key(Qt::Key_Escape);
    key(Qt::Key_F6);
    key(Qt::Key_F5);
    EXPECT_FALSE(view->isPlaying());
    view->recordingViews = false;
}

TEST_F(BubbleSequencesTest, ClosingTheWindowWhilePlayingEndsThePlay)
{
    view->addStoredView({ 200, 150, 1 });
    view->addStoredView({ 260, 150, 2 });
    key(Qt::Key_F5);
    ASSERT_TRUE(view->isPlaying());
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_GT(view->getPlayIndex(), 0) << "the timer plays between the window's events";
    QPointer<ModellerBubbleView> guard(view);
    delete viewer;
    viewer = nullptr;
    EXPECT_TRUE(guard.isNull());
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}
