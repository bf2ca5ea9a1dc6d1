#pragma once
// The replies of the CAD link. Every reply goes to the newest render
// connection (port 6121) as little-endian values, one block write each, in
// call order: ints of 4 bytes, doubles of 8 (IEEE binary64) and texts as an
// int byte count followed by the bytes, with no terminator. The order is
// written out byte by byte, never left to the host.
//
// With no open render connection (none yet, closed by its peer or dropped) a
// reply has nowhere to go and is dropped.
//
// A plug-in reads each reply before it sends the command after it, so the
// replies waiting to be sent to it stay a few bytes. A client that does not
// read its replies would make them pile up in memory: once more than
// maxCadReplyBacklog bytes would wait, the client is dropped (its connection
// aborted, connectLost() emitted) and the reply with it.

#include "cadlink/QJClientSocket.h"

#include <QByteArray>
#include <QPointer>

#include <cstdint>
#include <string>

constexpr qint64 maxCadReplyBacklog = 256 * 1024;

// The newest connections of either port; null until one was accepted, and
// null again once the socket is gone.
extern QPointer<QJClientSocket> renderSocket;
extern QPointer<QJClientSocket> cadSocket;

// Little-endian encodings of the reply values.
void appendCadInt(QByteArray& out, std::int32_t value);
void appendCadDouble(QByteArray& out, double value);
void appendCadText(QByteArray& out, const std::string& text);

// Writes one value to the render connection; false when it was dropped.
bool writeCadInt(std::int32_t value);
bool writeCadDouble(double value);
bool writeCadText(const std::string& text);

// The done block (int 42) and the failed block (int 0).
void sendRenderDone();
void sendRenderFailed();
