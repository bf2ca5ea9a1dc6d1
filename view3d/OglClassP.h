#pragma once
// The GL widget of a 3D view. It paints its owner's frame and turns mouse,
// wheel and key input into the owner's navigation: rotation and translation
// in the two navigation styles ("Classic" and "Wheel"), clipping changes,
// area capture, click-to-centre and the demo orbit. The modal pick filters
// recognise it by its class name "OglClassP" and let its events through.
//
// Keys are kept in the old numbering of the key-code table (Shift 0x1020,
// Control 0x1021, Alt 0x1023, F8 0x1037 ...), which is what the operations
// that read the held and pending keys compare with.

#include <QOpenGLWidget>
#include <QSurfaceFormat>

class OglClass;

// The format of every GL widget of the views: a compatibility 2.1 context
// with depth and an alpha channel, double buffered.
QSurfaceFormat oglDefaultFormat();
// Makes oglDefaultFormat the application's default (start-up does this).
void setOglDefaultFormat();

class OglClassP : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit OglClassP(QWidget* parent, OglClass* owner = nullptr);
    ~OglClassP() override;

    OglClass* getOwner() const { return owner; }
    void setOwner(OglClass* view) { owner = view; }
    void setModalPickActive(bool on);

    int getWidth() const { return glWidth; }
    int getHeight() const { return glHeight; }
    int getPreviousX() const { return previousX; }
    int getPreviousY() const { return previousY; }
    int getCurrentX() const { return currentX; }
    int getCurrentY() const { return currentY; }
    void setPreviousPosition(int x, int y)
    {
        previousX = x;
        previousY = y;
    }
    void setCurrentPosition(int x, int y)
    {
        currentX = x;
        currentY = y;
    }
    int getKeyHeld() const { return keyHeld; }
    int getPendingKey() const { return pendingKey; }
    void setPendingKey(int key) { pendingKey = key; }
    int getClickToCentre() const { return clickToCentre; }
    void setClickToCentre(int on) { clickToCentre = on; }
    int getButtonHeld() const { return buttonHeld; }
    int getGlInitialised() const { return glInitialised; }
    int getNavigationStyle() const { return navigationStyle; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    // The navigation style from the options: 0 "Classic", 1 "Wheel".
    static int optionNavigationStyle();
    void pressInAreaCapture(int button, int x, int y);
    void translateByDrag(int button);
    void rotateByDrag(int button);

    int glWidth = 100;
    int glHeight = 100;
    int previousX = 0;
    int previousY = 0;
    int currentX = 0;
    int currentY = 0;
    int keyHeld = 0;
    int pendingKey = 0;
    int clickToCentre = 0;
    int buttonHeld = 0;
    int glInitialised = 0;
    OglClass* owner;
    int navigationStyle = 0;

    friend class OglClass;
};
