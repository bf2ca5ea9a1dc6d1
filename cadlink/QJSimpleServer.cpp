#include "cadlink/QJSimpleServer.h"

#include "cadlink/CadReply.h"
#include "cadlink/QJClientSocket.h"
#include "platform/PeerOwner.h"
#include "scanimage/MappedStorage.h"
#include "services/Messages.h"

#include <QtGlobal>

#include <cstdio>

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
    setMaxPendingConnections(1);
    if (!listen(address, port))
        qWarning("Failed to bind to port");
    if (receiver)
        connect(this, SIGNAL(newConnect()), receiver, SLOT(newConnect()));
}

int QJSimpleServer::openConnectionCount() const
{
    int open = 0;
    for (const QJClientSocket* socket : findChildren<QJClientSocket*>(Qt::FindDirectChildrenOnly))
        if (socket->state() != QAbstractSocket::UnconnectedState)
            ++open;
    return open;
}

bool QJSimpleServer::admits(qintptr socketDescriptor) const
{
    // Any local account can reach a loopback port; the owner of the other
    // end's socket tells whose program it is.
    unsigned owner = 0;
    if (!orv::platform::tcpPeerOwner(static_cast<int>(socketDescriptor), owner)) {
        std::printf(" Connection refused: the program at the other end is not known on this machine \n");
        std::fflush(stdout);
        return false;
    }
    if (owner != servedUser) {
        std::printf(" Connection refused: a program of user %u, not of user %u \n", owner, servedUser);
        std::fflush(stdout);
        return false;
    }
    if (openConnectionCount() >= maxCadClientsPerPort) {
        std::printf(" Connection refused: %d connections are open on this port \n", maxCadClientsPerPort);
        std::fflush(stdout);
        return false;
    }
    return true;
}

void QJSimpleServer::incomingConnection(qintptr socketDescriptor)
{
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
    if (pictureMapFile && !renderMapFile)
        renderMapFile = reinterpret_cast<unsigned char*>(createSharedMap("mapfile.002", "renderMap"));
    if (!pictureMapFile || !renderMapFile) {
        std::fprintf(stderr, "CAD link: the shared maps could not be created; pictures and objects will fail\n");
        return false;
    }
    return true;
}

void dropCadConnections()
{
    for (QPointer<QJClientSocket>* reference : { &renderSocket, &cadSocket }) {
        if (QJClientSocket* socket = reference->data()) {
            *reference = nullptr;
            socket->abort();
            socket->deleteLater();
        }
    }
}
