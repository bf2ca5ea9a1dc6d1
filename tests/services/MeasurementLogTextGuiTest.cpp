#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "services/TempHome.h"

#include "services/BoxAnswerer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>

namespace {
bool shownWith = false;
void showDock(bool show)
{
    shownWith = show;
}
} // namespace

TEST(MeasurementLog, LogMeasurementOpensTheDockAndAppends)
{
    MeasurementLogText log;
    setMeasurementLogWindow(&log, &showDock);
    logMeasurement("Distance = 1.2345 m");
    logMeasurement("Angle = 90.0");
    EXPECT_TRUE(shownWith);
    EXPECT_EQ(log.document()->blockCount(), 2);
    EXPECT_EQ(log.document()->lastBlock().text().toStdString(), "Angle = 90.0");
    EXPECT_TRUE(log.isReadOnly());
    setMeasurementLogWindow(nullptr, nullptr);
}

// Every measurement reaches the run log as well, and markup stays out of
// what is read as plain text: the Log Window shows the words of a coloured
// readout, the run log holds them without tags.
TEST(MeasurementLog, ResultsReachTheRunLogWithoutMarkup)
{
    MeasurementLogText log;
    setMeasurementLogWindow(&log, &showDock);
    std::ostringstream runLog;
    setLogStream(&runLog);
    struct Case {
        const char* text;
        const char* words;
    };
    const Case cases[] = {
        { "Distance = 1.2345 m", "Distance = 1.2345 m" },
        { "Local Position: [<tab><font color =\"red\">1.5</font>, <tab><font color =\"darkgreen\">-2</font>, "
          "<tab><font color =\"blue\">3</font>]. Range: 4 m",
            "Local Position: [1.5, -2, 3]. Range: 4 m" },
        { "Pos'n: [<tab><font color =\"red\">1</font>]\nDist. from previous pos'n: 2",
            "Pos'n: [1]\nDist. from previous pos'n: 2" },
        { "<qt><b><i>Pipe Diameter: = </i></b>0.1 m</qt>", "Pipe Diameter: = 0.1 m" },
        { "a path .../scans/a<b.qjc", "a path .../scans/a<b.qjc" },
    };
    for (const Case& c : cases) {
        runLog.str(std::string());
        logMeasurement(c.text);
        EXPECT_EQ(runLog.str(), std::string(c.words) + "\n") << c.text;
        const QString shown = log.document()->lastBlock().text();
        EXPECT_FALSE(shown.contains(QLatin1String("<font"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1String("<tab>"))) << shown.toStdString();
    }
    // Nothing lost when there is no Log Window.
    setMeasurementLogWindow(nullptr, nullptr);
    runLog.str(std::string());
    logMeasurement("<qt><b>Gap</b> = 2 m</qt>");
    EXPECT_EQ(runLog.str(), "Gap = 2 m\n");
    setLogStream(nullptr);
}

TEST(MeasurementLog, CopyDropsSpacesKeepsTabsAndTheLog)
{
    MeasurementLogText log;
    log.setPlainText(QStringLiteral("x = 1.5\ty = 2.5"));
    log.selectAll();
    log.copyText();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "x=1.5\ty=2.5");
    EXPECT_EQ(log.toPlainText().toStdString(), "x = 1.5\ty = 2.5");
}

TEST(MeasurementLog, ClearAsksFirst)
{
    MeasurementLogText log;
    log.append(QStringLiteral("keep me"));
    SeenBox seen;
    answerNextBox(clickStandard(QMessageBox::No), &seen);
    log.clearText();
    EXPECT_EQ(seen.text.toStdString(), "Clear all text from the log window.\nAre you sure?");
    EXPECT_EQ(log.toPlainText().toStdString(), "keep me");
    answerNextBox(clickStandard(QMessageBox::Yes));
    log.clearText();
    EXPECT_TRUE(log.toPlainText().isEmpty());
}

TEST(MeasurementLog, CopyIsGreyedWithoutASelection)
{
    MeasurementLogText log;
    log.append(QStringLiteral("some text"));
    auto enabledLabels = [&log] {
        std::unique_ptr<QMenu> menu(log.buildContextMenu());
        std::vector<std::string> labels;
        for (QAction* a : menu->actions())
            labels.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (greyed)"));
        return labels;
    };
    log.moveCursor(QTextCursor::End);
    EXPECT_EQ(enabledLabels(), (std::vector<std::string>{"&Select All", "&Copy (greyed)", "C&lear"}));
    log.selectAll();
    EXPECT_EQ(enabledLabels(), (std::vector<std::string>{"&Select All", "&Copy", "C&lear"}));
}

TEST(MeasurementLog, FontSizeFollowsTheOptionAtTheNextAppend)
{
    TempHome home;
    gv = new GlobalVariables;
    MeasurementLogText log;
    gv->statusAreaFontSize = 14;
    log.append(QStringLiteral("first"));
    EXPECT_TRUE(log.document()->defaultStyleSheet().contains(QLatin1String("font-size: 14pt")));
    gv->statusAreaFontSize = 9;
    EXPECT_TRUE(log.document()->defaultStyleSheet().contains(QLatin1String("font-size: 14pt")));
    log.append(QStringLiteral("second"));
    EXPECT_TRUE(log.document()->defaultStyleSheet().contains(QLatin1String("font-size: 9pt")));
    delete gv;
    gv = nullptr;
}

// A source outside the program that sends line after line (the CAD link's
// refused lines) fills the Log Window to a bound: past it one line counts
// what was not shown, kept up to date wherever the window's other lines
// went; none goes to the run log, where the source bounds what it says.
// Its words are shown as they are, never as markup. Clearing the window
// starts anew.
TEST(MeasurementLog, ASourceThatNeverStopsShowsItsFirstLinesAndCountsTheRest)
{
    MeasurementLogText log;
    shownWith = false;
    setMeasurementLogWindow(&log, &showDock);
    std::ostringstream runLog;
    setLogStream(&runLog);
    const char* const note = "CAD link: refused lines not shown here: %1.";
    const auto refuse = [note](int i) {
        const std::string line = "CAD link: refused \"<b>" + std::to_string(i) + "</b>\".";
        logMeasurementBounded("CAD link", line.c_str(), 3, note);
    };
    for (int i = 1; i <= 3; ++i)
        refuse(i);
    EXPECT_TRUE(shownWith);
    logMeasurement("Distance = 1.5 m");
    for (int i = 4; i <= 1000; ++i)
        refuse(i);
    logMeasurement("Angle = 90");
    refuse(1001);
    EXPECT_EQ(log.toPlainText().toStdString(),
        "CAD link: refused \"<b>1</b>\".\nCAD link: refused \"<b>2</b>\".\nCAD link: refused \"<b>3</b>\".\n"
        "Distance = 1.5 m\nCAD link: refused lines not shown here: 998.\nAngle = 90");
    EXPECT_EQ(runLog.str().find("CAD link: refused"), std::string::npos) << runLog.str();

    // Cleared by the user: the source's lines show again.
    answerNextBox(clickStandard(QMessageBox::Yes));
    log.clearText();
    refuse(1002);
    EXPECT_EQ(log.toPlainText().toStdString(), "CAD link: refused \"<b>1002</b>\".");
    setLogStream(nullptr);
    setMeasurementLogWindow(nullptr, nullptr);
}
