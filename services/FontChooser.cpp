// A font and a colour chosen with their numbers typed through the guard.
#include "services/FontChooser.h"

#include "services/Messages.h"
#include "services/numbers/NumberGuard.h"
#include "services/numbers/NumberSpinBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The OK and Cancel buttons of a chooser, and the line that says why OK
// did not take the fields.
QLabel* finishChooser(QDialog* dialog, QVBoxLayout* layout)
{
    auto* refusal = new QLabel(dialog);
    refusal->setObjectName(QStringLiteral("refusal"));
    refusal->setWordWrap(true);
    refusal->hide();
    layout->addWidget(refusal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return refusal;
}

NumberSpinBox* numberBox(QWidget* parent, const char* objectName, const char* name, const char* units, int lowest,
                         int highest, int value)
{
    auto* box = new NumberSpinBox(parent, name, units);
    box->setObjectName(QLatin1String(objectName));
    box->setRange(lowest, highest);
    box->setValue(value);
    return box;
}

// Takes what each box holds typed, as Return would: true when every one
// holds a number it takes; else the first refusal is shown in the dialog
// (each box has said its own on the status line).
bool takeAll(const std::vector<NumberSpinBox*>& boxes, QLabel* refusal)
{
    std::string why;
    for (NumberSpinBox* box : boxes) {
        const std::string refused = box->refusal();
        if (!box->takeTyped() && why.empty())
            why = refused;
    }
    refusal->setText(QString::fromStdString(why));
    refusal->setVisible(!why.empty());
    return why.empty();
}

// Return in a box whose text it cannot take says why in the chooser and
// goes no further (the box would show its value again and the chooser take
// that); leaving such a box by Tab or a click says why there as well.
class TypedNumbersWatch final : public QObject {
public:
    TypedNumbersWatch(QDialog* dialog, std::vector<NumberSpinBox*> watched, QLabel* said)
        : QObject(dialog)
        , boxes(std::move(watched))
        , refusal(said)
    {
        for (NumberSpinBox* box : boxes) {
            box->installEventFilter(this);
            if (QLineEdit* edit = box->findChild<QLineEdit*>())
                edit->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !takeAll(boxes, refusal))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            for (NumberSpinBox* box : boxes)
                if (box == watched || box->isAncestorOf(qobject_cast<QWidget*>(watched))) {
                    const std::string why = box->refusal();
                    if (!why.empty()) {
                        refusal->setText(QString::fromStdString(why));
                        refusal->show();
                    }
                }
        }
        return false;
    }

private:
    std::vector<NumberSpinBox*> boxes;
    QLabel* refusal;
};

} // namespace

FontChooser::FontChooser(const QFont& initial, QWidget* parent, const QString& title)
    : QDialog(parent)
    , initialFont(initial)
{
    setObjectName(QStringLiteral("fontChooser"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Font") : title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    family = new QFontComboBox(this);
    family->setObjectName(QStringLiteral("family"));
    family->setCurrentFont(initial);
    // A family's name is text, typed to find it in the list.
    if (QLineEdit* typed = family->lineEdit())
        markTextInput(typed);
    form->addRow(QStringLiteral("Family"), family);
    const int points = initial.pointSize() > 0 ? initial.pointSize() : 10;
    size = numberBox(this, "size", "Size", "points", smallestSize, largestSize,
                     std::min(std::max(points, smallestSize), largestSize));
    form->addRow(QStringLiteral("Size"), size);
    bold = new QCheckBox(QStringLiteral("Bold"), this);
    bold->setObjectName(QStringLiteral("bold"));
    bold->setChecked(initial.weight() >= QFont::DemiBold);
    form->addRow(QString(), bold);
    italic = new QCheckBox(QStringLiteral("Italic"), this);
    italic->setObjectName(QStringLiteral("italic"));
    italic->setChecked(initial.italic());
    form->addRow(QString(), italic);
    refusal = finishChooser(this, layout);
    new TypedNumbersWatch(this, {size}, refusal);
}

QFont FontChooser::selectedFont() const
{
    QFont font = initialFont;
    font.setFamily(family->currentFont().family());
    font.setPointSize(size->value());
    // A weight the box did not change stays as it was (light, black).
    if (bold->isChecked() != (initialFont.weight() >= QFont::DemiBold))
        font.setWeight(bold->isChecked() ? QFont::Bold : QFont::Normal);
    font.setItalic(italic->isChecked());
    return font;
}

void FontChooser::accept()
{
    if (takeAll({size}, refusal))
        QDialog::accept();
}

ColourChooser::ColourChooser(const QColor& initial, QWidget* parent, const QString& title)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("colourChooser"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Colour") : title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const QColor start = initial.isValid() ? initial : QColor(Qt::black);
    red = numberBox(this, "red", "Red", "", 0, 255, start.red());
    green = numberBox(this, "green", "Green", "", 0, 255, start.green());
    blue = numberBox(this, "blue", "Blue", "", 0, 255, start.blue());
    form->addRow(QStringLiteral("Red"), red);
    form->addRow(QStringLiteral("Green"), green);
    form->addRow(QStringLiteral("Blue"), blue);
    swatch = new QLabel(this);
    swatch->setObjectName(QStringLiteral("swatch"));
    swatch->setMinimumSize(48, 24);
    swatch->setAutoFillBackground(true);
    form->addRow(QStringLiteral("Colour"), swatch);
    for (NumberSpinBox* box : {red, green, blue})
        connect(box, &QSpinBox::valueChanged, this, [this] { showSwatch(); });
    showSwatch();
    refusal = finishChooser(this, layout);
    new TypedNumbersWatch(this, {red, green, blue}, refusal);
}

QColor ColourChooser::selectedColour() const { return QColor(red->value(), green->value(), blue->value()); }

void ColourChooser::showSwatch()
{
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, selectedColour());
    swatch->setPalette(palette);
}

void ColourChooser::accept()
{
    if (takeAll({red, green, blue}, refusal))
        QDialog::accept();
}

std::optional<QFont> chooseFont(const QFont& initial, QWidget* parent, const QString& title)
{
    FontChooser chooser(initial, parent, title);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.selectedFont();
}

std::optional<QColor> chooseColour(const QColor& initial, QWidget* parent, const QString& title)
{
    ColourChooser chooser(initial, parent, title);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.selectedColour();
}
