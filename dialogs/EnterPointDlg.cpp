/*
 * Keeps one dialog for a labelled point and runs it until the user gives a label and a readable
 * position, or cancels. The prompt function makes or reuses the dialog, sets its view and starting
 * axis, and waits in a nested loop so that the view can still be picked in. A pick writes the same
 * X, Y and Z fields that the user types in, and leaves axis and diameter in the dialog's members.
 * The prompt checks label and fields after each OK and hands over position, axis and diameter
 * together, only when both checks pass.
 */
#include "dialogs/EnterPointDlg.h"

#include "dialogs/PositionFields.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// A QPointer goes null by itself when the dialog is destroyed, for instance along with its parent
// window. The prompt then makes a new one instead of using a dead pointer.
QPointer<EnterPointDlg>& theEnterPointDialog()
{
    static QPointer<EnterPointDlg> dialog;
    return dialog;
}

// Bound for each coordinate in both directions, handed to readPositionInputs as minus and plus
// this value.
constexpr double enterPointLimit = 999999999.0;

// A whole point pasted into X, as xChanged spreads it: in metres, three
// fields between commas and blanks, each empty or a number.
bool isPastedPoint(const QString& text)
{
    // In other units a comma or blank may belong to a single length, so such text is never taken
    // for three fields here.
    if (!gv || gv->defaultIOUnits != ioUnitsMetres)
        return false;
    std::vector<std::string> fields;
    splitString(fields, text.toLatin1().toStdString(), ", ");
    if (fields.size() != 3)
        return false;
    // One reading of the settings serves all three fields, so they are judged by the same rules.
    const NumberGuardSettings settings = currentNumberGuardSettings();
    for (const std::string& field : fields)
        if (!field.empty() && !numberInputFormErrors(field, true, false, settings).empty())
            return false;
    return true;
}

} // namespace

EnterPointDlg::EnterPointDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : NestedLoopDialog(parent, name ? name : "EnterPointDlg", flags)
{
    // The prompt passes false: a modal dialog would block the clicks in the view that a pick
    // needs.
    setModal(modal);
    auto* layout = new QVBoxLayout(this);

    groupPoint = new QGroupBox(this);
    groupPoint->setObjectName(QStringLiteral("groupPoint"));
    auto* grid = new QGridLayout(groupPoint);
    // The label and field pointers are taken by reference, so each call sets the dialog's own
    // members as well as filling the grid row.
    const auto addRow = [this, grid](int row, QLabel*& label, QLineEdit*& field, const char* fieldName) {
        label = new QLabel(groupPoint);
        field = new QLineEdit(groupPoint);
        field->setObjectName(QString::fromLatin1(fieldName));
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    addRow(0, xLabel, xBox, "xBox");
    addRow(1, yLabel, yBox, "yBox");
    addRow(2, zLabel, zBox, "zBox");
    // The coordinates are lengths, judged key by key; X also takes a whole
    // point pasted into it.
    guardNumberInput(xBox, true, isPastedPoint);
    guardNumberInput(yBox, true);
    guardNumberInput(zBox, true);
    buttPick = new QPushButton(groupPoint);
    buttPick->setObjectName(QStringLiteral("buttPick"));
    // Return in a field means OK, whichever button was used last.
    buttPick->setAutoDefault(false);
    grid->addWidget(buttPick, 3, 0, 1, 2);
    layout->addWidget(groupPoint);

    auto* labelRow = new QHBoxLayout;
    labelLabel = new QLabel(this);
    labelLabel->setObjectName(QStringLiteral("labelLabel"));
    labelLineEdit = new QLineEdit(this);
    markTextInput(labelLineEdit);
    labelLineEdit->setObjectName(QStringLiteral("labelLineEdit"));
    labelRow->addWidget(labelLabel);
    labelRow->addWidget(labelLineEdit);
    layout->addLayout(labelRow);

    auto* buttons = new QHBoxLayout;
    buttOk = new QPushButton(this);
    buttOk->setObjectName(QStringLiteral("buttOk"));
    buttOk->setDefault(true);
    buttOk->setAutoDefault(true);
    buttCancel = new QPushButton(this);
    buttCancel->setObjectName(QStringLiteral("buttCancel"));
    buttCancel->setAutoDefault(false);
    buttons->addWidget(buttOk);
    buttons->addWidget(buttCancel);
    layout->addLayout(buttons);

    // Must come after every widget exists, since it writes to all of them, and before the size is
    // taken, so that the texts count in the minimum.
    languageChange();
    const QSize hint = layout->minimumSize();
    // At least 190 by 252, more where the layout needs it: a minimum of 150 by 260 gives 190 by
    // 260.
    resize(qMax(hint.width(), 190), qMax(hint.height(), 252));

    // OK closes the dialog unchecked; the prompt judges the inputs afterwards and shows the dialog
    // again if they fail.
    connect(buttOk, &QPushButton::clicked, this, &EnterPointDlg::accept);
    connect(buttCancel, &QPushButton::clicked, this, &EnterPointDlg::reject);
    connect(buttPick, &QPushButton::clicked, this, &EnterPointDlg::pickPoint);
    // textChanged also fires for setText, so an X written by a pick passes through xChanged too.
    connect(xBox, &QLineEdit::textChanged, this, &EnterPointDlg::xChanged);
}

EnterPointDlg::~EnterPointDlg() = default;

void EnterPointDlg::languageChange()
{
    setWindowTitle(tr("Enter Point"));
    groupPoint->setTitle(tr("Point"));
    xLabel->setText(tr("X"));
    yLabel->setText(tr("Y"));
    zLabel->setText(tr("Z"));
    buttPick->setText(tr("Pick"));
    labelLabel->setText(tr("Label"));
    buttOk->setText(tr("OK"));
    buttCancel->setText(tr("Cancel"));
}

void EnterPointDlg::pickPoint()
{
    if (!sceneViewLayer()) {
        showStatusMessage("Picking a point is not available.");
        writeTrace("EnterPointDlg::pickPoint", "no scene view hooks are installed");
        return;
    }
    SceneViewHooks* hooks = sceneViewHooks(currentSceneView());
    if (!hooks)
        return;
    // The position goes to a local and reaches the fields as text, while the axis and diameter go
    // straight into the members, where the prompt reads them after OK.
    Vector3d picked;
    int status = 0;
    hooks->pickEndPoint(&picked, &status, &direction, &diameter);
    normalise(direction);
    // Status 0 leaves the coordinate fields as they were.
    if (status == 0)
        return;
    QString texts[3];
    // The fields change only when all three texts could be made, so they never mix an old point
    // with a new one.
    if (positionFieldTexts(view, picked, 1, texts)) {
        xBox->setText(texts[0]);
        yBox->setText(texts[1]);
        zBox->setText(texts[2]);
    }
    // The pick took place in another window, so the dialog is brought back with the cursor in the
    // label, which a pick does not supply.
    activateWindow();
    labelLineEdit->setFocus();
}

void EnterPointDlg::xChanged(const QString& text)
{
    if (text.isEmpty() || !gv || gv->defaultIOUnits != ioUnitsMetres)
        return;
    // All fields are split off before X is overwritten. "1.5,2,3.25" leaves 1.5 in X, 2 in Y and
    // 3.25 in Z; text with any other number of fields stays as typed.
    std::vector<std::string> fields;
    splitString(fields, text.toLatin1().toStdString(), ", ");
    if (fields.size() != 3)
        return;
    // Setting X comes back here with one field, which changes nothing.
    xBox->setText(QString::fromLatin1(fields[0].c_str()));
    yBox->setText(QString::fromLatin1(fields[1].c_str()));
    zBox->setText(QString::fromLatin1(fields[2].c_str()));
}

EnterPointDlg* enterPointDialog() { return theEnterPointDialog(); }

int enterPointPromptBox(Vector3d* position, Vector3d* direction, double* diameter, std::string* label,
                        threeDrawClass_c* view)
{
    if (!position || !direction || !diameter || !label || !view)
        return 0;
    // A reference to the QPointer itself, so that after the nested loop it shows whether the
    // dialog was destroyed during the wait.
    QPointer<EnterPointDlg>& dialog = theEnterPointDialog();
    if (!dialog)
        dialog = new EnterPointDlg(getMainWindow(), "Enter Point", false,
                                   Qt::Dialog | Qt::WindowStaysOnTopHint);
    *direction = Vector3d(0, 0, 1);
    // The dialog is reused, so without this an axis picked in an earlier call would be returned
    // for a point typed now. The diameter is not reset.
    dialog->direction = *direction;
    dialog->view = view;
    for (;;) {
        // A failed OK shows the dialog again as the user left it: the
        // coordinates and what was picked with them stay together.
        if (dialog->runNestedLoop() != QDialog::Accepted || !dialog)
            return 0;
        *label = dialog->labelLineEdit->text().toStdString();
        // Read into a local first, so a refused position never reaches the caller's variable.
        Vector3d point;
        std::string refusal;
        const bool positionRead = readPositionInputs(view, &point, dialog->xBox, dialog->yBox, dialog->zBox,
                                                     -enterPointLimit, enterPointLimit, true, nullptr, &refusal);
        // Both must hold. When both fail, the message below names the missing label first.
        if (!label->empty() && positionRead) {
            *position = point;
            *direction = dialog->direction;
            *diameter = dialog->diameter;
            return 1;
        }
        // A position refused says which coordinate and why.
        showStatusMessage(label->empty() ? "A label must be supplied"
                                         : ("Badly formed position: " + refusal).c_str());
    }
}
