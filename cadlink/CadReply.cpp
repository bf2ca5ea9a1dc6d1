/*
 * Each reply value is encoded into a block of its own and handed to writeBlock, the one place that
 * touches the socket, which refuses it when no render connection is open or when too much already
 * waits unread.
 */
#include "cadlink/CadReply.h"

#include "cadlink/CadOutput.h"
#include "cadlink/QJClientSocket.h"

#include <cstdio>
#include <cstring>

QPointer<QJClientSocket> renderSocket;
QPointer<QJClientSocket> cadSocket;

namespace {

void appendLittleEndian(QByteArray& out, std::uint64_t bits, int bytes)
{
    // Lowest byte first, by shifts, so the host's byte order plays no part: 42 in 4 bytes gives 2a
    // 00 00 00.
    for (int i = 0; i < bytes; ++i)
        out.append(char((bits >> (8 * i)) & 0xff));
}

bool writeBlock(const QByteArray& block)
{
    QJClientSocket* socket = renderSocket.data();
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (socket->bytesToWrite() + block.size() > maxCadReplyBacklog) {
        cadPrintLineNow("CAD link: the render connection does not read its replies; dropped");
        // Cleared before the drop, so that a reply tried while the socket is being dropped finds
        // no connection.
        renderSocket = nullptr;
        // Its end is announced (connectLost) and it deletes itself.
        socket->drop();
        return false;
    }
    return socket->write(block) == block.size();
}

} // namespace

void appendCadInt(QByteArray& out, std::int32_t value)
{
    appendLittleEndian(out, std::uint32_t(value), 4);
}

void appendCadDouble(QByteArray& out, double value)
{
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value, "doubles are 64-bit");
    // Copies the bit pattern; a cast would convert the number and lose its fraction.
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(out, bits, 8);
}

void appendCadText(QByteArray& out, const std::string& text)
{
    // The count is in bytes, not characters, and goes in the same block as the text.
    appendCadInt(out, std::int32_t(text.size()));
    out.append(text.data(), qsizetype(text.size()));
}

bool writeCadInt(std::int32_t value)
{
    QByteArray block;
    appendCadInt(block, value);
    return writeBlock(block);
}

bool writeCadDouble(double value)
{
    QByteArray block;
    appendCadDouble(block, value);
    return writeBlock(block);
}

bool writeCadText(const std::string& text)
{
    QByteArray block;
    appendCadText(block, text);
    return writeBlock(block);
}

void sendRenderDone() { writeCadInt(42); }

void sendRenderFailed() { writeCadInt(0); }
