/*
 * Accepts the connections of CAD plug-ins, checks each one before a socket object exists for it,
 * and sorts the admitted ones by the role of the port. renderSocket and cadSocket refer to the
 * newest connection of their role, while an older one stays open as a child of its server. A
 * render connection also brings the two shared maps into being; they outlive the connections and
 * go with removeCadMaps.
 */
#include "cadlink/QJSimpleServer.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadReply.h"
#include "cadlink/QJClientSocket.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "platform/PeerOwner.h"
#include "scanimage/MappedStorage.h"
#include "services/Messages.h"

#include <QtGlobal>

#include <cstdio>
#include <string>

#include <unistd.h>

unsigned char* pictureMapFile = nullptr;
unsigned char* renderMapFile = nullptr;

QJSimpleServer::QJSimpleServer(quint16 port, QObject* receiver, const QHostAddress& address)
    : QTcpServer(receiver)
    , portRole(port == cadRenderPort ? CadPortRole::render : CadPortRole::command)
    , servedUser(orv::platform::currentUserId())
{
    start(port, receiver, address);
}

QJSimpleServer::QJSimpleServer(quint16 port, QObject* receiver, CadPortRole role, const QHostAddress& address)
    : QTcpServer(receiver)
    , portRole(role)
    , servedUser(orv::platform::currentUserId())
{
    start(port, receiver, address);
}

void QJSimpleServer::start(quint16 port, QObject* receiver, const QHostAddress& address)
{
    // incomingConnection never hands a socket to Qt's pending list, so this limit does not bound
    // the open connections; the count in admits does.
    setMaxPendingConnections(1);
    if (!listen(address, port)) {
        qWarning("Failed to bind to port");
        // Qt's warning output is not seen in a desktop session: the run log
        // and the status line say it too, with the reason.
        logStream() << "QJSimpleServer::start ==> Failed to bind to port " << port << ": "
                    << errorString().toLocal8Bit().constData() << std::endl;
        showStatusMessage(formatMessage("The CAD link cannot listen on port %u (%s): CAD programs cannot connect "
                                        "on it. Is another program using the port?",
            static_cast<unsigned>(port), errorString().toLocal8Bit().constData()));
    }
    if (receiver)
        connect(this, SIGNAL(newConnect()), receiver, SLOT(newConnect()));
}

// Works from the Qt children, so a socket must be created with its server as parent to be counted.
// One that is disconnected but still awaits its deletion takes up no place.
int QJSimpleServer::openConnectionCount() const
{
    int open = 0;
    for (const QJClientSocket* socket : findChildren<QJClientSocket*>(Qt::FindDirectChildrenOnly))
        if (socket->state() != QAbstractSocket::UnconnectedState)
            ++open;
    return open;
}

namespace {

// A refused connection is reset, and the run log tells why: the first
// ones of the run; the rest are counted (countRefusedCadConnection).
bool refuseCadConnection(const std::string& why)
{
    // Both paths return false, so that admits can return the call itself; once the count says no,
    // the refusal goes unreported.
    if (!countRefusedCadConnection())
        return false;
    std::printf(" Connection refused: %s \n", why.c_str());
    std::fflush(stdout);
    logStream() << "QJSimpleServer::incomingConnection ==> Connection refused: " << why << std::endl;
    return false;
}

} // namespace

bool QJSimpleServer::admits(qintptr socketDescriptor) const
{
    // Any local account can reach a loopback port; the owner of the other
    // end's socket tells whose program it is.
    unsigned owner = 0;
    if (!orv::platform::tcpPeerOwner(static_cast<int>(socketDescriptor), owner)) {
        return refuseCadConnection("the program at the other end is not known on this machine");
    }
    if (owner != servedUser) {
        return refuseCadConnection(formatMessage("a program of user %u, not of user %u", owner, servedUser));
    }
    // The new connection has no socket object yet and is not in the count: with 8 open, the ninth
    // is refused.
    if (openConnectionCount() >= maxCadClientsPerPort) {
        return refuseCadConnection(formatMessage("%d connections are open on this port", maxCadClientsPerPort));
    }
    return true;
}

void QJSimpleServer::incomingConnection(qintptr socketDescriptor)
{
    // No socket object owns the descriptor at this point, so a refused one has to be closed by
    // hand or it would stay open.
    if (!admits(socketDescriptor)) {
        ::close(static_cast<int>(socketDescriptor));
        return;
    }
    auto* socket = new QJClientSocket(socketDescriptor, this);
    if (portRole == CadPortRole::render) {
        // An earlier render connection stays open, but replies go to the
        // newest one.
        renderSocket = socket;
        createCadMaps();
        if (QObject* receiver = parent())
            connect(socket, SIGNAL(connectLost()), receiver, SLOT(connectLost()));
    } else {
        cadSocket = socket;
    }
    showStatusMessage("New Connection");
    std::printf(" New connection \n");
    std::fflush(stdout);
    emit newConnect();
}

bool createCadMaps()
{
    if (!pictureMapFile)
        pictureMapFile = reinterpret_cast<unsigned char*>(createPictureMap());
    // The second map is tried only once the first exists. A map made earlier is left as it is, so
    // its address stays the same over later connections.
    if (pictureMapFile && !renderMapFile) {
        const std::string folder = sharedMapFolder();
        if (!folder.empty())
            renderMapFile
                = reinterpret_cast<unsigned char*>(createSharedMap((folder + "/mapfile.002").c_str(), "renderMap"));
    }
    if (!pictureMapFile || !renderMapFile) {
        std::fprintf(stderr, "CAD link: the shared maps could not be created; pictures and objects will fail\n");
        return false;
    }
    return true;
}

void removeCadMaps()
{
    // Cleared before the maps are removed, so that neither pointer is left on memory that has
    // gone.
    pictureMapFile = nullptr;
    renderMapFile = nullptr;
    removeSharedMaps();
}

void dropCadConnections()
{
    for (QPointer<QJClientSocket>* reference : { &renderSocket, &cadSocket }) {
        // The reference is cleared first because drop aborts the socket, which can emit
        // connectLost at once: the receiver's slot then no longer finds the dying socket as the
        // current one.
        if (QJClientSocket* socket = reference->data()) {
            *reference = nullptr;
            socket->drop();
        }
    }
}
