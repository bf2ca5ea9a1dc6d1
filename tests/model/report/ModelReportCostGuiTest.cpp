// What opening a model report costs against what it holds: small reports
// made to take a large machine (masks claiming whole scans of cells, meshes
// nested in meshes, bare elements that each make an object) are opened
// with the program's own open in a child process under a memory limit,
// next to a model already open; each is opened within a few hundred
// megabytes or refused with its file named, and neither the process nor
// the other model suffers. An honest report too large for what memory is
// left is refused as well, and the program goes on.
#include "model/ScanNodeFixture.h"
#include "model/ModelObjectsText.h"
#include "support/ProcessMemory.h"

#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/report/ModelReport.h"
#include "scanfiles/ScannerScan.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reportcost {

using modeltext::describeObjects;
using modeltext::place;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORV_ADDRESS_SANITIZER 1
#endif

using orvtest::resetPeakResident;
using orvtest::statusBytes;

void writeFile(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

const QByteArray head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n";

// A cloud of masks, each the whole of a side x side image of a scan of its
// own, all its cells set by one run.
QByteArray wholeScanMasks(int masks, int side)
{
    const QByteArray s = QByteArray::number(side);
    const QByteArray cells = QByteArray::number(static_cast<long long>(side) * side);
    QByteArray text = head + "<Model:cloud name=\"c\" id=\"1\">\n";
    for (int i = 0; i < masks; ++i)
        text += "<Model:mask scan=\"s" + QByteArray::number(i) + ".qjc\" rectangle=\"0 0 " + s + " " + s + " " + s
            + " " + s + " 1 1\" inverted=\"0\" runs=\"0+" + cells + "\"/>\n";
    return text + "</Model:cloud></model>\n";
}

// Meshes nested in meshes as deep as a report may nest, over and over, to
// about the size given.
QByteArray nestedMeshes(int bytes)
{
    QByteArray chain;
    for (int d = 0; d < 29; ++d)
        chain += "<Model:mesh name=\"m\">";
    for (int d = 0; d < 29; ++d)
        chain += "</Model:mesh>";
    chain += "\n";
    QByteArray text = head;
    while (text.size() + chain.size() + 16 < bytes)
        text += chain;
    return text + "</model>\n";
}

// The same bare element over and over, to about the size given.
QByteArray repeatedElement(const QByteArray& element, int bytes)
{
    QByteArray text = head;
    while (text.size() + element.size() + 16 < bytes)
        text += element;
    return text + "</model>\n";
}

// What an opening in a child process did.
struct ChildOpening {
    bool ended = false; // the child ended by itself, neither killed nor crashed
    bool opened = false;
    bool loaded = false; // every scan of the model loaded, when asked for
    long long attached = 0; // the masks its loaded scans took
    std::string told; // what the user was told, every message
    long long peak = -1; // the most the opening held on top of what the process held
    bool otherWhole = false; // the model open beside it is as it was and saves
};

// What a process of its own is asked to open, and where it answers.
constexpr char reportVariable[] = "ORV_BOUNDED_OPEN_REPORT";
constexpr char otherVariable[] = "ORV_BOUNDED_OPEN_BESIDE";
constexpr char extraVariable[] = "ORV_BOUNDED_OPEN_EXTRA_BYTES";
constexpr char loadVariable[] = "ORV_BOUNDED_OPEN_LOAD_SCANS";
constexpr char answerVariable[] = "ORV_BOUNDED_OPEN_ANSWER";

// Opens report with the program's own open in a new process of this test
// program (the test OpeningInAProcessOfItsOwn), which holds nothing that
// earlier tests left, beside the model of the report other, open already;
// the process may map at most extraBytes more than it has then (not under
// the address sanitizer, which maps far more). With loadScans the model's
// scans are loaded once it is open, within the same bound. It is given up
// after two minutes.
ChildOpening openInBoundedChild(
    const std::string& report, const std::string& other, long long extraBytes, bool loadScans = false)
{
    ChildOpening result;
    const std::string answer = report + ".answer";
    QFile::remove(QString::fromStdString(answer));
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv(reportVariable, report.c_str(), 1);
        ::setenv(otherVariable, other.c_str(), 1);
        ::setenv(extraVariable, std::to_string(extraBytes).c_str(), 1);
        ::setenv(answerVariable, answer.c_str(), 1);
        if (loadScans)
            ::setenv(loadVariable, "1", 1);
        // One test of the program, run on its own.
        ::unsetenv("ORV_TEST_EACH_ALONE");
        ::unsetenv("ORV_TEST_SHARD");
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
        }
        ::execl("/proc/self/exe", "model_report_gui_tests", "--gtest_filter=ModelReportCost.OpeningInAProcessOfItsOwn",
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && timer.elapsed() < 120000)
        ::usleep(20000);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    QFile file(QString::fromStdString(answer));
    const std::string out = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    const std::size_t line = out.find('\n');
    result.ended = ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && out.size() >= 3
        && line != std::string::npos;
    if (result.ended) {
        result.opened = out[0] == '1';
        result.otherWhole = out[1] == '1';
        result.loaded = out[2] == '1';
        std::istringstream numbers(out.substr(3, line - 3));
        numbers >> result.peak >> result.attached;
        result.told = out.substr(line + 1);
    }
    return result;
}

class ModelReportCost : public ScanNodeTest {
protected:
    void SetUp() override
    {
        ScanNodeTest::SetUp();
        models = folder("models");
        // The model open beside: a few pipes of its own.
        other = models + "/other.ovr";
        std::unique_ptr<Scene> made = makeEmptyMultiModelScene();
        for (int i = 0; i < 20; ++i) {
            auto* pipe = place(made->world.get(), nullptr,
                new PipeObject(Vector3d(i, 0, 0), Vector3d(i, 0, 1), 0.05 + 0.001 * i));
            pipe->setName(("P" + std::to_string(i)).c_str());
        }
        ASSERT_TRUE(saveModelReport(*made->world, other));
    }

    std::string models;
    std::string other;
};

} // namespace reportcost

using reportcost::ModelReportCost;
using namespace reportcost;

// The opening openInBoundedChild asks of a process of its own; skipped in
// any other run.
TEST_F(ModelReportCost, OpeningInAProcessOfItsOwn)
{
    const char* report = std::getenv(reportVariable);
    const char* other = std::getenv(otherVariable);
    const char* extra = std::getenv(extraVariable);
    const char* answer = std::getenv(answerVariable);
    if (!report || !other || !extra || !answer)
        GTEST_SKIP() << "run only in a process of its own, by the tests of this file";
    std::unique_ptr<Scene> beside = makeEmptyMultiModelScene();
    const bool otherOpened = beside->world->readModelReport(other);
    const std::string otherText = describeObjects(*beside->world);
    QuestionLog::asked.clear();
    const bool peakKnown = resetPeakResident();
    const long long before = statusBytes("VmRSS");
#ifndef ORV_ADDRESS_SANITIZER
    const rlim_t space = rlim_t(statusBytes("VmSize") + std::stoll(extra));
    const rlimit limit { space, space };
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
#endif
    bool opened = false;
    bool loaded = false;
    long long attached = 0;
    {
        std::unique_ptr<Scene> scene = makeEmptyMultiModelScene();
        opened = scene->world->readModelReport(report);
        if (opened && std::getenv(loadVariable)) {
            loaded = true;
            for (RotVkNode* station : scene->world->getViewpoints(ViewpointSet::All))
                for (int i = 0; i < station->getNumChildren(); ++i)
                    if (auto* node = dynamic_cast<ImageNode*>(station->getChildNode(i))) {
                        node->loadImage(true, {});
                        loaded = loaded && node->hasScan();
                        if (auto* scan = dynamic_cast<ScannerScan*>(node->getImageInterface()))
                            attached += scan->getClouds().count;
                    }
        }
    }
    const long long peak = peakKnown ? statusBytes("VmHWM") - before : -1;
    std::string told;
    for (const std::string& text : QuestionLog::asked)
        told += text + "\n";
    const bool otherWhole = otherOpened && describeObjects(*beside->world) == otherText
        && saveModelReport(*beside->world, std::string(other) + ".again.ovr");
    const std::string out = std::string(opened ? "1" : "0") + (otherWhole ? "1" : "0") + (loaded ? "1" : "0")
        + std::to_string(peak) + " " + std::to_string(attached) + "\n" + told;
    QFile file(QString::fromUtf8(answer));
    const bool written
        = file.open(QIODevice::WriteOnly) && file.write(out.data(), qint64(out.size())) == qint64(out.size());
    file.close();
    // Done: nothing else of the program is to run under the limit.
    std::fflush(stdout);
    ::_exit(written ? 0 : 1);
}

// Small reports made to take a large machine, each opened under a limit of
// 512 MB more than the process maps: opened within a few hundred megabytes
// or refused naming its file, the process alive and the model beside whole.
// Before, the masks took 2.2 and 1.7 GB (their bits made whether or not a
// scan was loaded), the nested meshes 62 times the report's size (a copy
// of their text at each level), and under a limit the process ended in
// std::bad_alloc.
TEST_F(ModelReportCost, SmallReportsMadeToTakeALargeMachineOpenWithinBoundsOrAreRefused)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "eight-whole-masks.ovr", wholeScanMasks(8, 46340) },
        { "many-masks.ovr", wholeScanMasks(48, 16384) },
        { "nested-meshes.ovr", nestedMeshes(1 << 20) },
        { "bare-groups.ovr", repeatedElement("<Model:group/>", 1 << 20) },
        { "bare-placeholders.ovr", repeatedElement("<Model:placeholder type=\"9\"/>", 1 << 20) },
        { "bare-clouds.ovr", repeatedElement("<Model:cloud/>", 1 << 20) },
        { "bare-scan-nodes.ovr",
            repeatedElement("<viewpoint>" + QByteArray("<image/>").repeated(500) + "</viewpoint>", 1 << 20) },
        { "bare-targets.ovr",
            repeatedElement("<viewpoint><image numTargets=\"1000\">" + QByteArray("<target/>").repeated(1000)
                    + "</image></viewpoint>",
                1 << 20) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = models + "/" + c.name;
        writeFile(path, c.bytes);
        ASSERT_LT(c.bytes.size(), 1 << 20);
        const ChildOpening opening = openInBoundedChild(path, other, 512LL << 20);
        ASSERT_TRUE(opening.ended);
        std::printf("%s: %lld bytes, %s, peak %.1f MB\n", c.name, static_cast<long long>(c.bytes.size()),
            opening.opened ? "opened" : "refused", opening.peak / 1048576.0);
        if (!opening.opened) {
            EXPECT_NE(opening.told.find("Cannot open " + path + ":"), std::string::npos) << opening.told;
        }
        if (opening.peak >= 0) {
            EXPECT_LT(opening.peak, 384LL << 20);
        }
        EXPECT_TRUE(opening.otherWhole);
    }
}

// A cloud of 8,000 masks, each the whole of its model's scan of 1000 x 500
// pixels by one run (a report of about 800 KB), opened and its scan loaded
// under a limit of 512 MB more than the process maps: its masks stay as
// their runs, and the whole takes less than ten times the report's size
// and 300 MB besides. Before, each mask made its own bits of the scan's
// size once the scan was loaded: some 500 MB, past the limit.
TEST_F(ModelReportCost, ManyMasksOfALoadedScanCostWhatTheirRunsAre)
{
    writeScan("models/scan.qjc", 1000, 500);
    QByteArray text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"1\">\n"
                      "<viewpoint><Viewpoint:name>station</Viewpoint:name><image Image:name=\"scan.qjc\"/>"
                      "</viewpoint>\n<Model:cloud name=\"whole\" id=\"1\">\n";
    for (int i = 0; i < 8000; ++i)
        text += "<Model:mask scan=\"scan.qjc\" rectangle=\"0 0 1000 500 1000 500 1 1\" inverted=\"0\" "
                "runs=\"0+500000\"/>\n";
    text += "</Model:cloud>\n</model>\n";
    const std::string path = models + "/whole-masks.ovr";
    writeFile(path, text);
    const ChildOpening opening = openInBoundedChild(path, other, 512LL << 20, true);
    ASSERT_TRUE(opening.ended);
    std::printf("8,000 whole masks, %lld bytes, with their scan loaded: peak %.1f MB\n",
        static_cast<long long>(text.size()), opening.peak / 1048576.0);
    EXPECT_TRUE(opening.opened) << opening.told;
    EXPECT_TRUE(opening.loaded) << opening.told;
    EXPECT_EQ(opening.attached, 8000);
    if (opening.peak >= 0) {
        EXPECT_LT(opening.peak, 10 * text.size() + (300LL << 20));
    }
    EXPECT_TRUE(opening.otherWhole);
}

// An honest report of 60,000 pipes, opened where memory runs out on the
// way: the report is refused with its file named, the process goes on and
// the model beside it is whole. Before, the process ended in
// std::bad_alloc.
TEST_F(ModelReportCost, AReportForWhichMemoryRunsOutIsRefusedAndTheProgramGoesOn)
{
#ifdef ORV_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer maps far more than a memory limit allows";
#endif
    QByteArray text = head;
    for (int i = 0; i < 60000; ++i)
        text += "<Model:pipe name=\"P" + QByteArray::number(i) + "\" type=\"7\" colour=\"0.5,0.5,0.5\" "
            "radius=\"0.05\">\n   <Model:start>" + QByteArray::number(i % 300) + ",0,1</Model:start>\n   <Model:end>"
            + QByteArray::number(i % 300) + ".45,0,1</Model:end>\n</Model:pipe>\n";
    text += "</model>\n";
    const std::string path = models + "/pipes.ovr";
    writeFile(path, text);
    const ChildOpening opening = openInBoundedChild(path, other, 48LL << 20);
    ASSERT_TRUE(opening.ended) << "the process ended";
    EXPECT_FALSE(opening.opened);
    EXPECT_NE(opening.told.find("Cannot open " + path + ":\nthere is not enough memory to open it"), std::string::npos)
        << opening.told;
    EXPECT_TRUE(opening.otherWhole);
}
