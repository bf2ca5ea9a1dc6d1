/*
 * Asks for a whole-number step from 1 to 32 in a small dialog that is run in a nested event loop.
 * The spin box holds the current answer, and each change of it is copied into the member and into
 * a global that seeds the next run. OK first has to get typed text accepted; Cancel goes straight
 * to the base class.
 */
#include "dialogs/SubSamplePopUp.h"
#include "services/numbers/NumberSpinBox.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

int lastSubSample = 8;

SubSamplePopUp::SubSamplePopUp(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : NestedLoopDialog(parent, name ? name : "SubSamplePopUp", flags)
{
    setModal(modal);
    setWindowTitle(tr("PTX Export"));
    resize(190, 158);
    setMaximumSize(475, 375);
    auto* column = new QVBoxLayout(this);

    topFrame = new QGroupBox(tr("Sub-Sample"), this);
    topFrame->setObjectName(QStringLiteral("topFrame"));
    QFont bold = topFrame->font();
    bold.setWeight(QFont::Bold);
    topFrame->setFont(bold);
    auto* frameLayout = new QVBoxLayout(topFrame);
    SubBox1 = new NumberSpinBox(topFrame, "Sub-Sample");
    SubBox1->setObjectName(QStringLiteral("SubBox1"));
    SubBox1->setRange(1, 32);
    // Set before the connection below is made, so building a dialog does not overwrite
    // lastSubSample with 8.
    SubBox1->setValue(8);
    frameLayout->addWidget(SubBox1);
    column->addWidget(topFrame);

    auto* buttons = new QHBoxLayout;
    buttonOK = new QPushButton(tr("OK"), this);
    buttonOK->setObjectName(QStringLiteral("buttonOK"));
    buttonOK->setDefault(true);
    buttonOK->setAutoDefault(true);
    buttonCancel = new QPushButton(tr("Cancel"), this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setAutoDefault(true);
    buttons->addWidget(buttonOK);
    buttons->addStretch();
    buttons->addWidget(buttonCancel);
    column->addLayout(buttons);

    connect(buttonOK, &QPushButton::pressed, this, &SubSamplePopUp::accept);
    connect(buttonCancel, &QPushButton::pressed, this, &SubSamplePopUp::reject);
    connect(SubBox1, qOverload<int>(&QSpinBox::valueChanged), this, &SubSamplePopUp::SubBox1_valueChanged);
}

SubSamplePopUp::~SubSamplePopUp() = default;

void SubSamplePopUp::SubBox1_valueChanged(int newValue)
{
    // Runs on every change, not just on OK: going from 8 to 4 and cancelling still makes the next
    // run open at 4.
    value = newValue;
    lastSubSample = newValue;
}

bool SubSamplePopUp::run()
{
    SubBox1->setValue(lastSubSample);
    return runNestedLoop() == QDialog::Accepted;
}

int SubSamplePopUp::getValue()
{
    // Read from the spin box again, so the result does not depend on the change signal having run.
    value = SubBox1->value();
    return value;
}

void SubSamplePopUp::accept()
{
    // A step typed is taken as Return takes it, or refused saying why with
    // the dialog still open: never the step shown before.
    if (!takeTypedNumber(SubBox1))
        return;
    value = SubBox1->value();
    NestedLoopDialog::accept();
}
