// Model reports made to hurt, opened through the program's start-up as a
// colleague's report is opened from the command line: each says what it
// refused, opens what it can, and stays within coarse bounds of time and
// memory; a large honest report opens with a progress box whose Cancel
// leaves nothing open.
#include "ProgramFixture.h"
#include "ViewWaits.h"
#include "support/ProcessMemory.h"
#include "support/ProgressBoxWatcher.h"
#include "support/ReportElements.h"

#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/Startup.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/MeshObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CloudMask.h"
#include "services/BackingFrame.h"
#include "services/Progress.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using orvtest::resetPeakResident;
using orvtest::statusBytes;

long long peakResident() { return statusBytes("VmHWM"); }
long long residentNow() { return statusBytes("VmRSS"); }


// A cloud of masks of the sample's first scan (1000 x 500 pixels), each
// with one cell set: shifted along the rows over one grid, or over grids of
// their own (a column step of 1, 2, 3, ...).
QByteArray cloudOfSampleMasks(int masks, bool ownGrids)
{
    QByteArray text = "<Model:cloud name=\"masks\" id=\"1\">";
    for (int i = 0; i < masks; ++i) {
        const int step = ownGrids ? i + 1 : 1;
        const int column0 = ownGrids ? 0 : i;
        const int width = (1000 - column0) / step * step;
        text += "<Model:mask scan=\"pipe-room.qjc\" rectangle=\"" + QByteArray::number(column0) + " 0 "
            + QByteArray::number(width) + " 500 1000 500 " + QByteArray::number(step)
            + " 1\" inverted=\"0\" runs=\"0+1\"/>";
    }
    return text + "</Model:cloud>\n";
}

void writeFile(const std::string& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class HostileReports : public ::testing::Test {
protected:
    // Opens the report as "orvNT <report>" does.
    void openAtStart(const std::string& report)
    {
        std::string argument = report;
        char program0[] = "orvNT";
        char* argv[] = { program0, argument.data(), nullptr };
        const std::vector<std::string> atStart = scanCommandLine(2, argv);
        ASSERT_EQ(atStart.size(), 1u);
        const int models = orvFnc->models.count;
        const size_t boxes = program.boxes().size();
        openFileAtStart(atStart.front().c_str());
        ASSERT_TRUE(orvtest::waitFor([&] { return orvFnc->models.count > models || program.boxes().size() > boxes; }))
            << "the report opened, or a box said why not";
    }

    void closeModels()
    {
        while (orvFnc->models.count > 0) {
            threeDrawMulti_c* view = orvFnc->models.head->item->view;
            view->setModified(false);
            const int open = orvFnc->models.count;
            view->getFrame()->dismiss();
            ASSERT_TRUE(orvtest::waitFor([open] { return orvFnc->models.count < open; })) << "the model closed";
        }
    }

    // The sample model's report with text put in before its end.
    std::string sampleReportWith(const std::string& name, const QByteArray& added)
    {
        if (sample.empty())
            sample = program.copySampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        QFile file(QString::fromStdString(sample));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        const qsizetype end = text.lastIndexOf("</model>");
        EXPECT_GT(end, 0);
        text.insert(end, added);
        const std::string path = QFileInfo(QString::fromStdString(sample)).path().toStdString() + "/" + name;
        writeFile(path, text);
        return path;
    }

    RunningProgram program;
    std::string sample; // the copied sample report
};

} // namespace

// Each report that would cost without end or wait for ever is refused with
// what it is and the limit it passes, the rest of its model opening where
// it can, within coarse bounds: on a loaded two-core machine a few seconds
// and well under the 300 MB allowed; before, some took gigabytes, minutes or
// for ever.
TEST_F(HostileReports, EachSaysWhatItRefusedAndStaysWithinBounds)
{
    const std::string models = program.home.path() + "/models";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(models)));
    ASSERT_EQ(::mkfifo((models + "/fifo.dxf").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (models + "/zero.smf").c_str()), 0);
    writeFile(models + "/surface.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    QByteArray manyMeshes = reportHead;
    for (int i = 0; i < 1000; ++i)
        manyMeshes += meshElement("m" + std::to_string(i), "surface.smf");
    QByteArray attributes = reportHead + "<viewpoint";
    for (int i = 0; i < 160000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    attributes += "><![CDATA[x]]></viewpoint></model>\n";
    QByteArray entities = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE model [<!ENTITY e \""
        + QByteArray(4000, 'A') + "\">]>\n<model numViewpoints=\"0\"><schema>";
    for (int i = 0; i < 200000; ++i)
        entities += "&e;";
    entities += "</schema></model>\n";

    struct Case {
        std::string name;
        QByteArray bytes;
        int models; // what opens
        std::string message; // in the box
    };
    const std::vector<Case> cases = {
        { "entities.ovr", entities, 0,
            "it has a document type declaration, whose entities could make a file any size once read" },
        { "attributes.ovr", attributes, 0, "the element <viewpoint> has more than 64 attributes" },
        { "device-plan.ovr", reportHead + planElement("/dev/zero") + "</model>\n", 1,
            "the plan /dev/zero: its file /dev/zero is a device" },
        { "fifo-plan.ovr", reportHead + planElement("fifo.dxf") + "</model>\n", 1,
            "the plan fifo.dxf: its file " + models + "/fifo.dxf is a FIFO" },
        { "linked-mesh.ovr", reportHead + meshElement("zero", "zero.smf") + "</model>\n", 1,
            "the mesh \"zero\": its file zero.smf leads to /dev/zero, outside the report's folder" },
        { "many-meshes.ovr", manyMeshes + "</model>\n", 1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = models + "/" + c.name;
        writeFile(path, c.bytes);
        program.clearBoxes();
        const bool peak = resetPeakResident();
        const long long before = residentNow();
        QElapsedTimer timer;
        timer.start();
        openAtStart(path);
        EXPECT_LT(timer.elapsed(), 60000);
        if (peak) {
            EXPECT_LT(peakResident() - before, 300LL << 20);
        }
        EXPECT_EQ(orvFnc->models.count, c.models);
        if (c.message.empty()) {
            EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        } else {
            ASSERT_EQ(program.boxes().size(), 1u);
            EXPECT_NE(program.boxes().front().find(c.message), std::string::npos) << program.boxes().front();
        }
        if (c.name == "many-meshes.ovr" && orvFnc->models.count == 1) {
            // One surface read, shared by all.
            std::set<const void*> surfaces;
            RotVkNode* world = orvFnc->models.head->item->view->getBaseNode();
            for (ListNode<ThreeDEntity>* n = world->getObjectList().head; n; n = n->next)
                if (auto* mesh = dynamic_cast<MeshObject*>(n->item))
                    surfaces.insert(mesh->getMesh());
            EXPECT_EQ(surfaces.size(), 1u);
            EXPECT_EQ(world->getObjectList().count, 1000);
        }
        closeModels();
    }
}

// Masks of the sample's scan: over grids of their own, their images would
// pass what the images of one scan may take once it is loaded, and the
// report is refused; over one grid, however their rectangles lie, they
// open, and loading the scan makes one image for all of them.
TEST_F(HostileReports, MasksOfALoadedScanCostOneImageAGrid)
{
    const std::string refused = sampleReportWith("many-grids.ovr", cloudOfSampleMasks(4, true));
    program.clearBoxes();
    openAtStart(refused);
    EXPECT_EQ(orvFnc->models.count, 0);
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front(),
        "Cannot open " + refused + ":\nit holds more than " + std::to_string(maxReportMaskImageScans * 500000)
            + " cells in the images the cloud masks of the scan pipe-room.qjc need once it is loaded ("
            + std::to_string(maxReportMaskImageScans)
            + " times its 500000 pixels), the most one model report may hold.");

    const std::string shared = sampleReportWith("shifted-masks.ovr", cloudOfSampleMasks(200, false));
    program.clearBoxes();
    openAtStart(shared);
    ASSERT_EQ(orvFnc->models.count, 1);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    RotVkNode* world = orvFnc->models.head->item->view->getBaseNode();
    auto* node = dynamic_cast<ImageNode*>(world->getViewpoints(ViewpointSet::Scan)[0]->getChildNode(0));
    ASSERT_NE(node, nullptr);
    const bool peak = resetPeakResident();
    const long long before = residentNow();
    node->loadImage(false, {});
    ASSERT_TRUE(orvtest::waitFor([node] { return node->getImageInterface() != nullptr; })) << "the scan is loaded";
    if (peak) {
        EXPECT_LT(peakResident() - before, 300LL << 20);
    }
    auto* scan = dynamic_cast<ScannerScan*>(node->getImageInterface());
    ASSERT_NE(scan, nullptr);
    auto* cloud = dynamic_cast<CloudObject*>(world->getObjectList().tail->item);
    ASSERT_NE(cloud, nullptr);
    std::set<const CartImage*> images;
    int attached = 0;
    for (ListNode<CloudRecord>* n = cloud->getClouds().head; n; n = n->next) {
        attached += n->item->getMask()->scannerScan ? 1 : 0;
        images.insert(scan->getCartImage(*n->item->getMask()));
    }
    EXPECT_EQ(attached, 200);
    EXPECT_EQ(images.size(), 1u);
    EXPECT_EQ(images.count(nullptr), 0u);
    closeModels();
}

// The sample model with a cloud of 8,000 masks, each the whole of its first
// scan by one run (a report of 827 KB): opened and its scan loaded, it
// takes less than ten times its size and 300 MB besides, and its frame is
// drawn in seconds, each pixel of the scan once. Before, each mask made
// its own bits of the scan's size once the scan was loaded (699 MB from
// 171 MB) and drew every pixel again (two minutes a frame).
TEST_F(HostileReports, ManyMasksOfALoadedScanCostAndDrawWhatTheScanShows)
{
    QByteArray cloud = "<Model:cloud name=\"whole\" id=\"1\">\n";
    for (int i = 0; i < 8000; ++i)
        cloud += "<Model:mask scan=\"pipe-room.qjc\" rectangle=\"0 0 1000 500 1000 500 1 1\" inverted=\"0\" "
                 "runs=\"0+500000\"/>\n";
    cloud += "</Model:cloud>\n";
    const std::string path = sampleReportWith("whole-masks.ovr", cloud);
    const long long size = QFileInfo(QString::fromStdString(path)).size();
    EXPECT_GT(size, 800000);

    program.clearBoxes();
    const bool peak = resetPeakResident();
    const long long before = residentNow();
    openAtStart(path);
    ASSERT_EQ(orvFnc->models.count, 1);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    threeDrawMulti_c* view = orvFnc->models.head->item->view;
    RotVkNode* world = view->getBaseNode();
    auto* node = dynamic_cast<ImageNode*>(world->getViewpoints(ViewpointSet::Scan)[0]->getChildNode(0));
    ASSERT_NE(node, nullptr);
    node->loadImage(false, {});
    ASSERT_TRUE(orvtest::waitFor([node] { return node->getImageInterface() != nullptr; })) << "the scan is loaded";
    auto* scan = dynamic_cast<ScannerScan*>(node->getImageInterface());
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->getClouds().count, 8000);
    QElapsedTimer frame;
    frame.start();
    ASSERT_TRUE(redrawAndWaitForFrame(view));
    const long long drawn = frame.elapsed();
    const long long held = peak ? peakResident() - before : -1;
    std::printf(
        "8,000 masks of the loaded scan, %lld bytes: peak %.1f MB over what the program held, frame in %lld ms\n", size,
        held / 1048576.0, drawn);
    EXPECT_LT(drawn, 15000);
    if (peak) {
        EXPECT_LT(held, 10 * size + (300LL << 20));
    }
    closeModels();
}

// A report of some thousands of pipes opens with a progress box; Cancel in
// it ends the opening, and nothing of the model stays open.
TEST_F(HostileReports, ALargeReportOpensWithAProgressBoxThatCancels)
{
    QByteArray pipes = reportHead;
    for (int i = 0; i < 2500; ++i)
        pipes += "<Model:pipe name=\"p" + QByteArray::number(i) + "\" radius=\"0.05\"><Model:start>"
            + QByteArray::number(i % 50) + ",0,0</Model:start><Model:end>" + QByteArray::number(i % 50)
            + ",0,1</Model:end></Model:pipe>\n";
    const std::string path = program.home.path() + "/large/pipes.ovr";
    writeFile(path, pipes + "</model>\n");

    // The box is watched for as the model opens, its Cancel pressed.
    orvtest::ProgressBoxWatcher watcher(QStringLiteral("Opening pipes.ovr"));

    program.clearBoxes();
    openAtStart(path);
    EXPECT_TRUE(watcher.seen);
    EXPECT_EQ(orvFnc->models.count, 0);
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front(), "The model " + path + " was not opened: its opening was cancelled.");
    EXPECT_EQ(theProgressMeter, nullptr);

    // Not cancelled, it opens whole and the box goes.
    watcher.seen = false;
    watcher.cancel = false;
    program.clearBoxes();
    openAtStart(path);
    watcher.stop();
    EXPECT_TRUE(watcher.seen);
    ASSERT_EQ(orvFnc->models.count, 1);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_EQ(orvFnc->models.head->item->view->getBaseNode()->getObjectList().count, 2500);
    EXPECT_EQ(theProgressMeter, nullptr);
    closeModels();
}
