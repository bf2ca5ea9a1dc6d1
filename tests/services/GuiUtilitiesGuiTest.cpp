/*
 * Checks the GUI helper functions: command line scanning, colour lookup, application-wide hooks,
 * icons, rich text size, the busy cursor and the file choosers. Scanner position, hooks and cursor
 * are shared by the whole process, so the tests set them afresh before use or put them back
 * afterwards. An application object must exist before these tests run. For the choosers, a handler
 * that dismisses the dialog is set up first and the chooser is called after it.
 */
#include "services/GuiUtilities.h"
#include "support/DialogDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QTextEdit>
#include <QTimer>

#include <vector>

namespace {

// Runs the scanner over a command line until -1 (with a guard against a
// scanner that never ends) and returns the answers.
std::vector<int> scanAll(std::vector<const char*> args, const char* letters,
                         std::vector<std::string>* arguments = nullptr)
{
    std::vector<char*> argv;
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    // The scanner keeps its position in globals between calls. Without this reset a second scan
    // would start where the previous one stopped; index 1 skips the program name.
    optionIndex = 1;
    optionArgument = nullptr;
    std::vector<int> answers;
    for (int guard = 0; guard < 100; ++guard) {
        const int answer = getOptions(static_cast<int>(args.size()), argv.data(), letters);
        answers.push_back(answer);
        if (answer == -1)
            break;
        // A null argument is stored as text, because a std::string can't be built from a null
        // pointer. The closing -1 leaves the loop earlier, so this list is one shorter than the
        // answers.
        if (arguments)
            arguments->push_back(optionArgument ? optionArgument : "(null)");
    }
    return answers;
}

} // namespace

TEST(GuiUtilities, OptionScanner)
{
    EXPECT_EQ(scanAll({"orvnt"}, "utrc"), (std::vector<int>{-1}));
    EXPECT_EQ(scanAll({"orvnt", "-t", "/t"}, "utrc"), (std::vector<int>{'t', 't', -1}));
    // An unknown letter and a plain file name both answer 0, so 0 alone does not tell them apart.
    EXPECT_EQ(scanAll({"orvnt", "-x", "scan.qjc"}, "utrc"), (std::vector<int>{0, 0, -1}));
    // Only the second character counts.
    EXPECT_EQ(scanAll({"orvnt", "-utter"}, "utrc"), (std::vector<int>{'u', -1}));
    // A path beginning with a slash is a file name, not the option t.
    EXPECT_EQ(scanAll({"orvnt", "/tmp/x.qjc", "-c"}, "utrc"), (std::vector<int>{0, 'c', -1}));
    // "?" is answered and passed, so the loop ends.
    EXPECT_EQ(scanAll({"orvnt", "?", "-r"}, "utrc"), (std::vector<int>{'?', 'r', -1}));
    EXPECT_EQ(scanAll({"orvnt", "-", ""}, "utrc"), (std::vector<int>{0, 0, -1}));

    std::vector<std::string> arguments;
    // The colon after f makes it take the next word, so three words after the program name give
    // only two answers before -1.
    EXPECT_EQ(scanAll({"orvnt", "-f", "file.txt", "-u"}, "f:u", &arguments),
              (std::vector<int>{'f', 'u', -1}));
    EXPECT_EQ(arguments.front(), "file.txt");
    // An option that wants an argument at the end of the line gets none.
    arguments.clear();
    EXPECT_EQ(scanAll({"orvnt", "-f"}, "f:u", &arguments), (std::vector<int>{'f', -1}));
    EXPECT_EQ(arguments.front(), "(null)");
}

TEST(GuiUtilities, ColourIndices)
{
    // Valid indices run from 0 to 34; the neighbours on both sides, -1 and 35, fall back to black.
    EXPECT_EQ(colourFromIndex(-1), QColor(Qt::black));
    EXPECT_EQ(colourFromIndex(35), QColor(Qt::black));
    EXPECT_EQ(colourFromIndex(34), QColor(255, 0, 0));
    EXPECT_EQ(colourFromIndex(0), QColor(255, 255, 255));
    EXPECT_EQ(colourFromIndex(2), QColor(0, 0, 255));
    EXPECT_EQ(colourFromIndex(16), QColor::fromString("seagreen"));
    // Every index gives a valid colour, also the names the toolkit lacks.
    for (int i = 0; i < 35; ++i)
        EXPECT_TRUE(colourFromIndex(i).isValid()) << i;
    EXPECT_EQ(colourFromIndex(19), QColor(0, 0, 128));
}

TEST(GuiUtilities, HooksUnsetUntilTheMainWindowInstallsThem)
{
    // These checks hold only while nothing earlier in the process has installed a window or an
    // image source.
    EXPECT_EQ(getMainWindow(), nullptr);
    EXPECT_EQ(getWorkspace(), nullptr);
    EXPECT_EQ(getWorkspaceBackground(), nullptr);
    EXPECT_TRUE(getEmbeddedImage("logoSmall.png").isEmpty());
    EXPECT_NE(getApplication(), nullptr);

    setEmbeddedImageSource([](const char* name) {
        return QByteArray(name) == "logoSmall.png" ? QByteArray("PNG") : QByteArray();
    });
    EXPECT_EQ(getEmbeddedImage("logoSmall.png"), QByteArray("PNG"));
    EXPECT_TRUE(getEmbeddedImage("other.png").isEmpty());
    // Takes the source out again so that later tests find the hook unset.
    setEmbeddedImageSource(nullptr);

    {
        // The inner scope destroys the window while it is still installed, so the getter has to
        // notice the destruction by itself.
        QWidget window;
        setMainWindow(&window);
        EXPECT_EQ(getMainWindow(), &window);
    }
    // A main window that goes away is not answered any more.
    EXPECT_EQ(getMainWindow(), nullptr);
}

TEST(GuiUtilities, IconsFontSizeAndBusyCursor)
{
    // The header means 2 by 2 pixels, 2 colours and 1 character per pixel; two colour lines and
    // two pixel rows follow.
    static const char* const xpm[] = {"2 2 2 1", ". c #000000", "# c #ffffff", ".#", "#."};
    // The function returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<QIcon> icon(iconSetFromXpm(xpm));
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->isNull());

    QTextEdit edit;
    edit.document()->setDefaultStyleSheet("p { margin: 0px; }");
    // The size is set twice over an existing rule: the second call must replace the 9pt rule, not
    // add to it, and leave the margin rule alone.
    setRichTextFontSize(&edit, 9);
    setRichTextFontSize(&edit, 14);
    const QString sheet = edit.document()->defaultStyleSheet();
    EXPECT_TRUE(sheet.contains("p { margin: 0px; }"));
    EXPECT_TRUE(sheet.contains("font-size: 14pt"));
    EXPECT_FALSE(sheet.contains("font-size: 9pt"));

    setBusyCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Override cursors form a stack and this pops one entry, so the null that follows shows that
    // exactly one was pushed.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(GuiUtilities, CancelledFileChooserKeepsTheName)
{
    // Filled by the handler through a reference, so it has to outlive the dialog.
    QString seenName;
    dialogdriver::Driver<QFileDialog>::run({ [&](QFileDialog* dialog) {
        seenName = dialog->objectName();
        dialog->reject();
    } });
    std::string fileName = "kept.qjc";
    EXPECT_FALSE(chooseFile(nullptr, true, fileName, "Scans (*.qjc)", "Open scan", ""));
    EXPECT_EQ(fileName, "kept.qjc");
    EXPECT_EQ(seenName, "fileBrowser");

    dialogdriver::Driver<QFileDialog>::run({ [](QFileDialog* dialog) { dialog->reject(); } });
    EXPECT_TRUE(chooseFiles(nullptr, "Scans (*.qjc)", "Open scans", "").isEmpty());
}
