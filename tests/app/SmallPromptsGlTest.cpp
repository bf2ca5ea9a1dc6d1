// The small prompts in the running program, assembled as start-up assembles
// it, on the sample scan opened as the command line opens it: a survey point
// placed by typed coordinates lands there, and a PTX export cancelled in its
// sub-sampling dialog writes nothing.
#include "ProgramFixture.h"

#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"

#include "dialogs/PointPlacementPopUp.h"
#include "dialogs/SubSamplePopUp.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "support/DialogDriver.h"
#include "view3d/ThreeDrawClass.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using dialogdriver::Driver;

namespace {

void typeInto(QLineEdit* field, const char* text)
{
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SmallPrompts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A copy: the program keeps the scan's layout beside it.
        const std::string scanPath = program.home.file("pipe-room.qjc");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
        ASSERT_TRUE(openFileAtStart(scanPath.c_str()));
        ASSERT_TRUE(orvtest::waitFor([] { return currentThreeDraw && orvFnc->documents.count == 1; }))
            << "the scan open";
        program.clearBoxes();
        view = currentThreeDraw;
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isSingleScanView());
    }
    // The main window's PTX export with the name a user chose in its file
    // dialog.
    void exportPtx(const std::string& path)
    {
        ASSERT_EQ(setOrvFnc(commandValue(0.0), 1, 1, 104, 0), 0);
        std::string name = path;
        setOrvFnc(commandText(&name), 2, 0, 0, 0);
    }

    RunningProgram program;
    threeDrawClass_c* view = nullptr;
};

std::vector<PointObject*> pointsOf(RotVkNode* node)
{
    std::vector<PointObject*> points;
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        if (auto* point = dynamic_cast<PointObject*>(n->item))
            points.push_back(point);
    return points;
}

} // namespace

TEST_F(SmallPrompts, ASurveyPointPlacedByTypedCoordinatesLandsThere)
{
    RotVkNode* node = view->getOwnScanNode();
    ASSERT_NE(node, nullptr);
    const size_t before = pointsOf(node).size();
    Driver<PointPlacementPopUp>::run({ [](PointPlacementPopUp* d) {
        EXPECT_EQ(d->xTransInput->text(), "0.0000");
        typeInto(d->xTransInput, "1.25");
        typeInto(d->yTransInput, "-2.5");
        typeInto(d->zTransInput, "0.75");
        QTest::mouseClick(d->buttonOK, Qt::LeftButton);
    } });
    mainWindow->action("modelPointPlaceManually2Action")->trigger();

    const std::vector<PointObject*> points = pointsOf(node);
    ASSERT_EQ(points.size(), before + 1);
    Vector3d world;
    const Vector3d p = points.back()->getPointPosition();
    node->pointToLevel(world, p.x, p.y, p.z, 0, false);
    EXPECT_NEAR(world.x, 1.25, 1e-9);
    EXPECT_NEAR(world.y, -2.5, 1e-9);
    EXPECT_NEAR(world.z, 0.75, 1e-9);

    // Cancel makes no point.
    Driver<PointPlacementPopUp>::run({ [](PointPlacementPopUp* d) { d->reject(); } });
    mainWindow->action("modelPointPlaceManually2Action")->trigger();
    EXPECT_EQ(pointsOf(node).size(), before + 1);
}

TEST_F(SmallPrompts, PtxExportCancelledInItsSubSamplingWritesNothing)
{
    const std::string fresh = program.home.file("fresh.ptx");
    const std::string old = program.home.file("old.ptx");
    {
        std::ofstream out(old);
        out << "an earlier export\n";
    }
    for (const std::string& path : { fresh, old }) {
        SCOPED_TRACE(path);
        Driver<SubSamplePopUp>::run({ [](SubSamplePopUp* d) {
            d->SubBox1->setValue(4);
            QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
        } });
        exportPtx(path);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(fresh)));
    EXPECT_EQ(readFile(old), "an earlier export\n");
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front(); // not even the overwrite question

    // OK exports every 4th column and row, the step kept from the cancelled
    // run.
    Driver<SubSamplePopUp>::run({ [](SubSamplePopUp* d) {
        EXPECT_EQ(d->SubBox1->value(), 4);
        QTest::mouseClick(d->buttonOK, Qt::LeftButton);
    } });
    exportPtx(fresh);
    auto* scan = dynamic_cast<ScannerScan*>(view->getOwnScan());
    ASSERT_NE(scan, nullptr);
    std::ifstream in(fresh);
    int columns = 0, rows = 0;
    in >> columns >> rows;
    EXPECT_EQ(columns, scan->getWidth() / 4);
    EXPECT_EQ(rows, scan->getHeight() / 4);
}
