/*
 * Asks for the spacing between thinned points by handing a layout of texts, sizes, object names
 * and unit to the shared length dialog. The constructor ties the field's change signal to the base
 * class, and the prompt function runs a modal instance that lives for one call.
 */
#include "dialogs/PointsThinningPopUp.h"

#include "services/GuiUtilities.h"

#include <QLineEdit>

namespace {

const LengthParameterLayout thinningLayout = {
    "PointsThinningPopUp",
    QT_TRANSLATE_NOOP("PointsThinningPopUp", "Points Thinning Options"),
    QSize(270, 140),
    QT_TRANSLATE_NOOP("PointsThinningPopUp", "The minimum distance between adjacent data points (> 0.0001 m)."),
    QT_TRANSLATE_NOOP("PointsThinningPopUp", "Points Thinning"),
    QSize(250, 70),
    QSize(250, 70),
    QT_TRANSLATE_NOOP("PointsThinningPopUp", "Spacing"),
    "pointsThinningTextField",
    "pointsThinninUnitsTextField",
    "mm",
    "thinButtonOk_2",
    "thinButtonCancel_2",
    "spacing",
};

} // namespace

PointsThinningPopUp::PointsThinningPopUp(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : LengthParameterPopUp(thinningLayout, parent, name, modal, flags)
{
    setReturnAccepts();
    // textChanged also fires when code fills the field, not just when the user types.
    connect(lengthField, &QLineEdit::textChanged, this, &PointsThinningPopUp::spacingChanged);
}

PointsThinningPopUp::~PointsThinningPopUp() = default;

void PointsThinningPopUp::spacingChanged(const QString&) { lengthChanged(); }

promptBoxResult thinPointsPromptBox(double& spacing)
{
    PointsThinningPopUp dialog(getMainWindow(), "quill", true);
    return runLengthParameterPrompt(dialog, spacing);
}
