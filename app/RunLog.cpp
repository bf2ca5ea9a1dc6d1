/*
 * Picks one of five rotating log files, routes the program's trace stream into it and writes the
 * text that describes a run. selectLogFile has to come first, as it sets tempDirectory and yields
 * the name that openRunLog takes. The run-environment lines go wherever logStream() points at that
 * moment, while the banner goes to the stream it is handed. The user and computer names and the
 * address-space map bypass the log and go to standard output.
 */
#include "app/RunLog.h"

#include "app/OrvVersion.h"
#include "app/ProgramGlobals.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "platform/PrivateFolder.h"
#include "platform/SystemInfo.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <vector>

std::string tempDirectory;

namespace {

// setLogStream is given the address of this object, so it lives at file scope and must be detached
// from the log before it is closed.
std::ofstream runLogFile;

// Tabs between a debug flag's name and its value in the banner, chosen so
// that the values line up in an editor with tab stops of eight.
int tabsAfterFlagName(const char* name)
{
    static const struct {
        const char* name;
        int tabs;
    } table[] = { { "unspecifiedDebug", 3 }, { "mainWindowDebug", 3 }, { "domainCommsDebug", 3 }, { "twoDrawDebug", 4 },
        { "threeDrawDebug", 4 }, { "threeDrawOptionsDebug", 1 }, { "dxfPlanDebug", 4 }, { "dxfPlan2Debug", 4 },
        { "dxfPlan3Debug", 4 }, { "windowingDebug", 4 }, { "listViewDebug", 4 }, { "listViewContextMenuDebug", 1 },
        { "listViewContextMenu2Debug", 1 }, { "rotVkNodeDebug", 4 }, { "modelEntityDebug", 3 },
        { "userProfilesDebug", 3 }, { "numberFirewallDebug", 2 }, { "colourPaletteDebug", 2 }, { "placementDebug", 4 },
        { "standardsDebug", 4 }, { "modellingControlDebug", 1 }, { "registrationDebug", 3 }, { "progressBoxDebug", 3 },
        { "meshingDebug", 4 }, { "componentsBrowserDebug", 2 } };
    for (const auto& entry : table)
        if (std::strcmp(entry.name, name) == 0)
            return entry.tabs;
    // A flag missing from the table still gets one tab, which keeps its name apart from the "=".
    return 1;
}

// The buffer must hold at least 256 bytes, since nothing here checks its size. A name of 300 bytes
// is cut to its first 255, with the terminator at index 255.
void copyName(char* buffer, const std::string& name)
{
    const std::size_t n = std::min<std::size_t>(name.size(), 255);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
}

} // namespace

bool selectLogFile(std::string& name)
{
    std::string problem;
    tempDirectory = orv::platform::privateTemporaryFolder(&problem);
    if (tempDirectory.empty()) {
        std::cerr << "selectLogFile ==> no private folder for the run log: " << problem << std::endl;
        // openRunLog refuses an empty name, so a caller that passes it on regardless opens
        // nothing.
        name.clear();
        return false;
    }
    name = chooseLogFile(tempDirectory);
    return true;
}

// Only looks at the files and reserves none: until the chosen one is written, a second call gives
// the same answer.
std::string chooseLogFile(const std::string& folder)
{
    struct Candidate {
        std::string name;
        QDateTime modified;
    };
    std::vector<Candidate> candidates;
    for (char letter = 'A'; letter <= 'E'; ++letter) {
        const std::string name = folder + "ORVRun" + letter + ".log";
        const QFileInfo info(QString::fromStdString(name));
        // A missing file has the null time, earlier than any real one.
        candidates.push_back({ name, info.exists() ? info.lastModified() : QDateTime() });
    }
    // Two missing files compare as equal, and the stable sort then keeps them in letter order.
    // With A written at 10:00, B at 09:00, E at 11:00 and C and D missing, the order is C, D, B,
    // A, E, and C is chosen.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.modified.isNull() || b.modified.isNull())
            return a.modified.isNull() && !b.modified.isNull();
        return a.modified < b.modified;
    });
    return candidates.front().name;
}

bool openRunLog(const std::string& name)
{
    closeRunLog();
    if (name.empty())
        return false;
    std::string problem;
    if (!orv::platform::preparePrivateFile(name, &problem)) {
        std::cerr << "openRunLog ==> " << problem << std::endl;
        return false;
    }
    runLogFile.clear();
    runLogFile.open(name, std::ios::out | std::ios::trunc);
    if (!runLogFile.is_open())
        return false;
    // Done only after the open has succeeded, so a failure leaves the log on standard error, where
    // closeRunLog put it.
    setLogStream(&runLogFile);
    return true;
}

void closeRunLog()
{
    if (!runLogFile.is_open())
        return;
    runLogFile.flush();
    // Detached before the close, so that no trace line is sent to a closed stream.
    setLogStream(nullptr);
    runLogFile.close();
}

std::string buildVersionText() { return ORV_VERSION_TEXT; }

int versionNumber(const std::string& text)
{
    static const int weights[4] = { 1000000, 10000, 100, 1 };
    int total = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    for (int part = 0; part < 4 && p < end; ++part) {
        int value = 0;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc())
            value = 0;
        total += value * weights[part];
        p = next;
        // Whatever character stopped the number is skipped unchecked, so any single character
        // separates two parts.
        if (p < end)
            ++p; // the separator
    }
    return total;
}

void printUserAndComputer()
{
    const std::string user = orv::platform::loginName();
    if (!user.empty()) {
        copyName(userName, user);
        std::printf("User name:  %s\n\n", userName);
    }
    const std::string host = orv::platform::hostName();
    if (!host.empty()) {
        copyName(computerName, host);
        std::printf("Computer name:  %s\n\n", computerName);
    }
    std::fflush(stdout);
}

void logLine(const char* text) { logStream() << (text ? text : "") << std::endl; }

void writeStartBanner(std::ostream& out)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The C locale keeps the day and month names in English whatever the user's settings.
    const QLocale c = QLocale::c();
    out << formatMessage("Logfile for %s, version ", applicationTitle) << programVersionLabel << '\n';
    out << programPath << '\n';
    out << buildVersionText() << '\n';
    out << "System time of run: " << c.toString(now.time(), QStringLiteral("hh:mm:ss")).toStdString() << ", "
        << c.toString(now.date(), QStringLiteral("ddd MMMM d yyyy")).toStdString() << "\n\n";
    out << "Debug flags:\n";
    for (int i = 0; i < debugFlagCount; ++i)
        out << debugFlagTable[i].name
            << std::string(static_cast<std::size_t>(tabsAfterFlagName(debugFlagTable[i].name)), '\t') << "= "
            << (*debugFlagTable[i].flag ? 1 : 0) << '\n';
    out << '\n';
    out << "QJCImageCore " << scanLibraryVersionText << '\n';
    out << "No Forge" << std::endl;
}

void logSystemVersion()
{
    const std::string system = orv::platform::systemDescription();
    if (!system.empty())
        logLine(system.c_str());
}

void logRunEnvironment()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char text[64] = {};
    // The format ends in a line break and logLine adds another, which leaves a blank line after
    // the time.
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &utc);
    logLine(text);
    logSystemVersion();

    // The renderer the views will draw with, from a context of the default
    // format made for the purpose.
    QOpenGLContext context;
    QOffscreenSurface surface;
    // The surface takes the context's format before it is created, because a context can only be
    // made current on a surface of a compatible format.
    surface.setFormat(context.format());
    surface.create();
    if (!context.create() || !surface.isValid() || !context.makeCurrent(&surface)) {
        logLine("OpenGL: no context could be made");
        return;
    }
    QOpenGLFunctions* gl = context.functions();
    const auto glText = [gl](unsigned name) {
        const auto* s = reinterpret_cast<const char*>(gl->glGetString(name));
        // glGetString can return null, which must not reach the std::string constructor.
        return std::string(s ? s : "");
    };
    logLine(("OpenGL renderer: " + glText(GL_RENDERER)).c_str());
    logLine(("OpenGL version: " + glText(GL_VERSION)).c_str());
    // The surface is declared after the context and so destroyed before it; releasing the context
    // here means it is no longer current on the surface by then.
    context.doneCurrent();
}

void printAddressSpaceMap(const char* label)
{
    std::printf("\n%s\n", label ? label : "");
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        // Files under /proc report a size of 0, so the text is read to its end instead of by size.
        const QByteArray regions = maps.readAll();
        std::fwrite(regions.constData(), 1, static_cast<std::size_t>(regions.size()), stdout);
    }
    std::printf("\n");
    std::fflush(stdout);
}
