#pragma once
// A CAD-link server: listens on one port and accepts the connections of a
// CAD plug-in. The port's role is fixed: connections to the render port
// (6121) receive every reply and bring the shared maps into being; those to
// the command port (6122) only send commands. Commands are read from both.
//
// The servers listen on the loopback address, so that only programs on this
// machine can drive the views; a caller may pass a wider address. Only the
// programs of the user running this one are served: a connection whose
// other end belongs to another user (or to no user of this machine) is
// closed as soon as it is accepted. Each server keeps at most
// maxCadClientsPerPort connections open and closes any beyond them.

#include <QHostAddress>
#include <QTcpServer>

constexpr quint16 cadRenderPort = 6121;
constexpr quint16 cadCommandPort = 6122;
// A plug-in needs one connection a port; a few more let it reconnect before
// the system has noticed that the old one ended.
constexpr int maxCadClientsPerPort = 8;

enum class CadPortRole { render, command };

class QJSimpleServer : public QTcpServer {
    Q_OBJECT
public:
    // The role follows the port: 6121 render, any other command. The
    // receiver becomes the Qt parent; its slot newConnect() hears of every
    // connection and, for render connections, its slot connectLost() of
    // their end. A port that cannot be bound gives the warning "Failed to
    // bind to port" and an inert server.
    QJSimpleServer(quint16 port, QObject* receiver, const QHostAddress& address = QHostAddress::LocalHost);
    QJSimpleServer(quint16 port, QObject* receiver, CadPortRole role,
        const QHostAddress& address = QHostAddress::LocalHost);

    CadPortRole role() const { return portRole; }
    // The user whose programs are served: the user running this program
    // unless set otherwise.
    void setServedUser(unsigned uid) { servedUser = uid; }
    unsigned getServedUser() const { return servedUser; }
    // The connections this server has open.
    int openConnectionCount() const;

signals:
    void newConnect();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void start(quint16 port, QObject* receiver, const QHostAddress& address);

    // Whether the connection may be served; says why on standard output
    // when not.
    bool admits(qintptr socketDescriptor) const;

    CadPortRole portRole;
    unsigned servedUser;
};

// The shared maps, made with the first render connection in the program's
// own temporary folder (sharedMapFolder) and kept until the program ends:
// the pixels of the last picture ("mapfile", file "mapfile.001") and the
// plug-in's triangles ("renderMap", file "mapfile.002"), sharedMapSize
// bytes each. Null while they do not exist (also when making them failed;
// the next render connection tries again).
extern unsigned char* pictureMapFile;
extern unsigned char* renderMapFile;
// Makes whichever map does not exist yet; true when both exist.
bool createCadMaps();
// Unmaps both maps and removes their files (the program's shut-down).
void removeCadMaps();

// Closes and deletes the current connections of both ports and forgets
// them. The maps stay.
void dropCadConnections();
