#pragma once

// Small functions shared by the GUI code: the command-line option scanner,
// the application's main objects, icons, the colour indices, rich-text font
// size, the busy cursor and the file choosers.
//
// The main window, its workspace and its embedded images belong to the main
// window's own code; it installs them here at start-up. Until then the
// accessors answer null (or nothing) and callers take their no-window path.

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QStringList>

#include <string>

class QApplication;
class QIcon;
class QTextEdit;
class QWidget;

// --- command-line options ---------------------------------------------------

// Index of the next argument to scan; starts at 1 and is never reset by the
// scanner itself.
extern int optionIndex;
// The argument of the last option that takes one (letter followed by ':' in
// the option letters); null when the command line ended before it.
extern char* optionArgument;

// The next option letter; 0 for an argument that is no known option (a file
// name, an unknown letter); '?' for an argument beginning with "?"; -1 when
// the arguments are used up. Every call moves on by at least one argument,
// so a loop until -1 always ends. An option is "-x..." (only the second
// character counts) or "/x"; a longer argument beginning with '/' is a path.
int getOptions(int argc, char** argv, const char* optionLetters);

// --- the application's main objects ------------------------------------------

// What the main window's scrolled workspace answers.
class WorkspaceAccess {
public:
    virtual ~WorkspaceAccess() = default;
    virtual int contentsX() const = 0;
    virtual int contentsY() const = 0;
    virtual int visibleWidth() const = 0;
    virtual int visibleHeight() const = 0;
    // The 40000 x 20000 background on which frames are placed.
    virtual QWidget* background() const = 0;
    // Outline of a frame being dragged, drawn over the background; erases
    // the outline drawn last. eraseOnly: only erase it.
    virtual void drawFrameOutline(int x, int y, int width, int height, bool eraseOnly) = 0;
    // Where a new window of the given full size opens. A workspace without a
    // cascade of its own answers the visible area's top-left corner.
    virtual QPoint newWindowPosition(int /*fullWidth*/, int /*fullHeight*/) { return QPoint(contentsX(), contentsY()); }
    // A new window placed at at took another size before the user could
    // see it: where it goes now.
    virtual QPoint refitNewWindow(const QPoint& at, int /*fullWidth*/, int /*fullHeight*/) { return at; }
};

using EmbeddedImageSource = QByteArray (*)(const char* name);

void setMainWindow(QWidget* mainWindow);
void setWorkspace(WorkspaceAccess* workspace);
void setEmbeddedImageSource(EmbeddedImageSource source);
EmbeddedImageSource embeddedImageSource();

QApplication* getApplication();
QWidget* getMainWindow();
WorkspaceAccess* getWorkspace();
QWidget* getWorkspaceBackground();
// The bytes of an embedded image by name; empty when unknown or no source.
QByteArray getEmbeddedImage(const char* name);

// --- icons, colours, fonts, cursor ---------------------------------------------

// A new icon from XPM data; the caller keeps it for the whole run.
QIcon* iconSetFromXpm(const char* const* xpm);

// The colour of a colour index 0..34; black outside.
QColor colourFromIndex(int index);

// Sets the font size of the rich-text items of the edit's style sheet.
void setRichTextFontSize(QTextEdit* edit, int size);

// Stacks the wait cursor as application override cursor; the caller restores
// the previous one with QApplication::restoreOverrideCursor().
void setBusyCursor();

// --- file choosers -------------------------------------------------------------

// Runs the file dialog for opening (open true) or saving. A chosen name is
// stored in fileName (in the file system's encoding) and true returned;
// otherwise fileName stays as it was. Saving over an existing file is not
// questioned here: the caller asks.
bool chooseFile(QWidget* parent, bool open, std::string& fileName, const std::string& filter,
                const std::string& caption, std::string startDirectory);

// Several files to open; empty when cancelled.
QStringList chooseFiles(QWidget* parent, const std::string& filter, const std::string& caption,
                        std::string startDirectory);
