#include "cadlink/QJSimpleServer.h"

#include "cadlink/CadReply.h"
#include "cadlink/QJClientSocket.h"
#include "scanimage/MappedStorage.h"
#include "services/Messages.h"

#include <QtGlobal>

#include <cstdio>

unsigned char* pictureMapFile = nullptr;
unsigned char* renderMapFile = nullptr;

QJSimpleServer::QJSimpleServer(quint16 port, QObject* receiver, const QHostAddress& address)
    : QTcpServer(receiver)
    , portRole(port == cadRenderPort ? CadPortRole::render : CadPortRole::command)
{
    start(port, receiver, address);
}

QJSimpleServer::QJSimpleServer(quint16 port, QObject* receiver, CadPortRole role, const QHostAddress& address)
    : QTcpServer(receiver)
    , portRole(role)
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

void QJSimpleServer::incomingConnection(qintptr socketDescriptor)
{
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
