// The palettes and the selection strip as OpenGL draws them, read back
// from each view's framebuffer on the test's X server.
#include "options/ColourPalettePopUp.h"
#include "options/CustomColourPopUp.h"

#include "options/OptionsFixture.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSlider>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Takes the middle of a cell in whole numbers: the odd factor over twice the count is the half-way
// point. In an image 300 wide with 10 columns, column 5 gives 11 * 300 / 20 = 165, midway between
// 150 and 180. Columns and rows count from 0.
QColor cellCentre(const QImage& image, int columns, int rows, int column, int row)
{
    const int x = (2 * column + 1) * image.width() / (2 * columns);
    const int y = (2 * row + 1) * image.height() / (2 * rows);
    return image.pixelColor(x, y);
}

// A channel may be off by 1, which leaves room for rounding between float colours and 8-bit
// pixels. The label names the cell in a failure, since the line reported is the same for each
// call.
void expectColour(const QColor& seen, int r, int g, int b, const char* where)
{
    EXPECT_NEAR(seen.red(), r, 1) << where;
    EXPECT_NEAR(seen.green(), g, 1) << where;
    EXPECT_NEAR(seen.blue(), b, 1) << where;
}

// Runs action on the next modal dialog of the class T, from inside its
// event loop.
template <class T>
void answerNextDialog(std::function<void(T*)> action, int triesLeft = 12000)
{
    // Has to be armed before the call that opens the dialog, because that call blocks until the
    // dialog closes and the timer fires inside its event loop. With 10 ms between tries, 12000
    // retries wait about two minutes.
    QTimer::singleShot(10, [action, triesLeft] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // A dialog of another class, or one that is not visible yet, counts as not there and is
        // looked for again. When the tries run out the action is dropped without a failure of its
        // own.
        if (!dialog || !dialog->isVisible()) {
            if (triesLeft > 0)
                answerNextDialog<T>(action, triesLeft - 1);
            return;
        }
        action(dialog);
    });
}

} // namespace

TEST(ColourPaletteGl, SwatchesShowTheTableAndTheSelection)
{
    ColourPalettePopUp dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, orvtest::kWaitMilliseconds));
    // Indices run along the rows, ten to a row: 65 is row 6, column 5 counted from 0, the cell
    // labelled F7 below.
    dialog.setColour(65);
    QApplication::processEvents();

    const QImage standard = dialog.standardView->grabFramebuffer();
    ASSERT_FALSE(standard.isNull());
    expectColour(cellCentre(standard, 10, 7, 0, 0), 255, 0, 0, "A1");
    expectColour(cellCentre(standard, 10, 7, 3, 0), 189, 46, 0, "D1");
    expectColour(cellCentre(standard, 10, 7, 9, 3), 0, 25, 104, "J4");
    expectColour(cellCentre(standard, 10, 7, 9, 6), 0, 0, 0, "J7");
    expectColour(cellCentre(standard, 10, 7, 4, 6), 190, 190, 190, "E7");

    // The selected cell (F7) keeps its colour inside a dashed frame of black
    // and white.
    expectColour(cellCentre(standard, 10, 7, 5, 6), 130, 130, 130, "F7");
    const int cellWidth = standard.width() / 10;
    const int cellHeight = standard.height() / 7;
    const int frameY = 6 * cellHeight + cellHeight / 20 + 1;
    int black = 0, white = 0;
    // A tenth of the cell is left out at either end, which keeps the neighbouring cells out of the
    // count.
    for (int x = 5 * cellWidth + cellWidth / 10; x < 6 * cellWidth - cellWidth / 10; ++x) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = standard.pixelColor(x, frameY + dy);
            // The margins of 20 let slightly blended dash pixels count. The cell's own grey of 130
            // is neither black nor white, so a cell without a frame would leave both counts at 0.
            if (c.red() < 20 && c.green() < 20 && c.blue() < 20)
                ++black;
            if (c.red() > 235 && c.green() > 235 && c.blue() > 235)
                ++white;
        }
    }
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);

    const QImage custom = dialog.customView->grabFramebuffer();
    expectColour(cellCentre(custom, 10, 1, 0, 0), 255, 0, 0, "custom 1");
    expectColour(cellCentre(custom, 10, 1, 3, 0), 255, 255, 255, "custom 4");

    const QImage strip = dialog.selectionView->grabFramebuffer();
    expectColour(strip.pixelColor(strip.width() / 2, strip.height() / 2), 130, 130, 130, "selection");
}

TEST(CustomColourGl, PreviewFollowsTheSliders)
{
    CustomColourPopUp dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, orvtest::kWaitMilliseconds));
    const float rgb[3] = {0.2f, 0.4f, 0.6f};
    dialog.setCustomColour(rgb);
    // Moving one slider changes red alone: 100 percent gives 255, while 0.4 and 0.6 stay at 102
    // and 153.
    dialog.ligRedSlider->setValue(100);
    QApplication::processEvents();
    const QImage preview = dialog.cusColDlgOGL->grabFramebuffer();
    ASSERT_FALSE(preview.isNull());
    expectColour(preview.pixelColor(preview.width() / 2, preview.height() / 2), 255, 102, 153, "preview");
}

// The prompts run their dialogs modally; shown, they need OpenGL.
TEST(ColourPaletteGl, PromptHandsBackThePaletteColourOrNothing)
{
    OptionsFixture options;
    LogCapture log;
    ColourRequest request("Pipe-12", 0.5f, 0.5f, 0.5f);
    // OK is pressed without choosing a cell, so the request gets the palette entry nearest to its
    // 0.5 grey: 130 / 255, about 0.51, and not 0.5 itself.
    answerNextDialog<ColourPalettePopUp>([](ColourPalettePopUp* d) { d->okButton->click(); });
    EXPECT_EQ(colourPalettePromptBox(request), 0);
    EXPECT_FLOAT_EQ(request.r, 130.0f / 255.0f);
    EXPECT_FLOAT_EQ(request.g, 130.0f / 255.0f);
    EXPECT_FLOAT_EQ(request.b, 130.0f / 255.0f);
    ASSERT_NE(colourPaletteDialog(), nullptr);
    EXPECT_EQ(colourPaletteDialog()->objectName(), "quill");
    EXPECT_EQ(colourPaletteDialog()->windowTitle(), "Object Colour (Pipe-12)");

    // Outside the unit cube: reported and started from grey; cancel leaves
    // the request as it was.
    ColourRequest red("", 1.2f, 0.0f, 0.0f);
    answerNextDialog<ColourPalettePopUp>([](ColourPalettePopUp* d) {
        // Entry 65 is the nearest one to the 0.5 grey that replaces the invalid colour. The
        // request itself still holds 1.2 after the cancel.
        EXPECT_EQ(d->getSelectedIndex(), 65);
        d->cancelButton->click();
    });
    EXPECT_EQ(colourPalettePromptBox(red), -1);
    EXPECT_FLOAT_EQ(red.r, 1.2f);
    EXPECT_TRUE(log.contains("INVALID colour = 1.200000 0.000000 0.000000 (resetting to 0.5 0.5 0.5)")) << log.str();

    // A name of any length is shown whole; a null name is an empty one.
    const std::string longName(300, 'n');
    ColourRequest named(longName.c_str(), 0, 0, 0);
    ColourRequest unnamed(nullptr, 0, 0, 0);
    EXPECT_EQ(unnamed.name, "");
    answerNextDialog<ColourPalettePopUp>([](ColourPalettePopUp* d) { d->cancelButton->click(); });
    colourPalettePromptBox(named);
    EXPECT_EQ(colourPaletteDialog()->windowTitle().toStdString(), "Object Colour (" + longName + ")");
}

TEST(ColourPaletteGl, AnEditedCustomColourStaysForTheNextCall)
{
    OptionsFixture options;
    ColourPalettePopUp dialog;
    // Index 73 is the fourth custom entry, as the custom ones follow the 70 standard ones.
    dialog.setColour(73);
    answerNextDialog<CustomColourPopUp>([](CustomColourPopUp* d) {
        d->ligRedSlider->setValue(10);
        d->ligGreenSlider->setValue(20);
        d->ligBlueSlider->setValue(30);
        d->okButton->click();
    });
    // Blocks until the action above has pressed OK. The point is the top left corner, yet entry 73
    // is the one edited: the selection decides, not the position.
    dialog.customPaletteEdit(QPoint());
    EXPECT_FLOAT_EQ(dialog.entryColour(73)[0], 0.1f);
    EXPECT_FLOAT_EQ(dialog.entryColour(73)[1], 0.2f);
    EXPECT_FLOAT_EQ(dialog.entryColour(73)[2], 0.3f);
    EXPECT_EQ(dialog.getSelectedIndex(), 73);
    EXPECT_FLOAT_EQ(dialog.currentColour()[2], 0.3f);

    // A standard entry is never edited.
    dialog.setColour(4);
    const float before = dialog.entryColour(4)[0];
    // No answer is armed here, so a dialog opened by this call would hold up the test instead of
    // returning.
    dialog.customPaletteEdit(QPoint());
    EXPECT_EQ(dialog.entryColour(4)[0], before);
}

TEST(CustomColourGl, PromptOpensOnTheColourOfEachCallAndCancelHandsNothingBack)
{
    float rgb[3] = {0.25f, 0.5f, 1.0f};
    // The slider is moved before Cancel so that the check on rgb shows the edit was dropped: 0.25
    // stays and does not become 0.60.
    answerNextDialog<CustomColourPopUp>([](CustomColourPopUp* d) {
        EXPECT_EQ(d->ligRedSlider->value(), 25);
        d->ligRedSlider->setValue(60);
        d->cancelButton->click();
    });
    EXPECT_EQ(customColourPromptBox(nullptr, rgb), -1);
    EXPECT_FLOAT_EQ(rgb[0], 0.25f);
    ASSERT_NE(customColourDialog(), nullptr);
    EXPECT_EQ(customColourDialog()->objectName(), "quill");

    float second[3] = {0.1f, 0.2f, 0.3f};
    answerNextDialog<CustomColourPopUp>([](CustomColourPopUp* d) {
        // Opening on 10 shows that neither the 25 nor the 60 of the cancelled call is carried
        // over.
        EXPECT_EQ(d->ligRedSlider->value(), 10);
        d->ligBlueSlider->setValue(90);
        d->okButton->click();
    });
    EXPECT_EQ(customColourPromptBox(nullptr, second), 0);
    EXPECT_FLOAT_EQ(second[0], 0.1f);
    // Blue follows the moved slider, 90 percent, while red comes back as it was passed in.
    EXPECT_FLOAT_EQ(second[2], 0.9f);
}
