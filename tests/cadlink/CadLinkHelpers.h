#pragma once
// A CAD plug-in as the tests play it: real TCP connections to both CAD-link
// servers (on free loopback ports), lines sent as a plug-in sends them, and
// replies read back byte for byte. Both ends live on the test's thread, so
// every wait runs the event loop, and every wait has a time limit.

#include "cadlink/QJSimpleServer.h"
#include "support/WaitFor.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Runs the event loop until done() or the time is up; done()'s last answer.
bool waitUntil(const std::function<bool()>& done, int milliseconds = orvtest::kWaitMilliseconds);

// Expected reply bytes, little-endian.
QByteArray leInt(std::int32_t value);
QByteArray leDouble(double value);
QByteArray leText(const std::string& text);
std::int32_t intAt(const QByteArray& bytes, int offset);
double doubleAt(const QByteArray& bytes, int offset);

// The clock the refused lines' count reads while a CadPeer runs (in
// milliseconds; a test moves it on); the run's count begins anew at start.
extern long long cadTestClockMilliseconds;

// Both servers on free ports, in a temporary working folder that is also
// the program's temporary folder (where the shared maps are made), with a
// client connected to each.
class CadPeer {
public:
    // False when a server or a connection could not be had.
    bool start();
    void stop();

    // A client connected to the server; null when the connection failed.
    std::unique_ptr<QTcpSocket> connectTo(const QJSimpleServer& server);
    // Sends bytes on the client and lets the server run them.
    void send(QTcpSocket& client, const QByteArray& bytes);
    // Exactly n reply bytes from the client (fewer when they did not come).
    QByteArray read(QTcpSocket& client, int n, int milliseconds = orvtest::kWaitMilliseconds);
    // Whatever arrives within the time: for a test that shows that nothing
    // (more) comes.
    QByteArray drain(QTcpSocket& client, int milliseconds = 200);

    QTemporaryDir folder;
    QString previousFolder;
    QByteArray previousTemp;
    std::unique_ptr<QObject> receiver;
    // Children of the receiver, which counts their notices.
    QJSimpleServer* renderServer = nullptr;
    QJSimpleServer* commandServer = nullptr;
    int* connects = nullptr;
    int* losses = nullptr;
    std::unique_ptr<QTcpSocket> render;
    std::unique_ptr<QTcpSocket> command;
};

class CadLinkTest : public ::testing::Test, public CadPeer {
protected:
    void SetUp() override { ASSERT_TRUE(start()); }
    void TearDown() override { stop(); }
};
