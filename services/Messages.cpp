/*
 * Shows the user texts in modal boxes, in a status field and in the measurement log window, and
 * writes the texts of boxes and status lines to the run log. A box call logs its text, runs
 * beginBox, fills the box by its kind and hands it to runBox, which shows it, deletes it and turns
 * Qt's button into a small number. The status field and the log window are handed in by setters
 * and may be missing, in which case the text is not shown there. Status prompts and outcomes are
 * built on the ordinary status line: their paragraphs get a mark, by which they can later be taken
 * out again.
 */
#include "services/Messages.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/MeasurementLogText.h"
#include "services/MessageList.h"
#include "services/ModalCapture.h"
#include "services/NotAvailable.h"
#include "services/ProgramInfo.h"
#include "services/Progress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

const int messageIconSize = 24;

// The first value of each row equals its position in the table, and the empty rows 17 and 18 hold
// their places so that the later numbers stay right. A row added at the end needs the size raised
// as well.
const StatusMessage statusMessageTable[40] = {
    {0, "No active 3D Modelling Window selected!"},
    {1, "No active 2D Image Window selected!"},
    {2, "No root node!"},
    {3, "Cannot open file!"},
    {4, "Select plane from active 2D Image Window."},
    {5, "Select plane from active 3D Modelling Window."},
    {6, "File does not have default extension (.sat)!"},
    {7, "File read successfully."},
    {8, "File saved successfully."},
    {9, "File already exists!\nDo you want to overwrite this file?"},
    {10, "NB. You will not be able to recover\nchanges made under this operation.\nClick OK to continue or Cancel to abort."},
    {11, "Error reading from SAT file!"},
    {12, "Out of memory!"},
    {13, "For SAT files prior to version 2.0,\nunits scaling must be specified."},
    {14, "Cannot save file!\nFile system may be full."},
    {15, "File is locked by another user!"},
    {16, "Cannot save file!\nFile is already open."},
    {17, ""},
    {18, ""},
    {19, "File does not have default extension (.igrip)!"},
    {20, "File does not have default extension (.stl)!"},
    {21, "File does not have default extension (.wrl)!"},
    {22, "Incomplete annotation read from file"},
    {23, "Failed to insert into database"},
    {24, "Failed to select from database"},
    {25, "Database already exists"},
    {26, "Cannot create database, check permissions"},
    {27, "Other database error"},
    {28, "Access denied"},
    {29, "No records returned from database"},
    {30, "Unknown database"},
    {31, "Connection Cancelled"},
    {32, "Unknown database table column"},
    {33, "Failure of annotations file locking system"},
    {34, "Unknown database table"},
    {35, "DB table already exists"},
    {36, "Exactly one of db_annotations or db_annotation_scans existed: databse corrupted"},
    {37, "Column of DB table already exists"},
    {38, "Changes to the model have not been saved"},
    {39, "Invalid operation on a standalone scan"},
};

namespace {

// The first line gives width, height, number of colours and characters per pixel. A colour added
// or removed must be counted there, and every picture row must stay 24 characters long, or the
// picture no longer loads properly.
static const char* const questionXpm[] = {
    "24 24 7 1",
    "  c None",
    "k c black",
    "g c #999999",
    "c c #cccccc",
    "r c red",
    "y c yellow",
    "w c white",
    "                        ",
    "                        ",
    "        kkkkkkkk        ",
    "      kkywwwwwwwkk      ",
    "     kywwwwwwwwwwwk     ",
    "    kwwwwrrrrrwwwwwk    ",
    "   kkwwwrrwwwrrwwwwkk   ",
    "   kwwwwrrwwwrrwwwwwkg  ",
    "  kkwwwwwwwwwrrwwwwwkk  ",
    "  kwwwwwwwwwrrwwwwwwwkg ",
    "  kwwwwwwwwrrwwwwwwwwkg ",
    "  kwwwwwwwwrrwwwwwwwwkg ",
    "  kwwwwwwwwwwwwwwwwwckg ",
    "  kwwwwwwwwrrwwwwwwwckg ",
    "  kkwwwwwwwrrwwwwwwckkg ",
    "   kwwwwwwwwwwwwwwwckgg ",
    "   kkwwwwwwwwwwwwwckkgg ",
    "    kwwwwwwwwwwwwcckgg  ",
    "     kwwwwwwwwwccckggg  ",
    "      kkwwwwcccckkggg   ",
    "       gkkkkkkkkgggg    ",
    "        ggggggggggg     ",
    "          ggggggg       ",
    "                        ",
};

// Laid out as the question picture is, with nine colour lines to match its header.
static const char* const warningXpm[] = {
    "24 24 9 1",
    "  c None",
    "k c black",
    "R c Red",
    "Y c yellow",
    "w c white",
    "s c #808080",
    "o c #e0c000",
    "h c #ffffa0",
    "d c #400000",
    "                        ",
    "                        ",
    "           RR           ",
    "           RRs          ",
    "          RhRRs         ",
    "          RhYRs         ",
    "         RYYYYRs        ",
    "         RYYYYRs        ",
    "        RYYkkYYRs       ",
    "        RYYkkYYRs       ",
    "       RYYYkkYYYRs      ",
    "       RYYYkkYYYRs      ",
    "      RYYYYkkYYYYRs     ",
    "     RRooookkYYYYRRs    ",
    "     RoooookkYYYYYRs    ",
    "    RRoooookkYYYYYRRs   ",
    "    RooooookkYYYYYYRs   ",
    "   RoooooooYYYYYYYYYRs  ",
    "   RoooooookkYYYYYYYRs  ",
    "  RooooooookkYYYYYYYYRs ",
    "  RooooooooYYYYYYYYYYRs ",
    " RRRRRRRRRRRRRRRRRRRRRRs",
    "   sssssssssssssssssss  ",
    "                        ",
};

// A QPointer becomes null when its widget is destroyed, so the functions below test it on each
// call instead of relying on someone to reset it. The same holds for logWidget.
QPointer<QTextEdit> statusField;
ProgressBoxVisibilityFunction hideProgress = nullptr;
ProgressBoxVisibilityFunction showProgress = nullptr;
QPointer<MeasurementLogText> logWidget;
LogWindowShower logShower = nullptr;

QString fromText(const char* text)
{
    // A null pointer becomes an empty string, so callers can pass on a text they may not have. The
    // bytes are read in the local 8-bit encoding.
    return text ? QString::fromLocal8Bit(text) : QString();
}

// What a box shows of a text: within the lines and widths that fit the
// screen, however long the text (the log has all of it). Rich text, which a
// cut could break, is shown as it is.
QString boxText(const char* text)
{
    const QString whole = fromText(text);
    // The null test comes first because boundedMessageText takes a std::string, which must not be
    // built from a null pointer.
    if (!text || Qt::mightBeRichText(whole))
        return whole;
    return QString::fromLocal8Bit(boundedMessageText(text).c_str());
}

// The box's word and the program's version. The version is marked as one:
// "Error 0.1.0.0" alone reads as the number of an error.
QString caption(const char* word)
{
    if (versionText.empty())
        return QString::fromLatin1(word).trimmed();
    return QString::fromLatin1(word) + QStringLiteral("(version ") + QString::fromStdString(versionText)
        + QLatin1Char(')');
}

// Turns Qt's button value into the answer callers get. The kind is needed because the same Qt
// button can stand for different choices, and because two kinds tell leaving the question apart
// from a refusal.
int mapResult(int result, int kind)
{
    // Leaving the question gives messageCancelled here and not 0, since 0 already means Discard.
    if (kind == MessageApplyDiscardCancel)
        return result == QMessageBox::Apply ? 1 : result == QMessageBox::Discard ? 0 : messageCancelled;
    // The buttons carry other labels in this kind: Yes is Update and answers 1, No is Save As and
    // answers 0, Abort is Ignore and answers 2.
    if (kind == MessageUpdateSaveAsIgnoreCancel) {
        switch (result) {
        case QMessageBox::Yes:
            return 1;
        case QMessageBox::No:
            return 0;
        case QMessageBox::Abort:
            return 2;
        default:
            return messageCancelled; // Cancel, Esc or the window frame
        }
    }
    switch (result) {
    case QMessageBox::Ok:
    case QMessageBox::Yes:
    case QMessageBox::Retry:
        return 1;
    case QMessageBox::Abort:
        return 2;
    default:
        return 0; // No, Ignore, or closed by the window frame
    }
}

void label(QMessageBox& box, QMessageBox::StandardButton which, const char* text)
{
    // The box has no such button if it was not added, and then nothing happens. A null or empty
    // text keeps the label the button already has.
    if (QAbstractButton* b = box.button(which))
        if (text && *text)
            b->setText(QString::fromLocal8Bit(text));
}

// The box of one kind, with Qt's labels.
void buildKind(MessageBoxDialog& box, int kind)
{
    // Within a case the buttons are set before the default and escape buttons and before any
    // label, because those steps look up a button that must already exist in the box.
    switch (kind) {
    case MessageError:
        box.setWindowTitle(caption("Error "));
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MessageInformation:
    case MessageInformationAlt:
        box.setWindowTitle(caption("Message "));
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MessageQuestion:
    case MessageQuestionAlt:
    case MessageDoubtQuestion:
        // A question about a result the program itself doubts answers No to
        // Return as to Esc.
        box.setWindowTitle(QStringLiteral("Question"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Yes is the default for the two plain questions and No for the doubtful one, while Esc
        // gives No for all three.
        box.setDefaultButton(kind == MessageDoubtQuestion ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        box.setIconFromXpm(questionXpm);
        break;
    case MessageWarningYesNo:
    case MessageReplaceQuestion:
        // Before work is replaced, Return answers No as Esc does.
        box.setWindowTitle(QStringLiteral("Warning"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(kind == MessageReplaceQuestion ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        box.setIconFromXpm(warningXpm);
        break;
    case MessagePlain:
        box.setWindowTitle(QStringLiteral("Message"));
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case MessageWarningOk:
        box.setWindowTitle(QStringLiteral("Warning"));
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setIconFromXpm(warningXpm);
        break;
    case MessageRetryIgnoreAbort:
        box.setWindowTitle(QStringLiteral("Warning"));
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Abort);
        box.setDefaultButton(QMessageBox::Retry);
        // Esc gives Ignore, which mapResult turns into 0, while Abort answers 2 and Retry 1.
        box.setEscapeButton(QMessageBox::Ignore);
        box.setIconFromXpm(warningXpm);
        break;
    case MessageUpdateSaveAsIgnoreCancel:
        box.setWindowTitle(QStringLiteral("Question"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort);
        box.setDefaultButton(QMessageBox::Yes);
        label(box, QMessageBox::Yes, "&Update");
        label(box, QMessageBox::No, "Save &As");
        label(box, QMessageBox::Abort, "&Ignore");
        // Leaving the question keeps everything as it is.
        box.addButton(QMessageBox::Cancel);
        // Cancel is the one button here that mapResult has no case for, so it falls to the default
        // and answers messageCancelled.
        box.setEscapeButton(QMessageBox::Cancel);
        box.setIconFromXpm(questionXpm);
        break;
    case MessageApplyDiscardCancel:
        // Leaving the question keeps the window open with what was typed.
        box.setWindowTitle(QStringLiteral("Question"));
        box.setStandardButtons(QMessageBox::Apply | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Apply);
        box.setEscapeButton(QMessageBox::Cancel);
        label(box, QMessageBox::Apply, "Apply");
        label(box, QMessageBox::Discard, "Discard");
        label(box, QMessageBox::Cancel, "Cancel");
        box.setIconFromXpm(questionXpm);
        break;
    case MessageWarningOkAbort:
        box.setWindowTitle(QStringLiteral("Warning"));
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Abort);
        // Return gives Abort, answered as 2, while Esc gives Ok, answered as 1.
        box.setDefaultButton(QMessageBox::Abort);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    // MessageErrorInformationIcon has no case of its own and lands here, together with any number
    // outside the enum, so an unknown kind still gives a box that can be answered.
    default:
        box.setWindowTitle(caption("Error "));
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    }
}

// Runs the box while an interactive operation's capture lets it through.
int runBox(MessageBoxDialog* box, bool prepare, int kind)
{
    // Held in a QPointer because exec runs an event loop of its own, during which the operation
    // may end and its filter be destroyed. That is why it is tested again after exec.
    QPointer<OperationEventFilter> filter = OperationEventFilter::current();
    if (operationsStopRequested()) {
        // Told to quit (a quit signal), the program has no one to answer: the
        // box is not shown, and it answers as closing it would, which leaves
        // everything as it is. The program ends instead of waiting.
        logStream() << "runBox ==> not shown, the program has been told to quit" << std::endl;
        // Even when the box is not shown, what beginBox did must be undone: the filter is resumed
        // and the modal message ended, just as on the normal way out.
        if (filter)
            filter->suspend(false);
        delete box;
        endModalMessage();
        // NoButton matches no case in mapResult, so the answer is 0, or messageCancelled for the
        // two kinds that have it.
        return mapResult(QMessageBox::NoButton, kind);
    }
    // Each child is added as well as the box, since a click goes to the button itself and not to
    // the box around it. The buttons must therefore exist by now, which is why callers run
    // buildKind first.
    if (filter && prepare) {
        filter->addAllowedWidget(box);
        for (QWidget* w : box->findChildren<QWidget*>())
            filter->addAllowedWidget(w);
    }
    if (prepare) {
        box->adjustSize();
        // Lets events already waiting be handled before exec starts its own loop.
        QCoreApplication::processEvents();
    }
    // Said once the box is up and its loop runs: a run log then tells that
    // the program waited there for the user's answer.
    QTimer::singleShot(0, box, [] { logStream() << "runBox ==> waiting for an answer" << std::endl; });
    const int result = box->exec();
    if (filter)
        filter->suspend(false);
    // The box is deleted here on both ways out, so callers must not touch it after runBox. Its
    // destructor also brings the progress box back.
    delete box;
    endModalMessage();
    return mapResult(result, kind);
}

// Opens what runBox closes: the modal message and the suspended filter. A caller must go on to
// runBox once this has run, or the operation's filter stays suspended.
void beginBox()
{
    beginModalMessage();
    if (OperationEventFilter* filter = OperationEventFilter::current())
        filter->suspend(true);
}

} // namespace

// What the user is shown goes to the log too: a run's log then tells what
// happened on the screen.
void logShownText(const char* where, const char* text)
{
    // The detour through QString turns a null text into an empty one; streaming a null char
    // pointer directly would be undefined.
    logStream() << where << " ==> " << fromText(text).toLocal8Bit().constData() << std::endl;
}

// Returns the answer unchanged, so that a caller can log and return it in one statement.
int logAnswer(const char* where, int answer)
{
    logStream() << where << " ==> answered " << answer << std::endl;
    return answer;
}

MessageBoxDialog::MessageBoxDialog()
    : QMessageBox(nullptr)
{
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
}

// Runs for every box, also those of showMessage, which did not hide the progress box. The show
// function is therefore called without a hide before it, and must cope with that.
MessageBoxDialog::~MessageBoxDialog()
{
    if (showProgress)
        showProgress();
}

void MessageBoxDialog::setIconFromXpm(const char* const* xpm)
{
    const QPixmap pixmap(xpm);
    // The pictures above are already 24 by 24, so the scaling changes something only if
    // messageIconSize or a picture's size changes.
    setIconPixmap(pixmap.scaled(messageIconSize, messageIconSize));
}

// Calls reject instead of QMessageBox's own handler, so closing by the window frame makes exec
// return 0 and not the escape button. mapResult then takes its default branch: 0, or
// messageCancelled for the two kinds that have it.
void MessageBoxDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    reject();
}

void MessageBoxDialog::showEvent(QShowEvent* event)
{
    // The base class goes first, so that the sizes measured below are those of the box after its
    // own layout.
    QMessageBox::showEvent(event);
    QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    const QRect room = shown->availableGeometry();
    // The width of the window's borders, which setFixedWidth does not count. With 1000 pixels of
    // room and borders of 10 in all, the box is set to 990 so that box and borders together just
    // fit.
    const int frame = frameGeometry().width() - width();
    if (frameGeometry().width() > room.width())
        setFixedWidth(std::max(1, room.width() - frame));
    // A box that sticks out on either side goes to the left edge of the free area; its height on
    // the screen is kept.
    if (frameGeometry().left() < room.left() || frameGeometry().right() > room.right())
        move(room.left(), y());
}

int showMessage(const char* text, int kind)
{
    // The log gets the whole text before the box is built, while the box gets what boxText leaves
    // of it. The log thus holds the question even if the program ends while it is open.
    logShownText("showMessage", text);
    beginBox();
    auto* box = new MessageBoxDialog;
    buildKind(*box, kind);
    box->setText(boxText(text));
    return logAnswer("showMessage", runBox(box, true, kind));
}

int showMessage(const std::string& text, int kind)
{
    return showMessage(text.c_str(), kind);
}

int showMessageCaptioned(QWidget* parent, const std::string& caption, const std::string& text, int kind)
{
    logShownText("showMessage", (caption + ": " + text).c_str());
    beginBox();
    auto* box = new MessageBoxDialog;
    // The flags are passed along because setParent without them would clear them and make the box
    // a child widget inside the parent instead of a window.
    if (parent)
        box->setParent(parent, box->windowFlags());
    buildKind(*box, kind);
    // Must follow buildKind, which sets a title of its own.
    box->setWindowTitle(QString::fromStdString(caption));
    box->setText(boxText(text.c_str()));
    return logAnswer("showMessage", runBox(box, true, kind));
}

int showMessageButtons(const char* text, const char* button0, const char* button1, const char* button2, int kind)
{
    logShownText("showMessageButtons", text);
    beginBox();
    auto* box = new MessageBoxDialog;
    if (hideProgress)
        hideProgress(); // the box's destructor brings it back
    buildKind(*box, kind);
    box->setText(boxText(text));
    // buildKind has already made the buttons; this step mostly replaces their labels, and how many
    // of the three texts are used depends on the kind.
    switch (kind) {
    case MessageError:
    case MessageInformation:
    case MessageInformationAlt:
    case MessageWarningOk:
        label(*box, QMessageBox::Ok, button0);
        break;
    case MessageQuestion:
    case MessageQuestionAlt:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // The third button is added only when it has a text, and it answers 2. Without it, the
        // label call for Abort below finds no button and does nothing.
        if (button2 && *button2)
            box->addButton(QMessageBox::Abort);
        label(*box, QMessageBox::Yes, button0);
        label(*box, QMessageBox::No, button1);
        label(*box, QMessageBox::Abort, button2);
        break;
    case MessageDoubtQuestion:
        label(*box, QMessageBox::Yes, button0);
        label(*box, QMessageBox::No, button1);
        break;
    case MessageWarningYesNo:
    case MessageReplaceQuestion:
        box->setWindowTitle(caption("Warning "));
        label(*box, QMessageBox::Yes, button0);
        label(*box, QMessageBox::No, button1);
        break;
    // These kinds keep the labels from buildKind, and the texts passed in are ignored.
    case MessagePlain:
    case MessageUpdateSaveAsIgnoreCancel:
    case MessageApplyDiscardCancel:
        break;
    case MessageRetryIgnoreAbort:
        label(*box, QMessageBox::Retry, button0);
        label(*box, QMessageBox::Ignore, button1);
        label(*box, QMessageBox::Abort, button2);
        break;
    case MessageWarningOkAbort:
        label(*box, QMessageBox::Ok, button0);
        label(*box, QMessageBox::Abort, button1);
        break;
    // The same kinds reach this branch as reach the default of buildKind, but here their title
    // says "Message " and not "Error ".
    default:
        box->setWindowTitle(caption("Message "));
        label(*box, QMessageBox::Ok, button0);
        break;
    }
    // With false, the box is neither added to the filter's allowed widgets nor resized beforehand,
    // unlike the boxes of showMessage.
    return logAnswer("showMessageButtons", runBox(box, false, kind));
}

int reportOutOfMemory()
{
    const std::string text = std::string(programName ? programName : " ") + " needs more memory!";
    showMessage(text.c_str(), MessageError);
    // Returns 1 however the box was closed; its answer is not looked at.
    return 1;
}

void setProgressBoxVisibilityFunctions(ProgressBoxVisibilityFunction hide, ProgressBoxVisibilityFunction show)
{
    hideProgress = hide;
    showProgress = show;
}
// True only when both functions are set, since hiding without a way to show again would lose the
// progress box.
bool progressBoxVisibilityInstalled() { return hideProgress && showProgress; }

void setStatusTextField(QTextEdit* field)
{
    statusField = field;
}

QTextEdit* statusTextField()
{
    return statusField.data();
}

void setMeasurementLogWindow(MeasurementLogText* log, LogWindowShower shower)
{
    logWidget = log;
    logShower = shower;
}

MeasurementLogText* measurementLog()
{
    return logWidget.data();
}

// Whether a status text is marked as rich text: it opens with <qt>.
static bool isMarkedRichText(const QString& text)
{
    // Four characters are enough to tell both forms apart: the bare tag and one followed by
    // attributes. Leading blanks and case do not matter.
    const QString start = text.trimmed().left(4);
    return start.compare(QLatin1String("<qt>"), Qt::CaseInsensitive) == 0 ||
           start.compare(QLatin1String("<qt "), Qt::CaseInsensitive) == 0;
}

namespace {
// Set only by the tests (setShownTextWatcher).
ShownTextWatcher shownTextWatcher = nullptr;
} // namespace

void setShownTextWatcher(ShownTextWatcher watcher) { shownTextWatcher = watcher; }

// The log and the watcher get the text before the field is looked up, so a message leaves its
// trace even when there is no field to show it in.
void showStatusMessageColour(const char* text, const char* colourName)
{
    const QString message = fromText(text);
    logStream() << "showStatusMessage ==> " << message.toLocal8Bit().constData() << std::endl;
    if (shownTextWatcher)
        shownTextWatcher("the status line",
            (isMarkedRichText(message) ? QTextDocumentFragment::fromHtml(message).toPlainText() : message)
                .toStdString());
    QTextEdit* field = statusField.data();
    if (!field)
        return;
    QTextDocument* doc = field->document();
    // Paragraphs go from the top until three are left, so a message of one paragraph makes it four
    // at most. Prompts and outcomes can be dropped this way too, before anyone withdraws them.
    while (doc->blockCount() > 3) {
        QTextCursor cursor(doc->firstBlock());
        // Moving to the next block selects the paragraph with its line break; without the break an
        // empty paragraph would stay and the loop would not end.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    QPalette palette = field->palette();
    // The palette belongs to the whole field, so earlier lines that have no colour of their own
    // change with the new one. A null name gives black.
    palette.setColor(QPalette::Text, QColor(QString::fromLatin1(colourName ? colourName : "black")));
    field->setPalette(palette);
    // Falls back to size 10 while gv is not set.
    setRichTextFontSize(field, gv ? gv->statusAreaFontSize : 10);
    // Rich text is what a caller marks as such by opening it with the <qt>
    // tag; anything else is plain text (a path such as ".../qtscans/a<b.qjc"
    // included) and must not be read as markup.
    if (isMarkedRichText(message))
        field->append(message);
    else
        field->append(QStringLiteral("<qt>") + message.toHtmlEscaped() + QStringLiteral("</qt>"));
    if (QScrollBar* bar = field->verticalScrollBar())
        bar->setValue(bar->maximum());
}

int showStatusMessage(const char* text)
{
    showStatusMessageColour(text, "black");
    return 0;
}

void showNotAvailable(const char* what)
{
    showStatusMessage(formatMessage("%s is not available in this version.", what ? what : "This command"));
}

int reportNotAvailable(const char* hookName)
{
    // The hook's name goes to the log alone; the user sees a sentence that names no command.
    logStream() << (hookName ? hookName : "hook") << " ==> not available" << std::endl;
    showStatusMessage("This command is not available in this version.");
    return 0;
}

// A measurement text with markup: one marked as rich text, or one with the
// coloured coordinates of the views (<font> parts after a <tab> mark, which
// only the old rich-text engine passed over).
static bool carriesMarkup(const QString& text)
{
    return isMarkedRichText(text) || text.contains(QLatin1String("<font"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("<tab>"), Qt::CaseInsensitive);
}

static QString measurementHtml(const QString& text)
{
    QString html = text;
    // The mark has no meaning to the text widget, so it is taken out. An unmarked text is then
    // wrapped and its line ends made into breaks: "<tab>X\nY" becomes "<qt>X<br>Y</qt>".
    html.remove(QLatin1String("<tab>"), Qt::CaseInsensitive);
    if (!isMarkedRichText(html))
        html
            = QStringLiteral("<qt>") + html.replace(QLatin1Char('\n'), QLatin1String("<br>")) + QStringLiteral("</qt>");
    return html;
}

void logMeasurement(const char* text)
{
    // The Log Window shows the markup; the run log, plain text, gets the
    // words.
    const QString message = fromText(text);
    const bool rich = carriesMarkup(message);
    const QString html = rich ? measurementHtml(message) : QString();
    // Markup is read and turned back into words, so the run log and the watcher get no tags.
    const QString plain = rich ? QTextDocumentFragment::fromHtml(html).toPlainText() : message;
    logStream() << plain.toLocal8Bit().constData() << std::endl;
    if (shownTextWatcher)
        shownTextWatcher("the Log Window", plain.toStdString());
    // Comes after the run log and the watcher, so a measurement is recorded even without a Log
    // Window.
    if (!logWidget)
        return;
    if (logShower)
        logShower(true);
    logWidget->append(rich ? html : message);
    if (QScrollBar* bar = logWidget->verticalScrollBar())
        bar->setValue(bar->maximum());
}

void logMeasurementBounded(const char* source, const char* text, int most, const char* droppedNote)
{
    // Unlike logMeasurement, nothing goes to the run log or the watcher here, so without a Log
    // Window the text is dropped.
    if (!logWidget)
        return;
    const bool added = logWidget->appendBounded(fromText(source), fromText(text), most, fromText(droppedNote));
    // Past the limit, appendBounded just updates its count and returns false, so a long run of
    // further lines does not bring the window up each time.
    if (added && logShower)
        logShower(true);
    if (QScrollBar* bar = logWidget->verticalScrollBar())
        bar->setValue(bar->maximum());
}

void showMeasurementStatus(const char* text)
{
    const QString message = fromText(text);
    if (!carriesMarkup(message)) {
        showStatusMessage(text);
        return;
    }
    // The result opens with the <qt> tag, which makes the status line read it as rich text instead
    // of escaping it.
    showStatusMessage(measurementHtml(message).toLocal8Bit().constData());
}

void ringBell()
{
    std::fputs("\a", stdout);
    // Without a line end the character could wait in the buffer, so it is flushed to sound at
    // once.
    std::fflush(stdout);
}

// A prompt's paragraphs carry its mark as their block state; every other
// paragraph of the status line carries 0 (or none yet, -1). The last mark
// given is kept on the field itself, so that marks of one status line never
// repeat.
static const char lastPromptMarkProperty[] = "orvLastPromptMark";

int showStatusPrompt(const char* text)
{
    QTextEdit* field = statusField.data();
    // The text is still logged, and the 0 returned is a mark that withdrawStatusPrompt ignores.
    if (!field) {
        showStatusMessage(text);
        return 0;
    }
    QTextDocument* doc = field->document();
    // A field that holds nothing yet takes the first paragraph into its one
    // empty block.
    if (!doc->isEmpty())
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            if (b.userState() < 0)
                b.setUserState(0);
    // Every paragraph from before now has a state of 0 or more, so those still at -1 after this
    // call are the ones it added. Stamping the old ones later would mix them up with the new.
    showStatusMessage(text);
    // A property never set reads as 0, so the first mark is 1. Marks stay above 0, the state of
    // ordinary paragraphs.
    const int mark = field->property(lastPromptMarkProperty).toInt() + 1;
    field->setProperty(lastPromptMarkProperty, mark);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.userState() < 0)
            b.setUserState(mark);
    return mark;
}

void withdrawStatusPrompt(int mark)
{
    QTextEdit* field = statusField.data();
    // A mark of 0 or less would match ordinary paragraphs, 0 or -1, and remove them.
    if (!field || mark <= 0)
        return;
    QTextDocument* doc = field->document();
    std::vector<int> keptStates;
    std::vector<int> withdrawn;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.userState() == mark)
            withdrawn.push_back(b.blockNumber());
        else
            keptStates.push_back(b.userState());
    // The prompt may already have been trimmed off the top of the field by later messages.
    if (withdrawn.empty())
        return;
    // Last first, so that the numbers of those before stay; each paragraph
    // goes with the break before it (the first, with the one after it).
    for (auto n = withdrawn.rbegin(); n != withdrawn.rend(); ++n) {
        const QTextBlock b = doc->findBlockByNumber(*n);
        const QTextBlock before = b.previous();
        const QTextBlock after = b.next();
        QTextCursor cursor(doc);
        if (before.isValid()) {
            // A block's length counts its break, so this is the position just before the break of
            // the paragraph above. With "ab", "cd" and "ef" starting at 0, 3 and 6, withdrawing
            // "cd" selects 2 to 5 and leaves "ab" and "ef".
            cursor.setPosition(before.position() + before.length() - 1);
            cursor.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
        } else {
            // In the same example, withdrawing "ab" selects 0 to 3, its text and the break after
            // it. A sole paragraph has no such break, so just its text goes and one empty block
            // remains.
            cursor.setPosition(b.position());
            cursor.setPosition(
                after.isValid() ? after.position() : b.position() + b.length() - 1, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
    }
    // The paragraphs that stay keep their states, in their order, whichever
    // of two joined blocks the document kept.
    std::size_t k = 0;
    // When nothing was kept, the one empty block left has no stored state and gets -1, so that the
    // next prompt can claim it.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++k)
        b.setUserState(k < keptStates.size() ? keptStates[k] : -1);
    if (QScrollBar* bar = field->verticalScrollBar())
        bar->setValue(bar->maximum());
}

// The mark of the paragraphs that tell the last command's outcome, kept on
// the field as the prompts' last mark is.
static const char outcomeMarkProperty[] = "orvOutcomeMark";

void withdrawStatusOutcome()
{
    QTextEdit* field = statusField.data();
    if (!field)
        return;
    // Reads as 0 when no outcome was shown or it was already withdrawn, and withdrawStatusPrompt
    // then does nothing.
    const int mark = field->property(outcomeMarkProperty).toInt();
    field->setProperty(outcomeMarkProperty, 0);
    withdrawStatusPrompt(mark);
}

void showStatusOutcome(const char* text)
{
    // The old outcome goes first, so at most one is shown at a time, whatever prompts stand beside
    // it.
    withdrawStatusOutcome();
    const int mark = showStatusPrompt(text);
    // The mark comes from the same count as the prompts' marks, so withdrawing the outcome cannot
    // take a prompt with it.
    if (QTextEdit* field = statusField.data())
        field->setProperty(outcomeMarkProperty, mark);
}
