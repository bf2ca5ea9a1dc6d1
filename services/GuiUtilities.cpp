/*
 * Gives the program shared access to its main window, workspace and embedded images, and adds
 * helpers for command-line options, colours, rich text, the cursor and file dialogs. The setters
 * put pointers into file-level variables and the getters hand them out, null until set, so
 * start-up code has to set them first. getOptions keeps its place in two globals between calls, so
 * only one scan can run at a time. Both file choosers prepare their dialog through the same
 * function and then block until the user closes it.
 */
#include "services/GuiUtilities.h"
#include "services/FileNames.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>

#include <cstring>

// Starts at 1 to pass over the program name. Set it back to 1 to scan again.
int optionIndex = 1;
// Changed only when an option that takes an argument matches; after any other result it still
// holds the earlier value.
char* optionArgument = nullptr;

namespace {

// A QPointer turns null when the window is destroyed. The workspace below is a plain pointer, so
// its owner must reset it before the object goes.
QPointer<QWidget> theMainWindow;
WorkspaceAccess* theWorkspace = nullptr;
EmbeddedImageSource theImageSource = nullptr;

// Colour names of the colour indices. Names today's colour table does not
// know get our own RGB values.
struct NamedColour {
    const char* name;
    int r, g, b; // used when the toolkit does not know the name (r < 0: it does)
};

// The position is the colour index, 0 for white to 34 for red, so reordering rows changes the
// colours callers get. A new row also needs the bound in colourFromIndex raised.
const NamedColour colourIndexTable[35] = {
    {"white", -1, 0, 0},       {"green", -1, 0, 0},       {"blue", -1, 0, 0},
    {"yellow", -1, 0, 0},      {"cyan", -1, 0, 0},        {"magenta", -1, 0, 0},
    {"DarkRed", -1, 0, 0},     {"DarkGreen", -1, 0, 0},   {"DarkBlue", -1, 0, 0},
    {"LightRed", 255, 128, 128}, {"LightGreen", -1, 0, 0}, {"LightBlue", -1, 0, 0},
    {"LightYellow", -1, 0, 0}, {"LightCyan", -1, 0, 0},   {"purple", -1, 0, 0},
    {"lavender", -1, 0, 0},    {"SeaGreen", -1, 0, 0},    {"chocolate", -1, 0, 0},
    {"goldenrod", -1, 0, 0},   {"NavyBlue", 0, 0, 128},   {"wheat", -1, 0, 0},
    {"turquoise", -1, 0, 0},   {"firebrick", -1, 0, 0},   {"plum", -1, 0, 0},
    {"thistle", -1, 0, 0},     {"chartreuse", -1, 0, 0},  {"salmon", -1, 0, 0},
    {"orange", -1, 0, 0},      {"OliveDrab", -1, 0, 0},   {"taupe", 72, 60, 50},
    {"linen", -1, 0, 0},       {"sienna", -1, 0, 0},      {"tomato", -1, 0, 0},
    {"pink", -1, 0, 0},        {"red", -1, 0, 0},
};

const char* const fontSizeMark = "/* rich-text font size */";

} // namespace

// Returns the matched letter, '?' for a question mark, 0 for a word that is no known option, and
// -1 at the end. With letters "ab:" and the words prog -b x -a, it returns b with argument "x" and
// index 3, then a with index 4, then -1.
int getOptions(int argc, char** argv, const char* optionLetters)
{
    if (argc <= 1 || optionIndex >= argc || !argv)
        return -1;
    const char* a = argv[optionIndex];
    if (!a) {
        // Moving to the end makes later calls return -1 as well.
        optionIndex = argc;
        return -1;
    }
    if (a[0] == '?') {
        // Moves on, so that a caller looping until -1 is not held here forever.
        ++optionIndex;
        return '?';
    }
    // "/tmp/x.qjc" is a path, not the option t: a slash option is two
    // characters long.
    const bool dashOption = a[0] == '-' && a[1] != '\0';
    const bool slashOption = a[0] == '/' && a[1] != '\0' && a[2] == '\0';
    if ((dashOption || slashOption) && optionLetters) {
        for (const char* p = optionLetters; *p; ++p) {
            // A colon in the letters only marks an argument, so "-:" must not match it.
            if (*p == ':' || *p != a[1])
                continue;
            if (p[1] == ':') {
                // The next word is taken whatever it looks like, even with a leading dash. If
                // there is none, the argument is null and the index moves by one, to argc.
                optionArgument = optionIndex + 1 < argc ? argv[optionIndex + 1] : nullptr;
                optionIndex += optionIndex + 1 < argc ? 2 : 1;
            } else {
                ++optionIndex;
            }
            // The cast keeps letters above 127 positive, so none can be mistaken for the -1 that
            // ends the scan.
            return static_cast<unsigned char>(*p);
        }
    }
    // Steps past the unmatched word, which the caller finds at optionIndex - 1.
    ++optionIndex;
    return 0;
}

void setMainWindow(QWidget* mainWindow)
{
    theMainWindow = mainWindow;
}

void setWorkspace(WorkspaceAccess* workspace)
{
    theWorkspace = workspace;
}

void setEmbeddedImageSource(EmbeddedImageSource source)
{
    theImageSource = source;
}
EmbeddedImageSource embeddedImageSource() { return theImageSource; }

QApplication* getApplication()
{
    // Null when there is no application object or it is one without widgets.
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

QWidget* getMainWindow()
{
    return theMainWindow.data();
}

WorkspaceAccess* getWorkspace()
{
    return theWorkspace;
}

QWidget* getWorkspaceBackground()
{
    return theWorkspace ? theWorkspace->background() : nullptr;
}

QByteArray getEmbeddedImage(const char* name)
{
    if (!theImageSource || !name)
        return QByteArray();
    return theImageSource(name);
}

QIcon* iconSetFromXpm(const char* const* xpm)
{
    const QImage image(xpm);
    // The caller owns the icon and must delete it.
    return new QIcon(QPixmap::fromImage(image));
}

QColor colourFromIndex(int index)
{
    // Any index outside the table gives black: 35 does, while 34 gives red and 9 the table's own
    // 255, 128, 128.
    if (index < 0 || index > 34)
        return QColor(Qt::black);
    const NamedColour& c = colourIndexTable[index];
    if (c.r >= 0)
        return QColor(c.r, c.g, c.b);
    return QColor::fromString(QLatin1String(c.name));
}

void setRichTextFontSize(QTextEdit* edit, int size)
{
    if (!edit)
        return;
    QTextDocument* document = edit->document();
    QString sheet = document->defaultStyleSheet();
    // Replace our earlier rule, keep whatever else the owner set.
    const int at = sheet.indexOf(QLatin1String(fontSizeMark));
    if (at >= 0) {
        // The rule added below has a single closing brace, so the first one after the mark ends
        // it. With the mark at 10 and the brace at 60, 51 characters go. Without a brace,
        // everything from the mark on is removed.
        const int end = sheet.indexOf(QLatin1Char('}'), at);
        sheet.remove(at, end < 0 ? sheet.size() - at : end + 1 - at);
    }
    sheet += QStringLiteral("%1 qt, p, hr, blockquote, table { font-size: %2pt; }")
                 .arg(QLatin1String(fontSizeMark))
                 .arg(size);
    // Qt applies a default style sheet to HTML inserted afterwards, so text already in the
    // document must be set again to show the new size.
    document->setDefaultStyleSheet(sheet);
}

void setBusyCursor()
{
    // Qt stacks override cursors, so each call needs its own restoreOverrideCursor.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

namespace {

void prepareFileDialog(QFileDialog& dialog, const std::string& filter, const std::string& caption,
                       const std::string& startDirectory)
{
    dialog.setObjectName(QStringLiteral("fileBrowser"));
    dialog.setWindowTitle(QString::fromStdString(caption));
    const QString filterText = QString::fromStdString(filter);
    dialog.setNameFilter(filterText);
    dialog.selectNameFilter(filterText);
    // With an empty start directory the dialog keeps its own choice.
    if (!startDirectory.empty())
        dialog.setDirectory(toQtFileName(startDirectory));
    // A file picked through a link keeps the link's path and isn't replaced by its target.
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
}

} // namespace

// fileName is written only when true is returned; after a cancel or an empty choice it keeps its
// old value.
bool chooseFile(QWidget* parent, bool open, std::string& fileName, const std::string& filter,
                const std::string& caption, std::string startDirectory)
{
    QFileDialog dialog(parent);
    prepareFileDialog(dialog, filter, caption, startDirectory);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // AnyFile is needed for saving, since the name may not exist yet.
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Whoever saves asks about an existing file in its own words (and may
    // offer the dialog again); the dialog asking too would ask twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !open);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    // In the file system's own encoding, so that a name with characters
    // beyond Latin-1 still names the file that was chosen.
    fileName = fromQtFileName(chosen.first());
    return true;
}

// A cancelled dialog gives an empty list. The names stay Qt strings and are not put through
// fromQtFileName, as chooseFile does with its result.
QStringList chooseFiles(QWidget* parent, const std::string& filter, const std::string& caption,
                        std::string startDirectory)
{
    QFileDialog dialog(parent);
    prepareFileDialog(dialog, filter, caption, startDirectory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}
