/*
 * Runs a prompt for a label and a category in one dialog that is kept and reused.
 * labelAnnotationPromptBox creates the dialog when there is none, fills it with setValues, then
 * alternates runNestedLoop and getValues until both answers are usable or the user cancels. The
 * members label and category carry the last reading from getValues to the next setValues, which is
 * how a later prompt opens with the earlier answers. Other events run during the nested loop and
 * may destroy the dialog, so the shared QPointer has to be tested after every return from it.
 */
#include "dialogs/LabelAnnotation.h"

#include "services/numbers/NumberGuard.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/ProgramInfo.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <limits>

namespace {

// Returned by reference so that the prompt can store a new dialog in it. The QPointer turns null
// by itself when the dialog is deleted; the next prompt then builds a fresh one, without
// remembered answers.
QPointer<LabelAnnotation>& theLabelAnnotationDialog()
{
    static QPointer<LabelAnnotation> dialog;
    return dialog;
}

} // namespace

LabelAnnotation::LabelAnnotation(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : NestedLoopDialog(parent, name ? name : "LabelAnnotation", flags)
{
    setModal(modal);
    auto* grid = new QGridLayout(this);

    auto* labelRow = new QHBoxLayout;
    labelText = new QLabel(this);
    labelText->setObjectName(QStringLiteral("labelText"));
    editLabel = new QLineEdit(this);
    markTextInput(editLabel);
    editLabel->setObjectName(QStringLiteral("editLabel"));
    // A line edit cuts what is typed or pasted at 32,767 characters without
    // a word: the label is taken whole, and the store it goes to says what
    // it keeps.
    editLabel->setMaxLength(std::numeric_limits<int>::max());
    labelRow->addWidget(labelText);
    labelRow->addWidget(editLabel);
    grid->addLayout(labelRow, 0, 0, 1, 2);

    auto* categoryRow = new QHBoxLayout;
    buttonAddCategory = new QPushButton(this);
    buttonAddCategory->setObjectName(QStringLiteral("buttonAddCategory"));
    buttonAddCategory->setMaximumSize(24, 24);
    // Return in the label field means OK, whichever button was used last.
    buttonAddCategory->setAutoDefault(false);
    textCategory = new QLabel(this);
    textCategory->setObjectName(QStringLiteral("textCategory"));
    comboCategory = new QComboBox(this);
    comboCategory->setObjectName(QStringLiteral("comboCategory"));
    comboCategory->setEditable(false);
    categoryRow->addWidget(buttonAddCategory);
    categoryRow->addWidget(textCategory);
    categoryRow->addWidget(comboCategory, 1);
    grid->addLayout(categoryRow, 1, 0);

    auto* buttons = new QHBoxLayout;
    buttonOK = new QPushButton(this);
    buttonOK->setObjectName(QStringLiteral("buttonOK"));
    buttonOK->setDefault(true);
    buttonOK->setAutoDefault(true);
    buttonOK->setMaximumSize(64, 32);
    buttonCancel = new QPushButton(this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setMaximumSize(64, 32);
    buttonCancel->setAutoDefault(false);
    buttons->addWidget(buttonOK);
    buttons->addWidget(buttonCancel);
    grid->addLayout(buttons, 1, 1);

    textProblem = new QLabel(this);
    textProblem->setObjectName(QStringLiteral("textProblem"));
    textProblem->setStyleSheet(QStringLiteral("color: #b00000;"));
    textProblem->setVisible(false);
    grid->addWidget(textProblem, 2, 0, 1, 2);

    // The texts must be in place before the size is measured, because the hint depends on them.
    // The hidden problem line takes no part in it.
    languageChange();
    const QSize hint = minimumSizeHint();
    // The hint can only enlarge the starting size: a hint of 300 by 80 gives 338 by 80.
    resize(qMax(hint.width(), 338), qMax(hint.height(), 66));
    editLabel->setFocus();

    connect(buttonOK, &QPushButton::clicked, this, &LabelAnnotation::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &LabelAnnotation::reject);
    connect(buttonAddCategory, &QPushButton::clicked, this, &LabelAnnotation::addCategory);
}

LabelAnnotation::~LabelAnnotation() = default;

void LabelAnnotation::languageChange()
{
    setWindowTitle(tr("Label Annotation"));
    labelText->setText(tr("Label"));
    textCategory->setText(tr("Category"));
    buttonAddCategory->setText(tr("+"));
    buttonOK->setText(tr("OK"));
    buttonCancel->setText(tr("Cancel"));
}

void LabelAnnotation::setValues(const std::vector<std::string>& categories)
{
    // Clearing also drops names added with "+" in an earlier prompt, unless the caller now passes
    // them in.
    comboCategory->clear();
    for (const std::string& name : categories) {
        const QString item = QString::fromStdString(name);
        // The search covers the items added so far, case included: "Tree", "", "Tree", "tree"
        // leaves "Tree" and "tree".
        if (!item.isEmpty() && comboCategory->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            comboCategory->addItem(item);
    }
    if (!category.empty()) {
        const int index
            = comboCategory->findText(QString::fromStdString(category), Qt::MatchExactly | Qt::MatchCaseSensitive);
        // When the remembered name is no longer offered, the first item stays current, as Qt
        // selects it when an empty combo is filled.
        if (index >= 0)
            comboCategory->setCurrentIndex(index);
    }
    editLabel->setText(QString::fromStdString(label));
}

// Either pointer may be null; the members are updated all the same. With an empty combo
// currentText() is empty, so the category reads as missing.
void LabelAnnotation::getValues(std::string* categoryOut, std::string* labelOut)
{
    label = editLabel->text().toStdString();
    category = comboCategory->currentText().toStdString();
    if (labelOut)
        *labelOut = label;
    if (categoryOut)
        *categoryOut = category;
}

void LabelAnnotation::setProblem(const QString& text)
{
    textProblem->setText(text);
    textProblem->setVisible(!text.isEmpty());
}

void LabelAnnotation::addCategory()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QString::fromLatin1(programName ? programName : ""),
                                               tr("Enter the new category"), QLineEdit::Normal, QString(), &ok);
    // Cancel and an empty name both leave the combo as it was.
    if (!ok || text.isEmpty())
        return;
    // A name already listed is not added again, and the current selection does not move to it.
    if (comboCategory->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    comboCategory->insertItem(0, text);
    // Needed after the insertion: Qt keeps the old item current, now one row further down.
    comboCategory->setCurrentIndex(0);
}

// Null again once the dialog has been destroyed.
LabelAnnotation* labelAnnotationDialog() { return theLabelAnnotationDialog(); }

// Both output pointers may be null. They are written once, after the loop, so the caller's strings
// keep their old contents while the user is typing.
void labelAnnotationPromptBox(std::vector<std::string> categories, std::string* category, std::string* label)
{
    std::string categoryRead;
    std::string labelRead;
    QPointer<LabelAnnotation>& dialog = theLabelAnnotationDialog();
    if (!dialog)
        dialog = new LabelAnnotation(nullptr, "Label Annotation", false, Qt::Dialog | Qt::WindowStaysOnTopHint);
    dialog->setValues(categories);
    dialog->setProblem(QString());
    for (;;) {
        // The pointer is tested after the loop has returned, since the dialog can vanish while it
        // runs. Clearing both strings matters after a refused round: with "Door" typed and no
        // category, a following Cancel would otherwise hand back "Door".
        if (dialog->runNestedLoop() != QDialog::Accepted || !dialog) {
            categoryRead.clear();
            labelRead.clear();
            break;
        }
        dialog->getValues(&categoryRead, &labelRead);
        // What is missing is said in the dialog, where the user types, and
        // on the status line.
        QStringList missing;
        if (labelRead.empty())
            missing << QStringLiteral("A label must be supplied");
        // "None" counts as no choice, in exactly this spelling.
        if (categoryRead.empty() || categoryRead == "None")
            missing << QStringLiteral("A category must be supplied");
        if (missing.isEmpty())
            break;
        for (const QString& line : missing)
            showStatusMessage(line.toStdString().c_str());
        // With both answers missing the label's message comes first and the category's stands on a
        // second line.
        dialog->setProblem(missing.join(QLatin1Char('\n')));
        // Shown again as the user left it: a category just added with "+"
        // stays chosen instead of falling back to the first of the list.
    }
    // Empties the message for the next prompt, if the dialog outlived the loop.
    if (dialog)
        dialog->setProblem(QString());
    if (category)
        *category = categoryRead;
    if (label)
        *label = labelRead;
}
