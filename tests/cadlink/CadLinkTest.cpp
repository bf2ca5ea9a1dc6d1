// The CAD link without a 3D view: the servers, the line reader, the command
// table and the replies that need no view, driven by a real TCP client.

#include "CadLinkHelpers.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadReply.h"
#include "cadlink/CadViewLink.h"
#include "cadlink/QJClientSocket.h"
#include "scanimage/MappedStorage.h"
#include "services/ProgramInfo.h"
#include "view3d/ViewState.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>

#include <string>
#include <vector>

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

TEST_F(CadLinkTest, eachConnectionIsAnnouncedAndTheRenderOneMakesBothMaps)
{
    EXPECT_EQ(2, *connects);
    for (const char* name : { "mapfile.001", "mapfile.002" }) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        ASSERT_EQ(sharedMapSize, file.size());
        // Another process maps the file; so does the test.
        const uchar* bytes = file.map(0, 4);
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ(leInt(43), QByteArray(reinterpret_cast<const char*>(bytes), 4));
    }
    ASSERT_NE(nullptr, pictureMapFile);
    ASSERT_NE(nullptr, renderMapFile);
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
        // Missing numbers read as 0, and 0 x 0 is a picture size.
        { "viewpoint 1 0 0\n", done },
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
    QJSimpleServer server(holder.serverPort(), nullptr, CadPortRole::command);
    EXPECT_FALSE(server.isListening());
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
