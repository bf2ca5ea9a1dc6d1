#pragma once
// An input of the placement window. Clicking into it makes the window's
// step field and arrows act on what the input edits: translation for the
// three translation inputs, rotation for the three rotation inputs.

#include <QLineEdit>

class PlacementPopUp;

class PlacementLineEdit : public QLineEdit {
    Q_OBJECT
public:
    PlacementLineEdit(PlacementPopUp* window, bool translationInput, QWidget* parent);

    bool isTranslationInput() const { return translationInput; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    PlacementPopUp* window;
    bool translationInput;
};
