#include "services/numbers/NumberSpinBox.h"

#include "services/Messages.h"
#include "services/numbers/NumberField.h"
#include "services/ServicesTrace.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>
#include <utility>

NumberSpinBox::NumberSpinBox(QWidget* parent, std::string name, std::string units)
    : QSpinBox(parent)
    , fieldName(std::move(name))
    , fieldUnits(std::move(units))
{
    // The value changes when a typed number is taken, not with every key:
    // "1" on the way to "15" is never applied.
    setKeyboardTracking(false);
    // The guard replaces the box's own check of each key, which reads its
    // text by the locale (1,5 as 15 where the comma groups thousands) and
    // drops what it cannot read (12.9 as 129, 1e3 as 13). The text the box
    // shows for its minimum, when it has one, is the box's own.
    guardNumberInput(lineEdit(), false,
                     [this](const QString& text) { return !specialValueText().isEmpty() && text == specialValueText(); });
}

void NumberSpinBox::setFieldName(const std::string& name, const std::string& units)
{
    fieldName = name;
    fieldUnits = units;
}

NumberFieldRule NumberSpinBox::rule() const
{
    std::string name = fieldName;
    if (name.empty())
        name = accessibleName().isEmpty() ? std::string("The value") : accessibleName().toStdString();
    return countFieldRule(name, maximum(), fieldUnits, minimum());
}

std::string NumberSpinBox::errorsOf(const QString& text, double* value) const
{
    QString number = text;
    if (!prefix().isEmpty() && number.startsWith(prefix()))
        number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    const NumberGuardSettings settings = numberInputSettings(lineEdit(), currentNumberGuardSettings());
    const NumberReading reading
        = readNumberText(plainNumberCharacters(number).toLatin1().toStdString(), false, settings, true, true);
    std::string errors = reading.errors;
    // Keys refused among the digits refuse what the box shows.
    if (text == lineEdit()->text())
        errors += numberInputTypedErrors(lineEdit(), false, settings);
    if (!reading.written || !std::isfinite(reading.value))
        return errors.empty() ? std::string("R") : errors;
    if (reading.value < minimum() || reading.value > maximum())
        errors += 'M';
    if (reading.value != std::trunc(reading.value))
        errors += 'W';
    *value = reading.value;
    return errors;
}

QValidator::State NumberSpinBox::validate(QString& text, int&) const
{
    if (!specialValueText().isEmpty() && text == specialValueText())
        return QValidator::Acceptable;
    double value = 0;
    // A text on its way to a number stays for the user to finish: Return or
    // leaving the box says why it is not taken.
    return errorsOf(text, &value).empty() ? QValidator::Acceptable : QValidator::Intermediate;
}

int NumberSpinBox::valueFromText(const QString& text) const
{
    if (!specialValueText().isEmpty() && text == specialValueText())
        return minimum();
    double read = value();
    errorsOf(text, &read);
    return static_cast<int>(std::lround(std::fmin(std::fmax(read, minimum()), maximum())));
}

QString NumberSpinBox::textFromValue(int value) const
{
    // Digits alone: a separator of thousands would be read back as a
    // decimal separator or refused.
    return QString::number(value);
}

void NumberSpinBox::fixup(QString&) const {}

std::string NumberSpinBox::refusal() const
{
    const QString text = lineEdit()->text();
    if (!specialValueText().isEmpty() && text == specialValueText())
        return std::string();
    double value = 0;
    const std::string errors = errorsOf(text, &value);
    if (errors.empty())
        return std::string();
    return numberFieldRefusal(rule(), lineEdit(), errors, currentNumberGuardSettings());
}

void NumberSpinBox::sayRefusal() const
{
    const std::string said = refusal();
    if (said.empty())
        return;
    ServicesTrace::bell();
    showStatusMessage(said.c_str());
}

void NumberSpinBox::focusOutEvent(QFocusEvent* event)
{
    // The box shows its value again after this: the status line keeps what
    // was typed, and why it was not taken.
    sayRefusal();
    QSpinBox::focusOutEvent(event);
}

void NumberSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        sayRefusal();
    QSpinBox::keyPressEvent(event);
}

void NumberSpinBox::stepBy(int steps)
{
    // The box's own step drops such a text without a word and shows the
    // value again, unstepped.
    sayRefusal();
    QSpinBox::stepBy(steps);
}

bool isNumberSpinBox(const QObject* widget)
{
    return qobject_cast<const NumberSpinBox*>(widget) != nullptr;
}

bool NumberSpinBox::takeTyped()
{
    if (!refusal().empty()) {
        sayRefusal();
        return false;
    }
    interpretText();
    return true;
}

bool NumberSpinBox::holdsTypedText() const
{
    const QString text = lineEdit()->text();
    if (!specialValueText().isEmpty() && value() == minimum())
        return text != specialValueText();
    return text != prefix() + textFromValue(value()) + suffix();
}

void NumberSpinBox::discardTyped()
{
    if (holdsTypedText())
        lineEdit()->setText(!specialValueText().isEmpty() && value() == minimum()
                                ? specialValueText()
                                : prefix() + textFromValue(value()) + suffix());
}

bool takeTypedNumber(QAbstractSpinBox* box)
{
    if (!box)
        return true;
    if (auto* number = qobject_cast<NumberSpinBox*>(box))
        return number->takeTyped();
    box->interpretText();
    return true;
}
