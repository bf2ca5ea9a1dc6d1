// What a model keeps unread stays its own, through the program's own save
// and open: a mesh whose file is missing, cannot be read at all or holds no
// surface keeps its file, and no save gives that file to another mesh;
// Save As carries a file it can read into the new report's surfaces, and
// says before saving where one it cannot read stays; the names of unread
// objects are taken before any new name is chosen; and an unread element
// comes back byte for byte, its CDATA sections and comments included. One
// value names a report, and what saves of it that died left is cleared by
// its whole name only, never what a save of another report is writing.
#include "UnreadReportFixture.h"
#include "model/ModelObjectsText.h"

#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/report/ModelDatabaseHooks.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/report/ReportFile.h"
#include "services/DocumentLock.h"
#include "services/Progress.h"
#include "services/SaveFile.h"
#include "support/FileBytes.h"
#include "support/ProgressBoxWatcher.h"
#include "support/SparseFiles.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace unread {

using modeltext::describeObjects;
using modeltext::place;

using orvtest::bytesAt;
using orvtest::writeBytes;

// A surface of n triangles, so that two surfaces are told apart.
QByteArray surfaceOf(int triangles)
{
    QByteArray text;
    for (int t = 0; t < triangles; ++t)
        text += "v " + QByteArray::number(t) + " 0 0\nv " + QByteArray::number(t) + " 1 0\nv "
            + QByteArray::number(t) + " 0 1\n";
    for (int t = 0; t < triangles; ++t)
        text += "f " + QByteArray::number(3 * t + 1) + " " + QByteArray::number(3 * t + 2) + " "
            + QByteArray::number(3 * t + 3) + "\n";
    return text;
}

// The element of the mesh named name in a report's bytes.
QByteArray meshElementIn(const QByteArray& report, const std::string& name)
{
    const qsizetype at = report.indexOf(QByteArray::fromStdString("<Model:mesh name=\"" + name + "\""));
    if (at < 0)
        return QByteArray();
    const qsizetype end = report.indexOf("</Model:mesh>", at);
    return end < 0 ? QByteArray() : report.mid(at, end + 13 - at);
}

// The files the meshes of the report at path name, read or kept unread,
// each as the report's folder leads to it; one entry a mesh.
std::vector<std::string> meshFilesOf(const std::string& path)
{
    std::vector<std::string> files;
    ModelReportData data;
    ModelReportError error;
    if (!parseModelReport(bytesAt(path), data, error))
        return files;
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    const auto add = [&files, &folder](const std::string& name) {
        files.push_back(QDir::cleanPath(QDir(folder).absoluteFilePath(QString::fromStdString(name))).toStdString());
    };
    const auto walk = [&add](const std::vector<ReportObject>& objects, const std::vector<UnreadElement>& unread,
                          const auto& self) -> void {
        for (const ReportObject& o : objects) {
            if (o.kind == ReportObject::Kind::Mesh && !o.fileName.empty())
                add(o.fileName);
            self(o.children, o.unreadChildren, self);
        }
        for (const UnreadElement& u : unread)
            for (const std::string& file : u.files)
                add(file);
    };
    walk(data.objects, data.unreadObjects, walk);
    return files;
}

// The triangles of the read mesh named name; -1 when it is not read.
int trianglesOf(RotVkNode& world, const std::string& name)
{
    for (ListNode<ThreeDEntity>* n = world.getObjectList().head; n; n = n->next)
        if (auto* mesh = dynamic_cast<MeshObject*>(n->item); mesh && mesh->getName() && name == mesh->getName())
            return mesh->hasMesh() ? mesh->getMesh()->vertexCount / 3 : 0;
    return -1;
}

// Runs body in a child process; its exit code, -1 when it did not exit.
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

// The ways a model is saved: over its report, Save As into another folder
// under the same name, Save As beside it.
struct SaveWay {
    const char* what;
    std::string folderName; // "" beside the report
    std::string name; // "" over the report
};
const SaveWay saveWays[] = { { "over the report", "", "" }, { "Save As into another folder", "elsewhere", "plant.ovr" },
    { "Save As beside it", "", "copy.ovr" } };

// open() gives the model of a report as a new view opens it, held by the
// test's document as the program holds a model it opened.
class UnreadObjects : public UnreadReportTest {
protected:
    void TearDown() override
    {
        SaveSet::setStepHook(nullptr);
        UnreadReportTest::TearDown();
    }

    // "tank" (1 triangle) and "vessel" (2) saved in plant.ovr of the
    // folder: their surfaces are its mesh1.smf and mesh2.smf.
    std::string saveTankAndVessel(const std::string& folderName)
    {
        const std::string report = folder(folderName) + "/plant.ovr";
        std::unique_ptr<Scene> made = makeEmptyMultiModelScene();
        int triangles = 1;
        for (const char* name : { "tank", "vessel" }) {
            const std::string surface = folder("surfaces") + "/" + name + ".smf";
            writeBytes(surface, surfaceOf(triangles++));
            auto* mesh = place(made->world.get(), nullptr, new MeshObject());
            mesh->setName(name);
            EXPECT_TRUE(mesh->load(surface));
        }
        std::string error;
        EXPECT_TRUE(saveModelReport(*made->world, report, &error)) << error;
        return report;
    }

    // Where a save of the way writes the model of the report original in
    // the folder source; round keeps another folder apart.
    std::string targetOf(const SaveWay& way, const std::string& original, const std::string& source, int round) const
    {
        if (way.name.empty())
            return original;
        return (way.folderName.empty() ? folder(source) : folder(way.folderName + std::to_string(round))) + "/"
            + way.name;
    }

    // "tank" (1 triangle) in the group "run" and "vessel" (2) at the top,
    // saved in plant.ovr of the folder: their surfaces are its mesh1.smf
    // and mesh2.smf.
    std::string saveGroupedTankAndVessel(const std::string& folderName)
    {
        const std::string report = folder(folderName) + "/plant.ovr";
        std::unique_ptr<Scene> made = makeEmptyMultiModelScene();
        RotVkNode* world = made->world.get();
        auto* run = place(world, nullptr, new GenericGroupObjectL(world, nullptr, 0));
        int triangles = 1;
        for (const char* name : { "tank", "vessel" }) {
            const std::string surface = folder("surfaces") + "/" + name + ".smf";
            writeBytes(surface, surfaceOf(triangles++));
            auto* mesh = place(world, name == std::string("tank") ? run : nullptr, new MeshObject());
            mesh->setName(name);
            EXPECT_TRUE(mesh->load(surface));
        }
        std::string error;
        EXPECT_TRUE(saveModelReport(*world, report, &error)) << error;
        return report;
    }

};

// The top-level group of a model, null when there is none.
GenericGroupObjectL* firstGroupOf(RotVkNode& world)
{
    for (ListNode<ThreeDEntity>* n = world.getObjectList().head; n; n = n->next)
        if (auto* group = dynamic_cast<GenericGroupObjectL*>(n->item))
            return group;
    return nullptr;
}

} // namespace unread

using unread::UnreadObjects;
using namespace unread;

// The tank's surface missing, not to be read at all (a FIFO) or holding no
// surface: the tank is kept unread, and each save (over the report, Save
// As into another folder under the same name, Save As beside it) keeps its
// element and its file, gives the vessel a file of its own and names no
// file twice, and the next save of the copy names the same files; the tank
// stays before the vessel, where the report had it. Save As carries a file
// it can read into the new report's surfaces. One it cannot read, in
// another folder, which the copy could never read there, or beside the
// copy among the original's surfaces, which the original may give another
// surface later, is given a place in the copy's surfaces, where the copy
// reads it once it is put there. The user hears before the save which file
// the copy cannot read, why, and where it names it. Before, the copy into
// another folder named the file by its path in the old folder, which it
// refuses to read, and said "cannot be read" of a file that does not
// exist; the next save wrote the vessel's surface under the missing file's
// name; and a copy beside the original named the original's missing
// surface.
TEST_F(UnreadObjects, AMeshKeptUnreadKeepsItsFileThroughSaveAndSaveAs)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> breakFile;
        bool readable; // Save As carries it
        const char* why; // what the copy says of a file it cannot read
    };
    const Case cases[] = {
        { "missing", [](const std::string& file) { QFile::remove(QString::fromStdString(file)); }, false,
            "does not exist" },
        { "a FIFO",
            [](const std::string& file) {
                QFile::remove(QString::fromStdString(file));
                ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            },
            false, "is a FIFO" },
        { "no surface", [](const std::string& file) { writeBytes(file, "f 1 2 3\n"); }, true, "" },
    };
    int round = 0;
    for (const Case& c : cases)
        for (const SaveWay& s : saveWays) {
            SCOPED_TRACE(std::string(c.what) + ", " + s.what);
            const std::string source = "models" + std::to_string(round++);
            const std::string original = saveTankAndVessel(source);
            const std::string tankFile = modelReportCompanionFolder(original) + "/mesh1.smf";
            c.breakFile(tankFile);
            const QByteArray tankElement = meshElementIn(bytesAt(original), "tank");
            ASSERT_FALSE(tankElement.isEmpty());
            const QByteArray tankBytes = bytesAt(c.what == std::string("a FIFO") ? std::string() : tankFile);

            std::unique_ptr<Scene> model = open(original);
            ASSERT_EQ(model->world->unreadObjects().size(), 1u);
            const std::string target = targetOf(s, original, source, round);
            document.markModified();
            QuestionLog::asked.clear();
            ASSERT_TRUE(document.save(target));
            const bool saveAs = target != original;
            const auto said = [&](const std::string& words) {
                return std::any_of(QuestionLog::asked.begin(), QuestionLog::asked.end(),
                    [&](const std::string& text) { return text.find(words) != std::string::npos; });
            };
            EXPECT_EQ(said(tankFile + " " + c.why + "; the report names it"), saveAs && !c.readable);

            // No file named twice; the tank's file where the report says.
            const std::vector<std::string> files = meshFilesOf(target);
            ASSERT_EQ(files.size(), 2u);
            EXPECT_NE(files[0], files[1]);
            const QByteArray saved = meshElementIn(bytesAt(target), "tank");
            // The tank's file is the first the report names, as it was.
            const std::string tankNamed = files[0];
            if (saveAs && c.readable) {
                // Carried: a copy of its own, beside the new report.
                EXPECT_NE(saved, tankElement);
                EXPECT_EQ(QFileInfo(QString::fromStdString(tankNamed)).path().toStdString(),
                    modelReportCompanionFolder(target));
                EXPECT_EQ(bytesAt(tankNamed), tankBytes);
            } else if (saveAs) {
                // A place of its own in the copy's surfaces, where it is to
                // be put.
                EXPECT_EQ(QFileInfo(QString::fromStdString(tankNamed)).path().toStdString(),
                    modelReportCompanionFolder(target));
                EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(tankNamed)));
                EXPECT_TRUE(said("names it " + tankNamed + " instead and reads it once it is put there"));
            } else {
                EXPECT_EQ(saved, tankElement) << "byte for byte";
                EXPECT_EQ(tankNamed, tankFile);
            }
            EXPECT_EQ(QFileInfo(QString::fromStdString(tankFile)).exists() || c.what == std::string("missing"), true);

            // Saved again, the copy names the tank's file as it did: it is
            // not carried or given a place anew.
            document.markModified();
            ASSERT_TRUE(document.save(target));
            const std::vector<std::string> savedAgain = meshFilesOf(target);
            ASSERT_EQ(savedAgain.size(), 2u);
            EXPECT_EQ(savedAgain[0], tankNamed);

            // Opened again: the vessel is itself, the tank still unread.
            std::unique_ptr<Scene> again = open(target);
            EXPECT_EQ(trianglesOf(*again->world, "vessel"), 2);
            EXPECT_EQ(trianglesOf(*again->world, "tank"), -1);
            EXPECT_EQ(again->world->unreadObjects().size(), 1u);
            document.setWorldNode(nullptr);
            if (saveAs && !c.readable) {
                // Its surface put where the copy names it, the copy reads it.
                writeBytes(tankNamed, surfaceOf(1));
                std::unique_ptr<Scene> mended = open(target);
                EXPECT_EQ(trianglesOf(*mended->world, "tank"), 1);
                document.setWorldNode(nullptr);
            }
        }
}

// A Save As beside the original carries a surface it can read: once the
// original's tank is mended, opened and saved (which removes the files the
// original no longer names), the copy still has its own. Before, the copy
// named the original's surface, and that save removed it.
TEST_F(UnreadObjects, ACopyBesideTheOriginalKeepsItsSurfaceWhenTheOriginalIsSavedAgain)
{
    const std::string original = saveTankAndVessel("models");
    const std::string tankFile = modelReportCompanionFolder(original) + "/mesh1.smf";
    writeBytes(tankFile, "f 1 2 3\n");
    const std::string copy = folder("models") + "/copy.ovr";
    {
        std::unique_ptr<Scene> model = open(original);
        ASSERT_TRUE(document.save(copy));
        document.setWorldNode(nullptr);
    }
    writeBytes(tankFile, surfaceOf(5));
    {
        std::unique_ptr<Scene> model = open(original);
        EXPECT_EQ(trianglesOf(*model->world, "tank"), 5);
        document.markModified();
        ASSERT_TRUE(document.save(original));
        document.setWorldNode(nullptr);
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(tankFile))) << "the original no longer names it";
    std::unique_ptr<Scene> model = open(copy);
    ASSERT_EQ(model->world->unreadObjects().size(), 1u);
    for (const std::string& message : QuestionLog::asked)
        EXPECT_EQ(message.find("does not exist"), std::string::npos) << message;
    const std::vector<std::string> files = meshFilesOf(copy);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(bytesAt(files[0]), "f 1 2 3\n");
}

// Faulty pipes "pipe1" and "pipe2" kept unread: an unnamed pipe of the
// report and a new pipe take other names, and the saved report holds no
// name twice. Before, they took "pipe1" and "pipe2".
TEST_F(UnreadObjects, NamesOfUnreadObjectsAreTakenBeforeANewNameIsChosen)
{
    const std::string report = folder("models") + "/plant.ovr";
    writeBytes(report,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n"
        "<Model:pipe name=\"pipe1\" radius=\"0\"><Model:start>0,0,0</Model:start><Model:end>0,0,1</Model:end>"
        "</Model:pipe>\n"
        "<Model:group name=\"run\"><Model:pipe name=\"pipe2\" radius=\"-1\"><Model:start>0,0,0</Model:start>"
        "<Model:end>0,0,1</Model:end></Model:pipe></Model:group>\n"
        "<Model:pipe radius=\"0.1\"><Model:start>1,0,0</Model:start><Model:end>1,0,1</Model:end></Model:pipe>\n"
        "</model>\n");
    std::unique_ptr<Scene> model = open(report);
    RotVkNode* world = model->world.get();
    auto* added = place(world, nullptr, new PipeObject(Vector3d(2, 0, 0), Vector3d(2, 0, 1), 0.1, world));
    added->setName(world->defaultObjectName(ArPIPE).c_str());
    document.markModified();
    ASSERT_TRUE(document.save(report));

    const QByteArray saved = bytesAt(report);
    std::multiset<std::string> names;
    for (qsizetype at = saved.indexOf("name=\""); at >= 0; at = saved.indexOf("name=\"", at + 1)) {
        const qsizetype end = saved.indexOf('"', at + 6);
        names.insert(saved.mid(at + 6, end - at - 6).toStdString());
    }
    for (const std::string& name : names)
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(names.count("pipe1"), 1u);
    EXPECT_EQ(names.count("pipe2"), 1u);
    EXPECT_EQ(names.size(), 5u); // pipe1, run, pipe2 and the two new names
}

// Text beyond ISO-8859-1 in a CDATA section, a comment and an attribute of
// an unread element of a UTF-8 report comes back byte for byte, save after
// save, in a report that says it is UTF-8; in an ISO-8859-1 report the
// same holds for its own characters, and the report stays ISO-8859-1.
// Before, "<![CDATA[配管 line 7]]>" came back as
// "<![CDATA[&#37197;&#31649; line 7]]>".
TEST_F(UnreadObjects, AnUnreadElementComesBackByteForByte)
{
    struct Case {
        const char* what;
        QByteArray declaration;
        QByteArray element;
        const char* encoding; // of the report saved
    };
    const Case cases[] = {
        { "UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
            "<Model:pipe name=\"\xe9\x85\x8d\xe7\xae\xa1 7\" radius=\"0\"><![CDATA[\xe9\x85\x8d\xe7\xae\xa1 line 7 "
            "<&>]]><!-- caf\xc3\xa9 \xe9\x85\x8d --><Model:start>0,0,0</Model:start>"
            "<Model:end>0,0,1</Model:end></Model:pipe>",
            "UTF-8" },
        { "ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
            "<Model:pipe name=\"d\xe9j\xe0\" radius=\"0\"><![CDATA[caf\xe9 &#37197;]]><!-- \xe9t\xe9 -->"
            "<Model:start>0,0,0</Model:start><Model:end>0,0,1</Model:end></Model:pipe>",
            "ISO-8859-1" },
        { "UTF-8 of ASCII alone", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
            "<Model:pipe name=\"p\" radius=\"0\"><![CDATA[ x < y ]]><Model:start>0,0,0</Model:start>"
            "<Model:end>0,0,1</Model:end></Model:pipe>",
            "ISO-8859-1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string report = folder("models") + "/plant.ovr";
        writeBytes(report,
            c.declaration + "\n<model numViewpoints=\"0\">\n" + c.element
                + "\n<Model:pipe name=\"kept\" radius=\"0.1\"><Model:start>0,0,0</Model:start>"
                  "<Model:end>0,0,1</Model:end></Model:pipe>\n</model>\n");
        for (int save = 0; save < 2; ++save) {
            std::unique_ptr<Scene> model = open(report);
            ASSERT_EQ(model->world->unreadObjects().size(), 1u);
            document.markModified();
            ASSERT_TRUE(document.save(report));
            const QByteArray saved = bytesAt(report);
            EXPECT_TRUE(saved.contains(c.element)) << saved.toStdString();
            EXPECT_TRUE(saved.startsWith(QByteArray("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?>"))
                << saved.left(60).toStdString();
            document.setWorldNode(nullptr);
        }
        std::unique_ptr<Scene> model = open(report);
        EXPECT_NE(describeObjects(*model->world).find("kept"), std::string::npos);
        document.setWorldNode(nullptr);
    }
}

// One value names a report, whatever name reaches it (a link to it, a
// link to its folder), and gives its lock, recovery copy and companions;
// names that differ in their ending or its case are other reports.
TEST_F(UnreadObjects, OneValueNamesAReportThroughItsLinks)
{
    const std::string models = folder("models");
    const std::string report = models + "/plant.ovr";
    writeBytes(report, "<model/>\n");
    const std::string linkedFolder = folder("links") + "/models";
    ASSERT_EQ(::symlink(models.c_str(), linkedFolder.c_str()), 0);
    const std::string link = folder("links") + "/plant-link.ovr";
    ASSERT_EQ(::symlink(report.c_str(), link.c_str()), 0);
    const std::string real = QFileInfo(QString::fromStdString(report)).canonicalFilePath().toStdString();

    const ReportFile value(report);
    EXPECT_EQ(value.path(), real);
    for (const std::string& name : { link, linkedFolder + "/plant.ovr", models + "/./sub/../plant.ovr" }) {
        EXPECT_EQ(ReportFile(name), value) << name;
        EXPECT_TRUE(sameReport(name, report)) << name;
    }
    EXPECT_EQ(value.lockFile(), real + ".olk");
    EXPECT_EQ(value.lockFile(), DocumentLock::lockFileOf(link, modelReportLockExtension));
    EXPECT_EQ(value.companionFolder(), real + "-meshes");
    EXPECT_EQ(value.recoveryCopy(), QFileInfo(QString::fromStdString(real)).path().toStdString() + "/plant.recovery.ovr");
    for (const std::string& other : { models + "/plant.OVR", models + "/plant", models + "/plant.ovr2" })
        EXPECT_NE(ReportFile(other), value) << other;
    EXPECT_TRUE(ReportFile(std::string()).isNull());
}

// Two programs on plant.ovr and plant.OVR of one folder: while the second
// saves plant.OVR, the first opens and saves plant.ovr, clearing what a
// save of its own that died left; the save of plant.OVR goes through, and
// nothing of it is touched. Before, leftovers went by the base name, and
// the first program removed the second's staged files, so its save failed.
TEST_F(UnreadObjects, ClearingADeadSaveTouchesOnlyThatReportsFiles)
{
    const std::string models = folder("models");
    const std::string lower = models + "/plant.ovr";
    const std::string upper = models + "/plant.OVR";
    RotVkNode* world = scene->world.get();
    auto* pipe = place(world, nullptr, new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.1, world));
    pipe->setName("lower");
    auto* mesh = place(world, nullptr, new MeshObject());
    mesh->setName("tank");
    writeBytes(folder("surfaces") + "/tank.smf", surfaceOf(3));
    ASSERT_TRUE(mesh->load(folder("surfaces") + "/tank.smf"));
    ASSERT_TRUE(saveModelReport(*world, lower));
    pipe->setName("upper");
    ASSERT_TRUE(saveModelReport(*world, upper));
    // A save of plant.ovr that died before its report went in.
    const QString deadStaged = QString::fromStdString(models + "/.plant.ovr.new7");
    writeBytes(deadStaged.toStdString(), bytesAt(lower));

    // The other program: its save of plant.OVR waits, all staged, until
    // this one has opened and saved plant.ovr.
    const std::string staged = models + "/staged";
    const std::string go = models + "/go";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static std::string stagedMark;
        static std::string goMark;
        stagedMark = staged;
        goMark = go;
        SaveSet::setStepHook([](int step, const std::string&) {
            if (step != 1)
                return;
            writeBytes(stagedMark, "1");
            orvtest::waitFor([] { return QFileInfo::exists(QString::fromStdString(goMark)); }, 60000);
        });
        pipe->setName("upper again");
        _exit(saveModelReport(*world, upper) ? 0 : 1);
    }
    ASSERT_TRUE(orvtest::waitFor([&] { return QFileInfo::exists(QString::fromStdString(staged)); }, 60000));
    const QStringList upperStaged
        = QDir(QString::fromStdString(models)).entryList({ ".plant.OVR.*" }, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    ASSERT_FALSE(upperStaged.isEmpty());

    clearStaleModelReportFiles(lower);
    EXPECT_FALSE(QFileInfo::exists(deadStaged)) << "its own dead save's report";
    pipe->setName("lower again");
    std::string error;
    EXPECT_TRUE(saveModelReport(*world, lower, &error)) << error;
    EXPECT_EQ(QDir(QString::fromStdString(models)).entryList({ ".plant.OVR.*" }, QDir::Files | QDir::Hidden | QDir::CaseSensitive),
        upperStaged);

    writeBytes(go, "1");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save of plant.OVR failed";
    const std::unique_ptr<Scene> readUpper = makeEmptyMultiModelScene();
    ASSERT_TRUE(readUpper->world->readModelReport(upper));
    EXPECT_NE(describeObjects(*readUpper->world).find("upper again"), std::string::npos);
    EXPECT_EQ(trianglesOf(*readUpper->world, "tank"), 3);
    const std::unique_ptr<Scene> readLower = makeEmptyMultiModelScene();
    ASSERT_TRUE(readLower->world->readModelReport(lower));
    EXPECT_NE(describeObjects(*readLower->world).find("lower again"), std::string::npos);
    EXPECT_EQ(trianglesOf(*readLower->world, "tank"), 3);
}

// A group holding the tank kept unread (its file missing, or holding no
// surface) is deleted, the model saved (over its report, into another
// folder, beside it), the deletion undone and the model saved again: the
// tank keeps its own file all the way, which no other mesh is given and no
// save removes, and opened again it is still unread while the vessel is
// itself. Before, the first save gave the tank's missing file to the
// vessel, so that the tank came back with the vessel's surface, and a file
// that was there was removed.
TEST_F(UnreadObjects, AnUnreadMeshOfADeletedGroupKeepsItsFileThroughUndo)
{
    struct Case {
        const char* what;
        bool missing; // else it holds no surface
    };
    const Case cases[] = { { "missing", true }, { "no surface", false } };
    int round = 0;
    for (const Case& c : cases)
        for (const SaveWay& s : saveWays) {
            SCOPED_TRACE(std::string(c.what) + ", " + s.what);
            const std::string source = "grouped" + std::to_string(round++);
            const std::string original = saveGroupedTankAndVessel(source);
            const std::string tankFile = modelReportCompanionFolder(original) + "/mesh1.smf";
            if (c.missing)
                QFile::remove(QString::fromStdString(tankFile));
            else
                writeBytes(tankFile, "f 1 2 3\n");
            const std::string target = targetOf(s, original, source, round);

            std::unique_ptr<Scene> model = open(original);
            RotVkNode* world = model->world.get();
            GenericGroupObjectL* run = firstGroupOf(*world);
            ASSERT_NE(run, nullptr);
            ASSERT_EQ(run->unreadChildren().size(), 1u);
            ASSERT_TRUE(world->getUndoHistory().deleteObject(run));
            document.markModified();
            ASSERT_TRUE(document.save(target));
            if (!c.missing) {
                EXPECT_EQ(bytesAt(tankFile), "f 1 2 3\n") << "removed by the save";
            }
            world->getUndoHistory().undoLastStep();
            ASSERT_EQ(firstGroupOf(*world), run);
            document.markModified();
            ASSERT_TRUE(document.save(target));
            document.setWorldNode(nullptr);

            const std::vector<std::string> files = meshFilesOf(target);
            ASSERT_EQ(files.size(), 2u);
            EXPECT_NE(files[0], files[1]);
            std::unique_ptr<Scene> again = open(target);
            EXPECT_EQ(trianglesOf(*again->world, "vessel"), 2);
            GenericGroupObjectL* back = firstGroupOf(*again->world);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getChildList().count, 0) << "the tank was read";
            EXPECT_EQ(back->unreadChildren().size(), 1u);
            // The group comes first: the tank's file is the first named.
            if (c.missing) {
                EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(files[0]))) << files[0];
            } else {
                EXPECT_EQ(bytesAt(files[0]), "f 1 2 3\n") << "the tank's own bytes, where the report names them";
            }
            document.setWorldNode(nullptr);
        }
}

// Elements of kinds this program does not know (a later program's objects)
// at the top of the model, in a viewpoint, a scan node, a group and a pipe:
// each is named in the opening message with its tag and name, kept unread
// where it lies, counted by the questions, and saved back byte for byte;
// the names it holds are given to no new object, the file it names (there
// or missing) to no new surface, no save removes it, and Save As carries
// it along. Before, the reader passed over such an element without a word
// and the next save dropped it.
TEST_F(UnreadObjects, AnElementOfAKindTheProgramDoesNotKnowIsKeptNamedAndSavedBack)
{
    const std::string report = folder("models") + "/plant.ovr";
    const std::string companions = modelReportCompanionFolder(report);
    writeBytes(companions + "/mesh2.smf", surfaceOf(2));
    writeBytes(companions + "/mesh7.smf", "later\n");
    const QByteArray elements[] = {
        "<Model:gizmo name=\"Gizmo1\" size=\"3\"><Model:part name=\"pipe0\"/><![CDATA[ <x> ]]>"
        "<Model:file>plant.ovr-meshes/mesh7.smf</Model:file></Model:gizmo>",
        "<Model:gizmo name=\"Gizmo2\"/>",
        "<Model:gizmo name=\"Gizmo3\"><!-- later --></Model:gizmo>",
        "<Model:gizmo name=\"Gizmo4\"><Model:file>plant.ovr-meshes/mesh1.smf</Model:file></Model:gizmo>",
        "<Model:valve name=\"Gizmo5\"/>",
    };
    writeBytes(report,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"1\">\n"
        "<viewpoint><Viewpoint:name>station</Viewpoint:name><image Image:name=\"survey\">"
            + elements[2] + "</image>" + elements[1] + "</viewpoint>\n" + elements[0] + "\n<Model:group name=\"run\">"
            + elements[3] + "</Model:group>\n"
            + "<Model:pipe name=\"P\" radius=\"0.1\"><Model:start>0,0,0</Model:start><Model:end>0,0,1</Model:end>"
            + elements[4] + "</Model:pipe>\n"
            + "<Model:mesh name=\"vessel\"><Model:file>plant.ovr-meshes/mesh2.smf</Model:file></Model:mesh>\n"
              "</model>\n");

    // Where each is kept, once opened.
    const auto keptWhere = [](RotVkNode& world) {
        std::vector<size_t> counts;
        counts.push_back(world.unreadObjects().size());
        RotVkNode* station = world.getViewpoints(ViewpointSet::All).back();
        counts.push_back(station->unreadObjects().size());
        counts.push_back(station->getChildNode(0)->unreadObjects().size());
        for (ListNode<ThreeDEntity>* n = world.getObjectList().head; n; n = n->next)
            if (n->item->listedName() == "run" || n->item->listedName() == "P")
                counts.push_back(n->item->unreadChildren().size());
        return counts;
    };
    const std::vector<size_t> oneEach { 1, 1, 1, 1, 1 };
    {
        std::unique_ptr<Scene> model = open(report);
        ASSERT_EQ(QuestionLog::asked.size(), 1u);
        for (const char* named :
            { "the element <Model:gizmo> \"Gizmo1\": an object of a kind this program does not know",
                "<Model:gizmo> \"Gizmo2\"", "<Model:gizmo> \"Gizmo3\"", "<Model:gizmo> \"Gizmo4\"",
                "the element <Model:valve> \"Gizmo5\"" })
            EXPECT_NE(QuestionLog::asked.front().find(named), std::string::npos) << QuestionLog::asked.front();
        EXPECT_EQ(keptWhere(*model->world), oneEach);
        EXPECT_EQ(trianglesOf(*model->world, "vessel"), 2);
        EXPECT_NE(modelReportSummary(report).find("5 objects kept unread"), std::string::npos)
            << modelReportSummary(report);
        // The Object Info of what holds one names it.
        for (ListNode<ThreeDEntity>* n = model->world->getObjectList().head; n; n = n->next) {
            const std::string held = n->item->listedName() == "run" ? "<Model:gizmo> \"Gizmo4\""
                : n->item->listedName() == "P"                      ? "<Model:valve> \"Gizmo5\""
                                                                    : "";
            if (held.empty())
                continue;
            browser.infoRows.clear();
            n->item->writeObjectInfo(true);
            EXPECT_NE(browser.infoRows.find(
                          ",Kept unread,130,the element " + held + ": an object of a kind this program does not know"),
                std::string::npos)
                << browser.infoRows;
        }
        // No table of the model database keeps them: its export names each
        // as the opening did, where it lies, among what it leaves out.
        // Before, the export named the pipe and the group and dropped the
        // elements without a word.
        const std::vector<std::string> notKept = databaseLeavesOut(*model->world);
        const auto unknown = [](const std::string& tag, const std::string& name) {
            return "the element <" + tag + "> \"" + name + "\": an object of a kind this program does not know";
        };
        EXPECT_EQ(notKept,
            (std::vector<std::string> { unknown("Model:gizmo", "Gizmo3"), unknown("Model:gizmo", "Gizmo2"),
                "the group \"run\"", unknown("Model:gizmo", "Gizmo4"), "the pipe \"P\"",
                unknown("Model:valve", "Gizmo5"), "the mesh \"vessel\"", unknown("Model:gizmo", "Gizmo1") }));

        RotVkNode* world = model->world.get();
        auto* added = place(world, nullptr, new PipeObject(Vector3d(2, 0, 0), Vector3d(2, 0, 1), 0.1, world));
        added->setName(world->defaultObjectName(ArPIPE).c_str());
        EXPECT_STRNE(added->getName(), "pipe0");
        document.markModified();
        ASSERT_TRUE(document.save(report));
        document.setWorldNode(nullptr);
    }
    const QByteArray saved = bytesAt(report);
    for (const QByteArray& element : elements)
        EXPECT_TRUE(saved.contains(element)) << element.toStdString();
    const std::vector<std::string> files = meshFilesOf(report);
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size()) << "a file named twice";
    EXPECT_EQ(bytesAt(companions + "/mesh7.smf"), "later\n");
    {
        std::unique_ptr<Scene> model = open(report);
        EXPECT_EQ(keptWhere(*model->world), oneEach);
        EXPECT_EQ(trianglesOf(*model->world, "vessel"), 2);
        // Save As into another folder carries the file it can read.
        document.markModified();
        ASSERT_TRUE(document.save(folder("elsewhere") + "/plant.ovr"));
        document.setWorldNode(nullptr);
    }
    const QByteArray copy = bytesAt(folder("elsewhere") + "/plant.ovr");
    const qsizetype at = copy.indexOf("<Model:gizmo name=\"Gizmo1\"");
    ASSERT_GE(at, 0);
    const qsizetype from = copy.indexOf("<Model:file>", at) + 12;
    const std::string carried = copy.mid(from, copy.indexOf("</Model:file>", from) - from).toStdString();
    EXPECT_EQ(bytesAt(folder("elsewhere") + "/" + carried), "later\n") << carried;
}

// A mesh whose surface file is too large to read (past 4 GB, sparse, its
// data 40 MB) is kept unread, and Save As into another folder carries the
// file along: the save shows its progress in a box with Cancel. Cancelled,
// nothing of the copy is written and the user hears so; let run, the copy
// holds the same data at the same places and stays as sparse as the file.
// Before, the copy ran for most of a minute under a box of the mesh writer
// that no longer moved, without Cancel, and wrote every hole out.
TEST_F(UnreadObjects, ALargeFileSaveAsCarriesShowsItsProgressWithCancelAndStaysSparse)
{
    const std::string original = saveTankAndVessel("large");
    const std::string tankFile = modelReportCompanionFolder(original) + "/mesh1.smf";
    const long long size = maxReportMeshBytes + 4096;
    ASSERT_TRUE(orvtest::writeSparseFile(tankFile, size, 20 << 20, 'd'));

    // The box of the save, its Cancel pressed.
    orvtest::ProgressBoxWatcher watcher(QStringLiteral("Saving plant.ovr"));

    std::unique_ptr<Scene> model = open(original);
    ASSERT_EQ(model->world->unreadObjects().size(), 1u);
    const std::string target = folder("copies") + "/plant.ovr";
    document.markModified();
    QuestionLog::asked.clear();
    EXPECT_FALSE(document.save(target));
    EXPECT_TRUE(watcher.seen);
    EXPECT_EQ(QuestionLog::asked,
        std::vector<std::string> { "The model was not saved in " + target + ": its saving was cancelled." });
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
    EXPECT_TRUE(QDir(QString::fromStdString(folder("copies")))
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    EXPECT_EQ(theProgressMeter, nullptr);

    watcher.seen = false;
    watcher.cancel = false;
    ASSERT_TRUE(document.save(target));
    watcher.stop();
    EXPECT_TRUE(watcher.seen);
    document.setWorldNode(nullptr);
    const std::vector<std::string> files = meshFilesOf(target);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(files[0])).path().toStdString(), modelReportCompanionFolder(target));
    EXPECT_EQ(QFileInfo(QString::fromStdString(files[0])).size(), size);
    EXPECT_LE(orvtest::diskBytesOf(files[0]), orvtest::diskBytesOf(tankFile) + (1 << 20))
        << "its holes were written out";
    QFile carried(QString::fromStdString(files[0]));
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    EXPECT_EQ(carried.read(8), "dddddddd");
    ASSERT_TRUE(carried.seek(size / 2));
    EXPECT_EQ(carried.read(8), QByteArray(8, '\0'));
    ASSERT_TRUE(carried.seek(size - 8));
    EXPECT_EQ(carried.read(8), "dddddddd");
}

// Unread objects of a report from elsewhere name files outside its folder:
// by a path up and out, by a full path (an element of a kind the program
// does not know), and through a link in its surfaces folder that leads
// out. Save As into another folder reads none of them: none is copied
// beside the copy, which names each where it was, and the user hears why.
// Before, Save As copied each such file, any file of the user's a report
// named, into the copy's surfaces.
TEST_F(UnreadObjects, SaveAsReadsNoFileOutsideTheFolderOfTheReportThatNamesIt)
{
    const std::string report = folder("models") + "/plant.ovr";
    const std::string secret = folder("private") + "/key.smf";
    writeBytes(secret, "secret\n");
    writeBytes(folder("private") + "/key2.smf", "secret\n");
    writeBytes(folder("private") + "/key3.smf", "secret\n");
    QDir().mkpath(QString::fromStdString(modelReportCompanionFolder(report)));
    ASSERT_EQ(::symlink((folder("private") + "/key3.smf").c_str(),
                  (modelReportCompanionFolder(report) + "/mesh5.smf").c_str()),
        0);
    writeBytes(report,
        QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n"
                   "<Model:mesh name=\"up\"><Model:file>../private/key.smf</Model:file></Model:mesh>\n"
                   "<Model:gizmo name=\"full\"><Model:file>")
            + QByteArray::fromStdString(folder("private") + "/key2.smf")
            + "</Model:file></Model:gizmo>\n"
              "<Model:mesh name=\"linked\"><Model:file>plant.ovr-meshes/mesh5.smf</Model:file></Model:mesh>\n"
              "</model>\n");
    std::unique_ptr<Scene> model = open(report);
    ASSERT_EQ(model->world->unreadObjects().size(), 3u);
    const std::string copy = folder("elsewhere") + "/plant.ovr";
    document.markModified();
    QuestionLog::asked.clear();
    ASSERT_TRUE(document.save(copy));
    document.setWorldNode(nullptr);

    for (const QString& file : QDir(QString::fromStdString(folder("elsewhere")))
                                   .entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden))
        EXPECT_NE(bytesAt(folder("elsewhere") + "/" + file.toStdString()), "secret\n") << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(modelReportCompanionFolder(copy))));
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    for (const std::string& file :
        { secret, folder("private") + "/key2.smf", modelReportCompanionFolder(report) + "/mesh5.smf" })
        EXPECT_NE(QuestionLog::asked.front().find(file
                      + " lies outside the folder of the report that names it; the report names it there, outside "
                        "its own folder, where it reads no file."),
            std::string::npos)
            << QuestionLog::asked.front();
    // The copy names each where it was (its folder beside the original's).
    const QByteArray saved = bytesAt(copy);
    EXPECT_TRUE(saved.contains("<Model:file>../private/key.smf</Model:file>"));
    EXPECT_TRUE(saved.contains(QByteArray::fromStdString("<Model:file>" + folder("private") + "/key2.smf</Model:file>")));
}

namespace unread {

// A surface of a grid of n by n corners: 3 n^2 corners and faces together,
// about, which a save counts at 40 bytes each.
QByteArray gridSurface(int n)
{
    QByteArray text;
    text.reserve(n * n * 40);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            text += "v " + QByteArray::number(c) + " " + QByteArray::number(r) + " 0\n";
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            const int a = r * n + c + 1;
            text += "f " + QByteArray::number(a) + " " + QByteArray::number(a + 1) + " " + QByteArray::number(a + n)
                + "\nf " + QByteArray::number(a + 1) + " " + QByteArray::number(a + n + 1) + " "
                + QByteArray::number(a + n) + "\n";
        }
    return text;
}

// What a folder holds, read as cheaply as a large sparse file allows: every
// file's size and time, and its bytes (of a large one its first and last
// megabyte).
std::map<QString, QByteArray> stateOf(const std::string& folder)
{
    std::map<QString, QByteArray> state;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray& entry = state[QDir(QString::fromStdString(folder)).relativeFilePath(path)];
        if (info.isDir()) {
            entry = "<folder>";
            continue;
        }
        entry = QByteArray::number(info.size()) + " "
            + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + "\n";
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 part = 1 << 20;
        entry += file.read(part);
        if (info.size() > 2 * part && file.seek(info.size() - part))
            entry += file.read(part);
    }
    return state;
}

} // namespace unread

// A save of large surfaces (two meshes of some 420,000 corners and faces,
// 34 MB to write) and, for Save As, of a large file of a mesh kept unread
// (past 4 GB, sparse, 40 MB of data) shows its progress with Cancel.
// Cancelled as its box appears, after its first surface, or while it
// carries the large file, over the report, into another folder or beside
// it: not a byte of any file changes, the user hears the save was
// cancelled, and the model keeps its changes. Before, a Cancel as the box
// appeared saved the model without its meshes, removed their surface files
// in place, said the model was saved and marked it unchanged.
TEST_F(UnreadObjects, ASaveCancelledAtAnyStepLeavesEveryFileAsItWas)
{
    const std::string source = folder("large");
    const std::string original = source + "/plant.ovr";
    writeBytes(source + "/plant.ovr-meshes/big.smf", gridSurface(375));
    ASSERT_TRUE(orvtest::writeSparseFile(
        source + "/plant.ovr-meshes/mesh1.smf", maxReportMeshBytes + 4096, 20 << 20, 'd'));
    writeBytes(original,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n"
        "<Model:mesh name=\"A\"><Model:file>plant.ovr-meshes/big.smf</Model:file></Model:mesh>\n"
        "<Model:mesh name=\"B\"><Model:file>plant.ovr-meshes/big.smf</Model:file></Model:mesh>\n"
        "<Model:mesh name=\"tank\"><Model:file>plant.ovr-meshes/mesh1.smf</Model:file></Model:mesh>\n"
        "</model>\n");
    std::unique_ptr<Scene> model = open(original);
    ASSERT_EQ(model->world->unreadObjects().size(), 1u);

    struct Step {
        const char* what;
        int moves; // of the box's bar before Cancel
        bool carries; // only a save that carries the large file gets there
    };
    const Step steps[] = { { "as its box appears", 0, false }, { "after its first surface", 1, false },
        { "while it carries the large file", 3, true } };
    int round = 0;
    for (const SaveWay& way : saveWays)
        for (const Step& step : steps) {
            const std::string target = targetOf(way, original, "large", round++);
            if (step.carries && target == original)
                continue; // over itself it carries nothing
            SCOPED_TRACE(std::string(way.what) + ", cancelled " + step.what);
            const std::string targetFolder = QFileInfo(QString::fromStdString(target)).path().toStdString();
            QDir().mkpath(QString::fromStdString(targetFolder));
            const auto before = stateOf(source);
            const auto targetBefore = stateOf(targetFolder);
            orvtest::ProgressBoxAtStep cancel(QStringLiteral("Saving "), step.moves);
            document.markModified();
            QuestionLog::asked.clear();
            EXPECT_FALSE(document.save(target));
            EXPECT_TRUE(cancel.acted);
            EXPECT_EQ(QuestionLog::asked,
                std::vector<std::string> { "The model was not saved in " + target + ": its saving was cancelled." });
            EXPECT_EQ(stateOf(source), before);
            EXPECT_EQ(stateOf(targetFolder), targetBefore);
            EXPECT_TRUE(document.isModified());
            EXPECT_EQ(theProgressMeter, nullptr);
        }
    // Return pressed on the box's Cancel (a second Enter of the file
    // dialog) cancels nothing: the save goes through.
    orvtest::ProgressBoxAtStep enter(QStringLiteral("Saving "), 1, [](QProgressDialog& box) {
        for (QPushButton* button : box.findChildren<QPushButton*>()) {
            button->setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(button, &press);
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&box, &press);
    });
    document.markModified();
    EXPECT_TRUE(document.save(original));
    EXPECT_TRUE(enter.acted);
    EXPECT_FALSE(document.isModified());
}

// Files an element kept unread names, whose names look like what a save
// leaves (".data.bin.new1", ".notes.old1" in the surfaces folder,
// ".plant.ovr.old1" beside the report), are the model's own: neither the
// opening's clean-up nor a save's removes them, the surfaces folder stays,
// and no save is said to have died. A real left-over beside them still goes,
// and only then is the last save said not to have ended. Before, all three
// were removed with the folder, and the user told of a save that never ran.
TEST_F(UnreadObjects, FilesTheReportNamesAreNeverTakenForALeftOverSave)
{
    const std::string models = folder("models");
    const std::string report = models + "/plant.ovr";
    const std::string companions = modelReportCompanionFolder(report);
    const std::vector<std::pair<std::string, std::string>> named {
        { "plant.ovr-meshes/.data.bin.new1", companions + "/.data.bin.new1" },
        { "plant.ovr-meshes/.notes.old1", companions + "/.notes.old1" },
        { ".plant.ovr.old1", models + "/.plant.ovr.old1" },
    };
    QByteArray files;
    for (const auto& [recorded, path] : named) {
        writeBytes(path, QByteArray::fromStdString("the gizmo's own " + recorded + "\n"));
        files += "<Model:file>" + QByteArray::fromStdString(recorded) + "</Model:file>";
    }
    writeBytes(companions + "/mesh2.smf", surfaceOf(2));
    writeBytes(report,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n<Model:gizmo name=\"G\">" + files
            + "</Model:gizmo>\n<Model:mesh name=\"vessel\"><Model:file>plant.ovr-meshes/mesh2.smf</Model:file>"
              "</Model:mesh>\n</model>\n");
    const auto allThere = [&] {
        for (const auto& [recorded, path] : named)
            EXPECT_EQ(bytesAt(path), QByteArray::fromStdString("the gizmo's own " + recorded + "\n")) << path;
        EXPECT_TRUE(QFileInfo(QString::fromStdString(companions)).isDir());
    };

    bool lastSaveLost = true;
    EXPECT_TRUE(clearStaleModelReportFiles(report, &lastSaveLost).empty());
    EXPECT_FALSE(lastSaveLost) << "no save ran";
    allThere();

    // Opened and saved twice: the save's first step clears nothing either,
    // and the report still names them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QByteArray saved = openAndSave(report);
        allThere();
        for (const auto& [recorded, path] : named)
            EXPECT_TRUE(saved.contains(QByteArray::fromStdString(recorded))) << recorded;
        const std::unique_ptr<Scene> again = open(report);
        EXPECT_EQ(trianglesOf(*again->world, "vessel"), 2);
        document.setWorldNode(nullptr);
    }

    // A save that died before its report went in, beside them: what it
    // left goes, and only that.
    const std::string deadReport = models + "/.plant.ovr.new3";
    const std::string deadSurface = companions + "/.mesh9.smf.new1";
    writeBytes(deadReport, bytesAt(report));
    writeBytes(deadSurface, surfaceOf(1));
    const std::vector<std::string> cleared = clearStaleModelReportFiles(report, &lastSaveLost);
    EXPECT_EQ(std::set<std::string>(cleared.begin(), cleared.end()), (std::set<std::string> { deadReport, deadSurface }));
    EXPECT_TRUE(lastSaveLost);
    allThere();
}
