// The name prompts: a name of any length through the rename prompt, and the
// base name and quantity of new viewpoints.
#include "options/NodeCreation.h"
#include "options/RenameObjectPopUp.h"

#include "support/DialogDriver.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <string>

namespace namedialogsguitest {

using dialogdriver::Driver;

// The prompt returns only once it has been answered, so the steps are handed to Driver first and
// act on the dialog while renameObjectPromptBox is still waiting. The name goes in by pointer and
// is rewritten in place.
TEST(RenameObjectPromptBox, ANameOfAnyLengthIsShownAndReturnedWhole)
{
    for (const size_t length : { size_t(255), size_t(256), size_t(4000) }) {
        SCOPED_TRACE(length);
        std::string name(length, 'n');
        // A last letter unlike the rest shows a lost tail: a name cut short anywhere would end in
        // n.
        name.back() = 'Z';
        Driver<RenameObjectPopUp>::run({ [length](RenameObjectPopUp* d) {
            auto* field = d->findChild<QLineEdit*>(QStringLiteral("renameBox"));
            EXPECT_EQ(field->text().size(), qsizetype(length));
            EXPECT_TRUE(field->text().endsWith(QLatin1Char('Z')));
            // Moves the cursor to the end and drops any selection, so the keys add to the name and
            // do not replace it.
            field->end(false);
            QTest::keyClicks(field, QStringLiteral("+1"));
            QTest::keyClick(field, Qt::Key_Return);
        } });
        EXPECT_EQ(renameObjectPromptBox(&name, "Rename Object", "Rename Object", false), promptAccepted);
        EXPECT_EQ(name.size(), length + 2);
        // Starts at the old last letter. For 255 the result has 257 characters, and the three from
        // index 254 on are Z+1.
        EXPECT_EQ(name.substr(length - 1), "Z+1");
    }
}

// One dialog serves all the cases, so each also shows that popUp clears away the name and quantity
// the case before it left behind.
TEST(NodeCreation, OpensWithQuantityOneAndTheBaseNameSelected)
{
    NodeCreation dialog;
    EXPECT_EQ(dialog.objectName(), "NodeCreation");
    EXPECT_EQ(dialog.windowTitle(), "Create Viewpoints");
    EXPECT_GE(dialog.width(), 340);
    EXPECT_GE(dialog.height(), 172);
    EXPECT_EQ(dialog.spinBox1->minimum(), 1);
    EXPECT_EQ(dialog.spinBox1->maximum(), 500);

    const struct {
        const char* what;
        // Runs while the dialog is open; the three fields after it are what result, getName and
        // getValue must give once it has closed.
        std::function<void(NodeCreation*)> act;
        int result;
        std::string name;
        int quantity;
    } cases[] = {
        { "as offered",
          [](NodeCreation* d) {
              EXPECT_EQ(d->spinBox1->value(), 1);
              EXPECT_EQ(d->renameBox->selectedText(), "Viewpoint");
              QTest::mouseClick(d->buttonOk, Qt::LeftButton);
          },
          QDialog::Accepted, "Viewpoint", 1 },
        // A quantity past 500 is refused saying why, the dialog still open;
        // one typed in range is taken by OK without Return.
        { "typed name, quantity held to 500",
          [](NodeCreation* d) {
              // The offered name is selected, so typing replaces it and no "Viewpoint" is left
              // over. The trailing space is part of the name and must come back.
              QTest::keyClicks(d->renameBox, QStringLiteral("Station "));
              d->spinBox1->selectAll();
              QTest::keyClicks(d->spinBox1, QStringLiteral("999"));
              QTest::mouseClick(d->buttonOk, Qt::LeftButton);
              EXPECT_TRUE(d->isVisible());
              // The refused text stays as typed, neither cut to 500 nor put back to 1, so the user
              // can correct it.
              EXPECT_EQ(d->spinBox1->text(), QStringLiteral("999"));
              d->spinBox1->selectAll();
              QTest::keyClicks(d->spinBox1, QStringLiteral("99"));
              QTest::mouseClick(d->buttonOk, Qt::LeftButton);
          },
          QDialog::Accepted, "Station ", 99 },
        { "a decimal comma is no quantity",
          [](NodeCreation* d) {
              d->spinBox1->selectAll();
              QTest::keyClicks(d->spinBox1, QStringLiteral("1,5"));
              QTest::mouseClick(d->buttonOk, Qt::LeftButton);
              // OK must not take 1,5 as 1 or 15. The dialog stays open, and Cancel then leaves the
              // quantity at 1.
              EXPECT_TRUE(d->isVisible());
              QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
          },
          QDialog::Rejected, "Viewpoint", 1 },
        { "empty name, top of the range",
          [](NodeCreation* d) {
              EXPECT_EQ(d->spinBox1->value(), 1); // whatever was entered last time
              // One Delete empties the field because the whole name is selected.
              QTest::keyClick(d->renameBox, Qt::Key_Delete);
              // A value set by code is clamped by the spin box, 600 to 500, whereas the typed 999
              // above is refused.
              d->spinBox1->setValue(600);
              QTest::keyClick(d->renameBox, Qt::Key_Return);
          },
          QDialog::Accepted, "", 500 },
        { "no quantity below 1, Cancel",
          [](NodeCreation* d) {
              d->spinBox1->setValue(0);
              EXPECT_EQ(d->spinBox1->value(), 1);
              QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
          },
          QDialog::Rejected, "Viewpoint", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come before popUp, which does not return until these steps have closed the
        // dialog.
        Driver<NodeCreation>::run({ c.act });
        std::string base = "Viewpoint";
        dialog.popUp(base);
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(dialog.getName(), c.name);
        EXPECT_EQ(dialog.getValue(), c.quantity);
    }
}

} // namespace namedialogsguitest
