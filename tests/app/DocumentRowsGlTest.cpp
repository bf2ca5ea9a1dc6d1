// An opened working scan on the stand-alones page of the components browser,
// through the running program: its targets listed under its row in the
// Registration task, and the row menus acting on the scan and its windows.
#include "ProgramFixture.h"

#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"
#include "bubble/BubbleViewer.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ScanStatus.h"
#include "services/BackingFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// The names of the targets a QJC file holds, in name order.
std::vector<std::string> documentRowsTargetsInFile(const std::string& path)
{
    // A scan object of its own reads the file afresh, so the names tell what is stored on disk and
    // not what the running program holds in memory.
    ScannerScan scan;
    EXPECT_EQ(scan.openScan(path, {}, false, 24.0f), ScanFileReadOk) << path;
    std::vector<std::string> names;
    for (const auto& filed : *scan.getTargetMap())
        names.push_back(filed.first);
    return names;
}

// Gives the first-column texts of the row's children from top to bottom, so comparing them checks
// order as well as content. A null row gives an empty list.
std::vector<std::string> documentRowsChildTexts(QTreeWidgetItem* row)
{
    std::vector<std::string> texts;
    for (int i = 0; row && i < row->childCount(); ++i)
        texts.push_back(row->child(i)->text(0).toStdString());
    return texts;
}

// The test framework builds a new fixture for each test, so each one starts its own program and
// copies its own scan file; nothing done to targets or documents carries over.
class DocumentRows : public ::testing::Test {
protected:
    // A copy of the sample scan with three targets stored in it.
    std::string scanWithTargets()
    {
        const std::string path = program.home.file("room-targets.qjc");
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(path)));
        // A copy takes over the permissions of its source, so a read-only sample would give a copy
        // that the save below could not overwrite.
        QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner);
        ScannerScan scan;
        EXPECT_EQ(scan.openScan(path, {}, false, 24.0f), ScanFileReadOk);
        // The sample's own targets make way: the scan holds these three.
        scan.targets.clear();
        // The three share row 50 and differ in column, so no two targets lie on the same pixel.
        const struct {
            const char* name;
            float column;
        } targets[] = { { "T1", 100 }, { "T2", 200 }, { "T3", 300 } };
        for (const auto& t : targets) {
            Target target;
            target.name = t.name;
            target.pixelX = t.column;
            target.pixelY = 50;
            target.useForRegistration = true;
            scan.insertTarget(target);
        }
        // Written over the copy: the overwrite question is the fixture's.
        program.answer("already exists", QStringLiteral("&Yes"));
        EXPECT_EQ(scan.saveScan(path, 0, 0), ScanFileWriteOk);
        // Forgets the overwrite question, so that a test looking at the boxes afterwards finds
        // just those raised by opening the scan or by its own steps.
        program.clearBoxes();
        return path;
    }

    // The task chosen from the Task menu, then the scan opened as the
    // command line opens it.
    DocumentEntry* openInTask(const std::string& path, const char* taskSlot)
    {
        // The slot is found by its name at run time: a misspelt name compiles, and shows up here
        // as a false result.
        EXPECT_TRUE(QMetaObject::invokeMethod(mainWindow, taskSlot));
        EXPECT_TRUE(openFileAtStart(path.c_str()));
        EXPECT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count > 0; })) << "the scan opened";
        // Exactly one document must be open. With two or more the result is null, which the
        // callers' ASSERT_NE reports, rather than an arbitrary entry.
        return orvFnc->documents.count == 1 ? orvFnc->documents.head->item : nullptr;
    }

    // Null while there is no components browser; rightClick then returns no menu.
    static GenericListView* standalones()
    {
        ComponentsBrowser* browser = ComponentsBrowser::instance();
        return browser ? browser->getStandalonesListView() : nullptr;
    }

    // A right click on the row, as the user opens its menu; the menu shown.
    static QMenu* rightClick(QTreeWidgetItem* row)
    {
        GenericListView* list = standalones();
        if (!list || !row)
            return nullptr;
        // The scans page has to be in front, and the row's ancestors expanded, before the row has
        // a place on screen: the item rectangle of a row under a collapsed parent is empty, and
        // its centre would hit nothing useful.
        if (ComponentsBrowser* browser = ComponentsBrowser::instance())
            browser->getTabWidget()->setCurrentWidget(browser->getScansPage()->getPageWidget());
        list->expandAll();
        list->scrollToItem(row);
        // The rectangle is in viewport coordinates, which is why both events go to the viewport
        // and not to the list itself.
        const QPoint at = list->visualItemRect(row).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::RightButton,
            Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
        // The buttons argument is the state after the event: the right button is still down in the
        // press, and none is down in the release.
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::RightButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &release);
        return shownPopUpMenu();
    }

    // The menu entry of that label chosen (hovered, then clicked); the
    // caller waits for what it does.
    static void choose(QMenu* menu, const char* label)
    {
        // A failed ASSERT leaves this helper only, not the test that called it, so the test goes
        // on to its own waits and checks.
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(chooseMenuEntry(menu, label)) << "no entry " << label;
    }

    // The next rename prompt gets the name typed and confirmed; the looks
    // for it end after a wait's deadline.
    static void typeIntoRenamePrompt(const QString& name)
    {
        // The counter and the timer outlive this call, because the prompt opens later, once the
        // caller has chosen the menu entry. They are therefore on the heap, and the timer's last
        // look frees them. Call this before choose(), so that the timer is already running if the
        // prompt blocks in its own event loop.
        auto* attempts = new int(0);
        auto* poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, [poll, attempts, name] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Only a dialog with a field of this object name is answered; another modal window is
            // left alone and just uses up a look.
            auto* field = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("renameBox")) : nullptr;
            if (field) {
                field->setText(name);
                dialog->accept();
            }
            // One look every 20 ms, so the limit is the wait's length divided by 20: a wait of
            // 1000 ms would allow 50 looks, and the 51st ends the polling even without a prompt.
            if (field || ++*attempts > orvtest::kWaitMilliseconds / 20) {
                poll->stop();
                // The timer is still emitting the signal that runs this lambda, so it is deleted
                // later from the event loop. Stopping it first means no further tick can read the
                // freed counter.
                poll->deleteLater();
                delete attempts;
            }
        });
        poll->start();
    }

    // The first child with exactly this text, or null when there is none or the row is null.
    // rightClick passes a null on as no menu, so a missing row ends as a test failure.
    static QTreeWidgetItem* childNamed(QTreeWidgetItem* row, const char* name)
    {
        for (int i = 0; row && i < row->childCount(); ++i)
            if (row->child(i)->text(0) == QLatin1String(name))
                return row->child(i);
        return nullptr;
    }

    RunningProgram program;
};

} // namespace

TEST_F(DocumentRows, AWorkingScansTargetsHangUnderItsRowInTheRegistrationTask)
{
    const std::string path = scanWithTargets();
    DocumentEntry* entry = openInTask(path, "registrationTask");
    ASSERT_NE(entry, nullptr);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    QTreeWidgetItem* row = entry->listItem();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->treeWidget(), standalones());
    EXPECT_EQ(row->text(0).toStdString(), "room-targets.qjc");
    EXPECT_EQ(documentRowsChildTexts(row), (std::vector<std::string> { "T1", "T2", "T3" }));
    // Each target row is the scan's own target.
    for (int i = 0; i < row->childCount(); ++i) {
        auto* item = dynamic_cast<EntityListViewItem*>(row->child(i));
        ASSERT_NE(item, nullptr);
        auto* target = dynamic_cast<Target*>(item->browserEntry());
        ASSERT_NE(target, nullptr);
        // Pointers are compared, not names: a row showing a copy of the target would pass the text
        // check above but fail here.
        EXPECT_EQ(target->ownerMap, entry->scannerScan->getTargetMap());
        EXPECT_EQ(target->parentEntry(), entry);
    }
}

TEST_F(DocumentRows, OutsideTheRegistrationTaskTheRowStandsAlone)
{
    // The same scan is opened as in the test before, so the task is the only difference that can
    // account for the missing child rows.
    DocumentEntry* entry = openInTask(scanWithTargets(), "pipeworkTask");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->listItem(), nullptr);
    EXPECT_EQ(entry->listItem()->childCount(), 0);
    // The targets are still the scan's.
    EXPECT_EQ(entry->scannerScan->getTargetMap()->size(), 3u);
}

TEST_F(DocumentRows, TargetRowsRenameAndDeleteFromTheirMenuAndTheScanSavesThem)
{
    const std::string path = scanWithTargets();
    DocumentEntry* entry = openInTask(path, "registrationTask");
    ASSERT_NE(entry, nullptr);
    QTreeWidgetItem* row = entry->listItem();
    ASSERT_NE(row, nullptr);

    QMenu* menu = rightClick(childNamed(row, "T1"));
    ASSERT_NE(menu, nullptr) << "no menu on the target row";
    EXPECT_EQ(menuLabels(menu), (std::vector<std::string> { "&Delete", "&Rename" }));
    typeIntoRenamePrompt(QStringLiteral("T9"));
    choose(menu, "&Rename");
    TargetMap& targets = *entry->scannerScan->getTargetMap();
    // Both the map and the rows must have changed. The rows stay in name order, so the renamed
    // target moves from first to last: T1, T2, T3 becomes T2, T3, T9.
    EXPECT_TRUE(orvtest::waitFor([&] {
        return targets.findTarget("T9") && documentRowsChildTexts(row) == std::vector<std::string> { "T2", "T3", "T9" };
    })) << "T1 renamed T9, in the scan and in its rows";
    EXPECT_EQ(targets.findTarget("T1"), nullptr);
    ASSERT_NE(targets.findTarget("T9"), nullptr);
    EXPECT_EQ(targets.findTarget("T9")->name, "T9");
    EXPECT_EQ(documentRowsChildTexts(row), (std::vector<std::string> { "T2", "T3", "T9" }));

    // A name another target holds is refused, and nothing changes.
    program.clearBoxes();
    typeIntoRenamePrompt(QStringLiteral("T3"));
    // The row is looked up by name again for each click, so the test does not rely on row items
    // surviving a rename.
    choose(rightClick(childNamed(row, "T2")), "&Rename");
    // An ASSERT, because back() on an empty list of boxes would be undefined.
    ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty(); })) << "the refusal is shown";
    EXPECT_EQ(program.boxes().back(), "A target of this name already exists");
    EXPECT_EQ(documentRowsChildTexts(row), (std::vector<std::string> { "T2", "T3", "T9" }));

    choose(rightClick(childNamed(row, "T2")), "&Delete");
    EXPECT_TRUE(orvtest::waitFor([&] {
        return !targets.findTarget("T2") && documentRowsChildTexts(row) == std::vector<std::string> { "T3", "T9" };
    })) << "T2 deleted, from the scan and from its rows";
    EXPECT_EQ(targets.findTarget("T2"), nullptr);
    EXPECT_EQ(documentRowsChildTexts(row), (std::vector<std::string> { "T3", "T9" }));

    // The scan knows it has changed: its targets are written back in place.
    program.answer("OK to update Targets", QStringLiteral("&Yes"));
    // The answer to the update question is registered beforehand, since the question comes up
    // while saveScan runs.
    EXPECT_EQ(entry->scannerScan->saveScan(path, 1, 0), ScanFileWriteOk);
    EXPECT_EQ(documentRowsTargetsInFile(path), (std::vector<std::string> { "T3", "T9" }));
}

TEST_F(DocumentRows, TheDocumentRowsDeleteAsksFirstThenClosesTheScanAndItsWindows)
{
    DocumentEntry* entry = openInTask(scanWithTargets(), "registrationTask");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->view, nullptr);
    // A QPointer turns null when its widget is destroyed, so the windows can still be checked
    // after the delete, when the entry that led to them is no longer used.
    QPointer<QWidget> viewFrame = entry->view->getFrame();
    ASSERT_TRUE(orvtest::waitFor([&] { return entry->bubbleViewer != nullptr; }))
        << "the bubble viewer opens once the panorama is built in the background";
    QPointer<QWidget> bubble = entry->bubbleViewer;
    ASSERT_FALSE(viewFrame.isNull());
    ASSERT_FALSE(bubble.isNull());

    // No comes first, because Yes removes the document that both rounds need.
    const struct {
        const char* button;
        bool stays;
    } answers[] = { { "&No", true }, { "&Yes", false } };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.button);
        program.clearBoxes();
        program.answer("Are you sure you wish to", QString::fromLatin1(answer.button));
        // The row is reached through the document list in each round, not through the entry kept
        // above; with no document left it is null and the menu check fails.
        QMenu* menu = rightClick(orvFnc->documents.count ? orvFnc->documents.head->item->listItem() : nullptr);
        ASSERT_NE(menu, nullptr) << "no menu on the document row";
        EXPECT_EQ(menuLabels(menu), (std::vector<std::string> { "&Delete" }));
        choose(menu, "&Delete");
        if (answer.stays) {
            ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty(); })) << "the question is asked";
            // Shows that nothing is closed after No.
            RunningProgram::settle(50);
        } else {
            // The deletion is waited for as a whole: document count, view frame, bubble window and
            // list row must all be gone at once.
            EXPECT_TRUE(orvtest::waitFor([&] {
                return orvFnc->documents.count == 0 && viewFrame.isNull() && bubble.isNull()
                    && standalones()->topLevelItemCount() == 0;
            })) << "the scan, its windows and its row are gone";
        }
        ASSERT_FALSE(program.boxes().empty());
        EXPECT_EQ(program.boxes().back(), "Are you sure you wish to\ndelete 'room-targets.qjc'?");
        EXPECT_EQ(orvFnc->documents.count, answer.stays ? 1 : 0);
        EXPECT_EQ(!viewFrame.isNull(), answer.stays);
        EXPECT_EQ(!bubble.isNull(), answer.stays);
        EXPECT_EQ(standalones()->topLevelItemCount(), answer.stays ? 1 : 0);
    }
}

TEST_F(DocumentRows, DeletingTheRowOfAScanWithAModifiedModelAsksAboutTheModelFirst)
{
    DocumentEntry* entry = openInTask(scanWithTargets(), "registrationTask");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->view, nullptr);
    // Marks the model as changed without editing it, which is enough to bring up the second
    // question.
    entry->view->setModified(true);
    // Each answer goes with a piece of the question's text, so the two can be registered together
    // before either box appears.
    program.answer("Are you sure you wish to", QStringLiteral("&Yes"));
    program.answer("has been modified", QStringLiteral("&Ignore"));
    choose(rightClick(entry->listItem()), "&Delete");
    EXPECT_TRUE(orvtest::waitFor([this] {
        return program.boxes().size() >= 2 && orvFnc->documents.count == 0 && standalones()->topLevelItemCount() == 0;
    })) << "both questions asked and the scan gone";
    // Exactly two boxes, as an ASSERT because the next line reads the second. Boxes are kept in
    // the order shown, so the question about the model comes after the one about deleting.
    ASSERT_EQ(program.boxes().size(), 2u);
    EXPECT_NE(program.boxes()[1].find("has been modified"), std::string::npos) << program.boxes()[1];
    EXPECT_EQ(orvFnc->documents.count, 0);
    EXPECT_EQ(standalones()->topLevelItemCount(), 0);
}
