#pragma once
// A CAD-link server: listens on one port and accepts the connections of a
// CAD plug-in. The port's role is fixed: connections to the render port
// (6121) receive every reply and bring the shared maps into being; those to
// the command port (6122) only send commands. Commands are read from both.
//
// The servers listen on the loopback address, so that only programs on this
// machine can drive the views; a caller may pass a wider address.

#include <QHostAddress>
#include <QTcpServer>

constexpr quint16 cadRenderPort = 6121;
constexpr quint16 cadCommandPort = 6122;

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

signals:
    void newConnect();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void start(quint16 port, QObject* receiver, const QHostAddress& address);

    CadPortRole portRole;
};

// The shared maps, made with the first render connection and kept until the
// program ends: the pixels of the last picture ("mapfile", file
// "mapfile.001") and the plug-in's triangles ("renderMap", file
// "mapfile.002"), sharedMapSize bytes each. Null while they do not exist
// (also when making them failed; the next render connection tries again).
extern unsigned char* pictureMapFile;
extern unsigned char* renderMapFile;
// Makes whichever map does not exist yet; true when both exist.
bool createCadMaps();

// Closes and deletes the current connections of both ports and forgets
// them. The maps stay.
void dropCadConnections();
