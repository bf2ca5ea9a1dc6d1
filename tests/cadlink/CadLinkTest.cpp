// The CAD link without a 3D view: the servers, the line reader, the command
// table and the replies that need no view, driven by a real TCP client.

#include "CadLinkHelpers.h"
#include "support/TextCounts.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadLineQueue.h"
#include "cadlink/CadReply.h"
#include "cadlink/CadViewLink.h"
#include "cadlink/QJClientSocket.h"
#include "math/Trace.h"
#include "scanimage/MappedStorage.h"
#include "services/ModelWorkUnderWay.h"
#include "services/ProgramInfo.h"
#include "view3d/ViewState.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using orvtest::occurrences;

namespace {

const QByteArray done = leInt(42);
const QByteArray failed = leInt(0);

QByteArray versionReply() { return leInt(2) + leInt(380004) + leText(programName); }

std::vector<std::string> opened;
bool recordOpen(const char* name)
{
    opened.emplace_back(name);
    return true;
}

} // namespace

TEST(CadReplyTest, valuesAreLittleEndianWhateverTheHost)
{
    QByteArray out;
    appendCadInt(out, 380004);
    appendCadInt(out, -2);
    appendCadDouble(out, 1.5);
    appendCadText(out, "ab");
    const QByteArray expected = QByteArray::fromHex("64cc0500" "feffffff" "000000000000f83f" "02000000" "6162");
    EXPECT_EQ(expected.toHex(), out.toHex());
}

TEST_F(CadLinkTest, eachConnectionIsAnnouncedAndTheRenderOneMakesBothMapsInTheProgramsOwnFolder)
{
    EXPECT_EQ(2, *connects);
    const QString maps = QString::fromStdString(sharedMapFolder());
    EXPECT_EQ(maps, folder.path() + "/orvNT-" + QString::number(::geteuid()));
    for (const char* name : { "mapfile.001", "mapfile.002" }) {
        QFile file(maps + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        ASSERT_EQ(sharedMapSize, file.size());
        // Another process maps the file; so does the test.
        const uchar* bytes = file.map(0, 4);
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ(leInt(43), QByteArray(reinterpret_cast<const char*>(bytes), 4));
        // Never in the folder the program was started in.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(name))) << name;
    }
    ASSERT_NE(nullptr, pictureMapFile);
    ASSERT_NE(nullptr, renderMapFile);

    // The program's end takes them away.
    removeCadMaps();
    EXPECT_EQ(nullptr, pictureMapFile);
    EXPECT_EQ(nullptr, renderMapFile);
    for (const char* name : { "mapfile.001", "mapfile.002" })
        EXPECT_FALSE(QFileInfo::exists(maps + "/" + name)) << name;
}

struct Exchange {
    const char* line;
    QByteArray reply;
};

TEST_F(CadLinkTest, commandsWithoutAViewGetTheirRepliesByteForByte)
{
    const std::string root = cadInstallRoot();
    const std::vector<Exchange> table = {
        { "getVersion\n", versionReply() },
        { "checkVersion 3 80 0 4\n", done },
        { "checkVersion 3 80 0 5\n", failed },
        { "checkVersion\n", failed },
        { "getCellPathv7\n", leText(root + "cellV7Libs\\") },
        { "getCellPathv8\n", leText(root + "\\cellV8Libs\\") },
        // Word match is exact, letter case included; an empty line has no word.
        { "picture\n", failed },
        { "GETVERSION\n", failed },
        { "\n", failed },
        { "   \t\r\n", failed },
        // Without a view: the viewpoint is acknowledged and nothing is kept.
        { "viewpoint 1 0 0 0 0 1 0 -1 0 0 0 0 0 0 0 8 8 0 64 48\n", done },
        // Numbers missing: refused.
        { "viewpoint 1 0 0\n", failed },
        { "viewpoint 1 0 0 0 0 1 0 -1 0 0 0 0 0 0 0 8 8 0 4000 4000\n", failed },
        { "viewpoint 1 0 0 0 0 1 0 -1 0 0 0 0 0 0 0 8 8 0 -5 10\n", failed },
        { "measurePoint 10 10\n", leDouble(0) + leDouble(0) + leDouble(0) },
        // Nothing at all without a view.
        { "Picture\n", QByteArray() },
        { "getExtents\n", QByteArray() },
        { "resetVolume\n", QByteArray() },
        { "defineVolume 0 0 0 1 1 1\n", QByteArray() },
        { "defineVolume 0 0 0 1 -1 1\n", failed },
        { "exit\n", QByteArray() },
        { "minimize\n", QByteArray() },
        { "maximize\n", QByteArray() },
        { "open\n", QByteArray() },
        { "closeall\n", QByteArray() },
        { "findtarget\n", QByteArray() },
        { "register\n", QByteArray() },
        { "load\n", QByteArray() },
        // The triangle table holds 431,445 triangles.
        { "renderObject 431446\n", failed },
    };
    for (const Exchange& e : table) {
        // A version request after each command marks where its reply ends.
        send(*render, QByteArray(e.line) + "getVersion\n");
        const QByteArray expected = e.reply + versionReply();
        EXPECT_EQ(expected.toHex(), read(*render, int(expected.size())).toHex()) << e.line;
    }
    EXPECT_TRUE(drain(*render).isEmpty());
}

// A line whose arguments cannot all be read is carried out with none of
// them: the failed block, and the line named in the log the user sees.
TEST_F(CadLinkTest, aCommandWhoseArgumentsCannotBeReadIsRefusedAndTheUserIsTold)
{
    const char* const refused[] = {
        "viewpoint 1 2\n",
        "viewpoint abc def\n",
        "viewpoint 1 0 0 0 0 1 0 -1 0 0 0 0 0 0 0 8 8 0 64\n",
        "viewpoint 1 0 0 0 0 1 0 -1 0 0 0 0 0 0 0 8 8 0 64 forty\n",
        "viewpoint 1e999 0 0 0 0 1 0 -1 0 0 0 0 0 0 0 8 8 0 64 48\n",
        "viewPointAcad 1 0 0 0\n",
        "measurePoint 10\n",
        "measurePoint x y\n",
        "defineVolume 0 0 0 1 1\n",
        "defineVolume 0 0 zero 1 1 1\n",
        "checkVersion 3 80\n",
        "renderObject many\n",
        "renderObject\n",
    };
    for (const char* line : refused) {
        std::ostringstream log;
        setLogStream(&log);
        send(*render, QByteArray(line) + "getVersion\n");
        const QByteArray expected = failed + versionReply();
        EXPECT_EQ(expected.toHex(), read(*render, int(expected.size())).toHex()) << line;
        setLogStream(nullptr);
        std::string shown(line);
        shown.pop_back();
        EXPECT_NE(log.str().find("CAD link: refused \"" + shown + "\": its arguments must be "), std::string::npos)
            << line << log.str();
    }
    // Nothing of them was kept.
    EXPECT_EQ(0, pictureWidth);
    EXPECT_EQ(0, pictureHeight);
    EXPECT_FALSE(cadViewOverride);

    // An unknown word and a bad file are told too, bytes outside ASCII shown
    // as "?".
    std::ostringstream log;
    setLogStream(&log);
    send(*render, "Viewpoint 1 2\n\xff\x01junk\nload none.qjc\ngetVersion\n");
    const QByteArray expected = failed + failed + versionReply();
    EXPECT_EQ(expected.toHex(), read(*render, int(expected.size())).toHex());
    setLogStream(nullptr);
    for (const char* told : { "CAD link: refused \"Viewpoint\": there is no such command.",
             "CAD link: refused \"??junk\": there is no such command.",
             "CAD link: load: none.qjc is not a scan file that can be opened" })
        EXPECT_NE(log.str().find(told), std::string::npos) << told << "\n" << log.str();
}

TEST_F(CadLinkTest, viewPointAcadKeepsTheMatricesColumnByColumn)
{
    QByteArray line = "viewPointAcad";
    for (int k = 0; k < 32; ++k)
        line += " " + QByteArray::number(k + 1);
    line += " 64 48\n";
    send(*render, line);
    EXPECT_EQ(done.toHex(), read(*render, 4).toHex());
    EXPECT_TRUE(cadViewOverride);
    EXPECT_EQ(64, pictureWidth);
    EXPECT_EQ(48, pictureHeight);
    // Row 0 column 1 of the projection was sent second.
    EXPECT_EQ(2.0, cadProjectionMatrix[4]);
    EXPECT_EQ(5.0, cadProjectionMatrix[1]);
    EXPECT_EQ(17.0, cadModelViewMatrix[0]);
    EXPECT_EQ(18.0, cadModelViewMatrix[4]);
    cadViewOverride = false;
}

TEST_F(CadLinkTest, commandsOnTheCommandPortAreAnsweredOnTheRenderPort)
{
    send(*command, "checkVersion 3 80 0 4\ngetVersion\n");
    const QByteArray expected = done + versionReply();
    EXPECT_EQ(expected.toHex(), read(*render, int(expected.size())).toHex());
    EXPECT_TRUE(drain(*command).isEmpty());
}

TEST_F(CadLinkTest, linesAreRunWhenTheirNewlineArrivesWhateverThePackets)
{
    send(*render, "checkVer");
    EXPECT_TRUE(drain(*render).isEmpty());
    send(*render, "sion 3 80 0 4\r\n");
    EXPECT_EQ(done.toHex(), read(*render, 4).toHex());
    send(*render, "checkVersion 3 80 0 4\r\ncheckVersion 1 2 3 4\ncheckVersion 3 80 0 4\n");
    EXPECT_EQ((done + failed + done).toHex(), read(*render, 12).toHex());
}

TEST_F(CadLinkTest, anOverlongLineIsFailedOnceAndTheLinkGoesOn)
{
    // No newline: refused as soon as it outgrows the limit.
    const QByteArray endless(maxCadLineLength + 100, 'x');
    send(*render, endless);
    EXPECT_EQ(failed.toHex(), read(*render, 4).toHex());
    send(*render, QByteArray(5000, 'y') + "\ngetVersion\n");
    EXPECT_EQ(versionReply().toHex(), read(*render, int(versionReply().size())).toHex());
    // With its newline in one packet.
    send(*render, "getVersion " + QByteArray(maxCadLineLength, ' ') + "\ngetVersion\n");
    const QByteArray expected = failed + versionReply();
    EXPECT_EQ(expected.toHex(), read(*render, int(expected.size())).toHex());
    EXPECT_TRUE(drain(*render).isEmpty());
}

namespace {

// A command that keeps the event loop running, as one waiting in a message
// box does, while the client sends what the test has put here.
QTcpSocket* cadBusyClient = nullptr;
QByteArray cadBusyBytes;
qint64 cadBusyWaitFor = 0;
bool cadBusyCommand(const std::string&)
{
    cadBusyClient->write(cadBusyBytes);
    waitUntil([] { return renderSocket.isNull() || renderSocket->bytesAvailable() >= cadBusyWaitFor; });
    return true;
}

class CadBusyCommand {
public:
    CadBusyCommand(QTcpSocket& client, const QByteArray& bytes, qint64 waitFor)
    {
        cadBusyClient = &client;
        cadBusyBytes = bytes;
        cadBusyWaitFor = waitFor;
        cadCommands["holdOn"] = CadCommand { &cadBusyCommand, "hold on" };
    }
    ~CadBusyCommand()
    {
        cadCommands.erase("holdOn");
        cadBusyClient = nullptr;
    }
};

} // namespace

TEST_F(CadLinkTest, linesSentWhileACommandRunsAreRunAfterIt)
{
    CadBusyCommand busy(*render, "getVersion\ngetVersion\ngetVersion\n", 33);
    send(*render, "holdOn\n");
    const QByteArray expected = versionReply() + versionReply() + versionReply();
    EXPECT_EQ(expected.toHex(), read(*render, int(expected.size())).toHex());
    EXPECT_TRUE(drain(*render).isEmpty());
}

namespace {

// A command that runs the event loop as long as the test's step takes, as
// one waiting in a message box does.
std::function<void()> cadStep;
bool cadStepCommand(const std::string&)
{
    cadStep();
    return true;
}

class CadStepCommand {
public:
    explicit CadStepCommand(std::function<void()> step)
    {
        cadStep = std::move(step);
        cadCommands["step"] = CadCommand { &cadStepCommand, "a step of the test" };
    }
    ~CadStepCommand()
    {
        cadCommands.erase("step");
        cadStep = nullptr;
    }
    CadStepCommand(const CadStepCommand&) = delete;
    CadStepCommand& operator=(const CadStepCommand&) = delete;
};

} // namespace

// The peer of the line that runs closes its connection meanwhile (a
// plug-in that sends and disconnects at once): the lines that wait behind
// it, its own and another connection's, still run, in order, without
// waiting for more bytes to come.
TEST_F(CadLinkTest, linesWaitingBehindALineWhosePeerClosedStillRun)
{
    struct Case {
        const char* name;
        // What the command connection sends with its "step", and what it
        // sends while the step runs, just before it closes.
        QByteArray own;
        QByteArray last;
        // What the render connection sends while the step runs.
        QByteArray other;
        QByteArray expected;
    };
    const Case cases[] = {
        { "its own line", "checkVersion 3 80 0 4\n", "", "", done },
        { "its last line, sent as it closed", "", "checkVersion 3 80 0 4\n", "", done },
        { "another connection's line", "", "", "getVersion\n", versionReply() },
        { "all, in the order they came", "checkVersion 3 80 0 5\n", "checkVersion 3 80 0 4\n", "getVersion\n",
            failed + versionReply() + done },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = connectTo(*commandServer);
        ASSERT_TRUE(client);
        const QPointer<QJClientSocket> served = cadSocket.data();
        const std::size_t waits = c.own.isEmpty() ? 0 : 1;
        CadStepCommand step([&] {
            if (!c.other.isEmpty()) {
                render->write(c.other);
                EXPECT_TRUE(waitUntil([&] { return waitingCadLineCount() == waits + 1; }));
            }
            client->write(c.last);
            client->disconnectFromHost();
            EXPECT_TRUE(
                waitUntil([&] { return served.isNull() || served->state() != QAbstractSocket::ConnectedState; }));
            // The box stays up a while after the peer has gone: what was
            // posted meanwhile runs inside it.
            bool later = false;
            QTimer::singleShot(0, [&later] { later = true; });
            EXPECT_TRUE(waitUntil([&] { return later; }));
        });
        send(*client, "step\n" + c.own);
        EXPECT_EQ(c.expected.toHex(), read(*render, int(c.expected.size())).toHex());
        EXPECT_EQ(0u, waitingCadLineCount());
        EXPECT_TRUE(waitUntil([&] { return served.isNull(); })) << "the socket is gone once its line has run";
    }
}

// The user resets the link while a line runs (its message box is up): both
// connections go, with the lines that wait on them, the socket of the line
// that runs stays until that line has ended, and a new connection is
// answered again.
TEST_F(CadLinkTest, resettingTheLinkWhileALineRunsDropsTheConnectionsAndTheirLines)
{
    const QPointer<QJClientSocket> served = cadSocket.data();
    CadStepCommand step([&] {
        render->write("getVersion\n");
        EXPECT_TRUE(waitUntil([] { return waitingCadLineCount() == 2; }));
        dropCadConnections();
        bool later = false;
        QTimer::singleShot(0, [&later] { later = true; });
        EXPECT_TRUE(waitUntil([&] { return later; }));
        EXPECT_FALSE(served.isNull()) << "deleted under the line it runs";
    });
    send(*command, "step\ncheckVersion 3 80 0 4\n");
    EXPECT_TRUE(waitUntil([&] {
        return served.isNull() && render->state() == QAbstractSocket::UnconnectedState
            && command->state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_TRUE(render->readAll().isEmpty()) << "a line of a dropped connection ran";
    EXPECT_EQ(0u, waitingCadLineCount());
    render = connectTo(*renderServer);
    ASSERT_TRUE(render);
    send(*render, "checkVersion 3 80 0 4\n");
    EXPECT_EQ(done.toHex(), read(*render, 4).toHex());
}

// Lines that come on either connection while a save or an opening is
// under way wait, an over-long one among them, and run in the order they
// came once it has ended; one that floods meanwhile is dropped with its
// lines.
TEST_F(CadLinkTest, linesThatComeDuringASaveOrAnOpeningWaitAndThenRunInOrder)
{
    setModelWorkEndedHook(resumeCadLines);
    const QByteArray overlong = "getVersion " + QByteArray(maxCadLineLength, ' ') + "\n";
    const std::vector<std::pair<QTcpSocket*, QByteArray>> sent = { { command.get(), "checkVersion 3 80 0 5\n" },
        { render.get(), "checkVersion 3 80 0 4\n" }, { command.get(), overlong }, { render.get(), "getVersion\n" } };
    {
        const ModelWorkUnderWay saving;
        for (std::size_t k = 0; k < sent.size(); ++k) {
            send(*sent[k].first, sent[k].second);
            EXPECT_TRUE(waitUntil([k] { return waitingCadLineCount() == k + 1; })) << k;
        }
        EXPECT_TRUE(drain(*render).isEmpty()) << "answered while the save ran";
        {
            // Nested work ends: the lines still wait for the outer one.
            const ModelWorkUnderWay opening;
        }
        EXPECT_TRUE(drain(*render).isEmpty()) << "answered while the save ran";
    }
    const QByteArray expected = failed + done + failed + versionReply();
    EXPECT_EQ(expected.toHex(), read(*render, int(expected.size())).toHex());
    EXPECT_EQ(0u, waitingCadLineCount());

    // A client that sends a megabyte while it must wait is dropped, and not
    // one of its lines runs.
    std::ostringstream log;
    setLogStream(&log);
    const QPointer<QJClientSocket> served = cadSocket.data();
    QByteArray flood;
    while (flood.size() < maxCadUnreadInput + 4096)
        flood += "getVersion\n";
    {
        const ModelWorkUnderWay saving;
        command->write(flood);
        EXPECT_TRUE(waitUntil([&] { return served.isNull(); }));
    }
    setLogStream(nullptr);
    EXPECT_NE(log.str().find("bytes or more that could not run yet"), std::string::npos) << log.str();
    EXPECT_TRUE(drain(*render).isEmpty());
    send(*render, "checkVersion 3 80 0 4\n");
    EXPECT_EQ(done.toHex(), read(*render, 4).toHex());
    setModelWorkEndedHook(nullptr);
}

TEST_F(CadLinkTest, aClientThatFloodsWhileACommandRunsIsDroppedAndLogged)
{
    std::ostringstream log;
    setLogStream(&log);
    const QPointer<QJClientSocket> served = renderSocket.data();
    ASSERT_TRUE(served);
    const int lossesBefore = *losses;
    QByteArray flood;
    while (flood.size() < 2 * maxCadUnreadInput)
        flood += "getVersion\n";
    {
        CadBusyCommand busy(*render, flood, maxCadUnreadInput);
        send(*render, "holdOn\n");
        EXPECT_TRUE(waitUntil([&] { return served.isNull(); }));
    }
    setLogStream(nullptr);
    EXPECT_TRUE(waitUntil([&] { return *losses == lossesBefore + 1; }));
    EXPECT_NE(log.str().find("QJClientSocket::readClient ==> a CAD client sent 1048576 bytes or more that could not "
                             "run yet (a command, a save or an opening was under way): its connection was dropped"),
        std::string::npos)
        << log.str();
    // Not one of the flood's lines was run: no reply came.
    EXPECT_TRUE(drain(*render).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return render->state() == QAbstractSocket::UnconnectedState; }));
    // A new render connection is answered again.
    render = connectTo(*renderServer);
    ASSERT_TRUE(render);
    send(*render, "checkVersion 3 80 0 4\n");
    EXPECT_EQ(done.toHex(), read(*render, 4).toHex());
}

TEST_F(CadLinkTest, badTrianglesAreRefusedBeforeAnythingIsDrawn)
{
    auto* vertexTable = reinterpret_cast<double*>(renderMapFile);
    auto* triangles = reinterpret_cast<int*>(renderMapFile + 65536);
    for (int k = 0; k < 12; ++k)
        vertexTable[k] = k;
    const int bad[][3] = { { 1, 2, 0 }, { 1, 2731, 3 }, { -4, 2, 3 } };
    for (const auto& t : bad) {
        std::copy(t, t + 3, triangles);
        send(*render, "renderObject 1\n");
        EXPECT_EQ(failed.toHex(), read(*render, 4).toHex()) << t[0] << " " << t[1] << " " << t[2];
    }
    EXPECT_EQ(0, cadObjectCount());
}

TEST_F(CadLinkTest, aSecondRenderConnectionTakesTheRepliesAndTheFirstStillRuns)
{
    auto second = connectTo(*renderServer);
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([] { return renderSocket && renderSocket->peerPort() != 0; }));
    send(*render, "checkVersion 3 80 0 4\n");
    EXPECT_EQ(done.toHex(), read(*second, 4).toHex());
    EXPECT_TRUE(drain(*render).isEmpty());
    EXPECT_EQ(3, *connects);
}

TEST_F(CadLinkTest, aClosedRenderConnectionDropsRepliesAndLeavesNoSocket)
{
    send(*render, "getVer");
    render->disconnectFromHost();
    render.reset();
    ASSERT_TRUE(waitUntil([] { return renderSocket.isNull(); }));
    EXPECT_EQ(1, *losses);
    // Nowhere to answer: the reply is dropped and the command link goes on.
    send(*command, "getVersion\ncheckVersion 3 80 0 4\n");
    EXPECT_TRUE(drain(*command).isEmpty());
    render = connectTo(*renderServer);
    ASSERT_TRUE(render);
    send(*command, "getVersion\n");
    EXPECT_EQ(versionReply().toHex(), read(*render, int(versionReply().size())).toHex());
}

TEST_F(CadLinkTest, droppingTheConnectionsClosesBothAndKeepsTheMaps)
{
    dropCadConnections();
    EXPECT_TRUE(renderSocket.isNull());
    EXPECT_TRUE(cadSocket.isNull());
    EXPECT_TRUE(waitUntil([&] {
        return render->state() == QAbstractSocket::UnconnectedState
            && command->state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_NE(nullptr, pictureMapFile);
}

TEST_F(CadLinkTest, loadOpensOnlyAnExistingScanFileUpToTheFirstBlank)
{
    opened.clear();
    setCadFileOpener(recordOpen);
    const QString scan = folder.filePath("room.qjc");
    QFile(scan).open(QIODevice::WriteOnly);
    QFile(folder.filePath("notes.txt")).open(QIODevice::WriteOnly);
    const QByteArray path = scan.toLocal8Bit();
    send(*render, "load " + path + " and more\n");
    send(*render, "load " + folder.filePath("notes.txt").toLocal8Bit() + "\n");
    send(*render, "load " + folder.filePath("missing.qjc").toLocal8Bit() + "\n");
    send(*render, "load " + folder.path().toLocal8Bit() + "\n");
    send(*render, "getVersion\n");
    EXPECT_EQ(versionReply().toHex(), read(*render, int(versionReply().size())).toHex());
    setCadFileOpener(nullptr);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(path.toStdString(), opened[0]);
}

TEST(CadServerTest, aTakenPortLeavesAnInertServer)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    std::ostringstream log;
    setLogStream(&log);
    QJSimpleServer server(holder.serverPort(), nullptr, CadPortRole::command);
    setLogStream(nullptr);
    EXPECT_FALSE(server.isListening());
    // Said in the run log and on the status line, not on standard error
    // alone.
    const std::string port = std::to_string(holder.serverPort());
    EXPECT_NE(log.str().find("QJSimpleServer::start ==> Failed to bind to port " + port), std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("showStatusMessage ==> The CAD link cannot listen on port " + port), std::string::npos)
        << log.str();
}

TEST(CadServerTest, theRoleFollowsTheFixedPortsAndServersListenOnLoopback)
{
    // The fixed ports may be in use on this machine: the role does not
    // depend on binding.
    QJSimpleServer fixedRender(cadRenderPort, nullptr);
    QJSimpleServer fixedCommand(cadCommandPort, nullptr);
    EXPECT_EQ(CadPortRole::render, fixedRender.role());
    EXPECT_EQ(CadPortRole::command, fixedCommand.role());
    QJSimpleServer any(0, nullptr, CadPortRole::render);
    ASSERT_TRUE(any.isListening());
    EXPECT_EQ(QHostAddress(QHostAddress::LocalHost), any.serverAddress());
}

// Numbers at the ends of their ranges, where the arithmetic of a command
// could overflow: each line is answered as its own kind of line and the
// link goes on.
TEST_F(CadLinkTest, numbersAtTheLimitsOfTheirRangesAreRefusedOrBroughtIntoRange)
{
    const QByteArray zeroPoint = leDouble(0) + leDouble(0) + leDouble(0);
    const std::vector<Exchange> table = {
        { "measurePoint 2147483647 -2147483648\n", zeroPoint },
        { "measurePoint -2147483648 2147483647\n", zeroPoint },
        // Numbers no int or float holds cannot be read: refused.
        { "measurePoint 99999999999999999999 -99999999999999999999\n", failed },
        { "viewpoint 1 0 0 0 1 0 0 0 1 0 0 0 0 0 0 1 1 0 2147483647 2147483647\n", failed },
        { "viewpoint 1 0 0 0 1 0 0 0 1 0 0 0 0 0 0 1 1 0 -2147483648 1\n", failed },
        { "viewpoint 3.4e38 -3.4e38 1e39 nan inf -inf 0 0 0 0 0 0 3.4e38 3.4e38 3.4e38 1 1 0 64 48\n", failed },
        { "viewpoint 3.4e38 -3.4e38 3.4e38 0 0 0 0 0 0 0 0 0 3.4e38 3.4e38 3.4e38 1 1 0 64 48\n", done },
        { "viewPointAcad 1e308 -1e308 0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
          "65536 65536\n",
            failed },
        { "defineVolume 0 0 0 1e308 1e308 1e308\n", QByteArray() },
        { "defineVolume 3.4e38 0 0 1 1 1\n", QByteArray() },
        { "defineVolume 0 0 0 0 1 1\n", failed },
        { "defineVolume 0 0 0 nan 1 1\n", failed },
        { "renderObject 2147483647\n", failed },
        { "checkVersion 2147483647 -2147483648 2147483647 -2147483648\n", failed },
    };
    for (const Exchange& e : table) {
        send(*render, QByteArray(e.line) + "getVersion\n");
        const QByteArray expected = e.reply + versionReply();
        EXPECT_EQ(expected.toHex(), read(*render, int(expected.size())).toHex()) << e.line;
    }
    EXPECT_TRUE(drain(*render).isEmpty());
    cadViewOverride = false;
}

namespace {

// A real TCP client outside Qt: a plain socket, optionally with a small
// receive buffer set before it connects, so that a client that does not read
// soon leaves the server's replies waiting.
int plainClient(quint16 port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Whether the server has closed the plain client's connection: it reads
// the end of the stream (or a reset) within the time.
bool closedByServer(int fd, int milliseconds = orvtest::kWaitMilliseconds)
{
    return waitUntil(
        [fd] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                    return true;
                if (n < 0)
                    return false;
            }
        },
        milliseconds);
}

} // namespace

TEST_F(CadLinkTest, aProgramOfAnotherUserIsRefused)
{
    // Served as if this program ran for another user: our own client is then
    // the other user's.
    const unsigned other = renderServer->getServedUser() + 1;
    std::ostringstream log;
    setLogStream(&log);
    for (QJSimpleServer* server : { renderServer, commandServer }) {
        server->setServedUser(other);
        const int client = plainClient(server->serverPort());
        ASSERT_GE(client, 0);
        EXPECT_TRUE(closedByServer(client));
        ::close(client);
        server->setServedUser(other - 1);
    }
    setLogStream(nullptr);
    // Each refusal has its line in the run log.
    const std::string line = "QJSimpleServer::incomingConnection ==> Connection refused: a program of user "
        + std::to_string(other - 1) + ", not of user " + std::to_string(other);
    const size_t first = log.str().find(line);
    EXPECT_NE(first, std::string::npos) << log.str();
    EXPECT_NE(log.str().find(line, first + 1), std::string::npos) << log.str();
    EXPECT_EQ(2, *connects);
    // The connections of the right user still work.
    send(*render, "checkVersion 3 80 0 4\n");
    EXPECT_EQ(done.toHex(), read(*render, 4).toHex());
}

TEST_F(CadLinkTest, aProcessRunningAsAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking another user's identity needs root";
    const quint16 port = renderServer->serverPort();
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(result[0]);
        char verdict = 'e';
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                const char line[] = "getVersion\n";
                (void)!::write(fd, line, sizeof line - 1);
                char reply[64];
                // Blocks until the server answers or closes.
                const ssize_t n = ::read(fd, reply, sizeof reply);
                verdict = n == 0 || n < 0 ? 'r' : 'a';
            }
        }
        (void)!::write(result[1], &verdict, 1);
        _exit(0);
    }
    ::close(result[1]);
    ::fcntl(result[0], F_SETFL, O_NONBLOCK);
    char verdict = 0;
    ASSERT_TRUE(waitUntil([&] { return ::read(result[0], &verdict, 1) == 1; }, 10000));
    EXPECT_EQ('r', verdict) << "'a': the other user's program was answered";
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(result[0]);
    EXPECT_EQ(2, *connects);
}

TEST_F(CadLinkTest, connectionsBeyondTheBoundAreClosed)
{
    std::vector<int> clients;
    // One connection is open on the command port already.
    for (int i = 1; i < maxCadClientsPerPort; ++i) {
        clients.push_back(plainClient(commandServer->serverPort()));
        ASSERT_GE(clients.back(), 0);
    }
    ASSERT_TRUE(waitUntil([&] { return commandServer->openConnectionCount() == maxCadClientsPerPort; }));
    const int connectsBefore = *connects;
    const int extra = plainClient(commandServer->serverPort());
    ASSERT_GE(extra, 0);
    EXPECT_TRUE(closedByServer(extra));
    EXPECT_EQ(connectsBefore, *connects);
    EXPECT_EQ(maxCadClientsPerPort, commandServer->openConnectionCount());
    // A place freed is taken again.
    ::close(clients.back());
    clients.pop_back();
    ASSERT_TRUE(waitUntil([&] { return commandServer->openConnectionCount() < maxCadClientsPerPort; }));
    clients.push_back(plainClient(commandServer->serverPort()));
    ASSERT_TRUE(waitUntil([&] { return *connects == connectsBefore + 1; }));
    ::close(extra);
    for (int fd : clients)
        ::close(fd);
}

namespace {

// Keeps what the link prints and logs of every line it runs out of the
// test's output, unless the test fails: then the last lines of each are
// shown.
class QuietLinkOutput {
public:
    QuietLinkOutput()
    {
        std::cout.flush();
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
        setLogStream(&log);
    }
    ~QuietLinkOutput()
    {
        setLogStream(nullptr);
        std::cout.flush();
        std::fflush(stdout);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (!::testing::Test::HasFailure())
            return;
        const std::string logged = log.str();
        std::printf("[the link's last lines]\n%s\n[its last log lines]\n%s\n", lastLines(printed), lastLines(logged));
    }

private:
    static const char* lastLines(const std::string& text)
    {
        size_t from = text.size();
        for (int lines = 0; lines < 50 && from > 0 && from != std::string::npos; ++lines)
            from = text.rfind('\n', from - 1);
        return text.c_str() + (from == std::string::npos ? 0 : from);
    }

    std::ostringstream log;
};

} // namespace

TEST_F(CadLinkTest, aRenderClientThatNeverReadsIsDroppedAtTheBound)
{
    const QuietLinkOutput quiet;
    const int client = plainClient(renderServer->serverPort(), 4096);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(waitUntil([&] { return renderSocket && renderSocket->peerPort() != render->localPort(); }));
    const QPointer<QJClientSocket> served = renderSocket.data();
    // The system would otherwise let the connection's send queue grow to
    // megabytes before the replies wait in the program at all; on a busy
    // machine, filling that took longer than the test waits.
    served->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    const int lossesBefore = *losses;
    // Version requests without end; their replies are never read.
    QByteArray lines;
    for (int i = 0; i < 1000; ++i)
        lines += "getVersion\n";
    qint64 largestBacklog = 0;
    bool dropped = false;
    // More requests each time the loop has run, until the server drops the
    // client (or the connection fails).
    waitUntil([&] {
        const ssize_t n = ::send(client, lines.constData(), size_t(lines.size()), MSG_NOSIGNAL);
        if (served)
            largestBacklog = std::max(largestBacklog, served->bytesToWrite());
        dropped = served.isNull() || served->state() != QAbstractSocket::ConnectedState;
        return dropped || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    });
    EXPECT_TRUE(dropped);
    EXPECT_LE(largestBacklog, maxCadReplyBacklog);
    EXPECT_TRUE(renderSocket.isNull());
    EXPECT_TRUE(waitUntil([&] { return *losses == lossesBefore + 1; }));
    EXPECT_TRUE(closedByServer(client));
    ::close(client);
    // A new render connection is answered again.
    render = connectTo(*renderServer);
    ASSERT_TRUE(render);
    send(*render, "checkVersion 3 80 0 4\n");
    EXPECT_EQ(done.toHex(), read(*render, 4).toHex());
}

// A client that sends garbage without end cannot fill the disk: of the
// run's refused lines (unknown words and unreadable arguments alike) the
// first hundred are named once each, in the run log and on standard output;
// the rest are counted there, in a line at most once a minute and at the
// end, and leave nothing else in the run log (no status line of their
// command either). Every line still gets its failed reply, and another
// connection's refused lines, past the run's hundred, are counted with them.
TEST_F(CadLinkTest, theRunsRefusedLinesAreNamedOnceUpToABoundAndTheRestCounted)
{
    std::cout.flush();
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    std::ostringstream log;
    setLogStream(&log);
    constexpr int lines = 12000;
    constexpr int unreadable = 40;
    QByteArray garbage;
    for (int i = 0; i < unreadable; ++i)
        garbage += "viewpoint 1 2\n";
    for (int i = unreadable; i < lines - unreadable; ++i)
        garbage += "nonsense" + QByteArray::number(i) + "\n";
    for (int i = lines - unreadable; i < lines; ++i)
        garbage += "viewpoint 1 2\n";
    const std::string renderConnection = "the connection from 127.0.0.1:" + std::to_string(render->localPort())
        + " on port " + std::to_string(renderServer->serverPort());
    // Answered on the render connection, in order.
    send(*command, garbage + "getVersion\n");
    QByteArray expected;
    for (int i = 0; i < lines; ++i)
        expected += failed;
    expected += versionReply();
    EXPECT_EQ(expected.toHex(), read(*render, int(expected.size()), 30000).toHex());
    command->disconnectFromHost();
    // Within the minute another connection's refused line is only counted;
    // a minute on, the next one writes the count.
    const QByteArray junkReply = failed + versionReply();
    send(*render, "junk\ngetVersion\n");
    EXPECT_EQ(junkReply.toHex(), read(*render, int(junkReply.size())).toHex());
    cadTestClockMilliseconds += cadRefusalCountMilliseconds;
    send(*render, "junk\ngetVersion\n");
    EXPECT_EQ(junkReply.toHex(), read(*render, int(junkReply.size())).toHex());
    send(*render, "junk\ngetVersion\n");
    EXPECT_EQ(junkReply.toHex(), read(*render, int(junkReply.size())).toHex());
    sayCadRefusalsAtEnd();
    // Nothing new since: the end says nothing more.
    sayCadRefusalsAtEnd();
    EXPECT_EQ(cadRunRefusals(), lines + 3);
    setLogStream(nullptr);
    std::cout.flush();
    std::fflush(stdout);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string logged = log.str();

    // Named once each, up to the bound.
    EXPECT_EQ(occurrences(logged, "CAD link: refused"), 100u) << logged.substr(0, 4000);
    EXPECT_EQ(occurrences(logged, "\": its arguments must be "), size_t(unreadable));
    EXPECT_EQ(occurrences(logged, "showStatusMessage ==> viewpoint\n"), size_t(unreadable));
    EXPECT_EQ(occurrences(logged, "showStatusMessage ==> getVersion\n"), 4u) << "a command run shows its status";
    EXPECT_EQ(occurrences(logged, "CAD link: refused \"nonsense99\": there is no such command.\n"), 1u);
    EXPECT_EQ(occurrences(logged, "\"nonsense100\""), 0u);
    EXPECT_EQ(occurrences(logged, "junk"), 0u);
    EXPECT_EQ(occurrences(printed, "Command Invalid:"), size_t(100 - unreadable));
    EXPECT_EQ(occurrences(printed, "\nnonsense99\n\nCommand Invalid:nonsense99\n"), 1u);
    EXPECT_EQ(occurrences(printed, "nonsense100"), 0u) << "neither the line nor its refusal on standard output";
    EXPECT_EQ(occurrences(printed, "junk"), 0u);
    // The count, in both, once each.
    for (const std::string& counted : {
             std::string("CAD link: 100 refused CAD lines were named in this run: the ones refused after them are "
                         "counted, not named, in a line at most once a minute.\n"),
             "CAD link: 12,002 CAD lines refused in this run so far, 11,902 of them since the last count (the latest "
             "on "
                 + renderConnection + "); the first 100 were named.\n",
             std::string("CAD link: 12,003 CAD lines refused in this run so far, 1 of them since the last count; the "
                         "first 100 were named.\n"),
         }) {
        EXPECT_EQ(occurrences(logged, "dispatchCadCommand ==> " + counted), 1u) << counted << logged.substr(0, 4000);
        EXPECT_EQ(occurrences(printed, counted), 1u) << counted;
    }
    EXPECT_EQ(occurrences(logged, "CAD lines refused in this run so far"), 2u);
    EXPECT_LT(logged.size(), 40000u);
    EXPECT_LT(printed.size(), 40000u);
}
