#pragma once
// Asks for a base name and a quantity when the scene tree makes several
// viewpoints at once; the scene tree numbers the new viewpoints itself. The
// caller builds the dialog, runs popUp() and reads getName() and getValue()
// when result() is Accepted.

#include <QDialog>

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class NodeCreation : public QDialog {
    Q_OBJECT
public:
    // No name: the object name "NodeCreation".
    explicit NodeCreation(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~NodeCreation() override;

    QGroupBox* groupBox;
    QLabel* baseNameLabel;
    QLineEdit* renameBox;
    QLabel* quantityLabel;
    QSpinBox* spinBox1;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

public slots:
    virtual void spinBox1_valueChanged(int);
    virtual void renameBox_textChanged(const QString&);
    // Opens with quantity 1 and baseName selected in full, whatever was
    // entered last time, and returns when the dialog closes.
    virtual void popUp(std::string& baseName);
    virtual std::string getName();
    virtual int getValue();
    void accept() override;
    virtual void setValue(int);

protected slots:
    virtual void languageChange();
};
