// Registration on the sample model through the running program: a scan
// loaded into the registered sample shows its targets' lights at once; the
// sample scans carry targets that the Survey holds, so "Register with Targets" and
// "Register All Scans" place the stations where the sample program put them,
// with traffic lights and a deviation in millimetres; "Find AutoTargets in
// all Scans" finds the listed targets again and says how many in which scan.
#include "ProgramFixture.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "math/MatFunctions.h"
#include "model/scenetree/ImageNode.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/RotVkNode.h"
#include "platform/gui/QuitSignals.h"
#include "services/Progress.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ScanStatus.h"
#include "services/MeasurementLogText.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <string>
#include <vector>

namespace {

// Where the sample program stands its scanners and targets (the room's
// frame, metres): p_room = R(rotation) p_scan + position.
struct KnownStation {
    const char* viewpoint;
    const char* scanFile;
    Vector3d rotation;
    Vector3d position;
};

const KnownStation knownStations[] = {
    { "Station 1", "samples/pipe-room.qjc", Vector3d(0, 0, 0), Vector3d(0, 0, 0) },
    { "Station 2", "samples/pipe-room-2.qjc", Vector3d(0, 0, M_PI / 6.0), Vector3d(-2.0, 1.5, 0.25) },
};

const std::map<std::string, Vector3d> surveyed = {
    { "CB1", Vector3d(-4.99, -1.0, 0.9) },
    { "CB2", Vector3d(-1.0, 4.99, 0.0) },
    { "CB3", Vector3d(1.0, -2.5, -0.3) },
    { "CB4", Vector3d(-4.0, 2.0, 0.9) },
    { "SP1", Vector3d(1.0, 1.2, -0.4) },
    { "SP2", Vector3d(-2.5, -1.5, -0.6) },
};

constexpr double threshold = 0.003; // the view's registration threshold

Vector3d placed(const Vector3d& rotation, const Vector3d& position, const Vector3f& p)
{
    double r[9];
    rotationVectorToMatrix(rotation, r);
    return Vector3d(r[0] * p.x + r[1] * p.y + r[2] * p.z, r[3] * p.x + r[4] * p.y + r[5] * p.z,
               r[6] * p.x + r[7] * p.y + r[8] * p.z)
        + position;
}

// The targets of a scan file as the sample wrote them.
std::map<std::string, Vector3f> scanTargets(const std::string& path)
{
    std::map<std::string, Vector3f> out;
    ScannerScan scan;
    if (scan.openScanWithoutBoxes(path, true, 24.0f) != ScanFileReadOk)
        return out;
    for (const auto& entry : scan.targets)
        out[entry.first] = entry.second.position;
    return out;
}

// Each target's distance from its surveyed position with the scan placed by
// the pose.
std::map<std::string, double> residuals(
    const std::map<std::string, Vector3f>& targets, const Vector3d& rotation, const Vector3d& position)
{
    std::map<std::string, double> out;
    for (const auto& [name, p] : targets)
        out[name] = length(placed(rotation, position, p) - surveyed.at(name));
    return out;
}

double rootMeanSquare(const std::map<std::string, double>& distances)
{
    double sum = 0.0;
    for (const auto& entry : distances)
        sum += entry.second * entry.second;
    return std::sqrt(sum / double(distances.size()));
}

// The millimetres of the last deviation line for what in the measurement log.
double loggedDeviationMm(const std::string& what)
{
    const QString log = mainWindow->getMeasurementLogText()->toPlainText();
    const QRegularExpression line(QRegularExpression::escape(QString::fromStdString(what))
        + ": deviation from the survey ([0-9.]+) mm \\(root mean square of ([0-9]+) targets\\)");
    double value = -1.0;
    for (auto it = line.globalMatch(log); it.hasNext();)
        value = it.next().captured(1).toDouble();
    return value;
}

class SampleRegistrationInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr) << "the sample model did not open";
        root = view->getBaseNode();
        stations = root->getViewpoints(ViewpointSet::Scan);
        ASSERT_EQ(stations.size(), 2u);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(stations[size_t(i)]->getNameString(), knownStations[i].viewpoint);
    }

    std::string homeFile(const char* name) const { return program.home.path() + "/" + name; }

    // Whether the station stands where the sample put it: within 3 mm and
    // half a milliradian.
    bool standsAsKnown(int i) const
    {
        const KnownStation& known = knownStations[i];
        RotVkNode* station = stations[size_t(i)];
        return length(station->getRotation() - known.rotation) < 5e-4
            && length(station->getTranslation() - known.position) < 0.003;
    }

    // The command chosen has ended: no box or progress waits for an answer.
    static bool commandDone() { return !QApplication::activeModalWidget(); }

    // The station stands where the sample put it: within 3 mm and half a
    // milliradian.
    void expectKnownPose(int i)
    {
        const KnownStation& known = knownStations[i];
        RotVkNode* station = stations[size_t(i)];
        EXPECT_LT(length(station->getRotation() - known.rotation), 5e-4) << known.viewpoint;
        EXPECT_LT(length(station->getTranslation() - known.position), 0.003) << known.viewpoint;
    }

    // Every target of the station's scan node has the residual light its
    // distance from the survey gives, computed here from the pose the
    // station got; answers those distances.
    std::map<std::string, double> expectResidualLights(int i)
    {
        RotVkNode* station = stations[size_t(i)];
        const std::map<std::string, double> distances = residuals(
            scanTargets(homeFile(knownStations[i].scanFile)), station->getRotation(), station->getTranslation());
        EXPECT_EQ(distances.size(), surveyed.size());
        auto* scanNode = dynamic_cast<ImageNode*>(station->getChildNode(0));
        EXPECT_NE(scanNode, nullptr);
        if (!scanNode)
            return distances;
        for (const auto& [name, d] : distances) {
            const Target* target = scanNode->getTargetMap().findTarget(name);
            const int light = target ? target->trafficLight2 : -2;
            EXPECT_EQ(light, d < threshold ? 0 : (d < 2 * threshold ? 1 : 2))
                << knownStations[i].viewpoint << " " << name << " " << d * 1000.0 << " mm";
        }
        return distances;
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    RotVkNode* root = nullptr;
    std::vector<RotVkNode*> stations;
};

} // namespace

// The sample model is registered: a scan loaded into it shows its targets'
// lights at once, as the stations stand; a scan loaded in another task
// shows none, and choosing the Registration task shows them.
TEST_F(SampleRegistrationInProgram, ALoadedScanShowsItsLightsAtOnce)
{
    auto lightsOf = [this](int i) {
        std::vector<int> lights;
        for (const auto& entry : stations[size_t(i)]->getChildNode(0)->getTargetMap()) {
            lights.push_back(entry.second.trafficLight1);
            lights.push_back(entry.second.trafficLight2);
        }
        return lights;
    };
    for (int i = 0; i < 2; ++i) {
        stations[size_t(i)]->getChildNode(0)->loadImage(true, {});
        ASSERT_TRUE(orvtest::waitFor([&] { return stations[size_t(i)]->getChildNode(0)->getImageInterface(); }))
            << "the scan loaded";
        expectResidualLights(i);
        const std::vector<int> lights = lightsOf(i);
        EXPECT_EQ(lights.size(), 2 * surveyed.size());
        EXPECT_EQ(std::count(lights.begin(), lights.end(), -1), 0) << knownStations[i].viewpoint;
        stations[size_t(i)]->getChildNode(0)->unloadImage();
    }

    mainWindow->pipeworkTask();
    stations[1]->getChildNode(0)->loadImage(true, {});
    ASSERT_TRUE(orvtest::waitFor([&] { return stations[1]->getChildNode(0)->getImageInterface(); }))
        << "the scan loaded";
    const std::vector<int> none = lightsOf(1);
    EXPECT_EQ(std::count(none.begin(), none.end(), -1), long(none.size()));
    mainWindow->registrationTask();
    expectResidualLights(1);
    const std::vector<int> shown = lightsOf(1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), -1), 0);
}

TEST_F(SampleRegistrationInProgram, RegisterWithTargetsPlacesAStationWithLightsAndDeviation)
{
    // Under the known pose the sample's targets lie within a few millimetres
    // of the survey: the locator measured them, the survey is exact.
    const std::map<std::string, double> atKnownPose = residuals(
        scanTargets(homeFile(knownStations[1].scanFile)), knownStations[1].rotation, knownStations[1].position);
    ASSERT_EQ(atKnownPose.size(), surveyed.size());
    EXPECT_LT(rootMeanSquare(atKnownPose), threshold);

    // "Register with Targets" of the second station, moved away first.
    stations[1]->setRT(0, 0, 0, 0, 0, 0);
    stations[1]->rebuildMatrices();
    program.clearBoxes();
    nodeMenuChosen(stations[1], 1, 4, 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty() && commandDone() && standsAsKnown(1); }))
        << "the station registered";
    ASSERT_FALSE(program.boxes().empty());
    EXPECT_EQ(program.boxes().back(),
        "6 image targets match against survey.\nThese correspondences will be used to register Station 2 .");
    expectKnownPose(1);

    const std::map<std::string, double> distances = expectResidualLights(1);
    // The deviation shown is the root mean square of those distances, to the
    // tenth of a millimetre it is shown with, and no more than under the
    // known pose (the registration is the least-squares fit).
    const double mm = rootMeanSquare(distances) * 1000.0;
    const double shown = loggedDeviationMm("Station 2");
    EXPECT_NEAR(shown, mm, 0.051);
    EXPECT_LE(mm, rootMeanSquare(atKnownPose) * 1000.0 + 1e-6);
    EXPECT_GT(shown, 0.0);
}

TEST_F(SampleRegistrationInProgram, RegisterAllScansAndTheBundlePlaceBothStationsFromTheSurvey)
{
    program.answer("You are about to register the entire model", QStringLiteral("&Yes"));
    // The model's "Register All Scans", then "Register All Scans and Bundle
    // Adjust", each from stations moved away.
    for (const int entry : { 12, 13 }) {
        SCOPED_TRACE(entry);
        for (RotVkNode* station : stations) {
            station->setRT(0, 0, 0, 0, 0, 0);
            station->rebuildMatrices();
        }
        nodeMenuChosen(root, 0, entry, 0);
        ASSERT_TRUE(orvtest::waitFor([&] { return commandDone() && standsAsKnown(0) && standsAsKnown(1); }))
            << "the stations registered";
        std::map<std::string, double> all;
        for (int i = 0; i < 2; ++i) {
            expectKnownPose(i);
            for (const auto& [name, d] : expectResidualLights(i))
                all[std::string(knownStations[i].viewpoint) + name] = d;
        }
        ASSERT_EQ(all.size(), 2 * surveyed.size());
        EXPECT_NEAR(loggedDeviationMm("Registration"), rootMeanSquare(all) * 1000.0, 0.051);
    }
}

namespace {

// Counts the paint events of a widget.
class ViewPaints : public QObject {
public:
    explicit ViewPaints(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

} // namespace

// The model's view draws the scans where registration put them at once,
// not when something else next redraws it: for "Register All Scans", the
// same with the bundle adjustment, and a viewpoint's "Register with
// Targets".
TEST_F(SampleRegistrationInProgram, TheModelViewRedrawsOnceRegistrationHasMovedTheScans)
{
    program.answer("You are about to register the entire model", QStringLiteral("&Yes"));
    QWidget* drawing = view->getWidget();
    ASSERT_NE(drawing, nullptr);
    struct Case {
        const char* what;
        int level;
        int entry;
    } cases[] = { { "Register All Scans", 0, 12 }, { "Register All Scans and Bundle Adjust", 0, 13 },
        { "Register with Targets", 1, 4 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (RotVkNode* station : stations) {
            station->setRT(0, 0, 0, 0, 0, 0);
            station->rebuildMatrices();
        }
        {
            ViewPaints moved(drawing);
            view->redraw();
            ASSERT_TRUE(orvtest::waitFor([&] { return moved.paints > 0; })) << "the stations moved away shown";
        }
        ViewPaints counter(drawing);
        nodeMenuChosen(c.level == 0 ? root : stations[1], c.level, c.entry, 0);
        ASSERT_TRUE(orvtest::waitFor([&] { return commandDone() && standsAsKnown(1) && counter.paints > 0; }))
            << "the station registered and shown where it stands now";
        expectKnownPose(1);
        EXPECT_GT(counter.paints, 0) << "the view still shows the scans where they stood";
    }
}

TEST_F(SampleRegistrationInProgram, FindAutoTargetsSaysWhatItFoundInWhichScan)
{
    // One target of the second scan is listed where nothing stands: it is
    // not found again and stays as it was.
    {
        ScannerScan scan;
        const int status = scan.openWhole(homeFile("samples/pipe-room-2.qjc"), false, 24.0);
        ASSERT_TRUE(status == ScanFileReadOk || status == ScanOperationOk) << status;
        Target* target = scan.targets.findTarget("CB2");
        ASSERT_NE(target, nullptr);
        target->pixelX = 500.0f; // the ceiling above the scanner
        target->pixelY = 5.0f;
        scan.setModified(true);
        program.answer("OK to update Targets", QStringLiteral("&Yes"));
        ASSERT_EQ(scan.saveQJC(homeFile("samples/pipe-room-2.qjc"), true, false), ScanFileWriteOk);
    }
    const std::map<std::string, Vector3f> before = scanTargets(homeFile("samples/pipe-room-2.qjc"));

    program.clearBoxes();
    nodeMenuChosen(root, 0, 16, 0);
    ASSERT_TRUE(orvtest::waitFor([&] {
        return !program.boxes().empty() && program.boxes().back().rfind("Find AutoTargets in all Scans:\n", 0) == 0
            && commandDone();
    })) << "the targets found";
    ASSERT_FALSE(program.boxes().empty());
    const std::string& box = program.boxes().back();
    EXPECT_EQ(box.rfind("Find AutoTargets in all Scans:\n", 0), 0u) << box;
    EXPECT_NE(box.find("6 of 6 targets found in " + stations[0]->getChildNode(0)->getNameString()), std::string::npos)
        << box;
    EXPECT_NE(box.find("5 of 6 targets found in " + stations[1]->getChildNode(0)->getNameString()), std::string::npos)
        << box;

    // The scans are marked for target finding and keep every target; the
    // one not found is where it was.
    for (const KnownStation& known : knownStations) {
        ScannerScan reread;
        ASSERT_EQ(reread.openScanWithoutBoxes(homeFile(known.scanFile), true, 24.0f), ScanFileReadOk);
        EXPECT_EQ(reread.getParamInt(15901, 0), 1) << known.scanFile;
        EXPECT_EQ(reread.targets.size(), surveyed.size()) << known.scanFile;
    }
    const std::map<std::string, Vector3f> after = scanTargets(homeFile("samples/pipe-room-2.qjc"));
    ASSERT_EQ(after.count("CB2"), 1u);
    EXPECT_EQ(length(Vector3d(after.at("CB2")) - Vector3d(before.at("CB2"))), 0.0);

    // "Find AutoTargets" of one scan node says it for that scan.
    RotVkNode* first = stations[0]->getChildNode(0);
    nodeMenuChosen(first, 2, 20, 0);
    ASSERT_TRUE(orvtest::waitFor([&] {
        return !program.boxes().empty() && program.boxes().back().rfind("Find AutoTargets: ", 0) == 0 && commandDone();
    })) << "the targets of the scan found";
    ASSERT_FALSE(program.boxes().empty());
    EXPECT_EQ(program.boxes().back(), "Find AutoTargets: 6 of 6 targets found in " + first->getNameString() + ".");
}

TEST_F(SampleRegistrationInProgram, FindAutoTargetsAsksBeforeWritingAndKeepsTheLights)
{
    // Registered first: every target has its lights.
    program.answer("You are about to register the entire model", QStringLiteral("&Yes"));
    nodeMenuChosen(root, 0, 12, 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return commandDone() && standsAsKnown(0) && standsAsKnown(1); }))
        << "the stations registered";
    auto lightsOf = [this] {
        std::vector<int> lights;
        for (RotVkNode* station : stations)
            for (const auto& entry : station->getChildNode(0)->getTargetMap()) {
                lights.push_back(entry.second.trafficLight1);
                lights.push_back(entry.second.trafficLight2);
            }
        return lights;
    };
    const std::vector<int> registered = lightsOf();
    ASSERT_EQ(registered.size(), 2 * 2 * surveyed.size());
    EXPECT_EQ(std::count(registered.begin(), registered.end(), -1), 0);
    auto bytesOf = [this](const KnownStation& known) {
        QFile file(QString::fromStdString(homeFile(known.scanFile)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray firstFile = bytesOf(knownStations[0]);
    const QByteArray secondFile = bytesOf(knownStations[1]);

    // Declined: nothing is found and no scan file is written.
    program.clearBoxes();
    program.answer("You are about to find the AutoTargets", QStringLiteral("&No"));
    nodeMenuChosen(root, 0, 16, 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty() && commandDone(); })) << "the question answered";
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes()[0],
        "You are about to find the AutoTargets of every scan of the model.\nThe targets found will be written "
        "back to the source images.\nDo you wish to continue?");
    EXPECT_EQ(bytesOf(knownStations[0]), firstFile);
    EXPECT_EQ(bytesOf(knownStations[1]), secondFile);
    EXPECT_EQ(lightsOf(), registered);

    // Accepted: the targets are found and written, and the lights are those
    // of the targets found, as the registration left the stations.
    program.answer("You are about to find the AutoTargets", QStringLiteral("&Yes"));
    nodeMenuChosen(root, 0, 16, 0);
    ASSERT_TRUE(orvtest::waitFor([&] {
        return program.boxes().back().rfind("Find AutoTargets in all Scans:\n", 0) == 0 && commandDone();
    })) << "the targets found";
    ASSERT_FALSE(program.boxes().empty());
    EXPECT_EQ(program.boxes().back().rfind("Find AutoTargets in all Scans:\n", 0), 0u) << program.boxes().back();
    for (int i = 0; i < 2; ++i) {
        ScannerScan reread;
        ASSERT_EQ(reread.openScanWithoutBoxes(homeFile(knownStations[i].scanFile), true, 24.0f), ScanFileReadOk);
        EXPECT_EQ(reread.getParamInt(15901, 0), 1) << knownStations[i].scanFile;
        expectResidualLights(i);
    }
    const std::vector<int> found = lightsOf();
    EXPECT_EQ(std::count(found.begin(), found.end(), -1), 0);

    // Loading a scan keeps them.
    RotVkNode* first = stations[0]->getChildNode(0);
    nodeMenuChosen(first, 2, 0, 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return first->getImageInterface() != nullptr; })) << "the scan loaded";
    ASSERT_NE(first->getImageInterface(), nullptr);
    EXPECT_EQ(lightsOf(), found);
}

TEST_F(SampleRegistrationInProgram, CancelInTheRegistrationsProgressLeavesTheStationsWhereTheyWere)
{
    program.answer("You are about to register the entire model", QStringLiteral("&Yes"));
    const Vector3d away(1.0, 2.0, 0.5);
    for (RotVkNode* station : stations) {
        station->setRT(0, 0, 0.1, away.x, away.y, away.z);
        station->rebuildMatrices();
    }
    QFile file(QString::fromStdString(homeFile(knownStations[1].scanFile)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray scanBefore = file.readAll();
    file.close();
    // The user presses Cancel as soon as the registration's progress shows.
    std::vector<std::string> cancelled;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&cancelled] {
        for (auto* box : mainWindow->findChildren<QProgressDialog*>())
            if (box->isVisible() && !box->wasCanceled())
                if (auto* cancel = box->findChild<QPushButton*>()) {
                    cancelled.push_back(box->labelText().toStdString());
                    cancel->click();
                }
    });
    watcher.start(0);

    nodeMenuChosen(root, 0, 13, 0);
    ASSERT_TRUE(orvtest::waitFor([] {
        return commandDone()
            && mainWindow->getStatusTextField()->toPlainText().contains(QStringLiteral("Registration cancelled"));
    })) << "the registration cancelled";
    watcher.stop();

    EXPECT_EQ(cancelled, std::vector<std::string> { "Register" });
    for (RotVkNode* station : stations) {
        EXPECT_EQ(station->getRotation().z, 0.1) << station->getNameString();
        EXPECT_EQ(length(station->getTranslation() - away), 0.0) << station->getNameString();
    }
    EXPECT_TRUE(mainWindow->getStatusTextField()->toPlainText().contains(
        QStringLiteral("Registration cancelled: every viewpoint keeps its previous placement.")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), scanBefore);
}

// A quit signal that comes while the registration shows its progress stops
// it as Cancel would: no scan header is rewritten, the stations keep their
// placement, and the recovery copy, written once control is back at the
// top, holds the model as it is.
TEST_F(SampleRegistrationInProgram, AQuitSignalInTheRegistrationsProgressStopsItAndTheCopyHoldsTheModel)
{
    QObject watcherParent;
    ASSERT_TRUE(orv::platform::watchQuitSignals(&watcherParent, onQuitRequest));
    program.answer("You are about to register the entire model", QStringLiteral("&Yes"));
    const Vector3d away(1.0, 2.0, 0.5);
    for (RotVkNode* station : stations) {
        station->setRT(0, 0, 0.1, away.x, away.y, away.z);
        station->rebuildMatrices();
    }
    view->setModified(true);
    std::vector<QByteArray> scansBefore;
    for (const KnownStation& known : knownStations) {
        QFile file(QString::fromStdString(homeFile(known.scanFile)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        scansBefore.push_back(file.readAll());
    }
    const std::string report = homeFile("samples/pipe-room.ovr");
    const QByteArray reportBefore = [&] {
        QFile file(QString::fromStdString(report));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // The session asks the program to stop as soon as the progress shows.
    std::vector<std::string> signalled;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&signalled] {
        if (!signalled.empty())
            return;
        for (auto* box : mainWindow->findChildren<QProgressDialog*>())
            if (box->isVisible()) {
                signalled.push_back(box->labelText().toStdString());
                ::raise(SIGTERM);
                return;
            }
    });
    watcher.start(0);
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    QObject::connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stillRunning.start(30000);
    QTimer::singleShot(0, [this] { nodeMenuChosen(root, 0, 13, 0); });
    EXPECT_EQ(runEventLoop(), 0) << "the quit signal did not end the event loop";
    watcher.stop();

    EXPECT_EQ(signalled, std::vector<std::string> { "Register" });
    for (RotVkNode* station : stations) {
        EXPECT_EQ(station->getRotation().z, 0.1) << station->getNameString();
        EXPECT_EQ(length(station->getTranslation() - away), 0.0) << station->getNameString();
    }
    EXPECT_TRUE(mainWindow->getStatusTextField()->toPlainText().contains(
        QStringLiteral("Registration cancelled: every viewpoint keeps its previous placement.")));
    EXPECT_NE(
        program.log().find("RotVkNode::registerModel ==> stopped: the program was told to quit"), std::string::npos);
    for (size_t i = 0; i < scansBefore.size(); ++i) {
        QFile file(QString::fromStdString(homeFile(knownStations[i].scanFile)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), scansBefore[i]) << "no scan header written: " << knownStations[i].scanFile;
    }
    // The copy holds the stations where the scans' headers have them.
    const std::string copy = homeFile("samples/pipe-room.recovery.ovr");
    const ModelReportData data = readModelReportAt(copy);
    int placedStations = 0;
    for (const ReportViewpoint& viewpoint : data.viewpoints)
        if (viewpoint.name == "Station 1" || viewpoint.name == "Station 2") {
            ++placedStations;
            EXPECT_NEAR(length(viewpoint.translation - away), 0.0, 1e-6) << viewpoint.name;
        }
    EXPECT_EQ(placedStations, 2);
    QFile file(QString::fromStdString(report));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), reportBefore);
    quitRequested = false;
    withdrawOperationsStop();
    view->setModified(false);
}
