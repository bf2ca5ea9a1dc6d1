/*
 * Shows a warning about one missing file and turns the user's choice into a number for
 * answerMissingFile. The prompt function makes or reuses a single dialog, sets the name, rebuilds
 * the message, shows it and returns without waiting. Each way out, by button, Escape or close box,
 * goes through finish, which hides the dialog and then passes the answer on. Browsing also adds to
 * the search path before it answers.
 */
#include "dialogs/EventMuncherControlPopUp.h"

#include "math/Strings.h"
#include "platform/Paths.h"
#include "services/FileLocator.h"
#include "services/GuiUtilities.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Goes null when the dialog is destroyed with its parent, so the next question makes a new one.
QPointer<EventMuncherControlPopUp> missingFileSingleton;

// The warning sign: a yellow triangle with a black border and a red mark.
QPixmap missingFileWarningPicture()
{
    // Drawn on a transparent 24 by 24 canvas. The mark is centred on the tip at x 12: a bar over
    // rows 8 to 15, a gap of two rows, then a dot over rows 18 and 19.
    QPixmap picture(24, 24);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPoint triangle[3] = {QPoint(12, 1), QPoint(23, 22), QPoint(1, 22)};
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(255, 255, 0));
    painter.drawPolygon(triangle, 3);
    painter.fillRect(11, 8, 3, 8, QColor(192, 0, 0));
    painter.fillRect(11, 18, 3, 2, QColor(192, 0, 0));
    return picture;
}

} // namespace

EventMuncherControlPopUp::EventMuncherControlPopUp(QWidget* parent, bool browseMode)
    : QDialog(parent), browse(browseMode)
{
    setObjectName(QStringLiteral("EventMuncherControlPopUp"));
    setWindowTitle(tr("Warning"));
    resize(439, 105);
    // Equal minimum and maximum fix the height, so only the width can be changed, which helps with
    // long file names.
    setMinimumHeight(105);
    setMaximumHeight(105);
    setSizeGripEnabled(false);

    auto* picture = new QLabel(this);
    picture->setPixmap(missingFileWarningPicture());
    picture->setScaledContents(true);
    picture->setMaximumSize(24, 24);
    messageLabel = new QLabel(this);
    instructionLabel = new QLabel(this);
    instructionLabel->setText(browse ? tr("Click 'Browse ...' to locate this file.")
                                     : tr("To try again, edit the search path and then click Retry."));

    retryButton = new QPushButton(browse ? tr("&Browse ...") : tr("&Retry"), this);
    retryButton->setObjectName(QStringLiteral("retryButton"));
    retryButton->setToolTip(browse ? tr("Browse the file system for the file.")
                                   : tr("Edit the search path, and then click here to try reloading this file."));
    retryButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    retryButton->setDefault(true);
    ignoreButton = new QPushButton(tr("&Ignore"), this);
    ignoreButton->setObjectName(QStringLiteral("ignoreButton"));
    ignoreButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_I));
    ignoreButton->setToolTip(tr("Ignore this file."));
    ignoreButton->setAutoDefault(false);
    ignoreAllButton = new QPushButton(tr("Ignore &All"), this);
    ignoreAllButton->setObjectName(QStringLiteral("ignoreAllButton"));
    ignoreAllButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
    ignoreAllButton->setToolTip(tr("Ignore all files that cannot be found in the search path."));
    ignoreAllButton->setAutoDefault(false);

    auto* texts = new QVBoxLayout;
    texts->addWidget(messageLabel);
    texts->addWidget(instructionLabel);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(retryButton);
    buttons->addStretch();
    buttons->addWidget(ignoreButton);
    buttons->addStretch();
    buttons->addWidget(ignoreAllButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // The first button is wired once, to match the text and tool tip chosen above. This is why the
    // mode cannot change later.
    if (browse)
        connect(retryButton, &QPushButton::released, this, &EventMuncherControlPopUp::browseFile);
    else
        connect(retryButton, &QPushButton::released, this, &EventMuncherControlPopUp::retry);
    connect(ignoreButton, &QPushButton::released, this, &EventMuncherControlPopUp::ignore);
    connect(ignoreAllButton, &QPushButton::released, this, &EventMuncherControlPopUp::ignoreAll);
}

void EventMuncherControlPopUp::refreshText()
{
    // The name as it stands, with the system's separators: a file name is
    // not rich text.
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setText(QStringLiteral("Could not find \"")
        + QString::fromLocal8Bit(orv::platform::shownPath(fileName).c_str())
        + QStringLiteral("\" in the search path."));
}

// Answers used here: 1 retry, 2 ignore this file, 3 ignore all, 5 browsed. Hiding comes first
// because the answer lets the waiting caller go on, and it may ask about another file with this
// same dialog; hiding afterwards could remove that new question.
void EventMuncherControlPopUp::finish(int answer)
{
    hide();
    answerMissingFile(answer);
}

void EventMuncherControlPopUp::browseFile()
{
    // Limits the chooser to the missing file's own type: an extension of pts gives the filter
    // *.pts.
    const std::string filter = "*." + getExtension(fileName);
    const std::string caption = "Search for file " + fileName;
    std::string chosen;
    // Cancelling the chooser leaves the search path alone, but 5 is answered either way, so that
    // answer alone does not mean a file was chosen.
    if (chooseFile(this, true, chosen, filter, caption, std::string())) {
        globalVariablesAddSearchPath(fileName, chosen);
        // Results found with the old search path no longer hold. They are dropped before the
        // answer goes out, so the caller does not continue with them.
        clearFileLocatorCaches();
    }
    finish(5);
}

void EventMuncherControlPopUp::retry()
{
    finish(1);
}

void EventMuncherControlPopUp::ignoreAll()
{
    finish(3);
}

void EventMuncherControlPopUp::ignore()
{
    finish(2);
}

// Qt calls this for the Escape key, which therefore counts as ignoring all files. The answer has
// already been given and the dialog hidden when the base class sets the result and emits its
// signals.
void EventMuncherControlPopUp::reject()
{
    ignoreAll();
    QDialog::reject();
}

void EventMuncherControlPopUp::closeEvent(QCloseEvent* event)
{
    // The base class handler is not called, since it would go through reject and so answer 3
    // instead of 2.
    event->accept();
    // A hidden dialog can receive a close event too; without this test it would answer a question
    // that is not being asked.
    if (isVisible())
        finish(2);
}

int missingFilePromptBox(const char* fileName, bool browseMode)
{
    // browseMode counts only when the dialog is made; later calls keep the first mode.
    if (!missingFileSingleton)
        missingFileSingleton = new EventMuncherControlPopUp(getMainWindow(), browseMode);
    // A null name becomes empty text, because a std::string must not be built from a null pointer.
    missingFileSingleton->setFileName(fileName ? fileName : "");
    missingFileSingleton->refreshText();
    missingFileSingleton->show();
    // The dialog may still be open behind other windows from an earlier call.
    missingFileSingleton->raise();
    return 0;
}

EventMuncherControlPopUp* missingFileDialog()
{
    return missingFileSingleton.data();
}
