/*
 * Lets the user mix a colour on three percent sliders and hands it back as components from 0 to 1.
 * A slider move goes through its slot to componentChanged, which writes the field and
 * currentColour and asks the strip to repaint; the strip reads currentColour straight from the
 * dialog. customColourPromptBox keeps one dialog between calls, loads the caller's colour before
 * each run and copies the result out only on acceptance.
 */
#include "options/CustomColourPopUp.h"

#include "options/ColourSliders.h"

#include "math/Strings.h"
#include "options/PromptBox.h"
#include "services/Messages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <GL/gl.h>

#include <iostream>
#include <new>

namespace {

// Watched: the dialog goes with the parent it was made on.
QPointer<CustomColourPopUp> customColourSingleton;

} // namespace

CustomColourView::CustomColourView(CustomColourPopUp* owner, QWidget* parent) : QOpenGLWidget(parent), dialog(owner)
{
}

// Qt calls this with the view's GL context already current, some time after update() has asked for
// a repaint.
void CustomColourView::paintGL()
{
    const float* c = dialog->currentColour;
    glClearColor(c[0], c[1], c[2], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

CustomColourPopUp::CustomColourPopUp(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "CustomColourPopUp"));
    setModal(modal);
    setWindowTitle(tr("Custom Colours Editor"));
    resize(300, 260);
    setMaximumSize(300, 260);
    setSizeGripEnabled(false);

    auto* group = new QGroupBox(tr("Colour Components"), this);
    group->setToolTip(tr("The RGB colour components of the custom colour (0 to 100)."));
    auto* grid = new QGridLayout(group);
    // The context has to be the class name, which tr() uses too, so that the row labels are looked
    // up together with the dialog's other texts.
    const ColourSliderRows rows = addColourSliderRows(group, grid, "CustomColourPopUp");
    ligRedSlider = rows.sliders[0];
    ligGreenSlider = rows.sliders[1];
    ligBlueSlider = rows.sliders[2];
    redIntensityTextField = rows.fields[0];
    greenIntensityTextField = rows.fields[1];
    blueIntensityTextField = rows.fields[2];

    cusColDlgOGL = new CustomColourView(this, this);
    cusColDlgOGL->setObjectName(QStringLiteral("cusColDlgOGL"));
    cusColDlgOGL->setMinimumHeight(40);

    okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(cusColDlgOGL, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Connected only once the fields and the strip exist, because the slots write to them. The
    // sliders' starting value of 50 sends no signal here; currentColour's defaults of 0.5 already
    // agree with it.
    connect(ligRedSlider, &QSlider::valueChanged, this, &CustomColourPopUp::redValueChanged);
    connect(ligGreenSlider, &QSlider::valueChanged, this, &CustomColourPopUp::greenValueChanged);
    connect(ligBlueSlider, &QSlider::valueChanged, this, &CustomColourPopUp::blueValueChanged);
}

void CustomColourPopUp::componentChanged(int component, int value, QLineEdit* field)
{
    field->setText(QString::number(value));
    currentColour[component] = static_cast<float>(value) * 0.01f;
    cusColDlgOGL->update();
}

void CustomColourPopUp::redValueChanged(int value)
{
    componentChanged(0, value, redIntensityTextField);
}

void CustomColourPopUp::greenValueChanged(int value)
{
    componentChanged(1, value, greenIntensityTextField);
}

void CustomColourPopUp::blueValueChanged(int value)
{
    componentChanged(2, value, blueIntensityTextField);
}

int CustomColourPopUp::setCustomColour(const float rgb[3])
{
    const char* const messages[3] = {"INVALID red component = %f (resetting to 0.5)",
                                     "INVALID green component = %f (resetting to 0.5)",
                                     "INVALID blue component = %f (resetting to 0.5)"};
    QSlider* sliders[3] = {ligRedSlider, ligGreenSlider, ligBlueSlider};
    QLineEdit* fields[3] = {redIntensityTextField, greenIntensityTextField, blueIntensityTextField};
    for (int i = 0; i < 3; ++i) {
        float value = rgb[i];
        // The negated range test also catches NaN, which fails both comparisons.
        if (!(value >= 0.0f && value <= 1.0f)) {
            showStatusMessage(formatMessage(messages[i], value));
            value = 0.5f;
        }
        // Whole percent, cut towards zero: a single-precision 0.45 lies just
        // below 45 percent.
        sliders[i]->setValue(static_cast<int>(static_cast<double>(value) * 100.0));
    }
    // setValue signals only a changed value, so a slider already in place would leave its field
    // and component untouched; both are therefore written here for all three.
    for (int i = 0; i < 3; ++i) {
        fields[i]->setText(QString::number(sliders[i]->value()));
        currentColour[i] = static_cast<float>(sliders[i]->value()) * 0.01f;
    }
    cusColDlgOGL->update();
    return 0;
}

CustomColourPopUp* customColourDialog()
{
    return customColourSingleton.data();
}

int customColourPromptBox(QWidget* parent, float rgb[3])
{
    // The pointer is null before the first call and again once the parent has destroyed the
    // dialog; a new one is then made on this call's parent. While a dialog lives, parent is
    // ignored.
    if (!customColourSingleton) {
        auto* made = new (std::nothrow) CustomColourPopUp(parent, "quill", true);
        if (!made) {
            std::cout << "customColourPromptBox" << promptOutOfMemoryLine << std::endl;
            return promptNoMemory;
        }
        customColourSingleton = made;
    }
    CustomColourPopUp* dialog = customColourSingleton.data();
    dialog->setCustomColour(rgb);
    if (dialog->exec() != QDialog::Accepted)
        return promptCancelled;
    // The caller gets whole percents even if no slider was moved: 0.455 comes back as 0.45.
    for (int i = 0; i < 3; ++i)
        rgb[i] = dialog->currentColour[i];
    return promptAccepted;
}
