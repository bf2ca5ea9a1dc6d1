#pragma once
// One accepted CAD-link connection. Every complete line that arrives (up to
// and including its newline) joins the lines that wait to run
// (CadLineQueue), where each runs to its end before the next. Bytes after
// the last newline wait for the rest of their line.
//
// A line may be at most maxCadLineLength bytes: a longer one is thrown away
// as it arrives (CadLineSplitter) and refused once in its place among the
// lines.
//
// While a line of its runs, what arrives waits unread; while another
// connection's line runs, or a save or an opening is under way, it waits
// among the lines. A peer that sends maxCadUnreadInput bytes or more that
// cannot run yet is dropped, its lines with it, with a line in the log.
// A peer that closes the connection has the lines it sent whole run still,
// in their place; the socket goes once no line it took is running.
//
// The lines it refuses are counted with those of every connection
// (CadRefusals): past the first ones of the run they are no longer named
// one by one, only counted.

#include "cadlink/CadCommands.h"
#include "cadlink/CadLineQueue.h"
#include "cadlink/CadLineSplitter.h"

#include <QByteArray>
#include <QTcpSocket>

#include <memory>

constexpr qsizetype maxCadUnreadInput = 64 * maxCadLineLength;

class QJClientSocket : public QTcpSocket {
    Q_OBJECT
public:
    // Takes over the accepted socket descriptor.
    QJClientSocket(qintptr socketDescriptor, QObject* parent);
    ~QJClientSocket() override;

    // The program ends the connection (it floods, it does not read its
    // replies, the user reset the link): its lines that wait are not run,
    // as they are when the peer closes it. The socket deletes itself.
    void drop();
    // Deletes the socket once control is back in the event loop and no
    // line it read is being run from its reading: a line may run an event
    // loop of its own (a message box), and a socket deleted there would be
    // gone under the read it was signalled from.
    void deleteWhenIdle();

signals:
    // The peer closed the connection.
    void connectLost();

private slots:
    void readClient();
    void connected();
    void connectionClosed();

private:
    // Queues the complete lines of what has arrived; false when the peer
    // was dropped for flooding.
    bool takeArrivedLines();
    // Drops a peer whose input that cannot run yet reached the bound.
    void dropFlooding();

    CadLineSplitter splitter;
    std::shared_ptr<CadConnectionLines> lines;
    bool closing = false;
    // readClient is under way (a line it took may run an event loop).
    bool reading = false;
    bool deleteWhenRead = false;
};
