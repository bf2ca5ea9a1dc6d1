#pragma once
// The program started in-process as orvMain starts it: the options, the
// composition root (every hook the program installs, and nothing else), the
// command object, the fonts and the main window; torn down in the same
// order as orvMain's end. Message boxes are answered as a user would, by a
// watcher that records each box's text; a test tells it which button to
// press for a text, else the box's default button is pressed.
//
// The run log is a string stream, so that a test reads what the user was
// shown and what the program traced.

#include "services/TempHome.h"
#include "support/WaitFor.h"

class UkBubbleView;
class threeDrawClass_c;
class threeDrawMulti_c;

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <sstream>
#include <string>
#include <vector>

class PipeObject;
class QEvent;
class QMenu;
class QMessageBox;
class QWidget;
class RotVkNode;
class ThreeDEntity;

// Chooses the entry of the entity's right-click menu with that label, as
// the Modelling Control's list chooses it (a test failure when the menu
// has no such entry); the caller waits for what the entry does.
void chooseFromMenu(RotVkNode* node, ThreeDEntity* entity, const std::string& label);

// The pipes a node holds at its top level that are not erased.
std::vector<PipeObject*> shownPipesOf(RotVkNode* node);

struct ModelReportData;
// The model report at path as the program's reader reads it (a test
// failure when it cannot be read).
ModelReportData readModelReportAt(const std::string& path);

// The first viewpoint of the view's model that holds scans, renamed, and
// the model marked modified: a change the report keeps (a test failure when
// the model has no such viewpoint).
void renameAScanViewpoint(threeDrawMulti_c* view, const char* name);

// True once the view is on the screen: its GL widget shown and its GL made.
bool viewShown(const threeDrawClass_c* view);
// True once the bubble view is on the screen at its settled size: the
// resize it waits for once shown is applied and its picture drawn.
bool bubbleViewSettled(const UkBubbleView* view);
// True once the view's Modelling Control is on the screen.
bool modellingControlShown(const threeDrawClass_c* view);

// Counts the paints of the widget it watches while it lives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched);
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override;
};

// The pop-up menu on the screen, or null.
QMenu* shownPopUpMenu();
// The labels of the menu's entries as it shows them, separators left out.
std::vector<std::string> menuLabels(QMenu* menu);
// The entry of that label chosen from the menu as the user chooses it
// (hovered, then clicked); false, with the menu closed, when it has no such
// entry. The caller waits for what the entry does.
bool chooseMenuEntry(QMenu* menu, const char* label);

// How many of the boxes' texts contain key.
size_t boxesContaining(const std::vector<std::string>& boxes, const std::string& key);

class RunningProgram;
// File > Save As Model to saved, the program working in the folder work
// (made when missing), where nothing of the model is.
void saveAsFrom(RunningProgram& program, const QString& work, const std::string& saved);

class RunningProgram {
public:
    RunningProgram();
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The texts of the message boxes shown so far, in order.
    const std::vector<std::string>& boxes() const { return shownBoxes; }
    void clearBoxes() { shownBoxes.clear(); }
    // Boxes whose text contains the key get the button with this text (its
    // label as shown, accelerator marks included, e.g. "&Update").
    void answer(const std::string& key, const QString& buttonText) { answers[key] = buttonText; }
    // The answer that presses Esc on the box instead of a button.
    static QString escapeKey() { return QStringLiteral("<Esc>"); }
    // The next file dialog gets this file chosen and accepted, as a user
    // would type it in.
    void chooseFile(const std::string& path) { pendingFile = path; }
    // The name filters the last file dialog offered, the folder it opened
    // in and the file name it proposed.
    QStringList lastDialogFilters;
    QString lastDialogFolder;
    QString lastDialogName;
    // What the log holds so far.
    std::string log() const { return logText.str(); }

    // Lets the event loop run for about the milliseconds given: only for a
    // test that shows that something does not happen (orvtest::waitFor
    // waits for what a test expects).
    static void settle(int milliseconds = 50);

    // Copies the sample model of that folder (its two scans, its report and
    // its floor plan) into home's "samples", puts home on the scan search
    // path and answers the copied report's path; empty (after a test
    // failure) when a file could not be copied.
    // With a folder given, the model is copied there instead.
    std::string copySampleModel(const QString& sampleFolder, const QString& folder = QString());
    // Copies that model and opens its report as a user does (Registration
    // task, File > Import); the model's view, or null (after a test failure)
    // when the model did not open as the one model of the program.
    threeDrawMulti_c* openSampleModel(const QString& sampleFolder, const QString& folder = QString());
    // Opens that report as a user does (Registration task, File > Import):
    // the model's view, or null (after a test failure) when it did not open
    // as the one model of the program.
    threeDrawMulti_c* openReport(const std::string& report);

    TempHome home;

private:
    void answerBoxes();

    std::ostringstream logText;
    std::vector<std::string> shownBoxes;
    std::map<std::string, QString> answers;
    std::string pendingFile;
    QTimer watcher;
    QString startFolder;
};
