/*
 * Builds the one-line name dialog and runs it for a caller. renameObjectPromptBox suspends the
 * operation's event filter, fills the dialog from the caller's string, runs it and copies the text
 * back only after acceptance. The OK button and Return both arrive at accept(), where an empty
 * field is turned down unless allowEmpty is set.
 */
#include "options/RenameObjectPopUp.h"

#include "services/numbers/NumberGuard.h"
#include "services/GuiUtilities.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

RenameObjectPopUp::RenameObjectPopUp(QWidget* parent, const char* name, bool modal)
    : QDialog(parent)
{
    setObjectName(QString::fromUtf8(name ? name : "RenameObjectPopUp"));
    setModal(modal);
    setWindowTitle(QStringLiteral("Rename Object"));
    resize(298, 130);
    // The maximum height equals the initial one, so the dialog can widen from 298 to 500 but not
    // grow taller.
    setMaximumSize(500, 130);

    auto* layout = new QVBoxLayout(this);
    group = new QGroupBox(QString::fromUtf8(name ? name : ""), this);
    auto* groupLayout = new QVBoxLayout(group);
    renameBox = new QLineEdit(group);
    markTextInput(renameBox);
    renameBox->setObjectName(QStringLiteral("renameBox"));
    groupLayout->addWidget(renameBox);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);
    okButton->setAutoDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setAutoDefault(true);
    buttons->addWidget(okButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &RenameObjectPopUp::accept);
    connect(renameBox, &QLineEdit::returnPressed, this, &RenameObjectPopUp::accept);
    connect(cancelButton, &QPushButton::clicked, this, &RenameObjectPopUp::reject);
}

void RenameObjectPopUp::setText(const std::string& text) { renameBox->setText(QString::fromStdString(text)); }

std::string RenameObjectPopUp::text() const { return renameBox->text().toStdString(); }

void RenameObjectPopUp::accept()
{
    // Leaving out the base call keeps the dialog open and exec() running. Only a field without
    // characters is turned down; a single space passes.
    if (allowEmpty || !renameBox->text().isEmpty())
        QDialog::accept();
}

promptBoxResult renameObjectPromptBox(std::string* name, const char* title, const char* caption, bool allowEmpty)
{
    if (!name) {
        std::cout << "renameObjectPromptBox" << promptInvalidInputLine << std::endl;
        return promptInvalidInput;
    }
    // Declared before the dialog and so destroyed after it: the filter is back in force only once
    // the dialog is gone.
    OperationFilterSuspension suspension;
    RenameObjectPopUp dialog(getMainWindow(), title, true);
    // Replaces the window title the constructor has set, even when caption is null.
    dialog.setWindowTitle(QString::fromUtf8(caption ? caption : ""));
    dialog.setAllowEmpty(allowEmpty);
    dialog.setText(*name);
    if (dialog.exec() != QDialog::Accepted)
        return promptCancelled;
    *name = dialog.text();
    return promptAccepted;
}
