/*
 * Gives each fuzz process a folder of its own and replaces the readers' message and progress
 * callbacks with ones that answer at once. setUp runs first: it fills folderPath, which the other
 * functions build their paths on, and points HOME at it. writeInput then puts bytes there for a
 * reader that takes a path, and clearFolder empties the folder.
 */
#include "FuzzSupport.h"

#include "scanfiles/ScanFile.h"
#include "scanimage/ScanCallbacks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fuzz {
namespace {

std::string folderPath;

int silentMessage(const char*, int)
{
    return 1;
}

int silentBegin(const std::string&, int, bool)
{
    return 0;
}

} // namespace

void setUp(bool withGui)
{
    // Qt keeps references to argc and argv for the life of the application object, so they are
    // static.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        if (withGui) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            new QGuiApplication(argc, argv);
        } else {
            new QCoreApplication(argc, argv);
        }
    }

    const char* tmp = std::getenv("TMPDIR");
    folderPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-fuzz-" + std::to_string(getpid());
    QDir().mkpath(QString::fromStdString(folderPath));
    setenv("HOME", folderPath.c_str(), 1);

    setXYZimMessageCallback(silentMessage);
    ScanFile::setScanFileMessageCallback(silentMessage);
    setScanProgressBeginCallback(silentBegin);
}

const std::string& folder()
{
    return folderPath;
}

std::string writeInput(const uint8_t* data, size_t size, const std::string& name)
{
    const std::string path = folderPath + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    // An empty input skips fwrite and still leaves an empty file.
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    return path;
}

void clearFolder()
{
    QDir dir(QString::fromStdString(folderPath));
    const auto entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        dir.remove(e);
}

} // namespace fuzz
