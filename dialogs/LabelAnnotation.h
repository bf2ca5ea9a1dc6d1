#pragma once
// Asks for the label and the category of a new annotation. The user picks
// one of the categories the annotation store knows, or adds one with "+",
// and types a label; the dialog keeps asking until it has both or the user
// cancels. It is a modeless singleton that its prompt waits for in a nested
// event loop, and offers the last label and category again on the next call.

#include "options/NestedLoopDialog.h"

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class LabelAnnotation : public NestedLoopDialog {
    Q_OBJECT
public:
    // No name: the object name "LabelAnnotation".
    explicit LabelAnnotation(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~LabelAnnotation() override;

    // Fills the combo with the caller's categories (no empty names, each
    // name once), selects the category read last when it is among them and
    // shows the label read last.
    void setValues(const std::vector<std::string>& categories);
    // Reads the label and the current category, and remembers both.
    void getValues(std::string* category, std::string* label);
    // What the user must still supply, shown in the dialog under the fields
    // (hidden while empty).
    void setProblem(const QString& text);

    QLabel* labelText;
    QLineEdit* editLabel;
    QPushButton* buttonAddCategory;
    QLabel* textCategory;
    QComboBox* comboCategory;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;
    QLabel* textProblem;

public slots:
    // Asks for a new category name; a new one goes first and is selected.
    virtual void addCategory();

protected slots:
    virtual void languageChange();

private:
    std::string label;
    std::string category;
};

// Asks for a label and a category until both are given: on return either
// the label is not empty and the category is neither empty nor "None", or
// both are empty (the user cancelled).
void labelAnnotationPromptBox(std::vector<std::string> categories, std::string* category, std::string* label);
// The dialog; null until the first call.
LabelAnnotation* labelAnnotationDialog();
