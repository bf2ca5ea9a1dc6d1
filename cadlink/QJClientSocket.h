#pragma once
// One accepted CAD-link connection. Every complete line that arrives (up to
// and including its newline) is handed to the command dispatcher, one at a
// time, each run to its end before the next is looked at. Bytes after the
// last newline wait for the rest of their line.
//
// A line may be at most maxCadLineLength bytes: a longer one is thrown away
// as it arrives, up to its newline, and answered once with the failed block,
// so that a peer that never sends a newline cannot make the buffer grow
// without end.
//
// While a command runs (a message box, a redraw) what arrives waits unread,
// up to maxCadUnreadInput bytes; a peer that sends that much before the
// command ends is dropped, with a line in the log.
//
// The lines it refuses are counted (CadRefusals): past the first ones they
// are no longer named one by one, and its end says how many there were.

#include "cadlink/CadCommands.h"

#include <QByteArray>
#include <QTcpSocket>

#include <memory>

constexpr qsizetype maxCadLineLength = 16384;
constexpr qsizetype maxCadUnreadInput = 64 * maxCadLineLength;

class QJClientSocket : public QTcpSocket {
    Q_OBJECT
public:
    // Takes over the accepted socket descriptor.
    QJClientSocket(qintptr socketDescriptor, QObject* parent);
    ~QJClientSocket() override;

signals:
    // The peer closed the connection.
    void connectLost();

private slots:
    void readClient();
    void connected();
    void connectionClosed();

private:
    // Drops a peer whose unread input reached the bound.
    void dropFlooding();

    QByteArray pending;
    std::shared_ptr<CadRefusals> refusals = std::make_shared<CadRefusals>();
    bool discarding = false;
    bool closing = false;
};
