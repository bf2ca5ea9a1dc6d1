#pragma once

// Choosing a font or a colour through the number guard.
//
// Qt's own font and colour dialogs read their number fields by their own
// rules: a size of 12.5 typed as 125, 1,5 as 15, 1e3 as 13, 99999 cut to
// 999, with no word. These choosers take a family from a list and the
// numbers in guarded spin boxes, so that a size or a channel typed is the
// number applied, or the dialog says why it was not and stays open.

#include <QColor>
#include <QDialog>
#include <QFont>

#include <optional>

class NumberSpinBox;
class QCheckBox;
class QFontComboBox;
class QLabel;

class FontChooser : public QDialog {
    Q_OBJECT

public:
    explicit FontChooser(const QFont& initial, QWidget* parent = nullptr, const QString& title = QString());

    // The font chosen: the family and the size and style the fields hold.
    QFont selectedFont() const;

    // Sizes a font may be given, in points.
    static constexpr int smallestSize = 1;
    static constexpr int largestSize = 500;

    void accept() override;

    QFontComboBox* family;
    NumberSpinBox* size;
    QCheckBox* bold;
    QCheckBox* italic;
    QLabel* refusal; // why OK did not take the fields

private:
    QFont initialFont;
};

class ColourChooser : public QDialog {
    Q_OBJECT

public:
    explicit ColourChooser(const QColor& initial, QWidget* parent = nullptr, const QString& title = QString());

    QColor selectedColour() const;

    void accept() override;

    NumberSpinBox* red;
    NumberSpinBox* green;
    NumberSpinBox* blue;
    QLabel* swatch;
    QLabel* refusal;

private:
    void showSwatch();
};

// The chooser run modally: the font or colour chosen, none when cancelled.
std::optional<QFont> chooseFont(const QFont& initial, QWidget* parent, const QString& title = QString());
std::optional<QColor> chooseColour(const QColor& initial, QWidget* parent, const QString& title = QString());
