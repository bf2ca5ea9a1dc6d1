/*
 * Builds a dialog with a text field and a quantity box and runs it as a modal question. popUp()
 * resets both fields and blocks in exec(); accept() lets the dialog close only when the typed
 * quantity can be taken, so getName() and getValue() then read straight from the widgets. Nothing
 * is copied out on closing, so the dialog must still exist when they are called.
 */
#include "options/NodeCreation.h"
#include "services/numbers/NumberGuard.h"
#include "services/numbers/NumberSpinBox.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

NodeCreation::NodeCreation(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "NodeCreation"));
    setModal(modal);

    auto* layout = new QVBoxLayout(this);
    groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    QFont bold = groupBox->font();
    bold.setWeight(QFont::Bold);
    groupBox->setFont(bold);
    // The labels and fields inside the bold group keep the normal weight.
    QFont normal = bold;
    normal.setWeight(QFont::Normal);

    auto* columns = new QHBoxLayout(groupBox);
    auto* nameColumn = new QVBoxLayout;
    baseNameLabel = new QLabel(groupBox);
    baseNameLabel->setFont(normal);
    renameBox = new QLineEdit(groupBox);
    markTextInput(renameBox);
    renameBox->setObjectName(QStringLiteral("renameBox"));
    renameBox->setFont(normal);
    nameColumn->addWidget(baseNameLabel);
    nameColumn->addWidget(renameBox);
    auto* quantityColumn = new QVBoxLayout;
    quantityLabel = new QLabel(groupBox);
    quantityLabel->setFont(normal);
    spinBox1 = new NumberSpinBox(groupBox, "Quantity");
    spinBox1->setObjectName(QStringLiteral("spinBox1"));
    spinBox1->setFont(normal);
    // Qt holds values set from code within these bounds too, so getValue() lies between 1 and 500.
    spinBox1->setRange(1, 500);
    quantityColumn->addWidget(quantityLabel);
    quantityColumn->addWidget(spinBox1);
    columns->addLayout(nameColumn);
    columns->addLayout(quantityColumn);
    layout->addWidget(groupBox);

    auto* buttons = new QHBoxLayout;
    buttonOk = new QPushButton(this);
    buttonOk->setObjectName(QStringLiteral("buttonOk"));
    buttonOk->setDefault(true);
    buttonOk->setAutoDefault(true);
    buttonCancel = new QPushButton(this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setAutoDefault(true);
    buttons->addWidget(buttonOk);
    buttons->addStretch();
    buttons->addWidget(buttonCancel);
    layout->addLayout(buttons);

    // The texts must be in place before the size hint is read, as the widgets are created without
    // them.
    languageChange();
    const QSize hint = minimumSizeHint();
    // At least 340 by 172, more where the texts need it: a hint of 400 by 150 gives 400 by 172.
    resize(qMax(hint.width(), 340), qMax(hint.height(), 172));

    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(spinBox1, qOverload<int>(&QSpinBox::valueChanged), this, &NodeCreation::spinBox1_valueChanged);
    connect(renameBox, &QLineEdit::textChanged, this, &NodeCreation::renameBox_textChanged);
}

NodeCreation::~NodeCreation() = default;

void NodeCreation::languageChange()
{
    setWindowTitle(tr("Create Viewpoints"));
    groupBox->setTitle(tr("Node Creation"));
    baseNameLabel->setText(tr("Base Name"));
    quantityLabel->setText(tr("Quantity"));
    buttonOk->setText(tr("OK"));
    // setText() derives a shortcut from an ampersand in the text, so the shortcut is cleared after
    // it, also for a translated text.
    buttonOk->setShortcut(QKeySequence());
    buttonCancel->setText(tr("Cancel"));
    buttonCancel->setShortcut(QKeySequence());
}

// Empty in this class but virtual, so a derived class can react to edits; the values are read from
// the widgets when asked for.
void NodeCreation::spinBox1_valueChanged(int) { }

void NodeCreation::renameBox_textChanged(const QString&) { }

void NodeCreation::setValue(int) { }

void NodeCreation::popUp(std::string& baseName)
{
    spinBox1->setValue(1);
    renameBox->setText(QString::fromLatin1(baseName.c_str()));
    renameBox->selectAll();
    renameBox->setFocus();
    // exec() makes the dialog modal whatever the constructor was given. Its answer is not passed
    // on; the caller asks result().
    exec();
}

std::string NodeCreation::getName() { return renameBox->text().toLatin1().toStdString(); }

int NodeCreation::getValue() { return spinBox1->value(); }

void NodeCreation::accept()
{
    // A quantity typed is taken as Return takes it, or refused saying why
    // with the dialog still open: never the quantity shown before.
    if (!takeTypedNumber(spinBox1))
        return;
    QDialog::accept();
}
