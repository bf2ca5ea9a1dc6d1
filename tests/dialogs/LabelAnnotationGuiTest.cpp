// The annotation label dialog: the categories offered, "+" for a new one,
// the label and category checks with the dialog shown again, Cancel, and
// what the next call offers.
#include "dialogs/LabelAnnotation.h"

#include "options/OptionsFixture.h"
#include "support/DialogDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

using dialogdriver::Driver;
using Lab = LabelAnnotation;

namespace {

std::vector<std::string> items(Lab* d)
{
    std::vector<std::string> names;
    for (int i = 0; i < d->comboCategory->count(); ++i)
        names.push_back(d->comboCategory->itemText(i).toStdString());
    return names;
}

// Presses "+" and answers its question with name (Cancel when null).
void addCategory(Lab* d, const char* name)
{
    QTimer::singleShot(0, [name] {
        auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->labelText(), "Enter the new category");
        if (!name) {
            ask->reject();
            return;
        }
        ask->setTextValue(QString::fromLatin1(name));
        ask->accept();
    });
    QTest::mouseClick(d->buttonAddCategory, Qt::LeftButton);
}

void setLabel(Lab* d, const char* text)
{
    d->editLabel->selectAll();
    QTest::keyClick(d->editLabel, Qt::Key_Delete);
    QTest::keyClicks(d->editLabel, QString::fromLatin1(text));
}

void ok(Lab* d) { QTest::mouseClick(d->buttonOK, Qt::LeftButton); }

class LabelAnnotationTest : public ::testing::Test {
protected:
    void ask(const std::vector<std::string>& categories, std::vector<Driver<Lab>::Step> steps)
    {
        category = "untouched";
        label = "untouched";
        log.clear();
        Driver<Lab>::run(std::move(steps));
        labelAnnotationPromptBox(categories, &category, &label);
    }

    OptionsFixture options;
    LogCapture log;
    std::string category, label;
};

} // namespace

// The dialog is one for the whole run; the tests below follow each other.
TEST_F(LabelAnnotationTest, AnEmptyListNeedsANewCategory)
{
    ask({}, { [](Lab* d) {
                 EXPECT_EQ(d->objectName(), "Label Annotation");
                 EXPECT_EQ(d->windowTitle(), "Label Annotation");
                 EXPECT_FALSE(d->isModal());
                 EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
                 EXPECT_EQ(d->comboCategory->count(), 0);
                 setLabel(d, "Valve 7");
                 ok(d);
             },
              [](Lab* d) {
                  // Told in the dialog itself, where the user types.
                  EXPECT_TRUE(d->textProblem->isVisibleTo(d));
                  EXPECT_EQ(d->textProblem->text(), "A category must be supplied");
                  addCategory(d, nullptr); // cancelled: nothing added
                  EXPECT_EQ(d->comboCategory->count(), 0);
                  addCategory(d, "Valves");
                  EXPECT_EQ(items(d), std::vector<std::string>({ "Valves" }));
                  ok(d);
              } });
    EXPECT_EQ(log.statusLines(), "A category must be supplied\n");
    EXPECT_EQ(category, "Valves");
    EXPECT_EQ(label, "Valve 7");
}

TEST_F(LabelAnnotationTest, TheListIsOfferedOnceEachAndNoneIsRefused)
{
    ask({ "None", "Pipes", "", "Pipes", "Steel" },
        { [](Lab* d) {
             EXPECT_EQ(items(d), std::vector<std::string>({ "None", "Pipes", "Steel" }));
             d->comboCategory->setCurrentIndex(0);
             setLabel(d, "");
             ok(d);
         },
          [](Lab* d) {
              // Both messages, the label's first.
              EXPECT_EQ(d->textProblem->text(), "A label must be supplied\nA category must be supplied");
              EXPECT_EQ(d->comboCategory->currentText(), "None");
              setLabel(d, "P1");
              ok(d);
          },
          [](Lab* d) {
              // "+" with a name already there changes nothing; a new one
              // goes first and is chosen.
              addCategory(d, "Steel");
              EXPECT_EQ(items(d), std::vector<std::string>({ "None", "Pipes", "Steel" }));
              addCategory(d, "Cable trays");
              EXPECT_EQ(items(d), std::vector<std::string>({ "Cable trays", "None", "Pipes", "Steel" }));
              EXPECT_EQ(d->comboCategory->currentText(), "Cable trays");
              setLabel(d, "");
              ok(d);
          },
          [](Lab* d) {
              // Shown again as left: the new category is still chosen.
              EXPECT_EQ(d->comboCategory->currentText(), "Cable trays");
              setLabel(d, "T3");
              ok(d);
          } });
    EXPECT_EQ(log.statusLines(), "A label must be supplied\nA category must be supplied\nA category must be supplied\n"
                         "A label must be supplied\n");
    EXPECT_EQ(category, "Cable trays");
    EXPECT_EQ(label, "T3");
}

TEST_F(LabelAnnotationTest, NextCallOffersTheLastEntryAndCancelGivesTwoEmptyStrings)
{
    ask({ "Pipes", "Steel" }, { [](Lab* d) {
            d->comboCategory->setCurrentIndex(1);
            setLabel(d, "S9");
            ok(d);
        } });
    ASSERT_EQ(category, "Steel");

    // The category added with "+" last time is gone unless the caller lists
    // it; the last one read is chosen when it is still there.
    ask({ "Pipes", "Steel" }, { [](Lab* d) {
            EXPECT_EQ(items(d), std::vector<std::string>({ "Pipes", "Steel" }));
            EXPECT_EQ(d->comboCategory->currentText(), "Steel");
            EXPECT_EQ(d->editLabel->text(), "S9");
            setLabel(d, "S10");
            QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
        } });
    EXPECT_EQ(category, "");
    EXPECT_EQ(label, "");

    ask({ "Pipes" }, { [](Lab* d) {
            EXPECT_EQ(d->comboCategory->currentText(), "Pipes");
            QTest::keyClick(d->editLabel, Qt::Key_Escape);
        } });
    EXPECT_EQ(category, "");
    EXPECT_EQ(label, "");
    EXPECT_EQ(LabelAnnotation().objectName(), "LabelAnnotation");
}

// A label pasted whole is read whole: the field cuts nothing on its own
// (the store it goes to says what it keeps).
TEST_F(LabelAnnotationTest, APastedLongLabelIsReadWhole)
{
    const QString pasted = QString(100000, QLatin1Char('x')) + QStringLiteral("\u914d\u7ba1 end");
    ask({ "Pipes" }, { [&pasted](Lab* d) {
        QApplication::clipboard()->setText(pasted);
        d->editLabel->selectAll();
        QTest::keyClick(d->editLabel, Qt::Key_V, Qt::ControlModifier);
        ok(d);
    } });
    EXPECT_EQ(label.size(), static_cast<std::size_t>(pasted.toUtf8().size()));
    EXPECT_EQ(QString::fromStdString(label), pasted);
}
