// A CAD client that sends refused lines without end, of each kind the link
// refuses, through a real TCP connection: every line gets its failed reply,
// and what the link writes of them on standard output, in the run log and
// in the Log Window stays within a bound, however many and however long
// they are and however many connections send them: the first hundred of the
// run named there, the rest counted.

#include "CadLinkHelpers.h"
#include "support/TextCounts.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadOutput.h"
#include "cadlink/CadReply.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "services/ProgramInfo.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using orvtest::occurrences;

namespace {

struct FloodKind {
    const char* name;
    // Line i of the flood, its newline included; each names its number as
    // "#i#", so that the lines named can be told.
    std::function<QByteArray(int)> line;
    int lines;
    // What the first named line says of it, in the run log and the Log
    // Window, and whether that names the line itself.
    const char* told;
    bool toldNamesLine = true;
    // Whether a refused line is answered (a load never is).
    bool answered = true;
};

QByteArray numbered(int i) { return "#" + QByteArray::number(i) + "#"; }

// Bytes no line of the protocol holds, with a blank now and then, as a
// client that sends the wrong file would.
QByteArray garbage(int size)
{
    QByteArray bytes;
    for (int k = 0; bytes.size() < size; ++k)
        bytes += k % 37 == 36 ? ' ' : char(0x80 + (k * 7) % 120);
    return bytes;
}

const FloodKind floods[] = {
    { "an unknown word", [](int i) { return "nonsense" + numbered(i) + "\n"; }, 20000, "there is no such command" },
    { "an unknown word of long garbage", [](int i) { return numbered(i) + garbage(900).replace(' ', 'x') + "\n"; },
        20000, "there is no such command" },
    { "a command with too few numbers", [](int i) { return "viewpoint 1 2 " + numbered(i) + "\n"; }, 20000,
        "its arguments must be" },
    { "a command followed by long garbage", [](int i) { return "viewpoint " + numbered(i) + garbage(900) + "\n"; },
        20000, "its arguments must be" },
    // Refused once its numbers are read, after it has said what it read.
    { "a command with a picture too large",
        [](int i) { return "viewpoint 1 0 0 0 1 0 0 0 1 0 0 0 0 0 0 1 1 0 4000 4000 " + numbered(i) + "\n"; }, 20000,
        "Picture size refused", false },
    { "a load of no scan", [](int i) { return "load none" + numbered(i) + ".qjc\n"; }, 20000,
        "is not a scan file that can be opened", true, false },
    { "an over-long line", [](int i) { return "viewpoint " + numbered(i) + QByteArray(17000, 'x') + "\n"; }, 1100,
        "refused a line of more than 16,384 bytes" },
};

// The numbers i of the "#i#" marks in text.
std::set<int> marksIn(const std::string& text)
{
    std::set<int> marks;
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) {
        size_t end = at + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        if (end > at + 1 && end < text.size() && text[end] == '#')
            marks.insert(std::stoi(text.substr(at + 1, end - at - 1)));
    }
    return marks;
}

class CadFlood : public CadLinkTest, public ::testing::WithParamInterface<FloodKind> {
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        setMeasurementLogWindow(&logWindow, nullptr);
    }
    void TearDown() override
    {
        setMeasurementLogWindow(nullptr, nullptr);
        CadLinkTest::TearDown();
    }
    MeasurementLogText logWindow;
};

} // namespace

TEST_P(CadFlood, IsAnsweredLineByLineAndBoundedOnEveryOutput)
{
    const FloodKind& kind = GetParam();
    std::cout.flush();
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    std::ostringstream runLog;
    setLogStream(&runLog);

    QByteArray flood;
    for (int i = 0; i < kind.lines; ++i)
        flood += kind.line(i);
    const qsizetype longest = kind.line(kind.lines - 1).size();
    send(*command, flood + "getVersion\n");
    const QByteArray version = leInt(2) + leInt(380004) + leText(programName);
    const QByteArray expected = QByteArray(kind.answered ? 4 * kind.lines : 0, '\0') + version;
    const QByteArray replies = read(*render, int(expected.size()), 60000);
    command->disconnectFromHost();
    // The count within the minute: none but the program's end.
    sayCadRefusalsAtEnd();

    setLogStream(nullptr);
    std::cout.flush();
    std::fflush(stdout);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string logged = runLog.str();
    const std::string shown = logWindow.toPlainText().toStdString();

    // Each line refused with its failed block (a load with none), in order,
    // the link going on.
    EXPECT_TRUE(replies == expected) << replies.size() << " of " << expected.size() << " reply bytes";

    // The first hundred named, in each of the three; no other.
    std::set<int> firstHundred;
    for (int i = 0; i < 100; ++i)
        firstHundred.insert(i);
    EXPECT_EQ(marksIn(printed), firstHundred) << printed.substr(0, 2000);
    const std::set<int> told = kind.toldNamesLine ? firstHundred : std::set<int>();
    EXPECT_EQ(marksIn(logged), told) << logged.substr(0, 2000);
    EXPECT_EQ(marksIn(shown), told) << shown.substr(0, 2000);
    EXPECT_EQ(occurrences(logged, kind.told), 100u);
    EXPECT_EQ(occurrences(shown, kind.told), 100u);

    // The rest counted, on standard output and in the run log; the Log
    // Window keeps one line that counts what it did not show.
    const std::string count = "CAD link: " + countWithCommas(static_cast<unsigned long long>(kind.lines))
        + " CAD lines refused in this run so far, " + countWithCommas(static_cast<unsigned long long>(kind.lines - 100))
        + " of them since the last count; the first 100 were named.\n";
    EXPECT_EQ(occurrences(printed, count), 1u) << printed.substr(printed.size() > 2000 ? printed.size() - 2000 : 0);
    EXPECT_EQ(occurrences(logged, count), 1u);
    EXPECT_EQ(occurrences(printed, "refused in this run so far"), 1u);
    EXPECT_NE(
        shown.find("CAD link: refused lines not shown here: " + std::to_string(kind.lines - 100)), std::string::npos)
        << shown.substr(shown.size() > 2000 ? shown.size() - 2000 : 0);

    // Bytes: a hundred lines, each shown by its start, and the counts;
    // never in proportion to what was sent.
    const size_t perLine = size_t(std::min<qsizetype>(longest, qsizetype(cadShownLineMost))) + 600;
    EXPECT_LE(printed.size(), 100 * perLine + 2000) << "of " << flood.size() << " bytes sent";
    EXPECT_LE(logged.size(), 100 * 800 + 2000) << "of " << flood.size() << " bytes sent";
    EXPECT_LE(shown.size(), 100 * 500 + 200) << "of " << flood.size() << " bytes sent";
    std::cerr << kind.name << ": " << flood.size() << " bytes sent; " << printed.size() << " on standard output, "
              << logged.size() << " in the run log, " << shown.size() << " in the Log Window\n";
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, CadFlood, ::testing::ValuesIn(floods), [](const ::testing::TestParamInfo<FloodKind>& info) {
        std::string name;
        bool upper = true;
        for (const char* c = info.param.name; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = !std::isalnum(static_cast<unsigned char>(*c));
        }
        return name;
    });

// Many clients, each sending a few refused lines on a connection of its
// own, connecting one after another and several at once: what is written
// of them is bounded for the run as one client's lines are, the first
// hundred of the run named and the rest counted, never a hundred for each
// connection.
TEST_F(CadLinkTest, refusedLinesOverManyConnectionsAreBoundedForTheRun)
{
    std::cout.flush();
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    std::ostringstream runLog;
    setLogStream(&runLog);

    constexpr int connections = 50;
    constexpr int linesEach = 100;
    int sent = 0;
    qint64 bytesSent = 0;
    // In groups of five connections open at once (the server's limit is
    // above that), each group's lines interleaved.
    for (int group = 0; group < connections / 5; ++group) {
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int k = 0; k < 5; ++k) {
            clients.push_back(connectTo(*commandServer));
            ASSERT_TRUE(clients.back());
        }
        for (int i = 0; i < linesEach; ++i)
            for (auto& client : clients) {
                const QByteArray line = "nonsense" + numbered(sent++) + garbage(200).replace(' ', 'x') + "\n";
                bytesSent += line.size();
                client->write(line);
            }
        for (auto& client : clients)
            client->flush();
        // Every line answered with its failed block on the render
        // connection.
        const QByteArray replies = read(*render, 4 * 5 * linesEach, 30000);
        EXPECT_TRUE(replies == QByteArray(4 * 5 * linesEach, '\0')) << "group " << group;
        for (auto& client : clients)
            client->disconnectFromHost();
        EXPECT_TRUE(waitUntil([&] { return commandServer->openConnectionCount() <= 1; }));
    }
    EXPECT_EQ(cadRunRefusals(), connections * linesEach);
    sayCadRefusalsAtEnd();

    setLogStream(nullptr);
    std::cout.flush();
    std::fflush(stdout);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string logged = runLog.str();

    // A hundred named, all of the first group (the connections' lines
    // arrive in whichever order the sockets are read), the same in both.
    const std::set<int> named = marksIn(printed);
    EXPECT_EQ(named.size(), 100u);
    EXPECT_LT(named.empty() ? 0 : *named.rbegin(), 5 * linesEach);
    EXPECT_EQ(marksIn(logged), named);
    EXPECT_EQ(occurrences(printed, "CAD link: 5,000 CAD lines refused in this run so far, 4,900 of them since the last "
                                   "count; the first 100 were named.\n"),
        1u);
    EXPECT_EQ(occurrences(logged, "refused in this run so far"), 1u);
    // A few tens of kilobytes, whatever the number of connections.
    EXPECT_LE(printed.size(), 60000u) << "of " << bytesSent << " bytes sent";
    EXPECT_LE(logged.size(), 60000u) << "of " << bytesSent << " bytes sent";
    if (::testing::Test::HasFailure())
        std::cerr << printed.substr(0, 3000) << "\n...\n" << printed.substr(printed.size() > 3000 ? printed.size() - 3000 : 0) << "\n";
    std::cerr << connections << " connections, " << bytesSent << " bytes sent; " << printed.size()
              << " on standard output, " << logged.size() << " in the run log\n";
}

// A client that opens connections without end once the port's limit is
// reached has each refused, and what is written of the refusals is bounded
// for the run as refused lines are: the first hundred named on standard
// output and in the run log, the rest counted, a minute on and at the end.
// Before, every refused connection wrote a line to each, however many came.
TEST_F(CadLinkTest, refusedConnectionsAreBoundedForTheRun)
{
    std::cout.flush();
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    std::ostringstream runLog;
    setLogStream(&runLog);

    // The port full: the test's own command connection and the rest.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    while (commandServer->openConnectionCount() < maxCadClientsPerPort) {
        held.push_back(connectTo(*commandServer));
        ASSERT_TRUE(held.back());
    }
    constexpr int refused = 1500;
    int closed = 0;
    const auto refuseSome = [&](int count) {
        // In groups at once, each seen closed by the server before the next.
        for (int done = 0; done < count;) {
            std::vector<std::unique_ptr<QTcpSocket>> group;
            for (int k = 0; k < 50 && done < count; ++k, ++done) {
                group.push_back(std::make_unique<QTcpSocket>());
                group.back()->connectToHost(QHostAddress::LocalHost, commandServer->serverPort());
            }
            ASSERT_TRUE(waitUntil([&] {
                return std::all_of(group.begin(), group.end(),
                    [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
            }));
            closed += int(group.size());
        }
    };
    refuseSome(refused - 1);
    // A minute on, the next refusal writes the count; the end counts none
    // after it.
    cadTestClockMilliseconds += cadRefusalCountMilliseconds;
    refuseSome(1);
    sayCadRefusalsAtEnd();
    EXPECT_EQ(closed, refused);
    EXPECT_EQ(commandServer->openConnectionCount(), maxCadClientsPerPort) << "the connections held stay open";

    setLogStream(nullptr);
    std::cout.flush();
    std::fflush(stdout);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string logged = runLog.str();

    const std::string why = "connections are open on this port";
    EXPECT_EQ(occurrences(printed, why), 100u);
    EXPECT_EQ(occurrences(logged, why), 100u);
    const std::string count
        = "CAD link: 1,500 CAD connections refused in this run so far, 1,400 of them since the last count; the first "
          "100 were named.\n";
    EXPECT_EQ(occurrences(printed, count), 1u) << printed.substr(printed.size() > 2000 ? printed.size() - 2000 : 0);
    EXPECT_EQ(occurrences(logged, count), 1u);
    EXPECT_EQ(occurrences(printed, "refused in this run so far"), 1u);
    EXPECT_LE(printed.size(), 20000u);
    EXPECT_LE(logged.size(), 20000u);
    std::cerr << refused << " connections refused; " << printed.size() << " bytes on standard output, "
              << logged.size() << " in the run log\n";
}
