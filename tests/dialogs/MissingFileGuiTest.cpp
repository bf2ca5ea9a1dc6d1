// The missing-file question as the file locator asks it: each way of
// answering ends the wait with its answer, and Browse puts the chosen
// file's folder on the search path once.
#include "dialogs/EventMuncherControlPopUp.h"
#include "dialogs/GlobalOptionsPathTab.h"
#include "dialogs/GlobalOptionsPopUp.h"

#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/TempHome.h"

#include <gtest/gtest.h>

#include "support/ShownFileDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Runs action on the missing-file dialog once it shows, from inside the
// question's wait.
void answerQuestion(std::function<void(EventMuncherControlPopUp*)> action, int triesLeft = 12000)
{
    QTimer::singleShot(10, [action, triesLeft] {
        EventMuncherControlPopUp* dialog = missingFileDialog();
        if (!dialog || !dialog->isVisible()) {
            if (triesLeft > 0)
                answerQuestion(action, triesLeft - 1);
            return;
        }
        action(dialog);
    });
}

struct SeenFileDialog {
    QString filter;
    QString caption;
};

// Answers the dialog (the path chosen, or cancelled for an empty path) once
// it is the modal window of its own loop, and again while it lives: on a
// slow machine an answer can come while the dialog is still being shown,
// before its loop runs, and that loop would then wait for ever.
void keepAnsweringFileDialog(QPointer<QFileDialog> dialog, const QString& path, int triesLeft)
{
    if (!dialog)
        return;
    if (dialog->isVisible() && QApplication::activeModalWidget() == dialog) {
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            typeIntoFileDialog(dialog, path);
            static_cast<QDialog*>(dialog.data())->accept(); // QFileDialog::accept checks the choice
        }
    }
    if (triesLeft > 0)
        QTimer::singleShot(20, [dialog, path, triesLeft] { keepAnsweringFileDialog(dialog, path, triesLeft - 1); });
}

// Chooses path in the next open-file dialog, or cancels it for an empty
// path.
void answerFileDialog(const QString& path, SeenFileDialog* seen, int triesLeft = 12000)
{
    QTimer::singleShot(10, [path, seen, triesLeft] {
        QFileDialog* dialog = shownFileDialog();
        if (!dialog) {
            if (triesLeft > 0)
                answerFileDialog(path, seen, triesLeft - 1);
            return;
        }
        seen->filter = dialog->nameFilters().join(";");
        seen->caption = dialog->windowTitle();
        keepAnsweringFileDialog(dialog, path, 12000);
    });
}

class MissingFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        options = std::make_unique<GlobalVariables>();
        options->loadOptions();
        gv = options.get();
        gv->saveOptions(false);
        setGlobalOptionsUi(&globalOptionsWindowUi());
        globalVariablesPromptBox(gv);
        globalOptionsWindow()->setGlobalVariables(gv);
        globalOptionsWindow()->populate(gv);
        resetMissingFileSearch();
    }
    void TearDown() override
    {
        hideGlobalVariablesPromptBox();
        setGlobalOptionsUi(nullptr);
        resetMissingFileSearch();
        gv = nullptr;
    }

    std::vector<std::string> searchPath()
    {
        std::vector<bool> enabled;
        return gv->getSearchPath(enabled);
    }

    TempHome home;
    std::unique_ptr<GlobalVariables> options;
};

void pressEscape(EventMuncherControlPopUp* dialog)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &press);
}

} // namespace

TEST_F(MissingFile, EachAnswerEndsTheWaitWithItsCode)
{
    const struct {
        const char* what;
        std::function<void(EventMuncherControlPopUp*)> action;
        int answer;
    } cases[] = {
        {"Escape", pressEscape, 3},
        {"close box", [](EventMuncherControlPopUp* d) { d->close(); }, 2},
        {"Ignore", [](EventMuncherControlPopUp* d) { d->ignoreButton->click(); }, 2},
        {"Ignore All", [](EventMuncherControlPopUp* d) { d->ignoreAllButton->click(); }, 3},
    };
    for (const auto& c : cases) {
        resetMissingFileSearch();
        QString message;
        answerQuestion([&c, &message](EventMuncherControlPopUp* d) {
            message = d->messageLabel->text();
            c.action(d);
        });
        // A name as a model's file keeps it is asked for as the system
        // spells it.
        EXPECT_EQ(globalVariablesEditSearchPath("scans\\scan12.qjc"), c.answer) << c.what;
        EXPECT_EQ(message, "Could not find \"scans/scan12.qjc\" in the search path.") << c.what;
        EXPECT_FALSE(missingFileDialog()->isVisible()) << c.what;
        EXPECT_EQ(isIgnoreAllMissingFiles(), c.answer == 3) << c.what;
    }
    // Once "Ignore All" holds, nobody is asked.
    EXPECT_EQ(globalVariablesEditSearchPath("scans/scan13.qjc"), 4);
}

TEST_F(MissingFile, BrowseAddsTheFoldersOnceAndKeepsItsMode)
{
    const QString found = QString::fromStdString(home.file("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(found));
    QFile scan(found + "/scan12.qjc");
    ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
    scan.close();

    for (int round = 0; round < 2; ++round) {
        SeenFileDialog seen;
        answerQuestion([&](EventMuncherControlPopUp* d) {
            EXPECT_TRUE(d->isBrowseMode());
            EXPECT_EQ(d->retryButton->text(), "&Browse ...");
            answerFileDialog(found + "/scan12.qjc", &seen);
            d->retryButton->click();
        });
        EXPECT_EQ(globalVariablesEditSearchPath("scans/scan12.qjc"), 5) << round;
        EXPECT_EQ(seen.filter, "*.qjc");
        EXPECT_EQ(seen.caption, "Search for file scans/scan12.qjc");
        EXPECT_EQ(searchPath(), std::vector<std::string>({found.toStdString()})) << round;
    }
    // The Paths page shows the folder.
    QTreeWidgetItem* searchRow = globalOptionsWindow()->pathTab->searchPathItem();
    ASSERT_NE(searchRow, nullptr);
    ASSERT_EQ(searchRow->childCount(), 1);
    EXPECT_EQ(searchRow->child(0)->text(1), found);

    // Cancelling the file dialog still answers 5 and adds nothing; the
    // dialog of the first question is reused in its mode.
    SeenFileDialog seen;
    answerQuestion([&](EventMuncherControlPopUp* d) {
        answerFileDialog(QString(), &seen);
        d->retryButton->click();
    });
    EXPECT_EQ(globalVariablesEditSearchPath("other/scan14.qjc"), 5);
    EXPECT_EQ(searchPath().size(), 1u);

    // The locator finds the file in its new folder.
    std::vector<bool> enabled;
    const std::vector<std::string> all = gv->getSearchPath(enabled);
    EXPECT_EQ(findFileInSearchPath(all, "D:\\scans\\scan12.qjc", false), (found + "/scan12.qjc").toStdString());
}

TEST(MissingFileRetry, RetryModeAnswersOne)
{
    // A dialog made in the retry mode, beside the program's one.
    EventMuncherControlPopUp dialog(nullptr, false);
    EXPECT_EQ(dialog.retryButton->text(), "&Retry");
    dialog.setFileName("scan12.qjc");
    dialog.refreshText();
    dialog.show();
    dialog.retryButton->click();
    EXPECT_FALSE(dialog.isVisible());
}
