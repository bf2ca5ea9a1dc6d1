#include "cadlink/QJClientSocket.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadReply.h"
#include "math/Trace.h"

#include <QPointer>

#include <cstdio>
#include <string>

QJClientSocket::QJClientSocket(qintptr socketDescriptor, QObject* parent)
    : QTcpSocket(parent)
{
    connect(this, SIGNAL(connected()), this, SLOT(connected()));
    connect(this, SIGNAL(readyRead()), this, SLOT(readClient()));
    connect(this, SIGNAL(disconnected()), this, SLOT(connectionClosed()));
    // Past this the socket stops reading: the peer's own sends wait.
    setReadBufferSize(maxCadUnreadInput);
    setSocketDescriptor(socketDescriptor);
    refusals->setConnection("the connection from " + peerAddress().toString().toStdString() + ":"
        + std::to_string(peerPort()) + " on port " + std::to_string(localPort()));
}

QJClientSocket::~QJClientSocket() = default;

void QJClientSocket::readClient()
{
    // A command may run the event loop (a message box, a redraw); this
    // socket may be closed or deleted meanwhile.
    QPointer<QJClientSocket> self(this);
    while (self && !closing) {
        // What arrived while a command ran is read here too: the socket
        // signals new bytes only once, not again for those already kept.
        if (bytesAvailable() > 0) {
            if (bytesAvailable() >= maxCadUnreadInput) {
                dropFlooding();
                return;
            }
            pending.append(readAll());
        }
        const qsizetype end = pending.indexOf('\n');
        if (discarding) {
            if (end < 0) {
                pending.clear();
                if (bytesAvailable() > 0)
                    continue;
                return;
            }
            pending.remove(0, end + 1);
            discarding = false;
            continue;
        }
        if (end < 0) {
            if (pending.size() > maxCadLineLength) {
                std::printf("Command too long: discarded\n");
                std::fflush(stdout);
                pending.clear();
                discarding = true;
                sendRenderFailed();
            }
            if (self && bytesAvailable() > 0)
                continue;
            return;
        }
        if (end + 1 > maxCadLineLength) {
            std::printf("Command too long: discarded\n");
            std::fflush(stdout);
            pending.remove(0, end + 1);
            sendRenderFailed();
            continue;
        }
        // One byte per character: the line as the peer sent it.
        const std::string line(pending.constData(), std::size_t(end + 1));
        pending.remove(0, end + 1);
        // The count outlives the socket while the line runs: a command may
        // run the event loop, in which the socket may go.
        const std::shared_ptr<CadRefusals> counted = refusals;
        runCadLine(cadCommands, line, *counted);
    }
}

void QJClientSocket::dropFlooding()
{
    writeTrace("QJClientSocket::readClient",
        "a CAD client sent " + std::to_string(maxCadUnreadInput)
            + " bytes or more while a command ran: its connection was dropped");
    pending.clear();
    abort();
}

void QJClientSocket::connected() { }

void QJClientSocket::connectionClosed()
{
    if (closing)
        return;
    closing = true;
    emit connectLost();
    // Deleted once control is back in the event loop: this slot may run
    // inside readClient or inside a write of a reply.
    deleteLater();
}
