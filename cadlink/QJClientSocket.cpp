#include "cadlink/QJClientSocket.h"

#include "math/Trace.h"

#include <QPointer>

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
    lines = std::make_shared<CadConnectionLines>("the connection from " + peerAddress().toString().toStdString() + ":"
        + std::to_string(peerPort()) + " on port " + std::to_string(localPort()));
}

QJClientSocket::~QJClientSocket() = default;

void QJClientSocket::readClient()
{
    // A line may run the event loop (a message box, a redraw); this socket
    // may be closed or deleted meanwhile.
    QPointer<QJClientSocket> self(this);
    while (self && !closing) {
        const qint64 unread = bytesAvailable();
        if (runNextCadLine()) {
            // What came while the line ran (it ran the event loop) waits
            // unread: the socket signals new bytes only once, not again
            // while this slot runs.
            if (self && bytesAvailable() >= maxCadUnreadInput && bytesAvailable() > unread) {
                dropFlooding();
                return;
            }
            continue;
        }
        // Nothing runs now (none waits, a line runs further out, or a save
        // or an opening is under way): what has come joins the lines that
        // wait, and the next bytes are signalled again.
        if (!self || closing || bytesAvailable() <= 0 || !takeArrivedLines())
            return;
    }
}

bool QJClientSocket::takeArrivedLines()
{
    splitter.take(
        readAll(), [this](std::string line) { queueCadLine(lines, std::move(line)); },
        [this](std::string start) { queueOverlongCadLine(lines, std::move(start)); });
    // Lines that run at once are bounded by what one read takes; those
    // that must wait, by what may wait.
    if (cadLinesWait() && lines->waitingBytes + splitter.pendingBytes() >= maxCadUnreadInput) {
        dropFlooding();
        return false;
    }
    return true;
}

void QJClientSocket::dropFlooding()
{
    writeTrace("QJClientSocket::readClient",
        "a CAD client sent " + std::to_string(maxCadUnreadInput)
            + " bytes or more that could not run yet (a command, a save or an opening was under way): its "
              "connection was dropped");
    drop();
}

void QJClientSocket::drop()
{
    lines->dropped = true;
    splitter.clear();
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
