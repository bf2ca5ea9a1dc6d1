/*
 * Moves positions between a view and three line edits. Writing takes the view's comma-separated
 * text apart; reading passes each field through the number guard and takes the model's origin
 * offset off again. The offset comes from the view's model document and is zero without one.
 */
#include "dialogs/PositionFields.h"
#include "model/scenetree/ModelDocument.h"

#include "math/Strings.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/GlobalVariables.h"
#include "services/numbers/NumberField.h"

#include <QLineEdit>

#include <string>
#include <vector>

Vector3d modelOriginOffset(threeDrawClass_c* view)
{
    const ModelDocument* model = modelDocumentOf(view);
    return model ? model->originOffset() : Vector3d();
}

// Without the global settings object the answer is false.
bool originOffsetShown() { return gv && gv->objectInfoInWorldCoords == 1; }

bool positionFieldTexts(threeDrawClass_c* view, const Vector3d& position, int flags, QString texts[3])
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (!view || !hooks)
        return false;
    std::vector<std::string> parts;
    splitString(parts, hooks->formatPosition(position, std::string(), flags), ",");
    if (parts.size() != 3)
        return false;
    for (int axis = 0; axis < 3; ++axis)
        texts[axis] = QString::fromLatin1(parts[axis].c_str());
    return true;
}

bool readPositionInputs(threeDrawClass_c* view, Vector3d* out, QLineEdit* x, QLineEdit* y, QLineEdit* z,
    double min, double max, bool originFlag, std::string* unreadable, std::string* refusal)
{
    const Vector3d offset = originFlag ? modelOriginOffset(view) : Vector3d();
    QLineEdit* fields[3] = { x, y, z };
    const char* const names[3] = { "X", "Y", "Z" };
    Vector3d point;
    for (int axis = 0; axis < 3; ++axis) {
        // The field is checked in shifted coordinates and stored in model coordinates: with limits
        // -10 to 10 and an offset of 100, the guard accepts 90 to 110, and 105 is stored as 5.
        const double shift = component(offset, axis);
        double value = 0.0;
        std::string errors;
        const std::string refused = readNumberField(
            fields[axis], { names[axis], true, min + shift, max + shift, NumberGuardLimits::Slack, "" }, &value, &errors);
        if (!refused.empty()) {
            if (unreadable)
                *unreadable = numberInputRefusalText(fields[axis], errors, true, currentNumberGuardSettings());
            if (refusal)
                *refusal = refused;
            return false;
        }
        setComponent(point, axis, value - shift);
    }
    // Written once all three fields have passed, so a refusal never leaves a half-read position
    // behind.
    if (out)
        *out = point;
    return true;
}

double component(const Vector3d& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// An axis outside 0 to 2 writes nothing, whereas component reads z for it.
void setComponent(Vector3d& v, int axis, double value)
{
    if (axis == 0)
        v.x = value;
    else if (axis == 1)
        v.y = value;
    else if (axis == 2)
        v.z = value;
}
