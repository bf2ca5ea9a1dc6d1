/*
 * Runs Python as a child process to write DXF files with ezdxf, so that the tests read drawings
 * made by an outside writer. Both writers first look for an interpreter that can import the
 * module, then start it and wait. A start failure, a timeout, a crash or a non-zero exit code
 * gives false with a reason in error.
 */
#include "DxfPeerHelpers.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace dxftest {

namespace {

const char* const Script = ORV_TEST_DATA_DIR "/../plans/write_drawing.py";

// Debian's python3 first (where python3-ezdxf installs the module), then
// the one on the path.
QString pythonWithEzdxf()
{
    QStringList candidates{"/usr/bin/python3"};
    const QString onPath = QStandardPaths::findExecutable("python3");
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString& p : candidates) {
        QProcess probe;
        // Importing the module is the real test, since an interpreter may be present without
        // ezdxf.
        probe.start(p, {"-c", "import ezdxf"});
        // waitForFinished is also false when the program could not be started, so a missing
        // interpreter just moves the search on to the next candidate.
        if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return p;
    }
    return {};
}

} // namespace

bool writeWithPeer(const std::string& dxfPath, const std::string& jsonPath, const char* version, std::string& error)
{
    const QString python = pythonWithEzdxf();
    if (python.isEmpty()) {
        error = "no python3 with ezdxf: install python3-ezdxf (scripts/setup does)";
        return false;
    }
    QProcess p;
    p.start(python, {Script, QString::fromStdString(dxfPath), QString::fromStdString(jsonPath), version});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = "write_drawing.py failed: " + p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

bool writeLinesWithPeer(const std::string& dxfPath, const std::vector<std::array<double, 4>>& lines, std::string& error)
{
    const QString python = pythonWithEzdxf();
    if (python.isEmpty()) {
        error = "no python3 with ezdxf: install python3-ezdxf (scripts/setup does)";
        return false;
    }
    // The drawing's lines in white (colour 7) on layer 0, the header left as
    // ezdxf makes it (no extents).
    QStringList arguments{"-c",
        "import sys, ezdxf\n"
        "doc = ezdxf.new('R12')\n"
        "msp = doc.modelspace()\n"
        "v = [float(a) for a in sys.argv[2:]]\n"
        "for i in range(0, len(v), 4):\n"
        "    msp.add_line((v[i], v[i + 1]), (v[i + 2], v[i + 3]), dxfattribs={'color': 7})\n"
        "doc.saveas(sys.argv[1])\n",
        QString::fromStdString(dxfPath)};
    // Each line adds four arguments, which the script takes back in steps of four. Seventeen
    // significant digits bring a double back exactly. With no lines the script's loop does not run
    // and an empty drawing is saved.
    for (const auto& line : lines)
        for (double v : line)
            arguments << QString::number(v, 'g', 17);
    QProcess p;
    p.start(python, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = "ezdxf could not write the lines: " + p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

} // namespace dxftest
