#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "services/GlobalVariables.h"
#include "services/TempHome.h"

#include "services/BoxAnswerer.h"

#include <gtest/gtest.h>

#include <memory>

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
