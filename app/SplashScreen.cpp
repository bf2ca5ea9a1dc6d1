/*
 * Composes the splash picture and notes clicks on its window. The picture is finished off-screen
 * first: a compiled-in image or a plain fallback, then the version line, then perhaps the emblem.
 * The window takes it ready-made and adds just a flag for code that waits.
 */
#include "app/SplashScreen.h"

#include "app/EmbeddedImages.h"

#include <QPainter>
#include <QThread>

SplashScreen* splashScreen = nullptr;

SplashScreen::SplashScreen(const QPixmap& picture, Qt::WindowFlags flags)
    : QSplashScreen(picture, flags)
{
}

void SplashScreen::mousePressEvent(QMouseEvent* event)
{
    // The base handler hides the splash, so this flag is what still tells of the press afterwards.
    clicked = true;
    QSplashScreen::mousePressEvent(event);
}

QPixmap* buildSplashPixmap(const std::string& title, const std::string& versionText, bool emblem)
{
    const QString versionLine = QStringLiteral("v") + QString::fromStdString(versionText);
    const char* imageName = title == "Orv Viewer Lite" ? "ORV_ViewerLite_splash.png" : "ORVSplash.png";
    auto* picture = new QPixmap;
    picture->loadFromData(embeddedImageBytes(imageName), "PNG");
    // Data that fails to load leaves a null pixmap, whose width is 0.
    const bool framed = picture->width() == 0;
    if (framed) {
        *picture = QPixmap(400, 300);
        picture->fill(Qt::white);
    }

    QPainter painter(picture);
    if (framed) {
        painter.setPen(Qt::black);
        painter.drawLine(0, 0, 0, 299);
        painter.drawLine(0, 0, 399, 0);
        painter.drawLine(399, 0, 399, 299);
        painter.drawLine(0, 299, 399, 299);
    }
    QFont font(QStringLiteral("Helvetica"), 11, QFont::DemiBold, false);
    painter.setFont(font);
    painter.setPen(QColor(152, 32, 30));
    // Measured, not drawn: where the line would go in the lower band.
    const QRect bounds
        = painter.boundingRect(QRect(QPoint(0, 200), QPoint(399, 299)), Qt::AlignLeft | Qt::AlignTop, versionLine);
    // With a 400 x 300 picture and text 50 pixels wide, right minus left is 49: x is 345, the
    // baseline 262.
    painter.drawText(picture->width() - (bounds.right() - bounds.left()) - 6, picture->height() - 38, versionLine);
    if (emblem)
        painter.drawPixmap(picture->width() / 2 - 20, 205, QPixmap(splashEmblem));
    painter.end();
    return picture;
}

// A negative ms would turn into a huge unsigned wait, so it counts as 0.
void sleepMilliseconds(int ms) { QThread::msleep(static_cast<unsigned long>(ms > 0 ? ms : 0)); }
