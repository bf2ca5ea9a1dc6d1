// CAD-link command lines: the splitting of a connection's bytes into lines,
// the parser and the dispatcher with every command handler and the count
// of refused lines, against a 3D view stand-in (CadViewStandIn.cpp) that
// checks what reaches the view; no sockets. The input is a run of lines as a
// plug-in sends them, handed over in pieces of a size its first byte gives;
// after a NUL byte, the rest fills the triangle table of the render map that
// "renderObject" reads.

#include "FuzzSupport.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadLineSplitter.h"
#include "cadlink/QJSimpleServer.h"
#include "scanimage/MappedStorage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t triangleTable = 65536;
// The bytes the last input put into the triangle table.
std::size_t lastTail = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    // The handlers say what they do on standard output, line by line.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    buildCadCommands(cadCommands);
    createCadMaps();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, 0, size);
    const std::size_t lineBytes = nul ? static_cast<const char*>(nul) - text : size;
    std::memset(renderMapFile + triangleTable, 0, lastTail);
    lastTail = 0;
    if (nul) {
        lastTail = std::min<std::size_t>(size - lineBytes - 1, sharedMapSize - triangleTable);
        std::memcpy(renderMapFile + triangleTable, text + lineBytes + 1, lastTail);
    }
    // Lines as the connection hands them over, in pieces as they arrive:
    // up to and including the newline; what follows the last newline waits
    // for the rest of its line. The refusals of one connection are counted.
    CadRefusals refusals;
    CadLineSplitter splitter;
    const std::size_t piece = lineBytes > 0 ? 1 + std::size_t(static_cast<unsigned char>(text[0])) * 131 % 20000 : 1;
    for (std::size_t start = 0; start < lineBytes; start += piece)
        splitter.take(
            QByteArray(text + start, qsizetype(std::min(piece, lineBytes - start))),
            [&refusals](std::string line) { runCadLine(cadCommands, line, refusals); },
            [&refusals](std::string begun) { refuseOverlongCadLine(begun, refusals); });
    fuzz::clearFolder();
    return 0;
}
