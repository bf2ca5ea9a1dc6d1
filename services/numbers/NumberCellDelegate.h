#pragma once

// The editor of an item view's cells edited in place. A cell that takes a
// number gets a guarded edit (NumberGuard.h), and its text is read by
// the cell's rule when the edit is finished, by Return, Tab or a click
// elsewhere: a number taken is written into the cell in a plain form (digits
// and ".", "640x480" for a pair) for the view to act on as on any edit; a
// text refused is said (by default on the status line, with the bell) and
// the cell keeps its value. Escape leaves the cell as it was. Any other cell
// gets the view's usual editor, marked as taking text.

#include "services/numbers/NumberFieldRule.h"

#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
struct NumberGuardSettings;

// What a cell takes: a number by the rule, or two with an "x" between them
// (a width and a height, "640x480"), each by the rule.
struct NumberCell {
    NumberFieldRule rule;
    bool pair = false;
    // The text the editor starts with, where the cell shows more than its
    // number ("0.01_1"); empty: the cell's own.
    QString editorText = QString();
};

class NumberCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using CellOf = std::function<std::optional<NumberCell>(const QModelIndex&)>;
    using Refused = std::function<void(const QModelIndex&, const std::string& said)>;

    NumberCellDelegate(QObject* parent, CellOf cellOf, Refused refused = nullptr);

    std::optional<NumberCell> cellOf(const QModelIndex& index) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    CellOf cellRule;
    Refused refusedSay;
};

// Reads the edit's text by the cell: "" and the text to write into the cell
// when it is taken, else what is said of it.
std::string readNumberCell(QLineEdit* edit, const NumberCell& cell, QString* plain);

// The same on a text read with the settings given: values gets the number,
// or the pair's two.
std::string readNumberCellText(const QString& text, const NumberCell& cell, const NumberGuardSettings& settings,
                               double values[2]);

// A number as a cell writes it: the shortest digits that give it back,
// without an exponent or a separator of thousands.
QString plainNumberText(double value);
