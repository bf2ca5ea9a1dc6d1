/*
 * Asks the user for a point's coordinates in a modal dialog and changes the caller's vector only
 * when all three are accepted. pointPlacementPromptBox makes the dialog on first use and keeps it
 * for later calls, fills it through setValues, then runs it until OK yields three readable numbers
 * or the user cancels. While the user types, each change of text goes to numberInputChangeGuard
 * with that field's last text; the limits are applied by getValues after OK.
 */
#include "dialogs/PointPlacementPopUp.h"

#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <new>

namespace {

// The limits hold exactly: a coordinate is either within them or refused.
constexpr double pointPlacementLimit = 999999999.0;

// Returned by reference so that the prompt can store the dialog it makes. The dialog is a child of
// the main window and dies with it, which turns this pointer null.
QPointer<PointPlacementPopUp>& thePointPlacementDialog()
{
    static QPointer<PointPlacementPopUp> dialog;
    return dialog;
}

} // namespace

PointPlacementPopUp::PointPlacementPopUp(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "PointPlacementPopUp"));
    setModal(modal);
    setWindowTitle(tr("Point Placement"));
    resize(222, 190);
    setMaximumSize(475, 375);
    auto* layout = new QVBoxLayout(this);

    topFrame = new QGroupBox(tr("Point Coordinates"), this);
    topFrame->setObjectName(QStringLiteral("topFrame"));
    topFrame->setToolTip(tr("Coordinates of the point being placed."));
    // Child widgets inherit the group box's font, so the labels and fields are given the normal
    // weight one by one to keep only the heading bold.
    QFont bold = topFrame->font();
    bold.setWeight(QFont::Bold);
    topFrame->setFont(bold);
    QFont normal = bold;
    normal.setWeight(QFont::Normal);
    auto* grid = new QGridLayout(topFrame);
    // field and units are references to the member pointers, so each call both builds a row and
    // sets the two members for it.
    const auto addRow = [this, grid, &normal](int row, const QString& axis, QLineEdit*& field, QLabel*& units,
                                              const char* fieldName, const char* unitsName) {
        auto* label = new QLabel(axis, topFrame);
        label->setFont(normal);
        grid->addWidget(label, row, 0);
        field = new QLineEdit(QStringLiteral("0.0001"), topFrame);
        field->setObjectName(QString::fromLatin1(fieldName));
        field->setFont(normal);
        grid->addWidget(field, row, 1);
        units = new QLabel(QStringLiteral("m"), topFrame);
        units->setObjectName(QString::fromLatin1(unitsName));
        units->setFont(normal);
        grid->addWidget(units, row, 2);
    };
    addRow(0, tr("X:"), xTransInput, xTransUnits, "xTransInput", "xTransUnits");
    addRow(1, tr("Y:"), yTransInput, yTransUnits, "yTransInput", "yTransUnits");
    addRow(2, tr("Z:"), zTransInput, zTransUnits, "zTransInput", "zTransUnits");
    // true marks a length field, as it does in the change slots and in the rule of getValues; the
    // three have to agree.
    for (QLineEdit* field : { xTransInput, yTransInput, zTransInput })
        guardNumberInput(field, true);
    layout->addWidget(topFrame);

    auto* buttons = new QHBoxLayout;
    buttonOK = new QPushButton(tr("OK"), this);
    buttonOK->setObjectName(QStringLiteral("buttonOK"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a coordinate field
    // would then press one and close the dialog.
    buttonOK->setAutoDefault(false);
    buttonCancel = new QPushButton(tr("Cancel"), this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setAutoDefault(false);
    buttonCancel->setToolTip(tr("Cancel the point placement."));
    buttons->addWidget(buttonOK);
    buttons->addStretch();
    buttons->addWidget(buttonCancel);
    layout->addLayout(buttons);

    setTabOrder(xTransInput, yTransInput);
    setTabOrder(yTransInput, zTransInput);

    // OK closes the dialog without checking the text; pointPlacementPromptBox reads the fields
    // afterwards and opens it again on a refusal.
    connect(buttonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(xTransInput, &QLineEdit::textChanged, this, &PointPlacementPopUp::xTransChanged);
    connect(yTransInput, &QLineEdit::textChanged, this, &PointPlacementPopUp::yTransChanged);
    connect(zTransInput, &QLineEdit::textChanged, this, &PointPlacementPopUp::zTransChanged);
}

PointPlacementPopUp::~PointPlacementPopUp() = default;

void PointPlacementPopUp::setValues(const Vector3d& position)
{
    // These are the limits getValues applies too: 2000000000 goes in as 999999999 and -2000000000
    // as -999999999. The caller's position is not altered.
    const double x = clampAndReport(position.x, -pointPlacementLimit, pointPlacementLimit, "x position");
    const double y = clampAndReport(position.y, -pointPlacementLimit, pointPlacementLimit, "y position");
    const double z = clampAndReport(position.z, -pointPlacementLimit, pointPlacementLimit, "z position");
    xTransInput->setText(QString::fromLatin1(formatLength(x, false)));
    yTransInput->setText(QString::fromLatin1(formatLength(y, false)));
    zTransInput->setText(QString::fromLatin1(formatLength(z, false)));
    // setText has already run the change slots with the previous last texts, so these are now set
    // to what the fields really hold.
    lastXText = xTransInput->text();
    lastYText = yTransInput->text();
    lastZText = zTransInput->text();
    // The dialog is kept between prompts and the length units may have changed since, so the
    // labels are renewed along with the numbers.
    updateUnitsWidgets(xTransUnits);
    updateUnitsWidgets(yTransUnits);
    updateUnitsWidgets(zTransUnits);
    xTransInput->setFocus();
}

// Stops at the first refused field, and the components read before it are already written: with a
// bad Z, position already has the new X and Y. Callers that need all or nothing must pass a copy.
bool PointPlacementPopUp::getValues(Vector3d& position, std::string* refusal)
{
    QLineEdit* fields[3] = { xTransInput, yTransInput, zTransInput };
    double* components[3] = { &position.x, &position.y, &position.z };
    const char* const names[3] = { "X", "Y", "Z" };
    for (int axis = 0; axis < 3; ++axis) {
        const std::string refused = readNumberField(fields[axis],
            { names[axis], true, -pointPlacementLimit, pointPlacementLimit, NumberGuardLimits::Exact, "" },
            components[axis]);
        if (!refused.empty()) {
            if (refusal)
                *refusal = refused;
            return false;
        }
    }
    return true;
}

void PointPlacementPopUp::xTransChanged(const QString&) { numberInputChangeGuard(xTransInput, &lastXText, true); }

void PointPlacementPopUp::yTransChanged(const QString&) { numberInputChangeGuard(yTransInput, &lastYText, true); }

void PointPlacementPopUp::zTransChanged(const QString&) { numberInputChangeGuard(zTransInput, &lastZText, true); }

// Null before the first prompt and after the dialog is destroyed; it does not create one.
PointPlacementPopUp* pointPlacementDialog() { return thePointPlacementDialog(); }

promptBoxResult pointPlacementPromptBox(Vector3d& position)
{
    QPointer<PointPlacementPopUp>& dialog = thePointPlacementDialog();
    if (!dialog) {
        try {
            dialog = new PointPlacementPopUp(getMainWindow(), "PointPlacementPopUp", true);
        } catch (const std::bad_alloc&) {
            reportOutOfMemory();
            return promptInvalidInput;
        }
    }
    // Done once, outside the loop, so that after a refusal the fields still hold what the user
    // typed and it can be corrected.
    dialog->setValues(position);
    for (;;) {
        // exec runs its own event loop, in which the dialog can be destroyed. The pointer is
        // therefore tested after exec returns, and a vanished dialog counts as cancelled.
        if (dialog->exec() != QDialog::Accepted || !dialog)
            return promptCancelled;
        // Read into a copy: a position that fails half-way leaves the
        // caller's vector as it was.
        Vector3d typed = position;
        std::string refusal;
        if (dialog->getValues(typed, &refusal)) {
            position = typed;
            return promptAccepted;
        }
        // Which coordinate was refused, and why.
        showStatusMessage(("Badly formed position: " + refusal).c_str());
    }
}
