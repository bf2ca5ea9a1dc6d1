// The point entry dialog: pasting a whole point into X, typed and picked
// points, the label and position checks with the dialog shown again, and
// what a second call starts from.
#include "dialogs/EnterPointDlg.h"

#include "math/Strings.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/SceneViewHooks.h"
#include "options/OptionsFixture.h"
#include "support/DialogDriver.h"
#include "support/VectorChecks.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace enterpointdlgguitest {

using dialogdriver::Driver;

namespace {

// A view that formats positions as "x,y,z" with four decimals and answers
// picks from a queue.
struct Pick {
    Vector3d point;
    int status;
    bool pipe;   // gives axis and diameter
    bool flange; // gives the axis only
    Vector3d axis;
    double diameter;
};

// A fake view, installed as the view layer that maps its handle to it.
class FakeView : public SceneViewHooks, public SceneViewLayer {
public:
    threeDrawClass_c* view() { return reinterpret_cast<threeDrawClass_c*>(this); }

    SceneViewHooks* viewOf(threeDrawClass_c* handle) override
    {
        picked = handle;
        return handle == view() ? this : nullptr;
    }
    void releaseDisplayList(int) override { }

    threeDrawClass_c* getCurrentView() override { return current ? view() : nullptr; }
    // The model's document, with the offset set here.
    ModelDocument* getModelDocument() override
    {
        model.setOriginOffset(offset);
        return &model;
    }
    std::string formatPosition(const Vector3d& p, const std::string&, int mode) override
    {
        EXPECT_EQ(mode, 1);
        const Vector3d shown = p + offset;
        return formatMessage("%.4f,%.4f,%.4f", shown.x, shown.y, shown.z);
    }
    void pickEndPoint(Vector3d* result, int* status, Vector3d* axis, double* diameter) override
    {
        EXPECT_EQ(picked, view());
        ASSERT_FALSE(picks.empty());
        const Pick pick = picks.front();
        picks.erase(picks.begin());
        *result = pick.point;
        *status = pick.status;
        if (pick.pipe || pick.flange)
            *axis = pick.axis;
        if (pick.pipe)
            *diameter = pick.diameter;
    }

    bool current = true;
    Vector3d offset;
    ModelDocument model;
    std::vector<Pick> picks;
    threeDrawClass_c* picked = nullptr; // the handle converted last
};

class EnterPointTest : public ::testing::Test {
protected:
    void SetUp() override { setSceneViewLayer(&fake); }
    void TearDown() override { setSceneViewLayer(nullptr); }

    // One call of the prompt with the steps; the caller's outputs start
    // with values the prompt must overwrite or leave alone.
    int ask(std::vector<Driver<EnterPointDlg>::Step> steps)
    {
        position = Vector3d(-7, -7, -7);
        direction = Vector3d(-7, -7, -7);
        diameter = -7;
        Driver<EnterPointDlg>::run(std::move(steps));
        return enterPointPromptBox(&position, &direction, &diameter, &label, fake.view());
    }

    OptionsFixture options;
    LogCapture log;
    FakeView fake;
    Vector3d position, direction;
    double diameter = 0;
    std::string label;
};

void typeInto(QLineEdit* field, const char* text)
{
    field->setFocus();
    field->selectAll();
    if (!*text)
        QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromLatin1(text));
}

void fill(EnterPointDlg* d, const char* x, const char* y, const char* z, const char* label)
{
    d->xBox->setText(QString::fromLatin1(x));
    d->yBox->setText(QString::fromLatin1(y));
    d->zBox->setText(QString::fromLatin1(z));
    typeInto(d->labelLineEdit, label);
}

void ok(EnterPointDlg* d) { QTest::mouseClick(d->buttOk, Qt::LeftButton); }

std::string fields(EnterPointDlg* d)
{
    return (d->xBox->text() + "|" + d->yBox->text() + "|" + d->zBox->text()).toStdString();
}

} // namespace

TEST(EnterPointDlg, APointPastedIntoXIsSpreadInMetresOnly)
{
    OptionsFixture options;
    EnterPointDlg dialog;
    EXPECT_EQ(dialog.objectName(), "EnterPointDlg");
    const struct {
        int ioUnits;
        const char* pasted;
        const char* expected;
    } cases[] = {
        { 0, "1.5,2,3.25", "1.5|2|3.25" },
        { 0, "1.5 2 3.25", "1.5|2|3.25" },
        { 0, "-1,,4", "-1||4" },                        // empty fields count
        // X is a number field otherwise: what no number can start is
        // refused whole (five fields, blanks among them), and a comma that
        // cannot be the decimal point stays for OK to refuse.
        { 0, "1.5, 2, 3.25", "|7|8" },
        { 0, "1.5,2", "1.5,2|7|8" },
        { 0, "1,2,3,4", "1,2,3,4|7|8" },
        { 0, "1,5", "1,5|7|8" },                        // a decimal comma, for OK to read
        { 1, "1.5,2,3.25", "|7|8" },                    // feet and inches: nothing spread
        { 2, "1.5 2 3.25", "|7|8" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        gv->defaultIOUnits = c.ioUnits;
        dialog.xBox->clear();
        dialog.yBox->setText(QStringLiteral("7"));
        dialog.zBox->setText(QStringLiteral("8"));
        dialog.xBox->insert(QString::fromLatin1(c.pasted)); // a paste: one change
        EXPECT_EQ(fields(&dialog), c.expected);
    }
}

TEST_F(EnterPointTest, TypedPointWithLabelIsTakenAndFailedOksShowTheDialogAgain)
{
    ASSERT_EQ(ask({ [](EnterPointDlg* d) {
                       EXPECT_EQ(d->objectName(), "Enter Point");
                       EXPECT_EQ(d->windowTitle(), "Enter Point");
                       EXPECT_FALSE(d->isModal());
                       EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
                       fill(d, "", "", "", "V-101");
                       ok(d);
                   },
                   [](EnterPointDlg* d) {
                       fill(d, "1.5", "-2", "0.25", "");
                       ok(d);
                   },
                   [](EnterPointDlg* d) {
                       EXPECT_EQ(fields(d), "1.5|-2|0.25");
                       typeInto(d->labelLineEdit, "V-101");
                       QTest::keyClick(d->labelLineEdit, Qt::Key_Return);
                   } }),
              1);
    EXPECT_EQ(log.statusLines(), "Badly formed position: X was not taken: no number was given.\nA label must be supplied\n");
    EXPECT_EQ(label, "V-101");
    expectNear(position, Vector3d(1.5, -2, 0.25));
    expectNear(direction, Vector3d(0, 0, 1));
    EXPECT_EQ(diameter, 0.0); // no pipe picked yet in this run

    // The next call shows what was left; Cancel and Esc write nothing back.
    for (const auto& way : std::vector<Driver<EnterPointDlg>::Step> {
             [](EnterPointDlg* d) {
                 EXPECT_EQ(fields(d), "1.5|-2|0.25");
                 EXPECT_EQ(d->labelLineEdit->text(), "V-101");
                 QTest::mouseClick(d->buttCancel, Qt::LeftButton);
             },
             [](EnterPointDlg* d) { QTest::keyClick(d->xBox, Qt::Key_Escape); } }) {
        EXPECT_EQ(ask({ way }), 0);
        expectNear(position, Vector3d(-7, -7, -7));
        expectNear(direction, Vector3d(0, 0, 1));
        EXPECT_EQ(diameter, -7.0);
    }
}

TEST_F(EnterPointTest, TheDisplayOffsetIsTakenOffTheTypedPoint)
{
    fake.offset = Vector3d(100, 200, 0);
    ASSERT_EQ(ask({ [](EnterPointDlg* d) {
                  fill(d, "101", "202.5", "3", "TP1");
                  ok(d);
              } }),
              1);
    expectNear(position, Vector3d(1, 2.5, 3));
}

TEST_F(EnterPointTest, PickedEndsGiveCoordinatesAxisAndDiameterThatSurviveAFailedOk)
{
    fake.offset = Vector3d(10, 0, 0);
    fake.picks = {
        { Vector3d(1, 2, 3), 1, true, false, Vector3d(0, 2, 0), 0.3 },    // pipe end
        { Vector3d(9, 9, 9), 0, false, false, Vector3d(), 0 },            // cancelled
    };
    ASSERT_EQ(ask({ [](EnterPointDlg* d) {
                       fill(d, "", "", "", "");
                       QTest::mouseClick(d->buttPick, Qt::LeftButton);
                       EXPECT_EQ(fields(d), "11.0000|2.0000|3.0000");
                       EXPECT_EQ(d->focusWidget(), d->labelLineEdit);
                       ok(d); // no label yet
                   },
                   [](EnterPointDlg* d) {
                       // A cancelled pick keeps the fields.
                       QTest::mouseClick(d->buttPick, Qt::LeftButton);
                       EXPECT_EQ(fields(d), "11.0000|2.0000|3.0000");
                       typeInto(d->labelLineEdit, "tie 1");
                       ok(d);
                   } }),
              1);
    EXPECT_EQ(log.statusLines(), "A label must be supplied\n");
    expectNear(position, Vector3d(1, 2, 3));
    expectNear(direction, Vector3d(0, 1, 0)); // unit length, kept through the failed OK
    EXPECT_DOUBLE_EQ(diameter, 0.3);

    // A flange end gives its axis and keeps the diameter; any other object
    // only the point. Each call starts again at (0, 0, 1).
    fake.offset = Vector3d();
    fake.picks = {
        { Vector3d(4, 5, 6), 1, false, true, Vector3d(0, 0, -3), 0 },
        { Vector3d(7, 8, 9), 1, false, false, Vector3d(), 0 },
    };
    ASSERT_EQ(ask({ [](EnterPointDlg* d) {
                  QTest::mouseClick(d->buttPick, Qt::LeftButton);
                  ok(d);
              } }),
              1);
    expectNear(position, Vector3d(4, 5, 6));
    expectNear(direction, Vector3d(0, 0, -1));
    EXPECT_DOUBLE_EQ(diameter, 0.3);
    ASSERT_EQ(ask({ [](EnterPointDlg* d) {
                  QTest::mouseClick(d->buttPick, Qt::LeftButton);
                  ok(d);
              } }),
              1);
    expectNear(position, Vector3d(7, 8, 9));
    expectNear(direction, Vector3d(0, 0, 1));
    EXPECT_DOUBLE_EQ(diameter, 0.3);
}

TEST_F(EnterPointTest, PickWithoutAViewDoesNothingAndWithoutHooksSaysSo)
{
    fake.current = false;
    ASSERT_EQ(ask({ [](EnterPointDlg* d) {
                  fill(d, "1", "2", "3", "a");
                  QTest::mouseClick(d->buttPick, Qt::LeftButton);
                  EXPECT_EQ(fields(d), "1|2|3");
                  setSceneViewLayer(nullptr);
                  QTest::mouseClick(d->buttPick, Qt::LeftButton);
                  EXPECT_EQ(fields(d), "1|2|3");
                  QTest::mouseClick(d->buttCancel, Qt::LeftButton);
              } }),
              0);
    EXPECT_NE(log.str().find("Picking a point is not available."), std::string::npos);
    EXPECT_NE(log.str().find("EnterPointDlg::pickPoint ==> no scene view hooks are installed"), std::string::npos);
}

} // namespace enterpointdlgguitest
