// The view's operations that take their dimensions from the standards
// tables rather than from a fit: the section commands, the bubble view's
// section fit, the dished-end and flange patches; and the objects files of
// pipes.
#include "view3d/ThreeDrawClass.h"

#include "view3d/ObjectsFile.h"
#include "view3d/OglClassP.h"

#include "model/entities/ArObjectType.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>

#include <memory>
#include <string>
#include <vector>

namespace {

// Returns the answer of the installed message function, or 0 when none is installed; the text is
// then dropped.
int sectionsMessage(const char* text, int kind)
{
    threeDrawClass_c::MessageFunction function = threeDrawClass_c::getThreeDrawMessageFunction();
    return function ? function(text, kind) : 0;
}

} // namespace

// Whatever the name, the row comes back empty with false, so no values from an earlier use of the
// caller's map remain in it.
bool threeDrawClass_c::lookupStandardRow(std::string /*elementName*/, std::map<std::string, std::string>& row)
{
    row.clear();
    return false;
}

int threeDrawClass_c::fitSection(ThreeDEntity* section, int /*kind*/)
{
    // Refused before anything is highlighted, so this exit needs no drawHiLite.
    if (isSingleScanView()) {
        sectionsMessage("Invalid operation on a standalone scan", MessageError);
        return 0;
    }
    ThreeDEntity* first = nullptr;
    ThreeDEntity* second = nullptr;
    // Both planes must come back non-null. With one or none the command is cancelled, and either
    // way drawHiLite follows before the user is told the outcome.
    highlightSectionPlanes(section, &first, &second);
    if (!first || !second) {
        drawHiLite();
        sectionsMessage("No construction planes selected!\nSection fitting cancelled.", MessageError);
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
    // This function sets no override cursor itself; it takes off one that its caller has set. Qt
    // ignores the call when there is none.
    QGuiApplication::restoreOverrideCursor();
    redraw();
    repaintBubbleWindows();
    return 0;
}

int threeDrawClass_c::fitDishedEndOrFlange(int kind)
{
    drawHiLite();
    // The filter lives until the function returns, so it spans all the picks below and goes on
    // every exit, cancelled ones included.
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
    // The flag is set before the front buffer is drawn, so that the chosen pipe shows as
    // highlighted during the picks that follow.
    pipe->setHiLiteFlag(true);
    drawFrontBuffer();
    RotVkNode* reference = pipe->getHostNode();
    const char* const prompts[] = { "Select one end of the flange.", "Select the other end of the flange.",
        "Select one point on the flange" };
    for (const char* text : prompts) {
        showStatusMessage(text);
        // Each pick starts from the pipe's own node, whatever the previous pick did to this
        // variable. One failed pick cancels the whole command, and the picks serve here just as a
        // check that they succeeded.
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

// Returns -1 when the file cannot be opened, leaving skipped untouched, and otherwise 1, even if
// the file holds no pipes.
int threeDrawClass_c::readObjectsFile(const std::string& fileName, RotVkNode* node, std::vector<int>* skipped)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const ObjectsFileContents contents = parseObjectsFile(file.readAll().toStdString());
    if (skipped)
        *skipped = contents.skippedLines;
    // Without a node the file is still parsed and its skipped lines reported, but no pipes are
    // made.
    if (!node)
        return 1;
    // The file gives diameters and the pipe is built with half of that: 0.3 becomes 0.15. The new
    // object is handed on with its node and name, and nothing here deletes it.
    for (const ObjectsFilePipe& pipe : contents.pipes)
        nameEntityInNode(new PipeObject(pipe.start, pipe.end, 0.5 * pipe.diameter, node), node, pipe.name);
    return 1;
}
