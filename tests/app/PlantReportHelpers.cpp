/*
 * Splices generated text into a copy of the sample report: what stands before its first plan, then
 * the pipe runs and the optional mesh, then the sample's remainder unchanged. The report is built
 * whole in memory and written last, after any mesh surface, so an earlier failure leaves no new
 * report.
 */
#include "PlantReport.h"

#include "model/LargeContent.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

bool writePlantReport(const std::string& sampleReport, const std::string& out, int pipes, int meshColumns)
{
    QFile in(QString::fromStdString(sampleReport));
    if (!in.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << sampleReport;
        return false;
    }
    const QByteArray sample = in.readAll();
    // The objects of the world come after its viewpoints, before its plans.
    const int cut = sample.indexOf("\t<plan");
    if (cut < 0) {
        ADD_FAILURE() << sampleReport << " holds no plan to put the pipes before";
        return false;
    }
    QByteArray text = sample.left(cut);
    // An estimate of 200 bytes a pipe to spare reallocations; the text still grows past it if
    // needed.
    text.reserve(sample.size() + qsizetype(pipes) * 200);
    char line[512];
    // The last run takes the remainder: 450 pipes make runs of 200, 200 and 50, and 0 pipes make
    // none.
    for (int run = 0; run * plantPipesPerRun < pipes; ++run) {
        // A pipe run as the Pipework task makes one: of unspecified
        // nominal size.
        std::snprintf(line, sizeof line,
            "   <Model:group name=\"run %d\" type=\"20\" colour=\"0.5,0.5,0.5\" flags=\"1\">\n"
            "      <Model:property key=\"PipeD\" value=\"Unspecified\"/>\n",
            run);
        text += line;
        for (int i = 0; i < plantPipesPerRun && run * plantPipesPerRun + i < pipes; ++i) {
            // Pipes 0.45 long start every 0.5, leaving gaps of 0.05 along a run.
            const double x = 0.5 * i, y = 0.5 * run, z = 1.0 + 0.001 * (i % 7);
            // Names number on across runs, so pipe 5 of run 2 is P405; 17 digits keep each double
            // exact.
            std::snprintf(line, sizeof line,
                "      <Model:pipe name=\"P%d\" type=\"7\" colour=\"0,1,0\" radius=\"0.05\">\n"
                "         <Model:start>%.17g,%.17g,%.17g</Model:start>\n"
                "         <Model:end>%.17g,%.17g,%.17g</Model:end>\n"
                "      </Model:pipe>\n",
                run * plantPipesPerRun + i, x, y, z, x + 0.45, y, z);
            text += line;
        }
        text += "   </Model:group>\n";
    }
    if (meshColumns > 1) {
        const QFileInfo report(QString::fromStdString(out));
        const QString surface = report.completeBaseName() + QStringLiteral("-mesh.smf");
        if (!largecontent::writeGridSurface(report.dir().filePath(surface).toStdString(), meshColumns, meshColumns - 1)) {
            ADD_FAILURE() << "cannot write the mesh beside " << out;
            return false;
        }
        // Names the surface without its folder: plant.ovr refers to plant-mesh.smf.
        text += "   <Model:mesh name=\"tank\" type=\"25\" colour=\"0.5,0.5,0.5\">\n      <Model:file>"
            + surface.toUtf8() + "</Model:file>\n   </Model:mesh>\n";
    }
    text += sample.mid(cut);
    QFile file(QString::fromStdString(out));
    // A short write counts as failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        ADD_FAILURE() << "cannot write " << out;
        return false;
    }
    return true;
}
