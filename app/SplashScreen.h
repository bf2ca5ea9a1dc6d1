#pragma once
// The splash picture shown while the program starts, and again by the about
// command until the user clicks it.

#include <QSplashScreen>

#include <string>

class SplashScreen : public QSplashScreen {
public:
    SplashScreen(const QPixmap& picture, Qt::WindowFlags flags);

    // Set by the first mouse press; the about command waits for it.
    bool clicked = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The splash picture of the title with the version line "v" + versionText
// near its bottom right corner; with emblem, the emblem drawn below its
// middle. A title without a compiled-in picture gets a white 400 x 300
// picture with a black frame. The caller owns the result.
QPixmap* buildSplashPixmap(const std::string& title, const std::string& versionText, bool emblem);

// The 40 x 28 emblem of the about picture.
extern const char* const splashEmblem[];

// The splash shown during start-up; null once start-up is over.
extern SplashScreen* splashScreen;

// Suspends the GUI thread for ms milliseconds.
void sleepMilliseconds(int ms);
