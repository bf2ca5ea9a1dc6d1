// The interactive operations of the 3D view on pipes (cutting, extending,
// moving an end, constrained re-fitting, and the picks of the valve patch,
// the pipe intersection, the hollowing and the extension to a plane), the
// pipe fitted through the points of the last area selection, the pipe
// fitted to a standard inside a pipe run, and the standards a view starts
// from.
#include "view3d/PipeFitting.h"

#include "view3d/FitFromCloudCommands.h"
#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ToolActions.h"

#include "fitting/CloudSurfaces.h"
#include "fitting/CylinderSupport.h"
#include "fitting/ModelFit.h"
#include "fitting/PipeFromCloud.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/EntityMenuTables.h"
#include "model/entities/Global3DEntity.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "model/standards/StandardsFolder.h"
#include "model/standards/StandardsTableData.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

const std::string noStandardSet = "No standard set";

namespace {

ConstrainedFitter installedFitter = nullptr;

// Prompts with a %s take the operation word.
std::string withWord(const char* format, const char* word)
{
    std::string text(format);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, word ? word : "");
    return text;
}

void prompt(const char* format, const char* word) { showStatusMessage(withWord(format, word).c_str()); }

// The modal filter every pipe operation keeps while it runs.
std::unique_ptr<ModalEventObject> holdInput(threeDrawClass_c& view)
{
    return std::make_unique<ModalEventObject>(qApp, view.getWidget());
}

// "The fitted pipe (diameter ..., length ...)": the fit's own figures, in
// metres with the decimals a fit carries.
std::string pipeFigures(double radius, double pipeLength)
{
    return "(diameter " + formatLengthString(2.0 * radius, true, ioUnitsMetres, 4) + ", length "
        + formatLengthString(pipeLength, true, ioUnitsMetres, 3) + ")";
}

std::string fittedPipeText(double radius, double pipeLength)
{
    return "The fitted pipe " + pipeFigures(radius, pipeLength);
}

// How closely the points fix the pipe: its diameter (as a share of it too)
// and its axis, both together 19 times in 20.
std::string spreadText(const PipeFromCloud& fit)
{
    return "its diameter to within +/- " + formatLengthString(fit.diameterSpread, true, ioUnitsMetres, 4) + " ("
        + std::to_string(static_cast<int>(std::lround(100.0 * fit.diameterSpread / (2.0 * fit.radius))))
        + " % of it) and its axis to within +/- " + formatLengthString(fit.axisSpread, true, ioUnitsMetres, 4)
        + " (both together, 19 times in 20)";
}

// The question put when the points hold a pipe far wider than anything
// drawn round it.
std::string doubtfulPipeText(const PipeFromCloud& fit)
{
    const CylinderSupport& support = fit.support;
    return fittedPipeText(fit.radius, fit.length()) + " is wider than everything drawn round it: the "
        + std::to_string(support.pointCount) + " points span only "
        + formatLengthString(support.cloudWidth, true, ioUnitsMetres, 3) + " across it, and the "
        + std::to_string(support.usedCount) + " it used cover "
        + std::to_string(static_cast<int>(std::lround(support.spannedArc)))
        + " degrees of its circle, so its size is carried out from a small part of it; they fix " + spreadText(fit)
        + ".\nMake this pipe?";
}

// "rests on ... points that scatter by ... about it (... % of its radius)
// over ... degrees of its circle".
std::string scatterText(const PipeFromCloud& fit)
{
    const CylinderSupport& support = fit.support;
    return " rests on " + std::to_string(support.usedCount) + " points that scatter by "
        + formatLengthString(support.scatter, true, ioUnitsMetres, 4) + " about it ("
        + std::to_string(static_cast<int>(std::lround(100.0 * support.scatter / fit.radius)))
        + " % of its radius) over " + std::to_string(static_cast<int>(std::lround(support.spannedArc)))
        + " degrees of its circle";
}

// The question put when the bias that the scanner's noise gives the fit
// leaves its size doubtful.
std::string noisyPipeText(const PipeFromCloud& fit)
{
    return fittedPipeText(fit.radius, fit.length()) + scatterText(fit)
        + ": a scanner's noise along its beams bends a pipe fitted to such points away from its size. With that "
        + "bias taken out as far as it can be reckoned, they fix " + spreadText(fit) + ".\nMake this pipe?";
}

// Why a pipe whose points are too noisy for their curve was not made.
std::string swampedPipeText(const PipeFromCloud& fit)
{
    return fittedPipeText(fit.radius, fit.length()) + scatterText(fit)
        + ": a scanner's noise along its beams bends a pipe fitted to such points by "
        + std::to_string(static_cast<int>(std::lround(100.0 * fit.noiseBiasShare)))
        + " % of its radius, more than can be reckoned, so nothing fixes the diameter.\nNo pipe was made.";
}

// The question put when a second fit of the same points from another start
// came out another size, or not at all.
std::string unsteadyPipeText(const PipeFromCloud& fit)
{
    const std::string points = std::to_string(fit.surfacePoints) + " points";
    const std::string second = fit.refitted
        ? "a second fit of the same " + points + " from another start came out at diameter "
            + formatLengthString(2.0 * fit.refitRadius, true, ioUnitsMetres, 4) + ", "
            + formatLengthString(2.0 * std::fabs(fit.refitRadius - fit.radius), true, ioUnitsMetres, 4)
            + " apart, more than four times the fit's uncertainty of "
            + formatLengthString(2.0 * fit.support.radiusUncertainty, true, ioUnitsMetres, 4)
            + " and more than half a percent"
        : "a second fit of the same " + points + " from another start found no pipe";
    return fittedPipeText(fit.radius, fit.length()) + ": " + second
        + ", so the points do not fix its size: with both fits, they fix " + spreadText(fit) + ".\nMake this pipe?";
}

// "Its points lie about ... apart ..." when the view draws a share of the
// scan's points (step: its subsampling), else empty.
std::string sparsePointsText(const PipeFromCloud& fit, int step)
{
    if (step <= 1 || !(fit.spacing > 0.0))
        return std::string();
    return " Its points lie about " + formatLengthString(fit.spacing, true, ioUnitsMetres, 3)
        + " apart as the view draws them (subsampling " + std::to_string(step)
        + "): showing more of the scan's points (less subsampling) shows more of a pipe's curve.";
}

// The question put when the points fix the pipe's size only loosely.
std::string loosePipeText(const PipeFromCloud& fit, int step)
{
    return fittedPipeText(fit.radius, fit.length()) + " rests on " + std::to_string(fit.support.usedCount)
        + " points that fix only " + spreadText(fit)
        + ": too few of them lie across it."
        // Figures from every point of the scans about the pipe do not depend
        // on how many the view draws (a refusal says it all the same: the
        // search that found the pipe ran on the points drawn).
        + (fit.grown ? std::string() : sparsePointsText(fit, step)) + "\nMake this pipe?";
}

std::string pointText(const Vector3d& p)
{
    return "(" + formatLengthString(p.x, false, ioUnitsMetres, 3) + ", "
        + formatLengthString(p.y, false, ioUnitsMetres, 3) + ", " + formatLengthString(p.z, false, ioUnitsMetres, 3)
        + ")";
}

// What else the outline held: the other pipes its points hold, each with
// its diameter and the middle of its axis (in the model, about origin);
// empty when there are none. With a pipe fitted (made or put to the user)
// it says which one that is; with none, how to fit one of the others.
std::string otherPipesText(const PipeFromCloud& fit, const Vector3d& origin, bool fitted)
{
    if (fit.others.empty())
        return std::string();
    std::string text = fit.others.size() == 1
        ? std::string("The outline also holds another pipe:")
        : "The outline also holds " + std::to_string(fit.others.size()) + " other pipes:";
    for (std::size_t k = 0; k < fit.others.size(); ++k) {
        const PipeFromCloud::OtherPipe& other = fit.others[k];
        const Vector3d direction = unit(other.end - other.start);
        text += std::string(k == 0 ? " " : "; ") + "diameter "
            + formatLengthString(2.0 * other.radius, true, ioUnitsMetres, 4) + ", its axis through "
            + pointText(0.5 * (other.start + other.end) + origin) + " along " + "("
            + formatLengthString(direction.x, false, ioUnitsMetres, 3) + ", "
            + formatLengthString(direction.y, false, ioUnitsMetres, 3) + ", "
            + formatLengthString(direction.z, false, ioUnitsMetres, 3) + ")";
    }
    if (!fitted)
        return text
            + (fit.others.size() == 1 ? ". Outline it on its own to fit it." : ". Outline one on its own to fit it.");
    return text + ". The pipe fitted is the one nearest the middle of the outline; outline another on its own to "
        + "fit it.";
}

// Why a pipe fitted to the points of a ball was not made: the middle of the
// outline shows a ball, or the cylinder is the belt of one.
std::string ballPipeText(const PipeFromCloud& fit)
{
    if (!fit.shown.empty())
        return "The middle of the outline shows " + fit.shown + ", not a pipe. Fit Sphere to Cloud measures a "
            + "ball.\nNo pipe was made.";
    return fittedPipeText(fit.radius, fit.length()) + " is the belt of a ball, not a pipe: it is shorter than it is "
        + "wide, and past both its ends the points close in round its axis, on one sphere with the "
        + std::to_string(fit.support.usedCount) + " it used. Fit Sphere to Cloud measures a ball.\nNo pipe was made.";
}

// Why no pipe was made where the middle of the outline shows something
// else than any pipe the points hold.
std::string elsewherePipeText(const PipeFromCloud& fit)
{
    return "The middle of the outline shows " + fit.shown + ", no pipe."
        + (fit.elsewhereHeld ? " The pipe nearest it " + pipeFigures(fit.radius, fit.length()) + " lies elsewhere."
                             : std::string())
        + "\nNo pipe was made.";
}

// Why a fitted pipe was not made, with the figures of the fit and of the
// points it used, and what the outline held (step: the view's subsampling).
std::string unsupportedPipeText(const PipeFromCloud& fit, int step)
{
    const CylinderSupport& support = fit.support;
    const double radius = fit.radius;
    const std::string pipe = fittedPipeText(radius, fit.length());
    // An outline that held several surfaces took what lies beside the pipe
    // or behind it: it crossed whatever was in front.
    const std::string held = fit.surfaceCount > 1 ? " The outline held " + std::to_string(fit.surfaceCount)
            + " separate surfaces, and no pipe that their points hold."
                                                  : std::string();
    const std::string used
        = std::to_string(support.usedCount) + " of the " + std::to_string(support.pointCount) + " points"
        + (fit.grown ? " of the scans about the outline's middle" : "");
    const auto degrees = [](double angle) { return std::to_string(static_cast<int>(std::lround(angle))); };
    switch (support.verdict) {
    case CylinderSupport::Verdict::Flat:
        return pipe + " is not held by its points: the " + used + " it used lie about as close to a flat surface ("
            + formatLengthString(support.straightness, true, ioUnitsMetres, 4) + " on average) as to the pipe ("
            + formatLengthString(support.scatter, true, ioUnitsMetres, 4) + "), so they do not show its curve and "
            + "nothing fixes the diameter.\nNo pipe was made."
            + (fit.surfaceCount > 1 ? held
                                    : std::string(" An outline across more of a pipe's width shows more of its curve."))
            + sparsePointsText(fit, step);
    case CylinderSupport::Verdict::SeparateStrips:
        return pipe + " is not held by its points: the " + used + " it used lie in separate strips around it ("
            + degrees(support.largestGap) + " degrees empty within the " + degrees(support.spannedArc)
            + " degrees they span), such as a pipe's front and a wall or floor behind it, which pipes of any size "
            + "can join, and no strip alone holds a pipe.\nNo pipe was made." + held + sparsePointsText(fit, step);
    default:
        return pipe + " rests on too few points (" + used + ").\nNo pipe was made." + held
            + sparsePointsText(fit, step);
    }
}

// Why a pipe that lies behind what the middle of the outline shows was not
// made.
std::string hiddenPipeText(const PipeFromCloud& fit)
{
    return "The pipe nearest the middle of the outline " + pipeFigures(fit.radius, fit.length())
        + " lies behind what the middle of the outline shows, "
        + formatLengthString(fit.frontAway, true, ioUnitsMetres, 3)
        + " from the eye, whose points hold no pipe: the outline shows something else.\nNo pipe was made.";
}

bool isCuttableSection(int type) { return type == 14 || (type >= 31 && type <= 35); }

bool isExtendable(int type)
{
    return type == ArFLANGE || type == ArPIPE || (type >= 13 && type <= 15) || (type >= 31 && type <= 35);
}

Global3DEntity* geometric(ThreeDEntity* object)
{
    return object && object->getEntityKind() == EntityKindGeometric ? static_cast<Global3DEntity*>(object) : nullptr;
}

// A model point in the object's own frame: into its host node, then into
// its group.
Vector3d modelToObject(ThreeDEntity* object, const Vector3d& model)
{
    Vector3d inNode = model;
    if (RotVkNode* host = object->getHostNode())
        host->pointFromLevel(inNode, model.x, model.y, model.z, 0, false);
    Global3DEntity* shape = geometric(object);
    return shape ? shape->toGroupFrame(inNode, 0) : inNode;
}

Vector3d ontoAxis(ThreeDEntity* object, const Vector3d& p)
{
    Global3DEntity* shape = geometric(object);
    if (!shape)
        return p;
    int found = 0;
    const Vector3d onAxis = shape->nearestPointOnAxis(p, found);
    return found ? onAxis : p;
}

void highlight(threeDrawClass_c& view, ThreeDEntity* object)
{
    object->setHiLiteFlag(true);
    view.drawFrontBuffer();
}

// The end of a change: the highlight pass, the view and the bubble windows.
void finishChange(threeDrawClass_c& view)
{
    view.drawHiLite();
    view.refreshAfterOperation();
}

// An undoable replacement of a pipe by a copy with the end nearer reference
// moved to point.
void replacePipeEnd(threeDrawClass_c& view, PipeObject* pipe, const Vector3d& point, const Vector3d& reference)
{
    RotVkNode* root = view.getBaseNode();
    auto* copy = new PipeObject(*pipe);
    copy->moveNearestEnd(point, reference);
    if (const char* name = pipe->getName())
        copy->setName(name);
    if (root) {
        ObjectConnections& connections = root->getObjectConnections();
        connections.newEntry();
        connections.addConnection(pipe, 0);
        view.nameEntityInNode(copy, pipe->getHostNode() ? pipe->getHostNode() : root, "");
        connections.addConnection(copy, 1);
    } else {
        view.nameEntityInNode(copy, pipe->getHostNode(), "");
    }
    pipe->setDeleted(1);
    view.setModified(true);
}

} // namespace

// ---- cutting ----

int threeDrawClass_c::cutObject()
{
    auto filter = holdInput(*this);
    drawHiLite();
    showStatusMessage("Select the object that you wish to cut.");
    ThreeDEntity* object = pickObjectOfType(0, nullptr);
    if (!object) {
        showStatusMessage("Cut cancelled.");
        return 0;
    }
    const int type = object->getObjectType();
    const char* word = type == ArPIPE ? "pipe" : (isCuttableSection(type) ? "section" : nullptr);
    if (!word) {
        showStatusMessage("Not a pipe or section");
        return 0;
    }
    highlight(*this, object);

    Vector3d first;
    Vector3d second;
    int status = pickNothing;
    prompt("Select the endpoint of the first new %s.", word);
    pickPoint3D(&first, &status);
    if (status != pickNothing) {
        prompt("Select the endpoint of the second new %s.", word);
        pickPoint3D(&second, &status);
    }
    if (status == pickNothing) {
        finishChange(*this);
        showStatusMessage("Pipe cut cancelled.");
        return 0;
    }
    // Only pipes have ends to cut between; a section would have to be a
    // real object with ends to get here.
    auto* pipe = dynamic_cast<PipeObject*>(object);
    if (!pipe) {
        finishChange(*this);
        showStatusMessage("Only pipes can be cut: nothing was changed.");
        return 0;
    }
    first = ontoAxis(object, modelToObject(object, first));
    second = ontoAxis(object, modelToObject(object, second));

    const Vector3d start = pipe->getStartPoint();
    const Vector3d end = pipe->getEndPoint();
    const double radius = pipe->getRadius();
    RotVkNode* host = pipe->getHostNode();
    ThreeDEntity* parent = pipe->getParent();
    const std::string name = pipe->getName() ? pipe->getName() : "";
    // c1 is the cut point nearer the start; the stretch c1..c2 goes.
    Vector3d c1 = first;
    Vector3d c2 = second;
    if (!(length(second - start) > length(first - start)))
        std::swap(c1, c2);

    auto* lower = new PipeObject(start, c1, radius, host, parent);
    auto* upper = new PipeObject(c2, end, radius, host, parent);
    // The cut is undoable: the old pipe is recorded as replaced and only
    // erased, so that undo brings it back whole.
    ObjectConnections* connections = baseNode ? &baseNode->getObjectConnections() : nullptr;
    if (connections) {
        connections->newEntry();
        connections->addConnection(pipe, 0);
    }
    int k = 1;
    for (PipeObject* piece : { lower, upper }) {
        const std::string pieceName = name + "_" + std::to_string(k++);
        if (parent) {
            piece->setName(pieceName.c_str());
            parent->getChildList().addTail(piece);
            if (host)
                host->addObject(piece);
        } else {
            nameEntityInNode(piece, host ? host : baseNode, pieceName);
        }
        if (connections)
            connections->addConnection(piece, 1);
    }
    pipe->setDeleted(1);
    setModified(true);
    finishChange(*this);
    showStatusMessage("Pipe cut: done.");
    return 1;
}

// ---- extension ----

int threeDrawClass_c::extendObject(int type, const char* word)
{
    auto filter = holdInput(*this);
    for (;;) {
        drawHiLite();
        prompt("Select the %s at the end which you want to change.", word);
        Vector3d picked;
        ThreeDEntity* object = pickObjectOfType(type, &picked);
        if (!object) {
            showStatusMessage("Extension cancelled.");
            return 0;
        }
        highlight(*this, object);
        const int objectType = object->getObjectType();
        if (!isExtendable(objectType))
            continue;
        prompt("Select new %s endpoint.", word);
        Vector3d q;
        int status = pickNothing;
        pickPoint3D(&q, &status);
        if (status == pickNothing && q.x == 0.0 && q.y == 0.0) {
            drawHiLite();
            refreshAfterOperation();
            showStatusMessage("Pipe extension cancelled.");
            return 0;
        }
        if (status != pickNothing) {
            q = modelToObject(object, q);
        } else if (auto* pipe = dynamic_cast<PipeObject*>(object)) {
            // Nothing under the cursor: the point of the axis line there.
            q = pipe->project2DPtOnAxis(int(q.x), int(q.y));
        } else {
            q = modelToObject(object, q);
        }
        if (auto* pipe = dynamic_cast<PipeObject*>(object)) {
            q = ontoAxis(object, q);
            replacePipeEnd(*this, pipe, q, ontoAxis(object, picked));
            showStatusMessage("Pipe extension: done.");
        } else {
            showStatusMessage(withWord("Only pipes can be extended: the %s was not changed.", word).c_str());
        }
        finishChange(*this);
        return 1;
    }
}

// ---- moving an end along the axis ----

int threeDrawClass_c::moveObjectEnd(int type, const char* word)
{
    auto filter = holdInput(*this);
    drawHiLite();
    prompt("Select the %s at the end you wish to move.", word);
    Vector3d picked;
    ThreeDEntity* object = pickObjectOfType(type, &picked);
    auto* pipe = dynamic_cast<PipeObject*>(object);
    if (!object) {
        prompt("%s modification cancelled.", word);
        return 0;
    }
    highlight(*this, object);
    if (type == ArPIPE)
        picked = ontoAxis(object, picked);
    if (!pipe) {
        finishChange(*this);
        showStatusMessage(withWord("Only pipe ends can be moved: the %s was not changed.", word).c_str());
        return 0;
    }
    const Vector3d start = pipe->getStartPoint();
    const Vector3d end = pipe->getEndPoint();
    const bool moveEnd = length(end - picked) < length(start - picked);
    const Vector3d moving = moveEnd ? end : start;
    const Vector3d fixed = moveEnd ? start : end;

    prompt("Select the new end position of the %s (along its axis).", word);
    Vector3d q;
    int status = pickNothing;
    pickPoint3D(&q, &status);
    if (status != pickNothing) {
        const double diameter = 2.0 * pipe->getRadius();
        q = modelToObject(object, q);
        if (status != pickSnapped) {
            // A surface point: one diameter away from the viewer, square to
            // the axis, to reach the axis behind the surface.
            Vector3d eye = getGlobalEyePosn();
            if (RotVkNode* host = pipe->getHostNode())
                host->pointFromLevel(eye, eye.x, eye.y, eye.z, 0, false);
            const Vector3d toFixed = fixed - eye;
            const Vector3d axis = moving - fixed;
            const Vector3d normal = cross(axis, cross(toFixed, axis));
            if (length(normal) > 0.0)
                q = q + diameter * unit(normal);
        }
        pipe->moveNearestEnd(q, picked);
        setModified(true);
        refreshAfterOperation();
        prompt("%s modification: done.", word);
        showStatusMessage("");
        finishChange(*this);
        return 1;
    }
    if (q.x != 0.0 || q.y != 0.0) {
        modalCaptureBypass = true;
        getThreeDrawMessageFunction()("Nothing selected!\nPlease select an object or point.", MessageInformation);
        showStatusMessage("");
        drawHiLite();
        return 0;
    }
    finishChange(*this);
    prompt("%s modification cancelled.", word);
    return 0;
}

// ---- constrained re-fitting ----

int threeDrawClass_c::refitConstrained(int type, int mode)
{
    if (isSingleScanView()) {
        getThreeDrawMessageFunction()("Invalid operation on a standalone scan", MessageError);
        return 0;
    }
    drawHiLite();
    showStatusMessage("Select the object you wish to re-fit.");
    ThreeDEntity* object = pickObjectOfType(type, nullptr);
    if (!object) {
        showStatusOutcome("No valid object selected! Constrained fitting cancelled.");
        return 0;
    }
    highlight(*this, object);
    int result = 0;
    if (mode == 0 || mode == 1) {
        if (!installedFitter) {
            drawHiLite();
            showStatusOutcome("Constrained fitting is not available: nothing was changed.");
            QGuiApplication::restoreOverrideCursor();
            return 0;
        }
        result = installedFitter(object, mode);
    }
    if (result == 1) {
        drawHiLite();
        showStatusOutcome("Constrained object fitting: done.");
        QGuiApplication::restoreOverrideCursor();
        return 1;
    }
    if (result == 0) {
        showStatusOutcome("Failed to fit data points! Constrained fitting cancelled.");
        getThreeDrawMessageFunction()("Failed to fit data points! Constrained fitting cancelled.", MessageError);
    }
    drawHiLite();
    QGuiApplication::restoreOverrideCursor();
    return 0;
}

// ---- interactions that collect picks and change nothing ----

int threeDrawClass_c::patchValve(int kind)
{
    drawHiLite();
    showStatusMessage("Select the first pipe near the end you want to fit the valve.");
    Vector3d firstPoint;
    ThreeDEntity* first = pickObjectOfType(ArPIPE, &firstPoint);
    if (!first) {
        showStatusMessage("Valve patching cancelled.");
        return 0;
    }
    highlight(*this, first);
    showStatusMessage("Select the second pipe near the end you want to fit the valve.");
    Vector3d secondPoint;
    ThreeDEntity* second = pickObjectOfType(ArPIPE, &secondPoint);
    if (!second) {
        showStatusMessage("Valve patching cancelled.");
        drawHiLite();
        return 0;
    }
    if (second == first) {
        getThreeDrawMessageFunction()("You must use different pipes!", MessageError);
        drawHiLite();
        return 0;
    }
    highlight(*this, second);
    if (kind != 5) {
        showStatusMessage("Select Point on handwheel of valve.");
        ThreeDEntity* wheel = pickObjectOfType(ArPOINT, nullptr);
        if (!wheel) {
            showStatusMessage("Valve patching cancelled.");
            drawHiLite();
            return 0;
        }
        highlight(*this, wheel);
    }
    finishChange(*this);
    showStatusMessage("Valve patching: no valve was created; the model is unchanged.");
    return 1;
}

int threeDrawClass_c::intersectPipes()
{
    drawHiLite();
    showStatusMessage("Select the first pipe you want to intersect.");
    pickObjectOfType(ArPIPE, nullptr);
    finishChange(*this);
    showStatusMessage("Pipe intersection: no intersection was made; the model is unchanged.");
    return 1;
}

int threeDrawClass_c::hollowObject(int type, const char* word)
{
    auto filter = holdInput(*this);
    drawHiLite();
    prompt("Select the %s to be hollowed out.", word);
    ThreeDEntity* object = pickObjectOfType(type, nullptr);
    if (!object) {
        prompt("%s hollowing cancelled.", word);
        return 0;
    }
    highlight(*this, object);
    finishChange(*this);
    prompt("%s hollowing: this object cannot be hollowed; nothing was changed.", word);
    return 1;
}

int threeDrawClass_c::extendToPlane(int, const char* word)
{
    prompt("Extending a %s to a plane: nothing was changed.", word);
    return 0;
}

// ---- pipes from selected points and pipe runs ----

void fitObjectPipe()
{
    threeDrawClass_c* view = currentThreeDraw;
    if (!view)
        return;
    // The pipe is fitted to the view's active cloud: the one the last lasso
    // made, or one the user made active. Without one there is nothing to
    // fit (the points of a lasso whose cloud was fitted or put away are not
    // fitted again).
    CloudObject* cloud = view->getFirstActiveCloud();
    if (!cloud) {
        showStatusOutcome("No cloud is outlined: outline the pipe's points first (F8, clicks around them, then the "
                          "right button), or make a cloud active. No pipe was made.");
        return;
    }
    const std::vector<Vector3d> points = cloudPointsInModel(*view, *cloud);
    if (points.empty()) {
        showStatusOutcome("The active cloud holds no points of a scan shown: no pipe was made.");
        return;
    }
    RotVkNode* root = view->getBaseNode();
    if (!root)
        return;
    // About the first point, so that the fit keeps its precision far from
    // the model's origin.
    const Vector3d origin = points.front();
    std::vector<Vector3d> relative;
    relative.reserve(points.size());
    for (const Vector3d& p : points)
        relative.push_back(p - origin);
    // Where the eye saw the outline, and every point of the scans about the
    // pipe found there.
    const CloudOutline outline = view->cloudOutline(*cloud, origin);
    ModelFit settings;
    const PipeFromCloud fit = fitPipeFromCloud(relative, outline, settings);
    // No pipe: the cloud stays where it was, for the user to fit again or
    // put away.
    const auto noPipe = [](const std::string& status) { showStatusOutcome(status.c_str()); };
    // What else the outline held goes with every question, and to the Log
    // Window with a pipe made without one. The program doubts these pipes:
    // Return answers No.
    const std::string others = otherPipesText(fit, origin, true);
    const auto asked = [&others](const std::string& question) {
        // The other pipes before the question itself, which comes last.
        std::string text = question;
        if (!others.empty()) {
            const std::size_t asking = text.rfind('\n');
            text.insert(asking == std::string::npos ? text.size() : asking,
                (asking == std::string::npos ? "\n" : " ") + others);
        }
        return threeDrawClass_c::getThreeDrawMessageFunction()(text.c_str(), MessageDoubtQuestion) == 1;
    };
    switch (fit.outcome) {
    case PipeFromCloud::Outcome::NoFit:
        noPipe("No pipe could be fitted to the selected points.");
        return;
    case PipeFromCloud::Outcome::Hidden:
    case PipeFromCloud::Outcome::Ball:
    case PipeFromCloud::Outcome::Elsewhere:
    case PipeFromCloud::Outcome::Swamped:
    case PipeFromCloud::Outcome::Refused: {
        // What else the outline holds, so that the user can outline it.
        const std::string elsewhere = otherPipesText(fit, origin, false);
        const std::string refusal = (fit.outcome == PipeFromCloud::Outcome::Hidden ? hiddenPipeText(fit)
                                            : fit.outcome == PipeFromCloud::Outcome::Elsewhere
                                            ? elsewherePipeText(fit)
                                            : fit.outcome == PipeFromCloud::Outcome::Ball
                                            ? ballPipeText(fit)
                                            : fit.outcome == PipeFromCloud::Outcome::Swamped
                                            ? swampedPipeText(fit)
                                            : unsupportedPipeText(fit, view->getOglClassSubDraw()))
            + (elsewhere.empty() ? std::string() : " " + elsewhere);
        showStatusOutcome(refusal.c_str());
        threeDrawClass_c::getThreeDrawMessageFunction()(refusal.c_str(), MessageError);
        noPipe(refusal);
        return;
    }
    case PipeFromCloud::Outcome::Doubtful:
        if (!asked(doubtfulPipeText(fit))) {
            noPipe("No pipe was made.");
            return;
        }
        break;
    case PipeFromCloud::Outcome::Noisy:
        if (!asked(noisyPipeText(fit))) {
            noPipe("No pipe was made.");
            return;
        }
        break;
    case PipeFromCloud::Outcome::Unsteady:
        if (!asked(unsteadyPipeText(fit))) {
            noPipe("No pipe was made.");
            return;
        }
        break;
    case PipeFromCloud::Outcome::Loose:
        if (!asked(loosePipeText(fit, view->getOglClassSubDraw()))) {
            noPipe("No pipe was made.");
            return;
        }
        break;
    case PipeFromCloud::Outcome::Made:
        break;
    }
    auto* pipe = new PipeObject(fit.start + origin, fit.end + origin, fit.radius, root);
    view->setDisplayToggle1(1);
    ObjectConnections& connections = root->getObjectConnections();
    connections.newEntry();
    // The cloud goes under its pipe, hidden, as the fit-from-cloud commands
    // keep theirs: out of the model's list before the pipe is named, so that
    // the default names count the model's objects, not its outlines.
    if (cloud) {
        cloud->setVisible(0);
        cloud->removeListItem();
        cloud->reparent(root, pipe, 0);
        cloud->setParent(pipe);
    }
    view->nameEntityInNode(pipe, root, "");
    if (cloud)
        cloud->setHostNode(root);
    connections.addConnection(pipe, 1);
    view->setModified(true);
    view->redraw();
    // The pipe made takes the place of an earlier fit's refusal; the other
    // pipes the outline held go with it, and to the Log Window.
    const std::string made = std::string(pipe->getName() ? pipe->getName() : "The pipe") + " was made "
        + pipeFigures(fit.radius, fit.length()) + ".";
    if (others.empty()) {
        showStatusOutcome(made.c_str());
        return;
    }
    const std::string withOthers = made + " " + others;
    logMeasurement(withOthers.c_str());
    showStatusOutcome(withOthers.c_str());
}

void fitStandardPipeInRun()
{
    threeDrawClass_c* view = currentThreeDraw;
    if (!view) {
        releaseFitStandardAction(1);
        return;
    }
    if (view->getStandard(1)) {
        view->refitConstrained(ArPIPE, 1);
        releaseFitStandardAction(1);
        return;
    }
    const int answer = showMessageButtons("First create a new pipe run for this pipe, or activate an existing one",
        "Create", "Activate", nullptr, MessageQuestion);
    view->showModellingControl(1);
    if (answer != 1)
        return;
    int made = 0;
    linkCallModCtrl(view->getBaseNode(), nullptr, 0, 0, &made, 0);
    if (!made)
        return;
    view->refitConstrained(ArPIPE, 1);
    releaseFitStandardAction(1);
}

std::map<int, std::string> buildDefaultStandards()
{
    return {
        { 2, "ANSIB16.9" },
        { 5, "ANSI16.5" },
        { 7, "ANSIB36.1019" },
        { 14, "AS-1163" },
        { 26, "ANSI16.5" },
        { 28, "ANSIB16.9" },
        { 29, "ANSIB16.9" },
        { 30, "ANSIB16.9" },
        { 31, "ASNZ-3679-1" },
        { 32, "ASNZ-3679-1" },
        { 33, "ASNZ-3679-1" },
        { 34, "ASNZ-3679-1" },
        { 35, "AS-1163" },
        { 36, "ANSI16.5" },
        { 38, "ANSIB16.9" },
        { 40, "ANSI16.5" },
        { 41, "ANSIB36.1019" },
        { 43, "ASME B16.48" },
    };
}

void initModelStandards(threeDrawClass_c* view)
{
    if (!view)
        return;
    // The candidates are the standards the tables of the standards folder
    // name for each category.
    const std::map<int, std::vector<std::string>> offered =
        standardNamesByCategory(StandardsTableData::getStandardsDirectory());
    for (const auto& [category, preferred] : buildDefaultStandards()) {
        const auto found = offered.find(category);
        const std::vector<std::string> candidates = found == offered.end() ? std::vector<std::string>() : found->second;
        std::string chosen = noStandardSet;
        for (const std::string& candidate : candidates)
            if (candidate == preferred)
                chosen = candidate;
        if (chosen == noStandardSet && !candidates.empty())
            chosen = candidates.front();
        view->setModelString(category, chosen);
    }
}

void setConstrainedFitter(ConstrainedFitter fitter) { installedFitter = fitter; }

ConstrainedFitter constrainedFitter() { return installedFitter; }
