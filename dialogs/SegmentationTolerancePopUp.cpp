/*
 * Asks for the edge tolerance of a segmentation through the shared length dialog. A constant
 * layout supplies the texts, sizes, object names and unit, the constructor forwards the field's
 * changes to the base class, and the prompt function runs a modal instance on the stack.
 */
#include "dialogs/SegmentationTolerancePopUp.h"

#include "services/GuiUtilities.h"

#include <QLineEdit>

namespace {

// Values are matched by position, so their order matters. QT_TRANSLATE_NOOP only marks a text for
// translation; it is still the source text here.
const LengthParameterLayout segmentationLayout = {
    "SegmentationTolerancePopUp",
    QT_TRANSLATE_NOOP("SegmentationTolerancePopUp", "Segmentation"),
    QSize(230, 130),
    QT_TRANSLATE_NOOP("SegmentationTolerancePopUp",
                      "Tolerance for determining edges during segmentation (> 0.0001 m). (Reduce for better - but "
                      "slower - edge determination.)"),
    QT_TRANSLATE_NOOP("SegmentationTolerancePopUp", "Segmentation Tolerance"),
    QSize(210, 70),
    QSize(250, 70),
    QT_TRANSLATE_NOOP("SegmentationTolerancePopUp", "Tolerance"),
    "segmentatonToleranceTextField",
    "unitsTextField",
    "m",
    "buttonOk",
    "buttonCancel",
    "tolerance",
};

} // namespace

SegmentationTolerancePopUp::SegmentationTolerancePopUp(QWidget* parent, const char* name, bool modal,
                                                       Qt::WindowFlags flags)
    : LengthParameterPopUp(segmentationLayout, parent, name, modal, flags)
{
    connect(lengthField, &QLineEdit::textChanged, this, &SegmentationTolerancePopUp::toleranceChanged);
}

SegmentationTolerancePopUp::~SegmentationTolerancePopUp() = default;

void SegmentationTolerancePopUp::toleranceChanged(const QString&) { lengthChanged(); }

promptBoxResult segmentationTolerancePromptBox(double& tolerance)
{
    // The dialog is destroyed on return; the answer survives in tolerance.
    SegmentationTolerancePopUp dialog(getMainWindow(), "quill", true);
    return runLengthParameterPrompt(dialog, tolerance);
}
