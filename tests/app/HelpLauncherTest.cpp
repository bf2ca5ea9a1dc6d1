/*
 * Takes showHelpManual through a missing manual, a viewer that fails to start and one that starts.
 * A fake viewer and a message recorder, hooked in through program-wide settings, note what was
 * opened and said. The steps build on each other: neither list is cleared, so the expected counts
 * add up.
 */
#include "app/HelpLauncher.h"
#include "app/ProgramGlobals.h"
#include "platform/gui/DocumentViewer.h"
#include "services/ProgramInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace helplaunchertest {

namespace {

std::vector<std::string> openedDocuments;
bool viewerStarts = true;
std::vector<std::string> shown;

bool fakeViewer(const std::string& path)
{
    openedDocuments.push_back(path);
    return viewerStarts;
}

int recordMessage(const char* text, int)
{
    shown.emplace_back(text);
    return 1;
}

} // namespace

TEST(HelpLauncher, OpensTheManualBesideTheProgramAndSaysWhenItCannot)
{
    QTemporaryDir install;
    QDir(install.path()).mkpath(QStringLiteral("bin"));
    // The manual is found in helpfiles, a sibling of this bin folder.
    programDirectory = install.path().toStdString() + "/bin/";
    orv::platform::setDocumentOpener(fakeViewer);
    globalMsgFunction = recordMessage;

    // No manual installed: the user is told which file is missing.
    EXPECT_EQ(showHelpManual(0), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("helpfiles/ORVViewerLite_V3.95.0.0.pdf"), std::string::npos) << shown[0];
    EXPECT_TRUE(openedDocuments.empty());

    QDir(install.path()).mkpath(QStringLiteral("helpfiles"));
    QFile manual(install.path() + "/helpfiles/ORVViewerLite_V3.95.0.0.pdf");
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();

    // No viewer: the reader message, and the next request tries again.
    viewerStarts = false;
    // This failure must come before the first success, after which the message is no longer given.
    EXPECT_EQ(showHelpManual(0), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "Error starting Acrobat Reader\n Please ensure it is installed on your computer");
    viewerStarts = true;
    EXPECT_NE(showHelpManual(1), 0);
    // The failed try counts too, as fakeViewer records the path before it answers.
    ASSERT_EQ(openedDocuments.size(), 2u);
    EXPECT_EQ(openedDocuments.back(), helpManualPath());

    // Once a viewer ran, a later failure is not reported again.
    viewerStarts = false;
    EXPECT_EQ(showHelpManual(0), 0);
    EXPECT_EQ(shown.size(), 2u);

    // These settings outlive the test, but its temporary folder does not.
    orv::platform::setDocumentOpener(nullptr);
    globalMsgFunction = consoleMessage;
    programDirectory.clear();
}

} // namespace helplaunchertest
