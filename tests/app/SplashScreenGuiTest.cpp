/*
 * Tests the start-up picture, the images compiled into the program and the choice of a preferred
 * font. The splash tests render to a QImage and probe pixels, finding the version text by its
 * colour, so they bound where it lands without comparing whole pictures. The font test reads both
 * the returned code and the text sent to the trace stream, which is shared state and is put back
 * at the end.
 */
#include "app/EmbeddedImages.h"
#include "app/PreferredFont.h"
#include "app/SplashScreen.h"
#include "math/Trace.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include <memory>
#include <sstream>

namespace {

// Pure red blended half and half with white, about (255, 127, 127), fails the green and blue
// limits, so faint glyph edges over white are not counted.
bool isVersionRed(QRgb pixel) { return qRed(pixel) > 100 && qGreen(pixel) < 110 && qBlue(pixel) < 110; }

// The columns in rows [top, bottom] holding the version text's red.
QRect redArea(const QImage& image, int top, int bottom)
{
    // A default QRect is null, and uniting it with the first hit gives that pixel alone. With no
    // hit it stays empty, which the callers assert against before reading its edges. right() and
    // bottom() are the last red column and row themselves.
    QRect area;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isVersionRed(image.pixel(x, y)))
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

TEST(Splash, CompiledInPictureCarriesTheVersionBottomRight)
{
    std::unique_ptr<QPixmap> picture(buildSplashPixmap("Orv Viewer Lite", "0.1.0.0", false));
    ASSERT_EQ(picture->size(), QSize(400, 300));
    const QImage image = picture->toImage();
    EXPECT_NE(QColor(image.pixel(200, 150)), QColor(Qt::white)); // the picture, not the blank one
    const QRect version = redArea(image, 240, 270);
    ASSERT_FALSE(version.isEmpty());
    EXPECT_GE(version.right(), 385);
    EXPECT_LE(version.right(), 396);
    EXPECT_LE(version.bottom(), 265);
}

TEST(Splash, OtherTitlesGetAFramedWhitePicture)
{
    std::unique_ptr<QPixmap> picture(buildSplashPixmap("Another Title", "", false));
    ASSERT_EQ(picture->size(), QSize(400, 300));
    const QImage image = picture->toImage();
    // The fifth point, halfway down the left edge, tells a drawn frame from four marked corners.
    for (const QPoint corner : { QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(399, 299), QPoint(0, 150) })
        EXPECT_EQ(QColor(image.pixel(corner)), QColor(Qt::black)) << corner.x() << "," << corner.y();
    EXPECT_EQ(QColor(image.pixel(200, 100)), QColor(Qt::white));
    // "v" alone, ending about five pixels from the right, on baseline 262.
    const QRect version = redArea(image, 230, 280);
    ASSERT_FALSE(version.isEmpty());
    EXPECT_GE(version.right(), 388);
    EXPECT_LE(version.right(), 396);
    EXPECT_LE(version.bottom(), 263);
    EXPECT_GE(version.bottom(), 258);
    EXPECT_LT(version.width(), 15);

    std::unique_ptr<QPixmap> withEmblem(buildSplashPixmap("Another Title", "", true));
    const QImage emblem = withEmblem->toImage();
    // The emblem covers columns 180 to 219, so x = 190 falls inside it and x = 175 is five columns
    // to its left.
    EXPECT_NE(QColor(emblem.pixel(190, 215)), QColor(Qt::white)); // emblem at (180, 205), 40 x 28
    EXPECT_EQ(QColor(emblem.pixel(175, 215)), QColor(Qt::white));
}

TEST(Splash, ClickIsRecorded)
{
    SplashScreen splash(QPixmap(40, 30), Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(splash.clicked);
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the flag can be read without running an
    // event loop or showing the splash.
    QApplication::sendEvent(&splash, &press);
    EXPECT_TRUE(splash.clicked);
}

TEST(EmbeddedImages, LookedUpByExactNameAndKept)
{
    // The name list ends with a null pointer.
    for (const char* const* name = embeddedImageNames; *name; ++name) {
        QPixmap picture;
        EXPECT_TRUE(picture.loadFromData(embeddedImageBytes(*name), "PNG")) << *name;
        EXPECT_GT(picture.width(), 0) << *name;
    }
    const QByteArray& first = embeddedImageBytes("logo.png");
    const QByteArray& second = embeddedImageBytes("logo.png");
    // Equal addresses show that both lookups return the same stored array.
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(embeddedImageBytes("LOGO.PNG").isEmpty());
    EXPECT_TRUE(embeddedImageBytes("ORVSplash.png").isEmpty());
    EXPECT_TRUE(embeddedImageBytes(nullptr).isEmpty());
}

TEST(PreferredFont, ListOrderWinsOverSystemOrder)
{
    std::ostringstream log;
    setLogStream(&log);
    QFont font;
    // Returns 0 when a listed family is taken and 1 when it falls back to Helvetica. Times wins
    // although it comes last here.
    EXPECT_EQ(choosePreferredFont(QStringList { "DejaVu Sans", "Arial", "Times" }, font, 11), 0);
    EXPECT_EQ(font.family(), QStringLiteral("Times"));
    EXPECT_EQ(font.pointSize(), 11);
    EXPECT_NE(log.str().find("Smoothly scalable font 2 = Arial\n"), std::string::npos);
    EXPECT_NE(log.str().find("We have a total of 3 scalable fonts to pick from.\n"), std::string::npos);
    EXPECT_NE(log.str().find("MATCH!! : Times; "), std::string::npos);

    // Emptied so that the next search can match only text from the second call.
    log.str("");
    EXPECT_EQ(choosePreferredFont(QStringList { "DejaVu Sans" }, font, 8), 1);
    EXPECT_EQ(font.family(), QStringLiteral("Helvetica"));
    EXPECT_EQ(font.pointSize(), 8);
    EXPECT_NE(log.str().find("COULD NOT FIND ANY OF OUR PREFERRED FONTS"), std::string::npos);
    // The stream is a local, so the trace must let go of it before the test returns. The checks
    // above are EXPECTs, so a failed one still reaches this line.
    setLogStream(nullptr);
}
