/*
 * Asks for a length unit and turns the chosen radio button into a scale to metres. One dialog is
 * built at the first prompt, kept between runs and reached through a file-level pointer. Each run
 * sets the dialog up with populateFields, waits in exec and then takes the answer with readFields.
 * The dialog also has a group of whole-number fields for levels, colours and a weight; the prompt
 * function hides that group and uses only the scale.
 */
#include "services/LengthUnitsPopUp.h"

#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <iostream>
#include <new>

namespace {

// The dialog is a child of the main window when there is one, and is then deleted with it. The
// destructor resets this pointer, so a later prompt builds a new dialog instead of using a dead
// one.
LengthUnitsPopUp* theLengthUnitsPopUp = nullptr;

// A float scale widened to double is not equal to the literal: 0.001f becomes about 0.00100000005.
// The tolerance covers that and stays far below the 0.009 between the two smallest scales.
constexpr double scaleTolerance = 0.00001;

QFont weighted(QFont font, int weight)
{
    font.setWeight(weight >= 75 ? QFont::Bold : QFont::Normal);
    return font;
}

} // namespace

LengthUnitsPopUp::LengthUnitsPopUp(QWidget* parent, const char* name, bool modal,
                                   Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "LengthUnitsPopUp"));
    setModal(modal);
    QDialog::setMaximumSize(300, 500);
    setSizeGripEnabled(false);

    mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("LengthUnitsPopUpLayout"));
    mainLayout->setContentsMargins(11, 11, 11, 11);
    mainLayout->setSpacing(6);

    buttonGroup = new QGroupBox(this);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    // The radio buttons are placed by fixed positions, not by a layout, so the box needs a size of
    // its own. The lowest button ends at 89 + 23 = 112, within the 130.
    buttonGroup->setMinimumSize(200, 130);
    buttonGroup->setFont(weighted(buttonGroup->font(), 75));

    auto radio = [this](const char* objectName, int y) {
        auto* button = new QRadioButton(buttonGroup);
        button->setObjectName(QString::fromLatin1(objectName));
        button->setGeometry(21, y, 103, 23);
        // The button inherits the bold font just given to the group box, so it is set back to
        // normal weight.
        button->setFont(weighted(button->font(), 50));
        return button;
    };
    mmRadioButton = radio("mmRadioButton", 31);
    cmRadioButton = radio("cmRadioButton", 60);
    mRadioButton = radio("mRadioButton", 89);
    // Radio buttons with the same parent exclude one another, so checking one is enough to clear
    // the others, here and in populateFields.
    mRadioButton->setChecked(true);
    mainLayout->addWidget(buttonGroup);

    groupBox1 = new QGroupBox(this);
    groupBox1->setObjectName(QStringLiteral("groupBox1"));
    layout5Widget = new QWidget(groupBox1);
    layout5Widget->setObjectName(QStringLiteral("layout5"));
    layout5Widget->setGeometry(3, 5, 190, 158);
    layout5 = new QGridLayout(layout5Widget);
    layout5->setObjectName(QStringLiteral("layout5"));
    layout5->setContentsMargins(11, 11, 11, 11);
    layout5->setSpacing(6);

    // Takes the addresses of the member pointers and fills them, so each row must be made before
    // languageChange and the tab order use its widgets.
    auto row = [this](int r, const char* labelName, const char* editName, QLabel** label,
                      QLineEdit** edit) {
        *label = new QLabel(layout5Widget);
        (*label)->setObjectName(QString::fromLatin1(labelName));
        *edit = new QLineEdit(layout5Widget);
        (*edit)->setObjectName(QString::fromLatin1(editName));
        // Whole numbers, typed through the guard as every number is.
        guardNumberInput(*edit, false);
        layout5->addWidget(*label, r, 0);
        layout5->addWidget(*edit, r, 1);
    };
    row(0, "textLabel1", "editObjectLevel", &textLabel1, &editObjectLevel);
    row(1, "textLabel1_2", "editObjectColour", &textLabel1_2, &editObjectColour);
    row(2, "textLabel1_4", "editObjectWeight", &textLabel1_4, &editObjectWeight);
    row(3, "textLabel1_3", "editCLineLevel", &textLabel1_3, &editCLineLevel);
    row(4, "textLabel1_2_2", "editCLineColour", &textLabel1_2_2, &editCLineColour);
    mainLayout->addWidget(groupBox1);

    // Created without a parent; addLayout below hands it to the main layout. The two expanding
    // spacers keep the button in the middle.
    okLayout = new QHBoxLayout();
    okLayout->setObjectName(QStringLiteral("Layout15"));
    okLayout->setSpacing(6);
    okLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonOk = new QPushButton(this);
    buttonOk->setObjectName(QStringLiteral("buttonOk"));
    buttonOk->setAutoDefault(true);
    // The Enter key clicks the default button, and a click also emits pressed, so the keyboard
    // accepts the dialog too.
    buttonOk->setDefault(true);
    okLayout->addWidget(buttonOk);
    okLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mainLayout->addLayout(okLayout);

    // Must follow the creation of all the widgets, whose texts it sets, and precede the resize,
    // because the minimum size depends on those texts. Called from the constructor, it runs this
    // class's version even for a derived class.
    languageChange();
    resizeAtLeast(222, 379);

    setTabOrder(mRadioButton, editObjectLevel);
    setTabOrder(editObjectLevel, editObjectColour);
    setTabOrder(editObjectColour, editObjectWeight);
    setTabOrder(editObjectWeight, editCLineLevel);
    setTabOrder(editCLineLevel, editCLineColour);
    setTabOrder(editCLineColour, buttonOk);

    // The press, not the click, accepts.
    connect(buttonOk, &QPushButton::pressed, this, &QDialog::accept);
}

LengthUnitsPopUp::~LengthUnitsPopUp()
{
    // Other instances can be made through the public constructor; deleting one of them must not
    // clear the shared pointer.
    if (theLengthUnitsPopUp == this)
        theLengthUnitsPopUp = nullptr;
}

// Takes the larger of the wanted and the minimum size in each direction, so long texts or large
// fonts are not cut off. With 222 x 379 wanted and a hint of 240 x 350 it asks for 240 x 379. The
// maximum size set in the constructor still applies.
void LengthUnitsPopUp::resizeAtLeast(int width, int height)
{
    const QSize hint = minimumSizeHint();
    resize(std::max(width, hint.width()), std::max(height, hint.height()));
}

// Sets the general window and group titles; populateFields replaces both with the import or export
// wording, so it has to run after this.
void LengthUnitsPopUp::languageChange()
{
    setWindowTitle(tr("ASCII Length Units"));
    buttonGroup->setTitle(tr("Interpret ASCII data as"));
    buttonGroup->setToolTip(tr("The length units of the incoming ASCII data."));
    mmRadioButton->setText(tr("millimetres"));
    mRadioButton->setText(tr("metres"));
    cmRadioButton->setText(tr("centimetres"));
    groupBox1->setTitle(QString());
    textLabel1->setText(tr("Object Level"));
    textLabel1_2->setText(tr("Object Colour"));
    textLabel1_4->setText(tr("Object Weight"));
    textLabel1_3->setText(tr("Centreline Level"));
    textLabel1_2_2->setText(tr("Centreline Colour"));
    buttonOk->setText(tr("OK"));
    // setText derives a shortcut from an ampersand in the text, so the shortcut is cleared after
    // it.
    buttonOk->setShortcut(QKeySequence());
}

// Sets button, titles and visible group anew on each call, since the dialog keeps its state from
// the run before. A scale that matches no unit, such as 0.0254, is reported on standard output and
// shown as metres.
int LengthUnitsPopUp::populateFields(float scale, bool isImport, bool showObjectFields)
{
    const double s = scale;
    if (std::fabs(s - 0.001) < scaleTolerance) {
        mmRadioButton->setChecked(true);
    } else if (std::fabs(s - 0.01) < scaleTolerance) {
        cmRadioButton->setChecked(true);
    } else if (std::fabs(s - 1.0) < scaleTolerance) {
        mRadioButton->setChecked(true);
    } else {
        std::cout << "LengthUnitsPopUp::populateFields ==> invalid entry: " << scale
                  << " (setting to metres by default)" << std::endl;
        mRadioButton->setChecked(true);
    }

    if (isImport) {
        setWindowTitle(QString::fromUtf8("Choose Input Scaling"));
        buttonGroup->setTitle(QString::fromUtf8("Imported File Units Are"));
    } else {
        setWindowTitle(QString::fromUtf8("Choose Output Scaling"));
        buttonGroup->setTitle(QString::fromUtf8("Exported File Units Are"));
    }

    if (showObjectFields) {
        groupBox1->show();
        resizeAtLeast(222, 379);
    } else {
        // Hidden before the resize, because a hidden box no longer counts in the layout's minimum
        // size.
        groupBox1->hide();
        resizeAtLeast(220, 195);
    }
    return 1;
}

// Any of the pointers may be null; that value is then skipped.
void LengthUnitsPopUp::readFields(float* scale, int* objectLevel, int* objectColour,
                                  int* objectWeight, int* centrelineLevel, int* centrelineColour)
{
    if (scale) {
        if (mmRadioButton->isChecked())
            *scale = 0.001f;
        else if (cmRadioButton->isChecked())
            *scale = 0.01f;
        else
            *scale = 1.0f;
    }
    const struct {
        QLineEdit* edit;
        int* result;
    } fields[] = {{editObjectLevel, objectLevel},
                  {editObjectColour, objectColour},
                  {editObjectWeight, objectWeight},
                  {editCLineLevel, centrelineLevel},
                  {editCLineColour, centrelineColour}};
    for (const auto& field : fields) {
        if (field.edit->text().isEmpty() || !field.result)
            continue;
        // A text that is no whole number (1,5, 12.9) leaves the result as it
        // was, as an empty one does, rather than a number made of its digits.
        double value = 0;
        // The bounds are those of int because the value is cast to int below. An empty answer from
        // readNumberField counts as success.
        const NumberFieldRule rule{field.edit->objectName().toStdString(), false, double(INT_MIN), double(INT_MAX),
                                   NumberGuardLimits::Exact, std::string(), true};
        if (readNumberField(field.edit, rule, &value).empty())
            *field.result = static_cast<int>(value);
    }
}

int lengthUnitsPromptBox(float* scale, bool isImport)
{
    if (!theLengthUnitsPopUp) {
        try {
            // Built as non-modal, but exec below makes it modal while it runs.
            theLengthUnitsPopUp = new LengthUnitsPopUp(getMainWindow(), nullptr, false);
        } catch (const std::bad_alloc&) {
            theLengthUnitsPopUp = nullptr;
        }
        if (!theLengthUnitsPopUp) {
            reportOutOfMemory();
            return -2;
        }
    }
    LengthUnitsPopUp* dialog = theLengthUnitsPopUp;
    // A null scale starts the dialog at metres.
    dialog->populateFields(scale ? *scale : 1.0f, isImport, false);
    const int answer = dialog->exec();
    int objectLevel = 0, objectColour = 0, objectWeight = 0, centrelineLevel = 0,
        centrelineColour = 0;
    float chosen = 1.0f;
    dialog->readFields(&chosen, &objectLevel, &objectColour, &objectWeight, &centrelineLevel,
                       &centrelineColour);
    // Stored whatever the answer was, so callers must look at the return value before they use the
    // scale.
    if (scale)
        *scale = chosen;
    return answer == QDialog::Accepted ? 0 : -1;
}
