#include "services/numbers/NumberCellDelegate.h"

#include "services/Messages.h"
#include "services/numbers/NumberField.h"
#include "services/ServicesTrace.h"

#include <QLineEdit>

#include <charconv>
#include <utility>

namespace {

// The characters a pair's two numbers may stand either side of.
const QString pairSeparators = QStringLiteral("xX*\u00d7");

// The pair's text cut at its one separator, each side without its blanks;
// false when it has not exactly one.
bool splitPair(const QString& text, QString* first, QString* second)
{
    int at = -1;
    for (int i = 0; i < text.size(); ++i)
        if (pairSeparators.contains(text[i])) {
            if (at >= 0)
                return false;
            at = i;
        }
    if (at < 0)
        return false;
    *first = text.left(at).trimmed();
    *second = text.mid(at + 1).trimmed();
    return true;
}

// Whether a text typed into a pair's cell is on its way to two numbers:
// each side of its one separator as the change step takes a number.
bool pairOnItsWay(const QString& typed, bool isLength)
{
    const QString plain = plainNumberCharacters(typed);
    QString first;
    QString second;
    if (!splitPair(plain, &first, &second)) {
        // The first number, the separator not typed yet.
        for (const QChar c : plain)
            if (pairSeparators.contains(c))
                return false;
        first = plain.trimmed();
    }
    const NumberGuardSettings settings = currentNumberGuardSettings();
    for (const QString& side : {first, second}) {
        std::string text = side.toLatin1().toStdString();
        compassSuffixSign(text, settings.coordinateSystem);
        if (!text.empty() && !numberInputFormErrors(text, isLength, false, settings).empty())
            return false;
    }
    return true;
}

} // namespace

QString plainNumberText(double value)
{
    // Plain digits where they fit in what a field takes; past that (1e-30
    // would take 32 characters, 1e99 a hundred) the shortest text with an
    // exponent, so that the cell reads back the number it was given.
    char buffer[400];
    const double v = value == 0.0 ? 0.0 : value;
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr - buffer > maxNumberText)
        result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return result.ec == std::errc() ? QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer))
                                    : QString::number(value, 'g', 17);
}

std::string readNumberCellText(const QString& text, const NumberCell& cell, const NumberGuardSettings& settings,
                               double values[2])
{
    const QString plain = plainNumberCharacters(text);
    if (!cell.pair)
        return readNumberFieldText(plain.toLatin1().toStdString(), cell.rule, settings, &values[0]);
    QString first;
    QString second;
    if (!splitPair(plain, &first, &second)) {
        ServicesTrace::bell();
        return cell.rule.name + " was not taken: \"" + text.toStdString()
            + "\" is not two numbers with an x between them, as 640x480.";
    }
    int i = 0;
    for (const QString& side : {first, second}) {
        const std::string said = readNumberFieldText(side.toLatin1().toStdString(), cell.rule, settings, &values[i++]);
        if (!said.empty())
            return said;
    }
    return std::string();
}

std::string readNumberCell(QLineEdit* edit, const NumberCell& cell, QString* plain)
{
    double values[2] = {0, 0};
    if (!cell.pair) {
        std::string said = readNumberField(edit, cell.rule, &values[0]);
        // A length is written in metres: in feet and inches with its unit,
        // so that the cell reads it back as the same length.
        if (said.empty() && plain)
            *plain = plainNumberText(values[0])
                + (cell.rule.isLength && currentNumberGuardSettings().ioUnits != 0 ? QStringLiteral(" m") : QString());
        return said;
    }
    const NumberGuardSettings settings = numberInputSettings(edit, currentNumberGuardSettings());
    // Keys refused among the digits refuse the pair as they refuse a number.
    if (!numberInputTypedErrors(edit, false, settings).empty())
        return cell.rule.name + " was not taken: " + numberInputRefusalText(edit, "T", false, settings)
            + "; the field shows \"" + edit->text().toStdString() + "\".";
    std::string said = readNumberCellText(edit->text(), cell, settings, values);
    if (said.empty() && plain)
        *plain = plainNumberText(values[0]) + QLatin1Char('x') + plainNumberText(values[1]);
    return said;
}

NumberCellDelegate::NumberCellDelegate(QObject* parent, CellOf cellOf, Refused refused)
    : QStyledItemDelegate(parent)
    , cellRule(std::move(cellOf))
    , refusedSay(std::move(refused))
{
}

std::optional<NumberCell> NumberCellDelegate::cellOf(const QModelIndex& index) const
{
    return cellRule ? cellRule(index) : std::nullopt;
}

QWidget* NumberCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    const std::optional<NumberCell> cell = cellOf(index);
    if (!cell) {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        markTextInput(qobject_cast<QLineEdit*>(editor));
        return editor;
    }
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    if (cell->pair) {
        const bool isLength = cell->rule.isLength;
        guardNumberInput(edit, isLength, [isLength](const QString& text) { return pairOnItsWay(text, isLength); });
    } else {
        guardNumberInput(edit, cell->rule.isLength);
    }
    return edit;
}

void NumberCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    const std::optional<NumberCell> cell = cellOf(index);
    if (edit && cell)
        edit->setText(cell->editorText.isEmpty() ? index.data(Qt::EditRole).toString() : cell->editorText);
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void NumberCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    const std::optional<NumberCell> cell = cellOf(index);
    if (!edit || !cell) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // A text left as the cell showed it changes nothing.
    const QString started = cell->editorText.isEmpty() ? index.data(Qt::EditRole).toString() : cell->editorText;
    if (edit->text() == started)
        return;
    QString plain;
    const std::string said = readNumberCell(edit, *cell, &plain);
    if (!said.empty()) {
        if (refusedSay) {
            refusedSay(index, said);
        } else {
            ServicesTrace::bell();
            showStatusMessage(said.c_str());
        }
        return;
    }
    model->setData(index, plain, Qt::EditRole);
}
