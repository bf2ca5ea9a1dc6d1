// Text exports of the scene tree: the node list (".ovo") that other tools
// read back as control data, the target report that compares every scan's
// targets with the survey and the bundle, and the scan node's CRD entry.
// Files are written beside their target and renamed into place, so that a
// failed write never leaves a half-written file where a good one was.

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/PointObject.h"
#include "model/entities/ThreeDEntity.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/RegistrationSupport.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "options/FilterFileDialog.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ScanStatus.h"
#include "services/FileNames.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/SaveFile.h"
#include "targets/Target.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

namespace {

// Fixed-point text, 1.5 with 4 decimals giving 1.5000. These files separate fields with commas, so
// a decimal comma left in would split one number into two fields.
std::string fixedTextForExport(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    // snprintf follows the C locale's decimal point, which the program
    // never changes; keep the file readable anywhere all the same.
    for (char& c : buffer)
        if (c == ',')
            c = '.';
    return buffer;
}

std::string pointTextForExport(const Vector3d& p, int decimals)
{
    return fixedTextForExport(p.x, decimals) + "," + fixedTextForExport(p.y, decimals) + "," + fixedTextForExport(p.z, decimals);
}

// A field of a comma-separated file: quoted (with quotes doubled) when it
// holds a comma, a quote or a line break, so that a CSV reader gets it back.
std::string csvFieldForExport(const std::string& field)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    // A name such as 12" pipe comes out as "12"" pipe", while a plain one such as T1 has already
    // gone back unchanged.
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// A name inside the report's own comma-separated text: its commas escaped,
// so that the conversion splits at the real separators only.
std::string reportFieldForExport(const std::string& name) { return escapeSeparators(name, ",", '\\'); }

// True only when the text is in place. A failed open or a short write makes written false, which
// is passed on to the commit instead of returning early, so that the user still gets a reason.
bool writeTextFileInPlaceForExport(const std::string& path, const std::string& text)
{
    QSaveFile file(toQtFileName(path));
    const bool written = file.open(QIODevice::WriteOnly)
        && file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    // Put in place, or the user is told why: a protected file, a folder that
    // is not there or takes no file, a full disk, or the system's account.
    const std::string reason = commitSaveFileOrReason(file, written, path);
    if (!reason.empty() && rotVkMsg)
        rotVkMsg(reason.c_str(), MessageError);
    return reason.empty();
}

// True means the caller may write: there is no such file, or the user answered 1. Without a
// message handler an existing file counts as refused.
bool askOverwriteForExport(const std::string& path)
{
    if (!QFileInfo::exists(toQtFileName(path)))
        return true;
    return rotVkMsg
        && rotVkMsg("A file with this name already exists.\nDo you wish to overwrite it?", MessageWarningYesNo) == 1;
}

bool itemSelectedForExport(const RotVkNode* node)
{
    const EntityListViewItem* item = node->getTreeObject();
    return item && item->isSelected();
}

// (x, y, z, 1) times a row-major pose with the translation in the last row.
Vector3d placeByPoseForExport(const double* m, const Vector3d& p)
{
    return Vector3d(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
        p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

double lengthOfForExport(const Vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

std::string modelDirectoryForExport()
{
    if (!gv)
        return std::string();
    return gv->lastModDir.empty() ? gv->defaultModDir : gv->lastModDir;
}

} // namespace

// ---- node list ----

std::vector<std::pair<std::string, Vector3d>>& RotVkNode::collectPointObjects(
    std::vector<std::pair<std::string, Vector3d>>& out)
{
    // Adds to out without clearing it and returns the same vector, which lets a caller loop over
    // the result directly. Called on a node below the world view, it still gathers the world
    // view's points.
    RotVkNode* world = niveau == 0 ? this : getWorldView();
    if (!world)
        return out;
    for (ListNode<ThreeDEntity>* n = world->getObjectList().head; n; n = n->next)
        if (n->item && n->item->getObjectType() == ArPOINT)
            if (auto* point = dynamic_cast<PointObject*>(n->item))
                out.emplace_back(point->getName() ? point->getName() : "", point->getPointPosition());
    return out;
}

// Builds the lines in a fixed order: offset, tie-ins, targets, scan sites. A null selected means
// no restriction on the scans; an empty set lets none through.
std::string RotVkNode::nodeListText(bool withTargets, const std::set<const RotVkNode*>* selected)
{
    const bool selectedOnly = selected != nullptr;
    RotVkNode* world = niveau == 0 ? this : getWorldView();
    std::string out = "Offset,0.00000000,0.00000000,0.00000000\n";
    if (!world)
        return out;
    if (const ModelDocument* model = world->getDocument())
        model->writeTieInLines(out, selectedOnly);
    if (withTargets) {
        std::vector<std::pair<std::string, Vector3d>> points;
        for (const auto& [name, position] : world->collectPointObjects(points))
            out += "Target," + pointTextForExport(position, 8) + "," + csvFieldForExport(name) + "\n";
    }
    if (world->getNumChildren() == 2)
        return out;
    // Children 0 and 1 are passed over: with five children, 2, 3 and 4 are searched for scans.
    for (int i = 2; i < world->getNumChildren(); ++i) {
        RotVkNode* viewpoint = world->getChildNode(i);
        for (int j = 0; j < viewpoint->getNumChildren(); ++j) {
            RotVkNode* node = viewpoint->getChildNode(j);
            if (rotVkNodeDebug)
                logStream() << "RotVkNode::getName" << std::endl;
            const std::string name = getFileName(node->getNameString());
            if (name.find(".qjc") == std::string::npos)
                continue;
            // Selecting a viewpoint takes in its scans, whether or not they are selected
            // themselves. The set is touched only when selectedOnly holds, which means it is not
            // null.
            if (selectedOnly && !selected->count(viewpoint) && !selected->count(node))
                continue;
            Vector3d position;
            node->getScanPosition(position);
            out += "ScanSite," + pointTextForExport(position, 8) + "," + csvFieldForExport(name) + "\n";
        }
    }
    return out;
}

void RotVkNode::exportNodes()
{
    // One export serves the whole selection.
    stopNodeSelection = true;
    RotVkNode* world = niveau == 0 ? this : getWorldView();
    if (!world)
        return;
    const int choice = showMessageButtons("Export all nodes and the surveyed targets,\nor just the selected nodes?",
        "All", "Selected", "Selected plus Targets", MessageQuestion);
    // Answer 1 writes everything, 0 the selected nodes without targets, and other answers the
    // selected nodes with targets.
    const bool all = choice == 1;
    const bool withTargets = choice != 0;
    std::string fileName;
    if (!chooseFile(getMainWindow(), false, fileName, "*.ovo", "Export Nodes", modelDirectoryForExport()) || fileName.empty())
        return;
    // The extension is settled before the overwrite question, so that the question concerns the
    // file really written.
    fileName = changeExtension(fileName, ".ovo");
    if (!askOverwriteForExport(fileName))
        return;
    // The selection is read from the tree items across the world view, because the command runs on
    // one node and has stopped the walk over the others.
    std::set<const RotVkNode*> selected;
    for (int i = 0; i < world->getNumChildren(); ++i) {
        RotVkNode* viewpoint = world->getChildNode(i);
        if (itemSelectedForExport(viewpoint))
            selected.insert(viewpoint);
        for (int j = 0; j < viewpoint->getNumChildren(); ++j)
            if (itemSelectedForExport(viewpoint->getChildNode(j)))
                selected.insert(viewpoint->getChildNode(j));
    }
    writeTextFileInPlaceForExport(fileName, world->nodeListText(withTargets, all ? nullptr : &selected));
}

// ---- target report ----

void RotVkNode::writeScanTargetDifferences(std::multimap<std::string, std::pair<std::string, Vector3d>>& statistics,
    std::string& out, bool crd, double& errorSum, int& errorCount, bool bundle)
{
    // Adds one scan's target lines to out and its placed targets to statistics. errorSum and
    // errorCount run on from scan to scan, so the caller zeroes them before a pass.
    auto* scanNode = dynamic_cast<ImageNode*>(this);
    const std::string nodeName = getNameString();
    if (!scanNode || nodeName.find('.') == std::string::npos)
        return;
    const std::string extension = getExtension(nodeName);
    if (extension == "asc" || extension == "XYZim")
        return;
    const std::string path = scanNode->locateScanFile();
    if (path.empty())
        return;
    // A scan in memory is used as it is, without opening its file. One that is not loaded is
    // opened only if it is a qjc file; other formats take part only while loaded.
    ScanObject* scan = getImageInterface();
    std::unique_ptr<ScannerScan> header;
    if (!scan) {
        if (extension != "qjc")
            return;
        // header owns the scan opened here and scan merely points at it, so header is declared
        // outside this block to live until the method ends.
        header = std::make_unique<ScannerScan>();
        const ScanFileSilence silence;
        if (header->openScanWithoutBoxes(path, true, 24.0f) != ScanFileReadOk)
            return;
        scan = header.get();
    }
    // A scan that does not record when it was taken says so, rather than
    // giving a date of zeros.
    std::string captured = "not recorded in the scan";
    if (auto* scanner = dynamic_cast<ScanFile*>(scan); scanner && scanner->hasCaptureTime())
        scanner->getCaptureTime(captured);
    out += "Literal,Date and Time of scan," + reportFieldForExport(captured) + "\n";
    TargetMap own;
    scan->copyTargetsInto(own);
    if (own.empty())
        return;
    TargetMap reference;
    RotVkNode* world = getWorldView();
    if (bundle) {
        gatherNodeTargets(findBundleNode(world), reference);
    } else if (world) {
        for (RotVkNode* node : world->findNodesWithItemType(SurveyDataItem))
            gatherNodeTargets(node, reference);
    }
    out += "Description,Target Name,Position X,Position Y,Position Z,Difference X (m),Difference Y (m),Difference "
           "Z (m),Difference Distance (m)\n";
    double toWorld[16];
    // The node's pose up to level 0, laid out as placeByPoseForExport reads it, with the
    // translation in elements 12 to 14. A target at the scan's own origin is placed at exactly
    // those three values.
    getTransfToLevel(toWorld, 0, false);
    for (const auto& [name, target] : own) {
        // A target switched off for registration is left out of the table, the mean error and the
        // bundle statistics alike.
        if (!target.useForRegistration)
            continue;
        const Vector3d local(target.position.x, target.position.y, target.position.z);
        const Vector3d placed = placeByPoseForExport(toWorld, local);
        Vector3f delta;
        const bool found = scanNode->getRegistrationDelta(reference, delta, target);
        // Recorded whether or not the reference holds the target: writeBundleStatistics measures
        // against the bundle points itself and needs the placed position from each scan.
        statistics.emplace(name, std::make_pair(nodeName, placed));
        // CRD output gives positions in the scan's own frame, because targetReportText writes the
        // scan's matrix ahead of them, and it adds nothing to the error sums.
        if (crd) {
            out += reportFieldForExport(name) + "," + pointTextForExport(local, 4) + "\n";
        } else if (found) {
            // A difference of (0.003, 0.004, 0) gives a distance of 0.0050. A target missing from
            // the reference gets no line and does not count in the mean.
            const Vector3d d(delta.x, delta.y, delta.z);
            out += reportFieldForExport(name) + "," + pointTextForExport(placed, 4) + "," + pointTextForExport(d, 4) + ","
                + fixedTextForExport(lengthOfForExport(d), 4) + "\n";
            errorSum += lengthOfForExport(d);
            ++errorCount;
        }
    }
}

void RotVkNode::writeBundleStatistics(
    const std::multimap<std::string, std::pair<std::string, Vector3d>>& statistics, std::string& out)
{
    // Compares each bundle point with the same-named targets that the scans put into statistics,
    // so a differences pass must have run before.
    RotVkNode* bundle = findBundleNode(niveau == 0 ? this : getWorldView());
    if (!bundle)
        return;
    out += "\nLiteral,Bundle Survey\n";
    out += "Description,Target Name,Position X,Position Y,Position Z,Mean Error (m),Std Dev Error (m),Scan Count,Count "
           "within 1/2/3 std devs\n";
    for (ListNode<ThreeDEntity>* n = bundle->getObjectList().head; n; n = n->next) {
        auto* point = n->item ? dynamic_cast<PointObject*>(n->item) : nullptr;
        if (!point || point->getObjectType() != ArPOINT)
            continue;
        const std::string name = point->getName() ? point->getName() : "";
        const Vector3d s = point->getPointPosition();
        // The multimap keeps repeated names, so this range holds the sightings of the point in the
        // different scans. The match is exact, letter case included; a point no scan saw has an
        // empty range and gets a line with zeros.
        const auto range = statistics.equal_range(name);
        std::vector<std::pair<std::string, double>> entries;
        for (auto it = range.first; it != range.second; ++it)
            entries.emplace_back(it->second.first, lengthOfForExport(s - it->second.second));
        const int count = static_cast<int>(entries.size());
        double mean = 0;
        for (const auto& e : entries)
            mean += e.second;
        mean = count ? mean / count : 0;
        double sigma = 0;
        // Sample standard deviation, hence count - 1. Errors of 1, 2 and 6 mm have a mean of 3 and
        // squares of 4 + 1 + 9 = 14, so sigma is the root of 14 / 2, about 2.65 mm. With fewer
        // than two errors it stays 0.
        if (count > 1) {
            for (const auto& e : entries)
                sigma += (mean - e.second) * (mean - e.second);
            sigma = std::sqrt(sigma / (count - 1));
        }
        int c1 = 0, c2 = 0, c3 = 0;
        // An error is counted in one band at most, and the output line adds the bands up. In the
        // example the spreads are 2, 1 and 3 mm: two lie within one sigma and the third within
        // two, which is written as 2 3 3.
        for (const auto& e : entries) {
            const double spread = std::fabs(mean - e.second);
            if (spread < sigma)
                ++c1;
            else if (spread < 2 * sigma)
                ++c2;
            else if (spread < 3 * sigma)
                ++c3;
        }
        out += reportFieldForExport(name) + "," + pointTextForExport(s, 8) + "," + fixedTextForExport(mean, 8) + "," + fixedTextForExport(sigma, 8) + ","
            + std::to_string(count) + "," + std::to_string(c1) + " " + std::to_string(c1 + c2) + " "
            + std::to_string(c1 + c2 + c3) + "\n";
        // One line for each sighting, giving its error's distance from the mean in standard
        // deviations; a sigma of 0 is caught first because it cannot be divided by.
        for (const auto& e : entries)
            out += reportFieldForExport(e.first) + ","
                + (sigma == 0 ? std::string("0") : fixedTextForExport(std::fabs(mean - e.second) / sigma, 8)) + "\n";
    }
}

// The text comes out in the raw form that formatReportText reads: a first field of Literal marks
// free text, Description a table heading, and other lines are data. Names go through
// reportFieldForExport, or a comma in one would shift the columns.
std::string RotVkNode::targetReportText(bool crd)
{
    std::string out;
    std::multimap<std::string, std::pair<std::string, Vector3d>> statistics;
    for (RotVkNode* node : findNodesWithItemType(SurveyDataItem)) {
        out += "Literal,Survey," + reportFieldForExport(node->getNameString()) + "\n";
        RotVkNode* bundle = findBundleNode(this);
        // A surveyed point that the bundle also holds is followed by how
        // far the bundle puts it from the survey.
        out += bundle ? "Description,Target Name,Position X,Position Y,Position Z,Distance from Bundle (m)\n"
                      : "Description,Target Name,Position X,Position Y,Position Z\n";
        for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next) {
            auto* point = n->item ? dynamic_cast<PointObject*>(n->item) : nullptr;
            if (!point || point->getObjectType() != ArPOINT || !point->isEnabled())
                continue;
            const std::string name = point->getName() ? point->getName() : "";
            out += reportFieldForExport(name) + "," + pointTextForExport(point->getPointPosition(), 8);
            if (ThreeDEntity* twin = bundle ? bundle->findObjectByName(name.c_str()) : nullptr)
                if (auto* twinPoint = dynamic_cast<PointObject*>(twin))
                    out += "," + fixedTextForExport(lengthOfForExport(point->getPointPosition() - twinPoint->getPointPosition()), 8);
            out += "\n";
        }
    }

    // One pass over the nodes of the scan viewpoints. It runs twice, against the survey and
    // against the bundle; statistics is shared through the capture, while text, sum and count are
    // handed in for each pass.
    auto differences = [&](bool bundle, std::string& text, double& sum, int& count) {
        const std::vector<RotVkNode*> viewpoints = getViewpoints(ViewpointSet::Scan);
        for (RotVkNode* viewpoint : viewpoints)
            for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
                RotVkNode* node = viewpoint->getChildNode(i);
                text += "\nLiteral,Scan Name," + reportFieldForExport(node->getNameString()) + "\n";
                if (crd) {
                    double m[16];
                    node->getTransfToLevel(m, 0, false);
                    // Writes the matrix turned over, one stored column to a line, so the
                    // translation ends the first three lines: for a translation of (10, 20, 5)
                    // they end in 10, 20 and 5.
                    for (int column = 0; column < 4; ++column)
                        text += fixedTextForExport(m[column], 8) + "," + fixedTextForExport(m[4 + column], 8) + ","
                            + fixedTextForExport(m[8 + column], 8) + "," + fixedTextForExport(m[12 + column], 8) + "\n";
                }
                node->writeScanTargetDifferences(statistics, text, crd, sum, count, bundle);
            }
    };

    // A mean error is written only over targets that were compared; it is
    // in metres.
    auto meanError = [](const char* reference, double sum, int count) {
        if (!count)
            return "Literal,\nLiteral,No scan target was compared with the " + std::string(reference) + "\n";
        return "Literal,\nMean error from " + std::string(reference) + "," + fixedTextForExport(sum / count, 8)
            + ",m\n";
    };
    // Held back in its own string because the mean error and the bundle statistics stand above
    // these tables in the report, yet are known only after the pass has run.
    std::string surveyText = "\nLiteral,Differences from Survey:\n";
    double sum = 0;
    int count = 0;
    differences(false, surveyText, sum, count);
    out += meanError("survey", sum, count);
    // Has to sit between the survey pass, which fills statistics, and the clear below.
    writeBundleStatistics(statistics, out);
    out += surveyText;
    // The bundle pass records the same targets again, so the old entries go first; otherwise each
    // would be there twice.
    statistics.clear();

    out += "\nLiteral,Differences from Bundle:\n";
    // The pass adds to these, so they start again from 0. Its text can go straight into out
    // because the mean error follows it.
    sum = 0;
    count = 0;
    differences(true, out, sum, count);
    out += meanError("bundle", sum, count);

    const std::string source = getDocument() ? getDocument()->modelPath() : std::string();
    out += "\nLiteral,Produced by " + reportFieldForExport(modelReportProgramTitle()) + " version "
        + reportFieldForExport(modelReportProgramVersion()) + " on " + reportFieldForExport(getTimeStamp()) + "\n";
    out += "Literal,Source file is: " + reportFieldForExport(source) + "\n";
    return out;
}

void RotVkNode::writeTargetReport(std::string fileName)
{
    if (niveau != 0)
        return;
    const std::string source = getDocument() ? getDocument()->modelPath() : std::string();
    if (fileName.empty()) {
        std::string directory;
        std::vector<std::string> extensions;
        if (gv && (!gv->getFileType("Target Report", directory, extensions) || extensions.empty()
                      || extensions.front().empty())) {
            directory = modelDirectoryForExport();
            gv->setFileType("Target Report", directory, {"csv"});
            gv->writeAllOptions();
        }
        currentFilterExtension = QStringLiteral(".csv");
        FilterFileDialog dialog(getMainWindow(), "Save File Dialog", true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The dialogue's own question is off because askOverwriteForExport asks below, for chosen
        // names and names passed in alike; otherwise the user would be asked twice.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setNameFilters({QStringLiteral("Text File (*.txt)"), QStringLiteral("Comma-Separated Format (*.csv)")});
        dialog.selectNameFilter(QStringLiteral("Comma-Separated Format (*.csv)"));
        dialog.setWindowTitle(QStringLiteral("Registration Report"));
        if (!directory.empty())
            dialog.setDirectory(toQtFileName(directory));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, &FilterFileDialog::updateFilename);
        dialog.setInitialName(toQtFileName(getBaseName(convertToBackslashes(source)) + ".csv"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        fileName = fromQtFileName(dialog.selectedFiles().first());
        if (fileName.empty())
            return;
    }
    // csv decides the layout and crd the content. A name ending in .txt sets neither, giving the
    // full differences in padded columns; report.CSV still counts as csv because case is ignored
    // there.
    const bool csv = endsWithNoCase(fileName, "csv");
    const bool crd = getExtension(fileName) == "crd";
    logStream() << "Sending report of targets in model '" << source << "' to file: " << fileName << "\n"
                << std::endl;
    const std::string text = formatReportText(targetReportText(crd), csv);
    if (!askOverwriteForExport(fileName))
        return;
    writeTextFileInPlaceForExport(fileName, text);
}

// Turns the raw report into csv, or into columns padded with blanks. The widths come from the
// latest Description line and hold until the next one.
std::string formatReportText(const std::string& text, bool csv)
{
    const std::string separator = csv ? "," : "    ";
    std::vector<std::size_t> widths;
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            out += "\n";
            continue;
        }
        std::vector<std::string> fields;
        // Splits at plain commas only; one behind a backslash, put there by reportFieldForExport,
        // stays within its field.
        splitStringEscaped(fields, line, ",", '\\');
        const bool literal = fields[0] == "Literal";
        const bool header = fields[0] == "Description";
        if (header)
            widths.clear();
        for (std::size_t i = literal || header ? 1 : 0; i < fields.size(); ++i) {
            const std::string& field = fields[i];
            if (header)
                widths.push_back(field.size());
            out += csv ? csvFieldForExport(field) : field;
            if (csv || literal || header) {
                out += separator;
            } else if (i < widths.size()) {
                // Under the heading Target Name, 11 characters wide, reach is 15: T1 gets 13
                // blanks, and the next column starts where the heading's separator of 4 blanks put
                // it. A field of 14 or more characters gets one blank, so columns may shift but
                // fields do not run together.
                const std::size_t reach = widths[i] + 4;
                out += std::string(field.size() < reach - 1 ? reach - field.size() : 1, ' ');
            } else {
                out += " ";
            }
        }
        out += "\n";
    }
    return out;
}

// ---- scan node "Export as CRD" ----

void RotVkNode::exportCrd()
{
    std::string fileName;
    // Falls back from the last survey folder to the default one, or to no folder without gv.
    const std::string directory = gv ? (gv->lastSurveyDir.empty() ? gv->defaultSurveyDir : gv->lastSurveyDir) : "";
    if (!chooseFile(getMainWindow(), false, fileName, "*.crd", "Export as CRD", directory) || fileName.empty())
        return;
    // What a line of this export holds is not settled: an existing file is
    // left as it is rather than emptied.
    rotVkMsg(("Nothing was written to " + fileName + ": the CRD export of a scan node has no lines yet.").c_str(),
        MessageInformation);
}
