#pragma once

// The program's own window frame for tool windows, image windows, plan
// viewers, bubble views and 3D views on the main window's workspace: a
// coloured title bar with logo, title, minimise and close buttons, a menu,
// and a four-pixel border that resizes the window.
//
// Full size = content size + (8, 28): a 4-pixel border on every side and the
// 20-pixel title bar. The framed object (ParentFunctions) is not owned.

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <vector>

class ParentFunctions;
class QComboBox;
class QGridLayout;
class QMenu;
class BackingFrame;

extern QColor frameColourTable[35];

class PopupButton : public QPushButton {
    Q_OBJECT
public:
    explicit PopupButton(QWidget* parent, const char* name = nullptr);

signals:
    void rightButtonPressed(const QPoint& globalPos);
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The title label; dragging it moves the frame.
class MoveButton : public QLabel {
    Q_OBJECT
public:
    MoveButton(BackingFrame* frame, QWidget* parent);

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    BackingFrame* frame;
    QPoint pressPosition;
    bool dragging = false;
};

// One of the eight border pieces: 0 top-left, 1 top, 2 top-right, 3 left,
// 4 right, 5 bottom-left, 6 bottom, 7 bottom-right.
class BackingFrameHotSpot : public QFrame {
    Q_OBJECT
public:
    BackingFrameHotSpot(BackingFrame* frame, int index, int thickness);
    int getIndex() const { return index; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    BackingFrame* frame;
    int index;
    int thickness;
    QPoint pressPosition;
    bool dragging = false;
};

class BackingFrame : public QFrame {
    Q_OBJECT
public:
    using ChoiceCallback = void (*)(void* data, std::string name);
    using GeometryCallback = void (*)(void* data, int x, int y, int fullWidth, int fullHeight);

    // width and height are the content size; either 0 gives 400 x 300.
    BackingFrame(QWidget* parent, int borderColour, int width, int height);
    ~BackingFrame() override;
    // Set while the frame is destroyed: the window it shows is dismissed
    // then without a question to the user.
    bool isBeingDestroyed() const { return beingDestroyed; }

    using QFrame::setParent;
    // Attaches the object and calls its setUpMenus; when one is attached
    // already, returns it and changes nothing. Returns null on success.
    ParentFunctions* setParent(ParentFunctions* object);
    void nullParent();
    ParentFunctions* getParentObject() const { return object; }

    QMenu* getMenu() const { return menu; }
    // The text (UTF-8) is shown as it stands, markup characters included.
    void setTitle(const char* text);
    // The title as set, without the blank the title bar puts before it.
    QString title() const;
    // x or y below 0 leaves the position.
    void setBorder(int fullWidth, int fullHeight, bool repaintBorder, int x, int y);
    // Maximum content size, used by setBorder (the widget's own maximum
    // size is not set).
    void setMaximumSize(int width, int height);
    void setBorderColour(int index);
    int getBorderColour() const { return borderColour; }
    void resetBorderCursors();
    void showRestored();
    void moveIntoView();
    void activateButton();
    void deActivateButton();

    void setChoices(const std::vector<std::string>& choices, ChoiceCallback callback, void* data,
                    std::string toolTip);
    void setTopIcon(std::string name);
    void setGeometryCallback(void* data, GeometryCallback callback);
    void getPosition(int* x, int* y) const;
    void getSize(int* fullWidth, int* fullHeight) const;

    // The geometry after dragging border piece index (-1: the title, which
    // moves the frame) by (dx, dy).
    static void getNewFrameSize(const BackingFrame* frame, int dx, int dy, int index, int* x,
                                int* y, int* width, int* height);

    bool isMinimised() const { return minimised; }
    bool resizable = true;
    int contentWidth() const { return contentW; }
    int contentHeight() const { return contentH; }
    QFrame* centreArea() const { return centreFrame; }
    QFrame* titleArea() const { return titleFrame; }
    QColor titleColour() const;

    // Dragging by a border piece or the title: outline while moving, the new
    // geometry on release.
    void dragMoved(int index, const QPoint& delta);
    void dragReleased(int index, const QPoint& delta);
    void paintBorderPiece(QWidget* piece, int index);

public slots:
    void showMenu(const QPoint& globalPos);
    void minimiseToggle();
    void dismiss();
    void maximise();
    void comboPicked(int index);
    void activate();
    void f1();
    void f2();
    void f3();
    void f4();
    void f5();
    void f6();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    bool beingDestroyed = false;
    void setTitleColour(const QColor& colour);
    void placeTitleChildren();

    // Takes the place the workspace gives the frame's size, while the frame
    // is new and still where the workspace put it.
    void refitNewPlace();

    int contentW = 400;
    int contentH = 300;
    // The place a new frame was given on the workspace; the frame counts as
    // new until the event loop runs again.
    QPoint newPlace;
    bool placedAsNew = false;
    bool minimised = false;
    int borderColour = 0;
    int maxFullWidth = 0;
    int maxFullHeight = 0;
    bool comboWasShown = false;
    bool inSetBorder = false;
    ParentFunctions* object = nullptr;

    std::vector<std::string> choices;
    ChoiceCallback choiceCallback = nullptr;
    void* choiceData = nullptr;
    GeometryCallback geometryCallback = nullptr;
    void* geometryData = nullptr;
    std::string toolTipText;

    QGridLayout* topLayout = nullptr;
    QFrame* titleFrame = nullptr;
    QFrame* centreFrame = nullptr;
    BackingFrameHotSpot* hotSpots[8] = {};
    PopupButton* logoButton = nullptr;
    PopupButton* titleButton = nullptr;
    QComboBox* titleCombo = nullptr;
    MoveButton* titleLabel = nullptr;
    QPushButton* minimiseButton = nullptr;
    QPushButton* closeButton = nullptr;
    QMenu* menu = nullptr;
};
