// A save of a model report has one commit point: its surfaces go in under
// names no earlier save used, then the report in one step, then what the
// old report named goes. A program that dies anywhere on the way leaves the
// old model whole or the new one, and what it left is cleared when the
// model is next opened or saved; two programs saving one report take turns.
// A report kept as a link is written where it leads; a surfaces folder
// that leads out of the report's folder is refused. And a recovery copy
// names the model it was written from.
#include "model/ScanNodeFixture.h"
#include "model/ModelObjectsText.h"
#include "support/FilesUnder.h"
#include "support/WriteBarriers.h"

#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModelRecovery.h"
#include "services/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using modeltext::describeObjects;
using modeltext::place;

// A surface of n triangles (3n corners), so that the model's description
// tells two surfaces apart.
std::string commitSurfaceAt(const std::string& path, int triangles)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return std::string();
    for (int t = 0; t < triangles; ++t)
        file.write(QByteArray("v ") + QByteArray::number(t) + " 0 0\nv " + QByteArray::number(t) + " 1 0\nv "
            + QByteArray::number(t) + " 0 1\n");
    for (int t = 0; t < triangles; ++t)
        file.write(QByteArray("f ") + QByteArray::number(3 * t + 1) + " " + QByteArray::number(3 * t + 2) + " "
            + QByteArray::number(3 * t + 3) + "\n");
    return path;
}

// The commit step a child process dies at (the stand-in for a crash).
int commitDeathStep = 0;
void dieAtCommitStep(int step, const std::string&)
{
    if (step == commitDeathStep)
        _exit(0);
}

// Runs body in a child process and answers its exit code (-1 when it did
// not exit).
int exitCodeInChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The folder holds exactly files (as filesUnder lists them) again.
void restoreFolder(const QString& folder, const std::map<QString, QByteArray>& files)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const auto& [name, bytes] : files) {
        const QString path = QDir(folder).filePath(name);
        if (bytes == "<folder>") {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
}

std::string namesOf(const std::map<QString, QByteArray>& files)
{
    std::string names;
    for (const auto& entry : files)
        names += entry.first.toStdString() + " ";
    return names;
}

} // namespace

class ModelReportCommitTest : public ScanNodeTest {
protected:
    void SetUp() override
    {
        ScanNodeTest::SetUp();
        reportPath = folder("models") + "/plant.ovr";
    }
    void TearDown() override
    {
        SaveSet::setStepHook(nullptr);
        ScanNodeTest::TearDown();
    }

    // The model of the report at path, as a new view opens it.
    std::unique_ptr<Scene> reopen(const std::string& path)
    {
        std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
        EXPECT_TRUE(read->world->readModelReport(path)) << path;
        return read;
    }

    MeshObject* addMesh(const char* name, int triangles)
    {
        auto* mesh = place(scene->world.get(), nullptr, new MeshObject());
        mesh->setName(name);
        EXPECT_TRUE(mesh->load(commitSurfaceAt(folder("surfaces") + "/" + name + ".smf", triangles)));
        return mesh;
    }

    std::string reportPath;
};

// Death between any two steps of a save (the report, its surfaces and the
// annotations it takes along), then the folder read back: the old model
// whole or the new one, and once what the save left is cleared, exactly the
// files of one save or the other.
TEST_F(ModelReportCommitTest, DeathBetweenAnyTwoStepsOfASaveLeavesTheOldModelOrTheNewWhole)
{
    RotVkNode* world = scene->world.get();
    const QString models = QFileInfo(QString::fromStdString(reportPath)).path();
    const std::string annotations = folder("models") + "/plant.ano";
    auto* pipe = place(world, nullptr, new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.1, world));
    pipe->setName("old pipe");
    MeshObject* one = addMesh("one", 1);
    MeshObject* two = addMesh("two", 2);
    std::string error;
    ASSERT_TRUE(saveModelReport(*world, reportPath, &error, nullptr, { { annotations, "old annotations\n" } }))
        << error;
    const std::string oldModel = describeObjects(*world);
    const std::map<QString, QByteArray> oldFiles = filesUnder(models);
    ASSERT_EQ(oldFiles.count("plant.ovr-meshes/mesh2.smf"), 1u) << namesOf(oldFiles);

    // The new model: a surface gone, one changed, one added, the pipe renamed.
    pipe->setName("new pipe");
    delete one;
    ASSERT_TRUE(two->load(commitSurfaceAt(folder("surfaces") + "/two4.smf", 4)));
    addMesh("three", 3);
    const std::string newModel = describeObjects(*world);
    ASSERT_NE(newModel, oldModel);
    const std::vector<ReportCompanionText> newAnnotations = { { annotations, "new annotations\n" } };
    ASSERT_TRUE(saveModelReport(*world, reportPath, &error, nullptr, newAnnotations)) << error;
    const std::map<QString, QByteArray> newFiles = filesUnder(models);
    // The new surfaces took names the old report did not use.
    EXPECT_EQ(newFiles.count("plant.ovr-meshes/mesh1.smf"), 0u) << namesOf(newFiles);
    EXPECT_EQ(describeObjects(*reopen(reportPath)->world), newModel);

    bool finished = false;
    for (int step = 1; !finished; ++step) {
        SCOPED_TRACE("died before step " + std::to_string(step));
        ASSERT_LT(step, 40) << "the save never ended";
        restoreFolder(models, oldFiles);
        commitDeathStep = step;
        const int code = exitCodeInChild([&] {
            SaveSet::setStepHook(dieAtCommitStep);
            std::string childError;
            return saveModelReport(*world, reportPath, &childError, nullptr, newAnnotations) ? 3 : 4;
        });
        ASSERT_TRUE(code == 0 || code == 3) << code;
        finished = code == 3;

        // Read back as the crash left it: one whole model.
        const std::string found = describeObjects(*reopen(reportPath)->world);
        EXPECT_TRUE(found == oldModel || found == newModel) << found;
        // Cleared when the model is next opened or saved: one save's files,
        // the annotations with them.
        clearStaleModelReportFiles(reportPath);
        const std::map<QString, QByteArray> files = filesUnder(models);
        EXPECT_EQ(files, found == oldModel ? oldFiles : newFiles) << namesOf(files);
    }
    EXPECT_GT(commitDeathStep, 6) << "a save of four files and two removals has more steps";
}

// Two programs saving one report many times take turns: every save goes
// through, and the end is one whole save with nothing left beside it.
TEST_F(ModelReportCommitTest, TwoProgramsSavingOneReportEndWithOneWholeSave)
{
    RotVkNode* world = scene->world.get();
    const QString models = QFileInfo(QString::fromStdString(reportPath)).path();
    auto* pipe = place(world, nullptr, new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.1, world));
    MeshObject* mesh = addMesh("tank", 1);
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    const int rounds = 10;
    std::vector<pid_t> children;
    for (int program = 0; program < 2; ++program) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child != 0) {
            children.push_back(child);
            continue;
        }
        int failed = 0;
        for (int round = 0; round < rounds; ++round) {
            // The pipe's name says how many triangles the surface has.
            const int triangles = 2 + program * rounds + round;
            pipe->setName(("P" + std::to_string(triangles)).c_str());
            const std::string surface = folder("surfaces") + "/p" + std::to_string(triangles) + ".smf";
            if (!mesh->load(commitSurfaceAt(surface, triangles)) || !saveModelReport(*world, reportPath))
                ++failed;
        }
        _exit(failed);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "saves that failed: " << status;
    }

    std::unique_ptr<Scene> read = reopen(reportPath);
    PipeObject* readPipe = nullptr;
    MeshObject* readMesh = nullptr;
    for (ListNode<ThreeDEntity>* n = read->world->getObjectList().head; n; n = n->next) {
        if (auto* p = dynamic_cast<PipeObject*>(n->item))
            readPipe = p;
        if (auto* m = dynamic_cast<MeshObject*>(n->item))
            readMesh = m;
    }
    ASSERT_NE(readPipe, nullptr);
    ASSERT_TRUE(readMesh && readMesh->hasMesh());
    EXPECT_EQ("P" + std::to_string(readMesh->getMesh()->vertexCount / 3), std::string(readPipe->getName()));
    // Nothing of the saves is left but the report and the one surface it
    // names: no staged file, no old file, no lock.
    const std::map<QString, QByteArray> files = filesUnder(models);
    EXPECT_EQ(files.size(), 3u) << namesOf(files);
    EXPECT_EQ(modelReportCompanionFiles(reportPath).size(), 1u);
}

// A report kept as a link is written where it leads and the link stays; a
// surfaces folder that is a link is followed only into the report's folder.
TEST_F(ModelReportCommitTest, AReportLinkIsFollowedAndASurfacesFolderStaysInTheReportsFolder)
{
    RotVkNode* world = scene->world.get();
    addMesh("tank", 2);
    const std::string shared = folder("shared") + "/plant.ovr";
    ASSERT_TRUE(saveModelReport(*world, shared));
    const std::string link = folder("mine") + "/plant.ovr";
    ASSERT_TRUE(QFile::link(QString::fromStdString(shared), QString::fromStdString(link)));

    addMesh("pump", 1);
    std::string error;
    ASSERT_TRUE(saveModelReport(*world, link, &error)) << error;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
    EXPECT_EQ(QDir(QString::fromStdString(folder("mine")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList { "plant.ovr" });
    EXPECT_EQ(describeObjects(*reopen(SaveSet::fileLeadTo(link))->world), describeObjects(*world));
    EXPECT_EQ(modelReportCompanionFiles(shared).size(), 2u);

    // A surfaces folder that leads elsewhere takes no surface: the save is
    // refused and every file stays as it was.
    const QString companions = QString::fromStdString(modelReportCompanionFolder(shared));
    ASSERT_TRUE(QDir(companions).removeRecursively());
    const std::string outside = folder("outside");
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), companions));
    const std::map<QString, QByteArray> before = filesUnder(QString::fromStdString(folder("shared")));
    EXPECT_FALSE(saveModelReport(*world, shared, &error));
    EXPECT_NE(error.find("is a link that leads out of the report's folder"), std::string::npos) << error;
    EXPECT_EQ(filesUnder(QString::fromStdString(folder("shared"))), before);
    EXPECT_TRUE(QDir(QString::fromStdString(outside)).isEmpty());

    // One that leads into the report's own folder is followed.
    ASSERT_TRUE(QFile::remove(companions));
    const std::string inside = folder("shared/surfaces");
    ASSERT_TRUE(QFile::link(QString::fromStdString(inside), companions));
    ASSERT_TRUE(saveModelReport(*world, shared, &error)) << error;
    EXPECT_EQ(QDir(QString::fromStdString(inside)).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(describeObjects(*reopen(shared)->world), describeObjects(*world));
}

// A recovery copy names the model it was written from and is found for
// that model alone; a copy is never written over another.
TEST_F(ModelReportCommitTest, ARecoveryCopyNamesItsModelAndNeverReplacesAnother)
{
    RotVkNode* world = scene->world.get();
    addMesh("tank", 2);
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    const ReportStamp stamp = ReportStamp::of(reportPath);
    const ReportRecoveryOrigin report = reportRecoveryOrigin(reportPath, stamp);
    const ReportRecoveryOrigin scan = scanRecoveryOrigin(folder("models") + "/plant.qjc");
    const ReportRecoveryOrigin database = databaseRecoveryOrigin("plant", "the folder /data");
    const ReportRecoveryOrigin otherDatabase = databaseRecoveryOrigin("plant", "the server db1");

    struct Case {
        const ReportRecoveryOrigin* origin;
        std::string written; // where the copy goes
    };
    const Case cases[] = {
        { &report, folder("models") + "/plant.recovery.ovr" },
        { &report, folder("models") + "/plant.recovery-2.ovr" },
        { &scan, folder("models") + "/plant.qjc.recovery.ovr" },
        { &database, programRecoveryFolder() + "/plant.recovery.ovr" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> written;
        std::string error;
        ASSERT_TRUE(writeRecoveryReport(*world, *c.origin, written, &error)) << error;
        ASSERT_EQ(written.size(), 2u) << "the copy and its surface";
        EXPECT_EQ(written.front(), c.written);
    }
    // The copy says whose it is.
    ModelReportData data;
    ModelReportError parseError;
    QFile copy(QString::fromStdString(folder("models") + "/plant.recovery.ovr"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(parseModelReport(copy.readAll(), data, parseError)) << parseError.message;
    EXPECT_EQ(data.recoveryOf.kind, "report");
    EXPECT_EQ(data.recoveryOf.path, cleanAbsolutePath(reportPath));
    EXPECT_EQ(data.recoveryOf.sha256, stamp.hash);
    EXPECT_EQ(data.recoveryOf.size, std::to_string(stamp.size));
    // The report's reader and the XML document model read it alike.
    ModelReportData document;
    ASSERT_TRUE(copy.seek(0));
    const QByteArray bytes = copy.readAll();
    ASSERT_TRUE(parseModelReportDocument(bytes, document, parseError));
    for (const ModelReportData* read : { &data, &document }) {
        EXPECT_TRUE(read->recoveryOf.present);
        EXPECT_EQ(read->recoveryOf.path, data.recoveryOf.path);
        EXPECT_EQ(read->recoveryOf.modified, std::to_string(stamp.modified));
    }

    // A report of that name that names no model is nobody's copy.
    ASSERT_TRUE(saveModelReport(*world, folder("models") + "/plant.recovery-3.ovr"));
    const std::vector<RecoveryCopy> reportCopies = recoveryCopiesOf(report);
    ASSERT_EQ(reportCopies.size(), 2u);
    for (const RecoveryCopy& found : reportCopies)
        EXPECT_EQ(found.summary, "2 viewpoints, a mesh");
    EXPECT_EQ(recoveryCopiesOf(scan).size(), 1u);
    EXPECT_EQ(recoveryCopiesOf(database).size(), 1u);
    EXPECT_TRUE(recoveryCopiesOf(otherDatabase).empty());

    // Taken away, a copy goes with its surface.
    const std::string gone = reportCopies.front().path;
    EXPECT_EQ(removeRecoveryCopy(gone).size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(modelReportCompanionFolder(gone))));
    EXPECT_EQ(recoveryCopiesOf(report).size(), 1u);
}

// A copy is a model report, with the files a report keeps beside it: where
// its name beside the report would be longer than a report's may be (a
// report's name near that limit, or one another program wrote longer), it
// goes to the program's folder under the start of the report's name and a
// digest of its path, whole with its surface, and is found there again for
// that report alone. Names count bytes, not letters.
TEST_F(ModelReportCommitTest, ACopyTooLongToLieBesideItsReportGoesToTheProgramsFolderAndIsFoundThere)
{
    RotVkNode* world = scene->world.get();
    addMesh("tank", 2);
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    const QString models = QFileInfo(QString::fromStdString(reportPath)).path();
    const QString own = QString::fromStdString(programRecoveryFolder());
    // A report name of that many bytes: two-byte letters, then "x" to the
    // byte, then ".ovr".
    const auto nameOf = [](int bytes) {
        const QString name = QString((bytes - 4) / 2, QChar(0xe9)) + QString((bytes - 4) % 2, QLatin1Char('x'))
            + QStringLiteral(".ovr");
        EXPECT_EQ(QFile::encodeName(name).size(), bytes);
        return name;
    };
    struct Case {
        int bytes; // of the report's name
        bool beside; // its first copy lies beside it
    };
    // 239: "<name>.recovery.ovr" has 248 bytes, as many as a report may.
    for (const Case c : { Case { 239, true }, Case { 240, false }, Case { 248, false }, Case { 255, false } }) {
        SCOPED_TRACE(c.bytes);
        const std::string report = QDir(models).filePath(nameOf(c.bytes)).toStdString();
        ASSERT_TRUE(QFile::copy(QString::fromStdString(reportPath), QString::fromStdString(report)));
        const ReportRecoveryOrigin origin = reportRecoveryOrigin(report, ReportStamp::of(report));
        std::vector<std::string> copies;
        for (int n = 0; n < 2; ++n) {
            std::vector<std::string> written;
            std::string error;
            ASSERT_TRUE(writeRecoveryReport(*world, origin, written, &error)) << error;
            ASSERT_EQ(written.size(), 2u) << "the copy and its surface";
            copies.push_back(written.front());
            const QFileInfo copy(QString::fromStdString(written.front()));
            EXPECT_LE(QFile::encodeName(copy.fileName()).size(), modelReportNameByteLimit) << written.front();
            // The second copy's name ("-2") is longer: past the limit beside it.
            if (c.beside && n == 0) {
                EXPECT_EQ(written.front(), recoveryReportPathOf(report));
                continue;
            }
            // The start of the report's name, then the digest.
            EXPECT_EQ(copy.absolutePath(), own);
            EXPECT_TRUE(copy.fileName().startsWith(QString(100, QChar(0xe9)))) << written.front();
            EXPECT_TRUE(copy.fileName().contains(
                QRegularExpression(QStringLiteral("^\\x{e9}+-[0-9a-f]{8}\\.recovery(-2)?\\.ovr$"))))
                << written.front();
        }
        std::vector<std::string> found;
        for (const RecoveryCopy& copy : recoveryCopiesOf(origin))
            found.push_back(copy.path);
        std::sort(found.begin(), found.end());
        std::sort(copies.begin(), copies.end());
        EXPECT_EQ(found, copies);
        for (const std::string& copy : copies)
            EXPECT_EQ(describeObjects(*reopen(copy)->world), describeObjects(*world)) << copy;
    }
    // Reports whose names start alike have copies of their own.
    const ReportRecoveryOrigin other
        = reportRecoveryOrigin(QDir(models).filePath(nameOf(254)).toStdString(), ReportStamp());
    EXPECT_TRUE(recoveryCopiesOf(other).empty());
}

namespace {

// The steps of the commits that run, as the step hook tells them.
std::vector<std::string> commitSteps;
void recordCommitStep(int, const std::string& what) { commitSteps.push_back(what); }

// The step's index in the commit steps; -1 when it is not there.
long stepIndex(const std::string& what)
{
    const auto found = std::find(commitSteps.begin(), commitSteps.end(), what);
    return found == commitSteps.end() ? -1 : long(found - commitSteps.begin());
}

} // namespace

// Every file a save writes (the surfaces of its meshes, a file of an object
// kept unread that Save As carries along) is on the disk, and so is the
// folder that holds it, before the report that names it goes in; the
// report's own folder after it. Before, only the report was synced, so
// that after a power cut a new report could name an empty surface.
TEST_F(ModelReportCommitTest, EveryFileASaveWritesIsSyncedBeforeTheReportNamingItGoesIn)
{
    RotVkNode* world = scene->world.get();
    addMesh("tank", 2);
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    // The tank's surface holds no surface any more: kept unread, carried
    // along by a Save As.
    QFile surface(QString::fromStdString(modelReportCompanionFolder(reportPath) + "/mesh1.smf"));
    ASSERT_TRUE(surface.open(QIODevice::WriteOnly | QIODevice::Truncate));
    surface.write("f 1 2 3\n");
    surface.close();
    std::unique_ptr<Scene> model = reopen(reportPath);
    ASSERT_EQ(model->world->unreadObjects().size(), 1u);
    auto* vessel = place(model->world.get(), nullptr, new MeshObject());
    vessel->setName("vessel");
    ASSERT_TRUE(vessel->load(commitSurfaceAt(folder("surfaces") + "/vessel.smf", 3)));

    const std::string copy = folder("elsewhere") + "/plant.ovr";
    const std::string companions = modelReportCompanionFolder(copy);
    commitSteps.clear();
    SaveSet::setStepHook(recordCommitStep);
    std::string error;
    ASSERT_TRUE(saveModelReport(*model->world, copy, &error)) << error;
    SaveSet::setStepHook(nullptr);

    const long reportIn = stepIndex("add " + copy);
    ASSERT_GE(reportIn, 0) << ::testing::PrintToString(commitSteps);
    int surfaces = 0;
    for (const std::string& step : commitSteps) {
        if (step.rfind("add " + companions + "/", 0) != 0)
            continue;
        ++surfaces;
        const std::string file = step.substr(4);
        SCOPED_TRACE(file);
        EXPECT_GE(stepIndex("sync " + file), 0);
        EXPECT_LT(stepIndex("sync " + file), stepIndex(step));
    }
    EXPECT_EQ(surfaces, 2) << "the vessel's surface and the tank's file carried along";
    // The surfaces folder holds their names before the report names them,
    // and the report's folder holds the report.
    const auto syncs = [](const std::string& folder) {
        std::vector<long> at;
        for (std::size_t k = 0; k < commitSteps.size(); ++k)
            if (commitSteps[k] == "sync " + folder + "/")
                at.push_back(long(k));
        return at;
    };
    const std::vector<long> companionSyncs = syncs(companions);
    ASSERT_FALSE(companionSyncs.empty());
    EXPECT_TRUE(std::any_of(companionSyncs.begin(), companionSyncs.end(),
        [&](long k) { return k > stepIndex("add " + companions + "/mesh1.smf") && k < reportIn; }))
        << ::testing::PrintToString(commitSteps);
    const std::vector<long> reportSyncs = syncs(folder("elsewhere"));
    ASSERT_FALSE(reportSyncs.empty());
    EXPECT_GT(reportSyncs.back(), reportIn);
}

namespace {

// The sync fault a case injects: the code for a path that ends so, the
// first times (or always, for -1); the paths the save synced.
std::string faultEnding;
int faultCode = 0;
int faultTimes = 0;
std::vector<std::string> syncedPaths;
int injectSyncFault(const std::string& path)
{
    syncedPaths.push_back(path);
    if (faultTimes == 0 || path.size() < faultEnding.size()
        || path.compare(path.size() - faultEnding.size(), faultEnding.size(), faultEnding) != 0)
        return 0;
    if (faultTimes > 0)
        --faultTimes;
    return faultCode;
}

} // namespace

// A sync the disk fails, once or every time, anywhere in a save (in the
// mesh writer as it writes a surface, at the commit's sync of the report or
// of the surfaces folder): the save fails whole, every file as it was, and
// its message names the first failure with the system's cause; a save stops
// there and tries no other surface. Before, a one-time EIO inside the mesh
// writer was absorbed and the save reported done, and a failing surface said
// only "It cannot be written", naming the last surface tried.
TEST_F(ModelReportCommitTest, ASyncTheDiskFailsFailsTheSaveNamingTheFirstFailureAndItsCause)
{
    struct Case {
        const char* what;
        const char* ending;
        int code;
        int times;
        const char* said;
        bool namesTank;
    };
    const Case cases[] = {
        // Unchanged surfaces are carried by their bytes, not written: a sync
        // of a carried one that fails fails the save all the same (first, while
        // no case has changed the surfaces).
        { "EIO once at a carried surface's sync", ".smf.new1", EIO, 1, "Input/output error", false },
        { "EIO once in the mesh writer", ".smf.new1", EIO, 1, "Input/output error", true },
        { "EIO always in the mesh writer", ".smf.new1", EIO, -1, "Input/output error", true },
        { "ENOSPC in the mesh writer", ".smf.new1", ENOSPC, -1, "The disk is full", true },
        { "EDQUOT in the mesh writer", ".smf.new1", EDQUOT, -1, "The disk is full", true },
        { "EIO once at the report's sync", ".plant.ovr.new1", EIO, 1, "Input/output error", false },
        { "ENOSPC at the report's sync", ".plant.ovr.new1", ENOSPC, -1, "The disk is full", false },
        { "EIO once at the surfaces folder's sync", "/plant.ovr-meshes", EIO, 1, "Input/output error", false },
    };
    RotVkNode* world = scene->world.get();
    const QString models = QFileInfo(QString::fromStdString(reportPath)).path();
    auto* pipe = place(world, nullptr, new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.1, world));
    pipe->setName("old pipe");
    const MeshObject* meshes[] = { addMesh("tank", 1), addMesh("vessel", 2), addMesh("drum", 3) };
    std::string error;
    ASSERT_TRUE(saveModelReport(*world, reportPath, &error)) << error;
    const std::map<QString, QByteArray> oldFiles = filesUnder(models);
    pipe->setName("new pipe");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases of the mesh writer change the surfaces, so that the save
        // writes them rather than carrying the bytes it saved before.
        if (c.namesTank)
            for (const MeshObject* mesh : meshes)
                mesh->getMesh()->decimate(0);
        faultEnding = c.ending;
        faultCode = c.code;
        faultTimes = c.times;
        syncedPaths.clear();
        setSyncFault(injectSyncFault);
        error.clear();
        const bool saved = saveModelReport(*world, reportPath, &error);
        setSyncFault(nullptr);
        EXPECT_FALSE(saved) << "a failed sync reported done";
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        if (c.namesTank) {
            EXPECT_NE(error.find("\"tank\""), std::string::npos) << error;
            EXPECT_EQ(error.find("\"drum\""), std::string::npos) << error;
            EXPECT_EQ(error.find("\"vessel\""), std::string::npos) << error;
            // Stopped at the first surface: no other was written.
            EXPECT_EQ(std::count_if(syncedPaths.begin(), syncedPaths.end(),
                          [](const std::string& p) { return p.find(".smf.new") != std::string::npos; }),
                1)
                << ::testing::PrintToString(syncedPaths);
        }
        const std::map<QString, QByteArray> files = filesUnder(models);
        EXPECT_EQ(files, oldFiles) << namesOf(files);
    }
    // With the disk well again the save goes through.
    ASSERT_TRUE(saveModelReport(*world, reportPath, &error)) << error;
    EXPECT_NE(describeObjects(*reopen(reportPath)->world).find("new pipe"), std::string::npos);
}

// Files the saved model no longer names that a folder which may not be
// written keeps from being removed are named, with the system's cause; the
// save itself went through. Before, they were left unsaid.
TEST_F(ModelReportCommitTest, FilesAProtectedFolderKeepsFromBeingRemovedAreNamed)
{
    RotVkNode* world = scene->world.get();
    MeshObject* tank = addMesh("tank", 1);
    std::string error;
    ASSERT_TRUE(saveModelReport(*world, reportPath, &error)) << error;
    const std::string companions = modelReportCompanionFolder(reportPath);
    const std::string surface = companions + "/mesh1.smf";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(surface)));
    delete tank;
    QuestionLog::asked.clear();
    {
        WriteProtection protection(QString::fromStdString(companions));
        if (!protection.ready())
            GTEST_SKIP() << "the folder cannot be protected here";
        ASSERT_TRUE(saveModelReport(*world, reportPath, &error)) << error;
    }
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(surface)));
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    const std::string& said = QuestionLog::asked.front();
    EXPECT_NE(said.find("could not be removed"), std::string::npos) << said;
    EXPECT_NE(said.find(surface), std::string::npos) << said;
    EXPECT_TRUE(said.find("Permission denied") != std::string::npos
        || said.find("Operation not permitted") != std::string::npos)
        << said;
}
