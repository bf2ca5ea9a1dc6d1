/*
 * Stateless writers to two streams, and readers of debug flags held elsewhere.
 */
#include "services/ServicesTrace.h"

#include "math/Trace.h"

#include <cstdio>
#include <iostream>

namespace ServicesTrace {

void logLine(const std::string& text)
{
    logStream() << text << '\n';
    // Flushed so that a later crash does not lose the line.
    logStream().flush();
}

void logText(const std::string& text)
{
    logStream() << text;
}

void consoleLine(const std::string& text)
{
    std::cout << text << '\n';
}

void bell()
{
    std::cout << '\a';
    // Unflushed, the bell could wait in the buffer.
    std::cout.flush();
}

bool numberGuardTracing()
{
    return numberFirewallDebug;
}

bool windowingTracing()
{
    return windowingDebug;
}

bool menuEntryTracing()
{
    return listViewContextMenuDebug;
}

} // namespace ServicesTrace
