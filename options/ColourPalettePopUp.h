#pragma once
// The modal dialog in which the user picks the colour of a model object: a
// fixed standard palette of 70 colours and a custom palette of 10 that the
// user may edit, each drawn with OpenGL, and a strip showing the chosen
// colour. A colour passed in is first replaced by the nearest palette
// colour, so the colour handed back is always a palette colour.

#include <QDialog>
#include <QOpenGLWidget>

#include <cstdint>
#include <string>
#include <vector>

class ColourPalettePopUp;
class QPushButton;

// The caller's record: the object's name (shown in the caption) and its
// colour, each component 0 to 1.
struct ColourRequest {
    ColourRequest() = default;
    // A null name is an empty one.
    ColourRequest(const char* objectName, float red, float green, float blue)
        : name(objectName ? objectName : ""), r(red), g(green), b(blue)
    {
    }
    std::string name;
    float r = 0;
    float g = 0;
    float b = 0;
};

// One palette, or the selection strip (neither palette), of the dialog.
class ColourPaletteView : public QOpenGLWidget {
    Q_OBJECT
public:
    enum Kind { standardPalette, customPalette, selectionStrip };
    ColourPaletteView(ColourPalettePopUp* dialog, Kind kind, QWidget* parent);

    bool isStandard() const { return kind == standardPalette; }
    Kind viewKind() const { return kind; }

protected:
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ColourPalettePopUp* dialog;
    Kind kind;
};

class ColourPalettePopUp : public QDialog {
    Q_OBJECT
public:
    ColourPalettePopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~ColourPalettePopUp() override;

    // count triples of 0 to 255 in rows; a shape that does not divide into
    // rows is refused (logged) and the palette stays as it was.
    void setStandardPalette(int count, const float* rgb, int rows);
    // As setStandardPalette; also selects entry 0.
    void setCustomPalette(int count, const float* rgb, int rows);
    // Selects entry index (standard entries first, then custom ones); an
    // index outside them is logged and ignored.
    void setColour(int index);
    // Selects the entry nearest to the colour: 0, or 1 or 2 when a standard
    // or custom entry lies further than any colour of the unit cube can.
    int setColour(float r, float g, float b);
    // A request colour outside 0 to 1 is reported and taken as mid grey;
    // the caption names the object. 0.
    int setObjectColour(ColourRequest& request);

    // Ask the views to draw again.
    void redrawStandard();
    void redrawCustom();
    void redrawSelection();

    // What a press or double click on a palette view does, at a position in
    // the view's pixels.
    virtual void standardPaletteSelect(const QPoint& p);
    virtual void customPaletteSelect(const QPoint& p);
    virtual void customPaletteEdit(const QPoint& p);

    // The drawing behind the views, in their current GL context.
    void drawPalette(ColourPaletteView::Kind kind, int width, int height);

    const float* currentColour() const { return current; }
    int getSelectedIndex() const { return selectedIndex; }
    int getStandardCount() const { return standardCount; }
    int getCustomCount() const { return customCount; }
    // Entry index of the palettes, standard entries first; null outside.
    const float* entryColour(int index) const;

    ColourPaletteView* standardView = nullptr;
    ColourPaletteView* customView = nullptr;
    ColourPaletteView* selectionView = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    struct Palette {
        std::vector<float> colours; // RGB triples, 0 to 1
        int count = 0;
        int rows = 0;
        int columns = 0;
        std::uint16_t viewSize[2] = {0, 0};
    };
    bool setPalette(Palette& palette, int count, const float* rgb, int rows, const char* where);
    void highlightSelection(int column, int rowFromBottom);
    int paletteIndexAt(const Palette& palette, const QWidget* view, const QPoint& p) const;

    Palette standard;
    Palette custom;
    int standardCount = 0;
    int customCount = 0;
    float current[3] = {0, 0, 0};
    int selectedIndex = 0;
};

// The standard palette as the dialog starts with it: 70 RGB triples of 0 to
// 255, seven rows of ten; its last row is also the first custom palette.
extern const float standardPaletteColours[70 * 3];

// Runs the program's one colour dialog on the request: 0 with the chosen
// palette colour written into it, -1 when cancelled (the request is
// unchanged), -5 when the dialog could not be made.
int colourPalettePromptBox(ColourRequest& request);
// The dialog once colourPalettePromptBox has made it, else null.
ColourPalettePopUp* colourPaletteDialog();
