#pragma once
// The three rows "Red", "Green" and "Blue" of a colour group: a horizontal
// slider of whole percent (0 to 100, 50 at first, ticks above every 10), a
// read-only field showing its value and the label "%". The custom colour
// dialog and the Lighting page of the 3D options window use them.

class QGridLayout;
class QLineEdit;
class QSlider;
class QWidget;

struct ColourSliderRows {
    QSlider* sliders[3] = {};
    QLineEdit* fields[3] = {};
};

// Adds the rows to grid (rows 0 to 2) inside group; the widgets take the
// object names ligRedSlider ... and redIntensityTextField ..., the labels are
// translated in the dialog's context.
ColourSliderRows addColourSliderRows(QWidget* group, QGridLayout* grid, const char* context);
