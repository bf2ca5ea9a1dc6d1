/*
 * Builds three rows of label, slider, read-only field and percent sign in the caller's grid and
 * returns the sliders and fields in the order red, green, blue. Nothing is connected here, so the
 * caller has to keep each field in step with its slider.
 */
#include "options/ColourSliders.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

ColourSliderRows addColourSliderRows(QWidget* group, QGridLayout* grid, const char* context)
{
    const char* const labels[3] = {"Red", "Green", "Blue"};
    const char* const sliderNames[3] = {"ligRedSlider", "ligGreenSlider", "ligBlueSlider"};
    const char* const fieldNames[3] = {"redIntensityTextField", "greenIntensityTextField", "blueIntensityTextField"};
    ColourSliderRows rows;
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QCoreApplication::translate(context, labels[i]), group);
        grid->addWidget(label, i, 0);
        QSlider* slider = new QSlider(Qt::Horizontal, group);
        slider->setObjectName(QString::fromLatin1(sliderNames[i]));
        slider->setRange(0, 100);
        slider->setValue(50);
        slider->setTickPosition(QSlider::TicksAbove);
        slider->setTickInterval(10);
        grid->addWidget(slider, i, 1);
        // Has to match the slider's starting value of 50, since no signal carries that value into
        // the field.
        QLineEdit* field = new QLineEdit(QStringLiteral("50"), group);
        field->setObjectName(QString::fromLatin1(fieldNames[i]));
        field->setReadOnly(true);
        field->setMaximumWidth(40);
        grid->addWidget(field, i, 2);
        grid->addWidget(new QLabel(QStringLiteral("%"), group), i, 3);
        rows.sliders[i] = slider;
        rows.fields[i] = field;
    }
    return rows;
}
