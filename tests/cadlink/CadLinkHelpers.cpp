#include "CadLinkHelpers.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadLineQueue.h"
#include "cadlink/CadReply.h"
#include "cadlink/QJClientSocket.h"

#include <QCoreApplication>
#include <QDir>

#include <cstring>

bool waitUntil(const std::function<bool()>& done, int milliseconds) { return orvtest::waitFor(done, milliseconds); }

QByteArray leInt(std::int32_t value)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((std::uint32_t(value) >> (8 * i)) & 0xff));
    return out;
}

QByteArray leDouble(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    QByteArray out;
    for (int i = 0; i < 8; ++i)
        out.append(char((bits >> (8 * i)) & 0xff));
    return out;
}

QByteArray leText(const std::string& text)
{
    return leInt(std::int32_t(text.size())) + QByteArray(text.data(), qsizetype(text.size()));
}

std::int32_t intAt(const QByteArray& bytes, int offset)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(bytes.at(offset + i));
    return std::int32_t(v);
}

double doubleAt(const QByteArray& bytes, int offset)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | std::uint8_t(bytes.at(offset + i));
    double v = 0;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Stands in for the main window: counts the servers' notices.
namespace {
class NoticeCounter : public QObject {
    Q_OBJECT
public:
    int connects = 0;
    int losses = 0;
public slots:
    void newConnect() { ++connects; }
    void connectLost() { ++losses; }
};
} // namespace

long long cadTestClockMilliseconds = 0;

bool CadPeer::start()
{
    if (!folder.isValid())
        return false;
    previousFolder = QDir::currentPath();
    previousTemp = qgetenv("TEMP");
    // The shared maps are made in the program's own temporary folder, here
    // one under the test's folder; the working folder is the test's too.
    qputenv("TEMP", folder.path().toLocal8Bit());
    if (!QDir::setCurrent(folder.path()))
        return false;
    if (cadCommands.empty())
        buildCadCommands(cadCommands);
    cadTestClockMilliseconds = 0;
    setCadRefusalClock([] { return cadTestClockMilliseconds; });
    restartCadRefusalCount();
    auto* counter = new NoticeCounter;
    receiver.reset(counter);
    connects = &counter->connects;
    losses = &counter->losses;
    // Free ports: the fixed ones may be taken by a running program.
    renderServer = new QJSimpleServer(0, counter, CadPortRole::render);
    commandServer = new QJSimpleServer(0, counter, CadPortRole::command);
    if (!renderServer->isListening() || !commandServer->isListening())
        return false;
    render = connectTo(*renderServer);
    command = connectTo(*commandServer);
    return render && command && waitUntil([] { return renderSocket && cadSocket; });
}

void CadPeer::stop()
{
    setCadRefusalClock(nullptr);
    render.reset();
    command.reset();
    dropCadConnections();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No line of this test waits for the next.
    forgetWaitingCadLines();
    receiver.reset();
    renderServer = commandServer = nullptr;
    // Each test makes its maps anew, in its own folder.
    removeCadMaps();
    QDir::setCurrent(previousFolder);
    qputenv("TEMP", previousTemp);
}

std::unique_ptr<QTcpSocket> CadPeer::connectTo(const QJSimpleServer& server)
{
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!waitUntil([&] { return client->state() == QAbstractSocket::ConnectedState; }))
        return nullptr;
    // The server has accepted it: one of its sockets is the other end.
    const quint16 mine = client->localPort();
    if (!waitUntil([&] {
            for (const QJClientSocket* socket : server.findChildren<QJClientSocket*>(Qt::FindDirectChildrenOnly))
                if (socket->peerPort() == mine && socket->state() == QAbstractSocket::ConnectedState)
                    return true;
            return false;
        }))
        return nullptr;
    return client;
}

void CadPeer::send(QTcpSocket& client, const QByteArray& bytes)
{
    client.write(bytes);
    client.flush();
    waitUntil([&] { return client.bytesToWrite() == 0; });
}

QByteArray CadPeer::read(QTcpSocket& client, int n, int milliseconds)
{
    waitUntil([&] { return client.bytesAvailable() >= n; }, milliseconds);
    return client.read(n);
}

QByteArray CadPeer::drain(QTcpSocket& client, int milliseconds)
{
    // A fixed time: it shows that nothing comes.
    waitUntil([] { return false; }, milliseconds);
    return client.readAll();
}

#include "CadLinkHelpers.moc"
