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
    // A line may run the event loop (a message box, a redraw), in which
    // the peer may close this socket: it stays until this slot has ended
    // (deleteWhenIdle), and the lines that wait behind the one that ran
    // still run, whoever sent them.
    QPointer<QJClientSocket> self(this);
    struct Reading {
        explicit Reading(QJClientSocket& socket)
            : socket(&socket)
            , outer(socket.reading)
        {
            socket.reading = true;
        }
        ~Reading()
        {
            if (!socket)
                return;
            socket->reading = outer;
            if (!outer && socket->deleteWhenRead)
                socket->deleteLater();
        }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        const QPointer<QJClientSocket> socket;
        const bool outer;
    } const underWay(*this);
    while (self) {
        const qint64 unread = bytesAvailable();
        if (runNextCadLine()) {
            // What came while the line ran (it ran the event loop) waits
            // unread: the socket signals new bytes only once, not again
            // while this slot runs.
            if (!closing && !lines->dropped && bytesAvailable() >= maxCadUnreadInput && bytesAvailable() > unread)
                dropFlooding();
            continue;
        }
        // Nothing runs now (none waits, a line runs further out, or a save
        // or an opening is under way): what has come joins the lines that
        // wait, and the next bytes are signalled again.
        if (closing || lines->dropped || bytesAvailable() <= 0 || !takeArrivedLines())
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
    deleteWhenIdle();
}

void QJClientSocket::deleteWhenIdle()
{
    if (reading)
        deleteWhenRead = true;
    else
        deleteLater();
}

void QJClientSocket::connected() { }

void QJClientSocket::connectionClosed()
{
    if (closing)
        return;
    // The lines that came whole before the peer closed are its last words:
    // they run, after those that wait already.
    if (!lines->dropped && bytesAvailable() > 0)
        takeArrivedLines();
    closing = true;
    emit connectLost();
    // This slot may run inside readClient or inside a write of a reply.
    deleteWhenIdle();
    // Run by the reading under way, or else once control is back.
    resumeCadLines();
}
