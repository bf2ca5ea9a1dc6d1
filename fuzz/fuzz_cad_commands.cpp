// CAD-link command lines: the parser and the dispatcher with every command
// handler, against a 3D view stand-in (CadViewStandIn.cpp) that checks what
// reaches the view; no sockets. The input is a run of lines as a plug-in
// sends them; after a NUL byte, the rest fills the triangle table of the
// render map that "renderObject" reads.

#include "FuzzSupport.h"

#include "cadlink/CadCommands.h"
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
    // Lines as the connection hands them over: up to and including the
    // newline; what follows the last newline waits for the rest of its line.
    std::size_t start = 0;
    while (start < lineBytes) {
        const void* end = std::memchr(text + start, '\n', lineBytes - start);
        if (!end)
            break;
        const std::size_t stop = static_cast<const char*>(end) - text + 1;
        dispatchCadCommand(cadCommands, std::string(text + start, stop - start));
        start = stop;
    }
    fuzz::clearFolder();
    return 0;
}
