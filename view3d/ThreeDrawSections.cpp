// The view's operations that take their dimensions from the standards
// tables rather than from a fit: the section commands, the bubble view's
// section fit, the dished-end and flange patches; and the objects files of
// pipes.
#include "view3d/ThreeDrawClass.h"

#include "view3d/OglClassP.h"

#include "model/entities/ArObjectType.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>

#include <charconv>
#include <system_error>
#include <memory>
#include <string>
#include <vector>

namespace {

int sectionsMessage(const char* text, int kind)
{
    threeDrawClass_c::MessageFunction function = threeDrawClass_c::getThreeDrawMessageFunction();
    return function ? function(text, kind) : 0;
}

// The tokens of an objects-file line: runs of anything but the quote,
// blank, tab, comma, semicolon and parentheses.
std::vector<std::string> objectsFileTokens(const std::string& line)
{
    static const std::string separators = "\" \t,;()\r";
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(separators, at)) != std::string::npos) {
        const std::size_t end = line.find_first_of(separators, at);
        tokens.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return tokens;
}

// A number as atof reads it (the longest leading number), in the C locale
// whatever the user's: 0 for text that is none.
double objectsFileNumber(const std::string& token)
{
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    if (std::from_chars(first, last, value).ec != std::errc())
        return 0.0;
    return value;
}

} // namespace

bool threeDrawClass_c::lookupStandardRow(std::string /*elementName*/, std::map<std::string, std::string>& row)
{
    row.clear();
    return false;
}

int threeDrawClass_c::fitSection(ThreeDEntity* section, int /*kind*/)
{
    if (isSingleScanView()) {
        sectionsMessage("Invalid operation on a standalone scan", 0);
        return 0;
    }
    ThreeDEntity* first = nullptr;
    ThreeDEntity* second = nullptr;
    highlightSectionPlanes(section, &first, &second);
    if (!first || !second) {
        drawHiLite();
        sectionsMessage("No construction planes selected!\nSection fitting cancelled.", 0);
        showStatusMessage("No construction planes selected! Section fitting cancelled.");
        return 0;
    }
    // Sections are placeholders that keep no dimensions: nothing is built
    // between the planes.
    drawHiLite();
    showStatusMessage("Section fitting: no section was made; the model is unchanged.");
    return 0;
}

int threeDrawClass_c::fitSectionFromStandard(
    double, double, double, double, double, double, const std::string& elementName)
{
    std::map<std::string, std::string> row;
    lookupStandardRow(elementName, row);
    showStatusMessage("Section fitting: no standard section is available; the model is unchanged.");
    QGuiApplication::restoreOverrideCursor();
    redraw();
    repaintBubbleWindows();
    return 0;
}

int threeDrawClass_c::fitDishedEndOrFlange(int kind)
{
    drawHiLite();
    ModalEventObject filter(qApp, getWidget());
    if (kind == ArDISHED_END) {
        showStatusMessage("Dished end patch: no dished end was made; the model is unchanged.");
        return 1;
    }
    if (kind != ArFLANGE)
        return 0;
    drawHiLite();
    showStatusMessage("Select the pipe near the end that will receive the flange.");
    ThreeDEntity* pipe = pickObjectOfType(ArPIPE, nullptr);
    if (!pipe) {
        showStatusMessage("No pipe selected! Flange construction cancelled.");
        drawHiLite();
        return 0;
    }
    pipe->setHiLiteFlag(true);
    drawFrontBuffer();
    RotVkNode* reference = pipe->getHostNode();
    const char* const prompts[] = { "Select one end of the flange.", "Select the other end of the flange.",
        "Select one point on the flange" };
    for (const char* text : prompts) {
        showStatusMessage(text);
        RotVkNode* node = reference;
        if (!pickPointOrObject(node, nullptr)) {
            showStatusMessage("Selection invalid! Flange construction cancelled.");
            drawHiLite();
            return 0;
        }
    }
    showStatusMessage("Flange patch: please wait ...");
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    showStatusMessage("Flange patch: no flange was made; the model is unchanged.");
    QGuiApplication::restoreOverrideCursor();
    return 1;
}

int threeDrawClass_c::readObjectsFile(const std::string& fileName, RotVkNode* node, std::vector<int>* skipped)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    if (skipped)
        skipped->clear();
    Vector3d offset(0, 0, 0);
    int lineNumber = -1;
    while (!file.atEnd()) {
        const std::string line = file.readLine().toStdString();
        ++lineNumber;
        const std::vector<std::string> tokens = objectsFileTokens(line);
        if (tokens.empty())
            continue;
        const bool pipe = tokens[0] == "Pipe";
        const bool shift = tokens[0] == "Offset";
        if (!pipe && !shift)
            continue;
        // A line without all its numbers is passed over rather than read
        // with zeros.
        if (tokens.size() < (pipe ? 8u : 4u)) {
            if (skipped)
                skipped->push_back(lineNumber);
            continue;
        }
        double v[7] = {};
        for (std::size_t i = 1; i < tokens.size() && i <= 7; ++i)
            v[i - 1] = objectsFileNumber(tokens[i]);
        if (shift) {
            offset = Vector3d(v[0], v[1], v[2]);
            continue;
        }
        if (!node)
            continue;
        auto* made = new PipeObject(Vector3d(v[0], v[1], v[2]) + offset, Vector3d(v[3], v[4], v[5]) + offset,
            0.5 * v[6], node);
        nameEntityInNode(made, node, tokens[0] + std::to_string(lineNumber));
    }
    return 1;
}
