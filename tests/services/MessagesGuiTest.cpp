#include "services/Messages.h"

#include "math/Trace.h"
#include "services/BoxAnswerer.h"
#include "services/GuiUtilities.h"
#include "services/ModalCapture.h"
#include "services/MessageKind.h"
#include "services/ProgramInfo.h"
#include "services/Progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct KindCase {
    int kind;
    std::function<void(QMessageBox*)> action;
    int expected;
    const char* what;
};

} // namespace

TEST(Messages, EveryKindAnswersWithItsButtons)
{
    versionText = "1.2.3.4";
    const KindCase cases[] = {
        {0, clickStandard(QMessageBox::Ok), 1, "error ok"},
        {0, closeWindow(), 0, "error closed by frame"},
        {1, pressKey(Qt::Key_Return), 1, "message enter"},
        {4, closeWindow(), 0, "message closed"},
        {2, clickStandard(QMessageBox::Yes), 1, "question yes"},
        {2, clickStandard(QMessageBox::No), 0, "question no"},
        {2, pressKey(Qt::Key_Escape), 0, "question esc"},
        {5, pressKey(Qt::Key_Return), 1, "question 5 enter"},
        {5, clickStandard(QMessageBox::No), 0, "question 5 no"},
        {3, clickStandard(QMessageBox::Yes), 1, "warning yes"},
        {3, pressKey(Qt::Key_Escape), 0, "warning esc"},
        {6, pressKey(Qt::Key_Escape), 1, "plain esc is ok"},
        {7, clickStandard(QMessageBox::Ok), 1, "warning ok"},
        {8, clickStandard(QMessageBox::Retry), 1, "retry"},
        {8, clickStandard(QMessageBox::Ignore), 0, "ignore"},
        {8, clickStandard(QMessageBox::Abort), 2, "abort"},
        {8, pressKey(Qt::Key_Escape), 0, "retry box esc"},
        {9, clickButton("&Update"), 1, "update"},
        {9, clickButton("Save &As"), 0, "save as"},
        {9, clickButton("&Ignore"), 2, "ignore 9"},
        {9, clickStandard(QMessageBox::Cancel), messageCancelled, "cancel 9"},
        {9, pressKey(Qt::Key_Escape), messageCancelled, "esc cancels 9"},
        {9, closeWindow(), messageCancelled, "9 closed by frame"},
        {10, pressKey(Qt::Key_Return), 2, "enter aborts"},
        {10, pressKey(Qt::Key_Escape), 1, "esc is ok"},
        {MessageDoubtQuestion, pressKey(Qt::Key_Return), 0, "doubt enter is no"},
        {MessageDoubtQuestion, pressKey(Qt::Key_Escape), 0, "doubt esc is no"},
        {MessageDoubtQuestion, clickStandard(QMessageBox::Yes), 1, "doubt yes"},
        {MessageReplaceQuestion, pressKey(Qt::Key_Return), 0, "replace enter is no"},
        {MessageReplaceQuestion, pressKey(Qt::Key_Escape), 0, "replace esc is no"},
        {MessageReplaceQuestion, clickStandard(QMessageBox::Yes), 1, "replace yes"},
        {MessageApplyDiscardCancel, clickButton("Apply"), 1, "apply"},
        {MessageApplyDiscardCancel, pressKey(Qt::Key_Return), 1, "enter applies"},
        {MessageApplyDiscardCancel, clickButton("Discard"), 0, "discard"},
        {MessageApplyDiscardCancel, clickStandard(QMessageBox::Cancel), messageCancelled, "cancel keeps typing"},
        {MessageApplyDiscardCancel, pressKey(Qt::Key_Escape), messageCancelled, "esc keeps typing"},
        {MessageApplyDiscardCancel, closeWindow(), messageCancelled, "closed by frame keeps typing"},
        {42, clickStandard(QMessageBox::Ok), 1, "beyond the table"},
        {42, closeWindow(), 0, "beyond the table closed"},
    };
    for (const auto& c : cases) {
        SeenBox seen;
        answerNextBox(c.action, &seen);
        EXPECT_EQ(showMessage("Text of the box", c.kind), c.expected) << c.what;
        EXPECT_TRUE(seen.seen) << c.what;
    }
}

TEST(Messages, CaptionsAndIcons)
{
    versionText = "1.2.3.4";
    struct Case { int kind; const char* title; };
    // The version is marked as one, not read as an error's number.
    const Case cases[] = { { 0, "Error (version 1.2.3.4)" }, { 1, "Message (version 1.2.3.4)" }, { 2, "Question" },
        { 3, "Warning" }, { 6, "Message" }, { 9, "Question" }, { 10, "Warning" }, { 11, "Error (version 1.2.3.4)" },
        { MessageDoubtQuestion, "Question" }, { MessageReplaceQuestion, "Warning" } };
    for (const auto& c : cases) {
        SeenBox seen;
        bool customIcon = false;
        answerNextBox(
            [&customIcon](QMessageBox* box) {
                customIcon = box->icon() == QMessageBox::NoIcon && !box->iconPixmap().isNull();
                box->close();
            },
            &seen);
        showMessage(std::string("caption"), c.kind);
        EXPECT_EQ(seen.title.toStdString(), c.title) << c.kind;
        const bool ownPicture = c.kind == 2 || c.kind == 3 || c.kind == 9 || c.kind == MessageDoubtQuestion
            || c.kind == MessageReplaceQuestion;
        EXPECT_EQ(customIcon, ownPicture) << c.kind;
    }
}

TEST(Messages, CallerGivenButtonTexts)
{
    versionText = "9.9.9.9";
    SeenBox seen;
    answerNextBox(clickButton("Activate"), &seen);
    EXPECT_EQ(showMessageButtons("First create a new pipe run to model, or activate an existing one", "Create",
                                 "Activate", "", 2),
              0);
    EXPECT_EQ(seen.buttons.size(), 2);

    SeenBox three;
    answerNextBox(clickButton("Stop"), &three);
    EXPECT_EQ(showMessageButtons("Choose", "One", "Two", "Stop", 5), 2);
    EXPECT_EQ(three.buttons.size(), 3);

    SeenBox warning;
    answerNextBox(clickButton("Don't warn me again"), &warning);
    EXPECT_EQ(showMessageButtons("Careful", "Ok", "Don't warn me again", nullptr, 3), 0);
    EXPECT_EQ(warning.title.toStdString(), "Warning (version 9.9.9.9)");

    SeenBox other;
    answerNextBox(clickButton("Fine"), &other);
    EXPECT_EQ(showMessageButtons("Note", "Fine", nullptr, nullptr, 42), 1); // a kind beyond the table
    EXPECT_EQ(other.title.toStdString(), "Message (version 9.9.9.9)");

    // A question about a doubtful result keeps No the default with the
    // caller's texts.
    SeenBox doubt;
    answerNextBox(pressKey(Qt::Key_Return), &doubt);
    EXPECT_EQ(showMessageButtons("Keep it?", "Keep", "Drop", nullptr, MessageDoubtQuestion), 0);
    EXPECT_EQ(doubt.buttons.size(), 2);

    SeenBox fixed;
    answerNextBox(clickButton("&Update"), &fixed);
    EXPECT_EQ(showMessageButtons("Model changed", "a", "b", "c", 9), 1);
}

TEST(Messages, OutOfMemoryNamesTheProgram)
{
    programName = "orvnt";
    SeenBox seen;
    answerNextBox(clickStandard(QMessageBox::Ok), &seen);
    EXPECT_EQ(reportOutOfMemory(), 1);
    EXPECT_EQ(seen.text.toStdString(), "orvnt needs more memory!");
    programName = " ";
}

namespace {

// What the message functions asked of the progress box, in order.
std::string progressCalls;

} // namespace

TEST(Messages, OnlyButtonTextBoxesTakeTheProgressBoxAway)
{
    setProgressBoxVisibilityFunctions([] { progressCalls += 'h'; }, [] { progressCalls += 's'; });
    progressCalls.clear();
    std::string seenWhileUp;

    answerNextBox([&](QMessageBox* m) {
        seenWhileUp = progressCalls;
        m->close();
    });
    showMessage("plain", 1);
    EXPECT_EQ(seenWhileUp, "");
    EXPECT_EQ(progressCalls, "s"); // every box puts it back as it goes

    progressCalls.clear();
    answerNextBox([&](QMessageBox* m) {
        seenWhileUp = progressCalls;
        m->close();
    });
    showMessageButtons("with buttons", "Ok", "", "", 1);
    EXPECT_EQ(seenWhileUp, "h");
    EXPECT_EQ(progressCalls, "hs");

    // Without the functions installed the boxes leave the progress box alone.
    setProgressBoxVisibilityFunctions(nullptr, nullptr);
    progressCalls.clear();
    answerNextBox(closeWindow());
    showMessageButtons("again", "Ok", "", "", 1);
    EXPECT_EQ(progressCalls, "");
}

TEST(Messages, BoxGetsClicksDuringAnOperationCapture)
{
    QWidget operationView;
    operationView.show();
    OperationEventFilter filter(qApp);
    filter.addAllowedWidget(&operationView);
    bool bypassDuring = false;
    answerNextBox([&](QMessageBox* m) {
        bypassDuring = modalCaptureBypass;
        // A real click: press and release travel through the application's
        // event filters like the user's would.
        QAbstractButton* yes = m->button(QMessageBox::Yes);
        const QPointF at(yes->width() / 2.0, yes->height() / 2.0);
        const QPointF global = yes->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(yes, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(yes, &release);
        if (currentMessageBox())
            m->reject(); // the click did not get through
    });
    EXPECT_EQ(showMessage("Carry on?", 2), 1);
    EXPECT_TRUE(bypassDuring);
    EXPECT_FALSE(modalCaptureBypass);
    EXPECT_FALSE(modalMouseClicksEnabled);
    EXPECT_EQ(filter.suspendCount(), 0);
}

TEST(StatusLine, KeepsFourParagraphsAndEscapesPlainText)
{
    QTextEdit field;
    field.setReadOnly(true);
    setStatusTextField(&field);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(showStatusMessage(("line " + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(field.document()->blockCount(), 4);
    EXPECT_EQ(field.document()->firstBlock().text().toStdString(), "line 2");
    EXPECT_EQ(field.document()->lastBlock().text().toStdString(), "line 5");

    showStatusMessage("a < b & <b>c</b>");
    EXPECT_EQ(field.document()->lastBlock().text().toStdString(), "a < b & <b>c</b>");
    showStatusMessage("<qt><b>bold</b></qt>");
    EXPECT_EQ(field.document()->lastBlock().text().toStdString(), "bold");
    // The letters "qt" inside plain text do not make it rich text.
    for (const char* plain : {"/data/qtscans/a<b.qjc", "qt <i>", "Saved to /tmp/qt.asc & <done>"}) {
        showStatusMessage(plain);
        EXPECT_EQ(field.document()->lastBlock().text().toStdString(), plain);
    }

    showStatusMessageColour("alarm", "red");
    EXPECT_EQ(field.palette().color(QPalette::Text), QColor("red"));
    showStatusMessage("calm");
    EXPECT_EQ(field.palette().color(QPalette::Text), QColor("black"));
    setStatusTextField(nullptr);
    showStatusMessage("no field: only logged");
}

TEST(StatusLine, APromptWithdrawnGoesAndTheOtherLinesStay)
{
    // Each script runs on a fresh status line: "+text" shows a line,
    // "?name" shows a prompt, "-name" withdraws it; then the line holds
    // the paragraphs given.
    const struct {
        std::vector<std::string> steps;
        std::string shown;
    } scripts[] = {
        { { "?p", "-p" }, "" },
        { { "?p", "-p", "+after" }, "after" },
        { { "+a", "+b", "?p", "-p" }, "a\nb" },
        { { "?p", "+outcome", "-p" }, "outcome" }, // the first paragraph
        { { "+a", "?p", "+b", "?q", "-q", "+c" }, "a\np\nb\nc" },
        { { "+a", "?p", "+b", "?q", "-p", "-q", "+c" }, "a\nb\nc" },
        { { "?p", "-p", "-p", "?q", "-q" }, "" },
        // Pushed off the top already: nothing else goes.
        { { "?p", "+1", "+2", "+3", "+4", "-p" }, "1\n2\n3\n4" },
    };
    for (const auto& script : scripts) {
        QTextEdit field;
        field.setReadOnly(true);
        setStatusTextField(&field);
        std::map<std::string, int> marks;
        std::string trace;
        for (const std::string& step : script.steps) {
            trace += step + " ";
            const std::string text = step.substr(1);
            if (step[0] == '+')
                showStatusMessage(text.c_str());
            else if (step[0] == '?')
                EXPECT_GT(marks[text] = showStatusPrompt(text.c_str()), 0) << trace;
            else
                withdrawStatusPrompt(marks[text]);
        }
        EXPECT_EQ(field.toPlainText().toStdString(), script.shown) << trace;
        setStatusTextField(nullptr);
    }
    // Without a status line a prompt is only logged and has no mark.
    EXPECT_EQ(showStatusPrompt("nowhere"), 0);
    withdrawStatusPrompt(0);
}

TEST(StatusLine, ACommandsOutcomeTakesThePlaceOfTheOneBefore)
{
    // "!text" shows an outcome, "~" withdraws it, "+text" a plain line,
    // "?text" a prompt.
    const struct {
        std::vector<std::string> steps;
        std::string shown;
    } scripts[] = {
        { { "!No pipe was made.", "!pipe2 was made." }, "pipe2 was made." },
        { { "!No pipe was made.", "+Select a point.", "!Undone." }, "Select a point.\nUndone." },
        { { "+a", "!refused", "~" }, "a" },
        { { "!refused", "?Outline the pipe.", "~", "+b" }, "Outline the pipe.\nb" },
        { { "~", "!one", "~", "~" }, "" },
        // Pushed off the top already: the lines after it stay.
        { { "!refused", "+1", "+2", "+3", "+4", "!made" }, "2\n3\n4\nmade" },
    };
    for (const auto& script : scripts) {
        QTextEdit field;
        field.setReadOnly(true);
        setStatusTextField(&field);
        std::string trace;
        for (const std::string& step : script.steps) {
            trace += step + " ";
            const std::string text = step.substr(1);
            if (step[0] == '!')
                showStatusOutcome(text.c_str());
            else if (step[0] == '~')
                withdrawStatusOutcome();
            else if (step[0] == '?')
                showStatusPrompt(text.c_str());
            else
                showStatusMessage(text.c_str());
        }
        EXPECT_EQ(field.toPlainText().toStdString(), script.shown) << trace;
        setStatusTextField(nullptr);
    }
    // Without a status line an outcome is only logged.
    showStatusOutcome("nowhere");
    withdrawStatusOutcome();
}

TEST(Messages, WhatTheUserIsShownIsInTheLog)
{
    std::ostringstream log;
    setLogStream(&log);
    QTextEdit field;
    setStatusTextField(&field);

    answerNextBox(clickStandard(QMessageBox::No));
    EXPECT_EQ(showMessage("Delete the pipe?", 2), 0);
    answerNextBox(clickStandard(QMessageBox::Yes));
    showMessageButtons("First create a group", "Create", "Activate", nullptr, 2);
    showStatusMessage("Select the first point.");
    setStatusTextField(nullptr);
    showStatusMessage("Without a status line.");
    setLogStream(nullptr);

    const std::string text = log.str();
    // And that a box waited for its answer.
    EXPECT_NE(text.find("showMessage ==> Delete the pipe?\nrunBox ==> waiting for an answer\nshowMessage ==> answered 0\n"),
        std::string::npos)
        << text;
    for (const char* line : {"showMessage ==> Delete the pipe?\n", "showMessage ==> answered 0\n",
             "showMessageButtons ==> First create a group\n", "showMessageButtons ==> answered 1\n",
             "showStatusMessage ==> Select the first point.\n", "showStatusMessage ==> Without a status line.\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

TEST(Messages, AMissingHookSaysSoAndNamesItself)
{
    std::ostringstream log;
    setLogStream(&log);
    QTextEdit field;
    setStatusTextField(&field);
    EXPECT_EQ(reportNotAvailable("ThreeDrawHooks::showOptions3DWindow"), 0);
    setStatusTextField(nullptr);
    setLogStream(nullptr);
    EXPECT_EQ(field.document()->lastBlock().text().toStdString(), "This command is not available in this version.");
    EXPECT_NE(log.str().find("ThreeDrawHooks::showOptions3DWindow ==> not available\n"), std::string::npos)
        << log.str();
}

TEST(StatusTable, CodesIndexTheirRows)
{
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(statusMessageTable[i].code, i);
    EXPECT_STREQ(statusMessageTable[0].text, "No active 3D Modelling Window selected!");
    EXPECT_STREQ(statusMessageTable[17].text, "");
    EXPECT_STREQ(statusMessageTable[39].text, "Invalid operation on a standalone scan");
}

// Once the program is told to quit no one is there to answer: no box is
// shown, each answers as closing it would (which leaves things as they are),
// and the log says so.
TEST(Messages, NoBoxWaitsOnceTheProgramIsToldToQuit)
{
    std::ostringstream log;
    setLogStream(&log);
    requestOperationsStop();
    const struct {
        int kind;
        int expected;
    } cases[] = { { MessageQuestion, 0 }, { MessageWarningYesNo, 0 }, { MessageInformation, 0 },
        { MessageUpdateSaveAsIgnoreCancel, messageCancelled }, { MessageRetryIgnoreAbort, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(showMessage("Save the changes?", c.kind), c.expected);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(showMessageButtons("First create a group", "Create", "Activate", nullptr, MessageQuestion), 0);
    withdrawOperationsStop();
    setLogStream(nullptr);
    EXPECT_NE(log.str().find("runBox ==> not shown, the program has been told to quit\n"), std::string::npos)
        << log.str();
    // Asked again, a box is shown.
    answerNextBox(clickStandard(QMessageBox::Yes));
    EXPECT_EQ(showMessage("Save the changes?", MessageQuestion), 1);
}
