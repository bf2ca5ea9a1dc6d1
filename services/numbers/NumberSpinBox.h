#pragma once

// A spin box that takes what is typed into it as every number field does:
// its line edit is guarded (NumberGuard.h), its text read by the road of
// every typed number (NumberField.h), and its range is the field's limits
// as a count. A text that is not a whole number in the range leaves the
// value as it was:
// Return, or leaving the box by Tab or a click, takes the number typed or
// says on the status line why it was not taken (1,5 is no whole number; a
// decimal comma is never dropped to make 15, nor a point to make 129 of
// 12.9). The value changes as the arrows and keys step it, and as a typed
// number is taken; never on a key in the middle of typing, so that nothing
// half typed is ever applied.

#include "services/numbers/NumberFieldRule.h"

#include <QSpinBox>

#include <string>

class NumberSpinBox : public QSpinBox {
    Q_OBJECT

public:
    // name and units as a refusal names them: "Near must be from 0 to 65535
    // counts: 1,5 was not taken."
    explicit NumberSpinBox(QWidget* parent = nullptr, std::string name = std::string(),
                           std::string units = std::string());

    void setFieldName(const std::string& name, const std::string& units = std::string());
    // The rule the box reads its text by: a whole number in its range.
    NumberFieldRule rule() const;
    // What taking the text now would refuse, "" when it would be taken.
    std::string refusal() const;
    // Takes what is typed now, as Return does, for a window whose OK reads
    // the value: true when the box holds a number it takes, false after
    // saying why not (the typed text stays for the user to mend).
    bool takeTyped();
    // Whether the box shows a text typed and not yet taken (what it shows
    // is not its value); discardTyped shows its value again.
    bool holdsTypedText() const;
    void discardTyped();
    // A step (an arrow, Page Up, the wheel) over a typed text the box cannot
    // take leaves the value as it was, and says why the text was not taken.
    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString& text, int& position) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    // Nothing is mended without a word: a text the box cannot take is said.
    void fixup(QString& text) const override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The errors of the text as the guard reads it, by the rule.
    std::string errorsOf(const QString& text, double* value) const;
    // Says the refusal of the text on the status line, if any.
    void sayRefusal() const;

    std::string fieldName;
    std::string fieldUnits;
};

bool isNumberSpinBox(const QObject* widget);
// takeTyped of a NumberSpinBox; any other spin box takes its text as it
// takes it.
bool takeTypedNumber(QAbstractSpinBox* box);
