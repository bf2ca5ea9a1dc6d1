#pragma once
// The name prompt: one line of text in a titled group, OK and Cancel. It
// renames objects, names targets and new groups. OK and Return do nothing on
// an empty field unless the caller allows an empty name.

#include "options/PromptBox.h"

#include <QDialog>

#include <string>

class QGroupBox;
class QLineEdit;
class QPushButton;

class RenameObjectPopUp : public QDialog {
    Q_OBJECT
public:
    // name becomes the object name and the group's title (none: the object
    // name "RenameObjectPopUp" and an untitled group).
    explicit RenameObjectPopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = true);

    void setAllowEmpty(bool allow) { allowEmpty = allow; }
    void setText(const std::string& text);
    std::string text() const;

public slots:
    void accept() override;

private:
    bool allowEmpty = false;
    QGroupBox* group = nullptr;
    QLineEdit* renameBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

// Asks for a name: *name is shown, and replaced by the text on
// promptAccepted; promptCancelled leaves it as it was. title names the
// dialog and its group, caption is the window caption (null: empty).
// promptInvalidInput for a null name.
promptBoxResult renameObjectPromptBox(std::string* name, const char* title, const char* caption, bool allowEmpty);
