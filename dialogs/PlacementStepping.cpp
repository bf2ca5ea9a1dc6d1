// The placement window's stepping: the stepping mode, the step field and
// the twelve arrows.
#include "dialogs/PlacementPopUp.h"

#include "dialogs/PlacementCommon.h"
#include "dialogs/PlacementLineEdit.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr double minimumStep = 0.0001;
constexpr double maximumStep = 1000.0;
constexpr long long sixteenthsPerFoot = 192;
constexpr long long sixteenthsPerInch = 16;

double withinStepLimits(double step) { return std::clamp(step, minimumStep, maximumStep); }

QString lengthText(double metres)
{
    const char* text = formatLength(metres, false);
    return QString::fromLatin1(text ? text : "");
}

QString numberText(double value) { return QString::fromStdString(formatFixed(value, 6)); }

// A feet-and-inch text as a signed count of sixteenths of an inch; what the
// text does not hold counts as 0.
long long sixteenthsOf(const QString& text)
{
    bool negative = false;
    int feet = 0;
    int inches = 0;
    int sixteenths = 0;
    parseFeetInchText(text.toLatin1().toStdString(), &negative, &feet, &inches, &sixteenths);
    const long long count = feet * sixteenthsPerFoot + inches * sixteenthsPerInch + sixteenths;
    return negative ? -count : count;
}

bool feetAndSixteenths() { return gv && gv->defaultIOUnits == ioUnitsFeetSixteenths; }

} // namespace

using placement::axisLetter;
using placement::trace;

std::string formatFeetInch(bool positive, long long feet, int inches, int sixteenths)
{
    // Written out, zero would leave nothing at all: a text the inputs refuse.
    if (feet <= 0 && inches <= 0 && sixteenths <= 0)
        return "0\"";
    std::string text = positive ? "" : "-";
    if (feet > 0) {
        text += std::to_string(feet) + "'";
        if (inches > 0)
            text += " ";
    }
    if (inches > 0)
        text += std::to_string(inches) + (sixteenths > 0 ? "-" : "\"");
    if (sixteenths > 0)
        text += std::to_string(sixteenths) + "/16\"";
    return text;
}

void PlacementPopUp::setSteppingMode(bool translation)
{
    if (placementDebug)
        logStream() << "PlacementPopUp::setSteppingMode : steppingTranslatn = " << (translation ? 1 : 0) << std::endl;
    steppingTranslatn = translation;
    guardNumberInput(stepSizeTextField, translation);
    if (translation)
        showTranslationStep(translationStep);
    else
        showRotationStep(rotationStep);
    updateStepUnits();
}

void PlacementPopUp::showTranslationStep(double metres)
{
    writeInput(stepSizeTextField, &prevStepLengthText, lengthText(withinStepLimits(metres)));
    prevStepNumberText = numberText(metres);
}

void PlacementPopUp::showRotationStep(double degrees)
{
    writeInput(stepSizeTextField, &prevStepNumberText, numberText(withinStepLimits(degrees)));
    prevStepLengthText = lengthText(degrees);
}

void PlacementPopUp::updateStepUnits()
{
    if (steppingTranslatn) {
        updateUnitsWidgets(stepSizeUnits);
    } else {
        // Degrees do not follow the length units in force.
        stepSizeUnits->setProperty(lengthUnitsLabelProperty, false);
        stepSizeUnits->setText(placement::text("degs"));
    }
}

void PlacementPopUp::stepSizeChanged(const QString&)
{
    trace("PlacementPopUp::stepSizeChanged");
    if (steppingTranslatn)
        numberInputChangeGuard(stepSizeTextField, &prevStepLengthText, true);
    else
        numberInputChangeGuard(stepSizeTextField, &prevStepNumberText, false);
}

void PlacementPopUp::stepSizeApply()
{
    trace("PlacementPopUp::stepSizeApply");
    if (!placementTarget)
        return;
    // A step must lie within its limits exactly: a step of 0 would leave the
    // arrows doing nothing, a negative one would turn them round. A step
    // refused is said, with the limits, and the field shows the step again.
    const NumberFieldRule rule{ "Step size", steppingTranslatn, minimumStep, maximumStep, NumberGuardLimits::Exact,
        "degrees" };
    stepRefused = false;
    if (steppingTranslatn) {
        stepRefused = applyNumberField(stepSizeTextField, rule, &translationStep) != 0;
        showTranslationStep(translationStep);
    } else {
        stepRefused = applyNumberField(stepSizeTextField, rule, &rotationStep) != 0;
        showRotationStep(rotationStep);
    }
}

bool PlacementPopUp::takeTypedBeforeStep()
{
    // An arrow steps from what the window holds: a number typed over it and
    // dropped would be lost without a word.
    bool typed = false;
    for (int axis = 0; axis < 3; ++axis)
        typed = typed || transInput[axis]->text() != shownTransText[axis] || rotInput[axis]->text() != shownRotText[axis];
    if (typed) {
        if (applyTypedInputs())
            placementChanged = true;
        const bool refused = typedRefused;
        updateTransformFields();
        if (refused)
            return false;
    }
    if (stepSizeTextField->isModified()) {
        // A step refused has been said; the field shows the step in force.
        stepSizeApply();
        if (stepRefused)
            return false;
    }
    return true;
}

void PlacementPopUp::transSpin(int axis, bool up)
{
    if (feetAndSixteenths()) {
        stepFeetInch(axis, up);
        return;
    }
    trace(std::string("PlacementPopUp::") + axisLetter(axis) + "TransSpin");
    if (!placementTarget || !takeTypedBeforeStep())
        return;
    if (!steppingTranslatn)
        setSteppingMode(true);
    step(true, axis, up ? 1 : -1);
    placementChanged = true;
    updateTransformFields();
}

void PlacementPopUp::rotSpin(int axis, bool up)
{
    trace(std::string("PlacementPopUp::") + axisLetter(axis) + "RotSpin");
    if (!placementTarget || !takeTypedBeforeStep())
        return;
    if (steppingTranslatn)
        setSteppingMode(false);
    step(false, axis, up ? 1 : -1);
    placementChanged = true;
    updateTransformFields();
}

void PlacementPopUp::stepFeetInch(int axis, bool up)
{
    if (axis < 0 || axis > 2)
        return;
    if (!steppingTranslatn)
        setSteppingMode(true);
    // A decimal point or comma stays in a field of sixteenths for Apply to
    // refuse: read past, it would make 15 of 1,5, so the arrow refuses it,
    // as it refuses a field whose keys refused among its digits made another
    // number of what was typed.
    const char* const names[3] = { "X", "Y", "Z" };
    const NumberGuardSettings settings = currentNumberGuardSettings();
    for (const auto& [field, name] : { std::pair<QLineEdit*, const char*>(transInput[axis], names[axis]),
             std::pair<QLineEdit*, const char*>(stepSizeTextField, "Step size") }) {
        const std::string errors = field->text().toStdString().find_first_of(".,") != std::string::npos
            ? "B"
            : numberInputTypedErrors(field, true, settings);
        if (!errors.empty()) {
            const NumberFieldRule rule{ name, true, -1e100, 1e100, NumberGuardLimits::Slack, "" };
            showStatusMessage(numberFieldRefusal(rule, field, errors, settings).c_str());
            return;
        }
    }
    // The step as the field holds it: the translation step as shown, in
    // whole sixteenths, or a step typed and not applied yet.
    const long long value = sixteenthsOf(transInput[axis]->text());
    const long long stepBy = sixteenthsOf(stepSizeTextField->text());
    const long long result = up ? value + stepBy : value - stepBy;
    const long long magnitude = std::llabs(result);
    const std::string text = formatFeetInch(result >= 0, magnitude / sixteenthsPerFoot,
        static_cast<int>(magnitude % sixteenthsPerFoot / sixteenthsPerInch),
        static_cast<int>(magnitude % sixteenthsPerInch));
    writeInput(transInput[axis], &prevTransText[axis], QString::fromLatin1(text.c_str()));
    transApply(axis);
}

void PlacementPopUp::xTransSpinUp() { transSpin(0, true); }
void PlacementPopUp::xTransSpinDown() { transSpin(0, false); }
void PlacementPopUp::yTransSpinUp() { transSpin(1, true); }
void PlacementPopUp::yTransSpinDown() { transSpin(1, false); }
void PlacementPopUp::zTransSpinUp() { transSpin(2, true); }
void PlacementPopUp::zTransSpinDown() { transSpin(2, false); }
void PlacementPopUp::xRotSpinUp() { rotSpin(0, true); }
void PlacementPopUp::xRotSpinDown() { rotSpin(0, false); }
void PlacementPopUp::yRotSpinUp() { rotSpin(1, true); }
void PlacementPopUp::yRotSpinDown() { rotSpin(1, false); }
void PlacementPopUp::zRotSpinUp() { rotSpin(2, true); }
void PlacementPopUp::zRotSpinDown() { rotSpin(2, false); }
