// Keys typed into a cell edited in place, as a user types them, then Return,
// Tab or Escape: a number cell takes the number typed, written plainly, or
// keeps its value with the status line saying why; a text cell takes text.
#include "services/numbers/NumberCellDelegate.h"

#include "services/LogText.h"
#include "services/numbers/NumberField.h"
#include "support/TypeKeys.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <string>

namespace numbercelldelegateguitest {

TEST(NumberCellDelegate, KeysTypedIntoACellGiveTheNumberOrSayWhyNot)
{
    // The values double as row numbers in the view, so their order must match that of rows below.
    enum Row { diameter, size, name };
    const struct {
        const char* what;
        int row;
        const char* keys; // typed over the selected text
        Qt::Key leave;
        const char* shown;
        const char* said; // the last status line, "" for none
    } cases[] = {
        {"a size", diameter, "0,2", Qt::Key_Return, "0.2", ""},
        {"left by Tab", diameter, "\uff10.3", Qt::Key_Tab, "0.3", ""},
        {"a size of nothing", diameter, "0", Qt::Key_Return, "0.15", "Diameter must be above 0 m: 0 was not taken."},
        {"a negative size", diameter, "\u22125", Qt::Key_Tab, "0.15", "Diameter must be above 0 m: -5 was not taken."},
        {"no number", diameter, "\b", Qt::Key_Return, "0.15", "Diameter was not taken: no number was given."},
        {"Escape", diameter, "7", Qt::Key_Escape, "0.15", ""},
        {"a pair", size, "640 x 480", Qt::Key_Return, "640x480", ""},
        {"a pair with a fraction", size, "640x48,5", Qt::Key_Return, "400x400",
         "Default size must be a whole number: 48,5 was not taken."},
        {"half a pair", size, "640", Qt::Key_Return, "400x400",
         "Default size was not taken: \"640\" is not two numbers with an x between them, as 640x480."},
        {"a text cell", name, "nan", Qt::Key_Return, "nan", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new view for each case puts the starting values back, which is what a refused or
        // escaped edit must still show.
        QTreeWidget view;
        view.setColumnCount(2);
        const char* const rows[][2] = {{"Diameter", "0.15"}, {"Default size", "400x400"}, {"Name", "pipe"}};
        for (const auto& row : rows) {
            auto* item = new QTreeWidgetItem(&view, {QString::fromLatin1(row[0]), QString::fromLatin1(row[1])});
            // Tree items are not editable by default, and editItem opens no editor without this
            // flag.
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
        view.setItemDelegate(new NumberCellDelegate(&view, [](const QModelIndex& index) -> std::optional<NumberCell> {
            // No rule means a plain text cell, which is why "nan" is taken as a name.
            if (index.column() != 1 || index.row() == name)
                return std::nullopt;
            if (index.row() == diameter)
                return NumberCell{sizeFieldRule("Diameter", true)};
            // The true goes with the cell that holds two numbers joined by an x. The count rule
            // judges each of them, so 640x48,5 is refused naming only 48,5.
            return NumberCell{countFieldRule("Default size", 10000, std::string(), 1), true};
        }));
        view.show();
        QApplication::setActiveWindow(&view);
        QTreeWidgetItem* item = view.topLevelItem(c.row);
        view.editItem(item, 1);
        QLineEdit* edit = nullptr;
        // The view itself may hold the focus at first; the cast gives null for it, so the wait
        // goes on until the cell's line edit has it. A timeout ends the test before edit is used.
        ASSERT_TRUE(orvtest::waitFor([&] {
            edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return edit != nullptr;
        }));
        EXPECT_EQ(isGuardedNumberInput(edit), c.row != name);
        EXPECT_EQ(isTextInput(edit), c.row == name);
        // Created once the editor is open, so that it is there for the keys and the leaving of the
        // cell.
        LogText status;
        edit->selectAll();
        // The keys include characters outside Latin-1, such as the full-width 0 and the minus sign
        // U+2212, so they are decoded as UTF-8.
        orvtest::typeKeys(edit, QString::fromUtf8(c.keys));
        QTest::keyClick(edit, c.leave);
        // indexWidget gives the open editor too, so null means the edit has ended and the item can
        // be read. The edit pointer must not be used after this.
        EXPECT_TRUE(orvtest::waitFor([&] { return !view.indexWidget(view.indexFromItem(item, 1)); }));
        EXPECT_EQ(item->text(1).toStdString(), c.shown);
        const std::string said = status.str();
        // Keys refused on the way may log lines of their own, so only the last message is
        // compared. Empty output skips the search, where rfind would find nothing and substr would
        // throw.
        const std::string last
            = said.empty() ? said : said.substr(said.rfind("showStatusMessage ==> ", said.size() - 2));
        EXPECT_EQ(last, *c.said ? "showStatusMessage ==> " + std::string(c.said) + "\n" : std::string())
            << said;
    }
}

TEST(NumberCellDelegate, WritesANumberPlainly)
{
    EXPECT_EQ(plainNumberText(0.15), QStringLiteral("0.15"));
    // No exponent, however small the number.
    EXPECT_EQ(plainNumberText(1e-5), QStringLiteral("0.00001"));
    EXPECT_EQ(plainNumberText(1500), QStringLiteral("1500"));
    // A negative zero loses its sign.
    EXPECT_EQ(plainNumberText(-0.0), QStringLiteral("0"));
}

} // namespace numbercelldelegateguitest
