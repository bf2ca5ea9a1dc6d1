// A message that names many things names a count and the first few, the
// run log every one; and every box, whatever text it is given, fits the
// screen and keeps its start and the question at its end.
#include "services/MessageList.h"

#include "math/Strings.h"
#include "services/BoxAnswerer.h"
#include "services/LogText.h"
#include "services/MessageKind.h"
#include "services/Messages.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> names(int count, const std::string& stem = "the element <Future:valve> \"V")
{
    std::vector<std::string> out;
    for (int k = 1; k <= count; ++k)
        out.push_back(stem + std::to_string(k) + "\"");
    return out;
}

int linesOf(const std::string& text) { return 1 + int(std::count(text.begin(), text.end(), '\n')); }

} // namespace

// Few are named one a line; many by the first twelve and how many more,
// the log holding every one.
TEST(MessageList, ACountAndTheFirstFewTheRestInTheLog)
{
    struct Case {
        int count;
        int shownLines; // of the list
        const char* more; // "" when all are shown
    };
    const Case cases[] = { { 0, 0, "" }, { 1, 1, "" }, { 12, 12, "" }, { 13, 13, "and 1 more, named in the run log." },
        { 30000, 13, "and 29,988 more, named in the run log." } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        LogText log;
        const std::vector<std::string> items = names(c.count);
        const std::string list = messageList(items, "These objects could not be read:");
        EXPECT_EQ(int(std::count(list.begin(), list.end(), '\n')), c.shownLines);
        if (*c.more) {
            EXPECT_NE(list.find(c.more), std::string::npos) << list;
            EXPECT_NE(log.str().find("These objects could not be read: (" + countWithCommas(c.count) + ")"),
                std::string::npos);
            EXPECT_NE(log.str().find(items.back() + "\n"), std::string::npos) << "every one in the log";
        } else if (c.count > 0) {
            EXPECT_NE(list.find(items.back()), std::string::npos);
        }
    }
}

// Any text a box is given keeps to its lines: a long one keeps its start and
// its end (the question it asks), the lines between counted; a text within
// the bounds is shown as it is.
TEST(MessageList, EveryBoxTextKeepsToTheLinesThatFit)
{
    std::string many = "These objects could not be read:";
    for (const std::string& name : names(3000))
        many += "\n" + name;
    many += "\nDo you wish to go on?";
    const std::string bounded = boundedMessageText(many);
    EXPECT_LE(linesOf(bounded), int(messageLines));
    EXPECT_EQ(bounded.rfind("These objects could not be read:", 0), 0u);
    EXPECT_NE(bounded.find("more lines, in the run log"), std::string::npos);
    EXPECT_EQ(bounded.substr(bounded.size() - 21), "Do you wish to go on?");

    for (const std::string& plain : { std::string("Saved."), std::string("One\nTwo\n\nFour") })
        EXPECT_EQ(boundedMessageText(plain), plain);
}

// A box of thirty thousand names, and of a path longer than the screen is
// wide, is up at once and fits the screen, its question and buttons on it;
// the run log has the whole text.
TEST(MessageList, ABoxOfThousandsOfNamesFitsTheScreen)
{
    std::string text = "These objects of /plant/" + std::string(400, 'r') + ".ovr could not be read:";
    for (const std::string& name : names(30000))
        text += "\n" + name;
    text += "\nThe model is kept as it is.";
    LogText log;
    SeenBox seen;
    QRect frame;
    answerNextBox(
        [&frame](QMessageBox* box) {
            frame = box->frameGeometry();
            box->accept();
        },
        &seen);
    showMessage(text, MessageInformation);
    ASSERT_TRUE(seen.seen);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(frame.height(), screen.height()) << frame.height();
    EXPECT_LE(frame.width(), screen.width()) << frame.width();
    EXPECT_LE(seen.text.count(QLatin1Char('\n')) + 1, int(messageLines));
    EXPECT_TRUE(seen.text.endsWith(QStringLiteral("The model is kept as it is.")));
    EXPECT_NE(log.str().find(text), std::string::npos) << "the whole text in the log";
}
