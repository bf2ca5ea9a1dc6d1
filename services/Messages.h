#pragma once
// User feedback: the modal message boxes of eleven kinds, the variant with
// caller-given button texts, the out-of-memory report, the main window's
// status line, the measurement log and the program-wide status texts.
// Processing modules get showMessage through their setters at start-up;
// GUI code calls these directly.

#include "services/MessageKind.h"
#include "services/NotAvailable.h"

#include <QMessageBox>

#include <string>

class QTextEdit;
class QWidget;

// Message kinds: the MessageKind names (services/MessageKind.h); a kind is
// passed as an int, so that every module's message function has one shape.
// Result: 1 for Ok, Yes or Retry; 0 for No, Ignore or a box closed by its
// window frame; 2 for Abort. MessageUpdateSaveAsIgnoreCancel answers 1, 0
// and 2 for "&Update", "Save &As" and "&Ignore", and messageCancelled for
// Cancel, Esc or its window frame: a question about unsaved work never takes
// Esc for a yes or a no. Every box's text and the answer are written to the
// log as well, so that a run's log tells what the user was shown.
constexpr int messageCancelled = -1;
int showMessage(const char* text, int kind);
int showMessage(const std::string& text, int kind);
// The same kinds with the caller's button texts (null counts as empty).
int showMessageButtons(const char* text, const char* button0, const char* button1, const char* button2,
                       int kind);
// A box of the kind with the caller's caption, over parent when one is given
// (so that it shows above a dialog that stays on top); logged as showMessage
// logs its boxes.
int showMessageCaptioned(QWidget* parent, const std::string& caption, const std::string& text, int kind);
// What every box the user is shown leaves in the log: its text ("where ==>
// text"), then the answer; logAnswer answers the answer. For boxes of their
// own that other parts of the program show.
void logShownText(const char* where, const char* text);
int logAnswer(const char* where, int answer);
// "<program> needs more memory!" as an error; answers 1.
int reportOutOfMemory();

// Appends a paragraph to the status line; at most four paragraphs stay.
// Text that opens with the <qt> tag ("<qt><b>Name:</b> ...</qt>") is rich
// text and shown as such; any other text is plain text, shown as it stands
// whatever characters it holds. The text also goes to the log. Answers 0.
int showStatusMessage(const char* text);
void showStatusMessageColour(const char* text, const char* colourName);
// A prompt of an operation: shown as showStatusMessage shows it, and taken
// off the status line again by withdrawStatusPrompt with the mark it
// answers, once the operation no longer waits for what it asks (the run log
// keeps it). Marks are above 0; 0 (no status line) withdraws nothing.
int showStatusPrompt(const char* text);
void withdrawStatusPrompt(int mark);
// What the last command came to: shown as showStatusMessage shows it, in
// place of the outcome of the command before, so that a refusal ("No pipe
// was made.") does not stay on the status line after a later command
// succeeded or was undone. withdrawStatusOutcome takes the outcome shown off
// the status line (a command that succeeded without words of its own); the
// run log keeps every outcome.
void showStatusOutcome(const char* text);
void withdrawStatusOutcome();

// Opens the "Log Window" dock and appends the text to the measurement log.
void logMeasurement(const char* text);
// A line to the Log Window from a source outside the program that may send
// any number of them (the CAD link's refused lines), shown as plain text:
// the window shows at most `most` lines of the source, then one line, kept
// up to date, that counts the ones it did not show (droppedNote, its "%1"
// the count). Nothing goes to the run log: the source says there what it
// bounds there.
void logMeasurementBounded(const char* source, const char* text, int most, const char* droppedNote);
// A measurement text on the status line as the Log Window shows it: its
// markup (the views' coloured coordinates, line ends) as formatting, never
// as characters; a text without markup as it stands.
void showMeasurementStatus(const char* text);

// Every text the status line and the Log Window are given, as the user sees
// it (plain text, markup taken off), handed to a watcher as well: where
// names the window ("the status line", "the Log Window"). The tests keep the
// rules of readouts there (ReadoutText.h), whichever window wrote them; the
// program installs none.
using ShownTextWatcher = void (*)(const char* where, const std::string& shown);
void setShownTextWatcher(ShownTextWatcher watcher);

// The console bell, for a pick of the wrong kind.
void ringBell();

// The message function type handed to the processing modules.
using MessageFunction = int (*)(const char* text, int kind);

// Status codes 0..39 and their texts; the row index is the code.
struct StatusMessage {
    int code;
    const char* text;
};
extern const StatusMessage statusMessageTable[40];

// The box behind showMessage: closing it by the window frame rejects it,
// and when it goes the current progress box comes back.
class MessageBoxDialog : public QMessageBox {
public:
    MessageBoxDialog();
    ~MessageBoxDialog() override;
    // Sets one of the program's own pictures as the box's icon.
    void setIconFromXpm(const char* const* xpm);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Within the screen, however wide a line of its text is (a long file
    // name): what passes the edge is cut, and the run log has it whole.
    void showEvent(QShowEvent* event) override;
};

// Side of the message pictures.
extern const int messageIconSize; // 24

// What the main window lends the status line and the measurement log.
// Until it installs them the status line and the log do nothing but write
// the text to the log stream.
void setStatusTextField(QTextEdit* field);
QTextEdit* statusTextField();
class MeasurementLogText;
// show: shows (true) or hides the "Log Window" dock.
using LogWindowShower = void (*)(bool show);
void setMeasurementLogWindow(MeasurementLogText* log, LogWindowShower shower);
MeasurementLogText* measurementLog();

// A message box with the caller's button texts takes the running progress
// box off the screen while it is up, and every message box puts it back when
// it goes. The two functions that do so belong to the dialogs; start-up
// installs them here. Until then message boxes leave the progress box alone.
using ProgressBoxVisibilityFunction = void (*)();
void setProgressBoxVisibilityFunctions(ProgressBoxVisibilityFunction hide, ProgressBoxVisibilityFunction show);
bool progressBoxVisibilityInstalled();
