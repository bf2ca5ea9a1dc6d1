#pragma once
// A fresh options object for a test: HOME points at a temporary folder,
// optionally holding an options file written by the test, and `gv` is made
// and loaded as start-up does. Status lines and log lines are captured.

#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "services/TempHome.h"

#include <QFile>

#include <memory>
#include <sstream>
#include <string>

// Everything written to the log stream meanwhile; every status line text
// is logged there too.
class LogCapture {
public:
    LogCapture() { setLogStream(&text); }
    ~LogCapture() { setLogStream(nullptr); }
    std::string str() const { return text.str(); }
    // The status line texts shown meanwhile, one a line, as the user read
    // them (without the log's marker).
    std::string statusLines() const
    {
        static const std::string marker = "showStatusMessage ==> ";
        std::istringstream lines(text.str());
        std::string shown;
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, marker.size(), marker) == 0)
                shown += line.substr(marker.size()) + "\n";
        return shown;
    }
    bool contains(const std::string& part) const { return text.str().find(part) != std::string::npos; }
    void clear() { text.str(""); }

private:
    std::ostringstream text;
};

class OptionsFixture {
public:
    // miscKeys: elements of the "Miscellaneous" section, written into an
    // options file before the options object loads it; none when empty.
    explicit OptionsFixture(const std::string& miscKeys = std::string())
    {
        if (!miscKeys.empty()) {
            QFile file(QString::fromStdString(home.optionsFile()));
            if (file.open(QIODevice::WriteOnly)) {
                const std::string text = "<!DOCTYPE orvOptions>\n<orvOptions stdsetdef=\"1\" version=\"1.0\" >\n"
                                         " <tab name=\"Miscellaneous\" >\n  <savedBy>3950000</savedBy>\n"
                                         + miscKeys + " </tab>\n</orvOptions>\n";
                file.write(text.data(), static_cast<qint64>(text.size()));
            }
        }
        options = std::make_unique<GlobalVariables>();
        options->loadOptions();
        saved = gv;
        gv = options.get();
    }
    ~OptionsFixture() { gv = saved; }

    OptionsFixture(const OptionsFixture&) = delete;
    OptionsFixture& operator=(const OptionsFixture&) = delete;

    TempHome home;
    std::unique_ptr<GlobalVariables> options;

private:
    GlobalVariables* saved = nullptr;
};
