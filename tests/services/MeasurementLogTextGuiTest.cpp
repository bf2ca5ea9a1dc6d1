#include "services/MeasurementLogText.h"
#include "services/Messages.h"

#include "services/BoxAnswerer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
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
