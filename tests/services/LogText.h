#pragma once
// Captures what goes to the log stream while it lives (status lines among
// it, each after its marker "showStatusMessage ==> ").

#include "math/Trace.h"

#include <sstream>
#include <string>

class LogText {
public:
    LogText() { setLogStream(&text); }
    ~LogText() { setLogStream(nullptr); }
    LogText(const LogText&) = delete;
    LogText& operator=(const LogText&) = delete;
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
};
