// The point-file readers of the File > Import menu through the running
// program: ASCII points, PTX and binary point records open in a single-scan
// view with their points where the file puts them; a file that does not
// read, or holds no point, opens nothing and leaves no entry.
#include "ProgramFixture.h"

#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "view3d/ThreeDrawClass.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtEndian>

#include <string>
#include <vector>

namespace {

QByteArray pointRecords(const std::vector<Vector3f>& points)
{
    QByteArray bytes;
    for (const Vector3f& p : points) {
        char record[20] = {};
        for (int i = 0; i < 3; ++i)
            qToLittleEndian<float>(i == 0 ? p.x : (i == 1 ? p.y : p.z), record + 4 * i);
        qToLittleEndian<qint32>(1000, record + 16);
        bytes.append(record, 20);
    }
    return bytes;
}

// A two-point PTX section placed 10, 20, 30 away.
const char ptxSection[] = "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
                          "1 0 0 0\n0 1 0 0\n0 0 1 0\n10 20 30 1\n"
                          "1 2 3 0.5\n4 5 6 0.5\n";

struct ReaderCase {
    const char* slot; // of the main window, as its menu entry calls it
    const char* fileName;
    QByteArray contents;
    // The points the view's scan holds, in file order; none: nothing opens.
    std::vector<Vector3d> points;
};

class PointFileReaders : public ::testing::TestWithParam<ReaderCase> {
protected:
    RunningProgram program;
};

} // namespace

TEST_P(PointFileReaders, OpenTheirPointsOrNothing)
{
    const ReaderCase& c = GetParam();
    const std::string path = program.home.file(c.fileName);
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.contents);
    }
    // The ASCII reader asks for the length unit: cancelled, the numbers are
    // taken as they are.
    QTimer cancelUnits;
    QObject::connect(&cancelUnits, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && !qobject_cast<QFileDialog*>(dialog) && !qobject_cast<QMessageBox*>(dialog))
            dialog->reject();
    });
    cancelUnits.start(20);

    program.chooseFile(path);
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, c.slot)) << c.slot;
    ASSERT_TRUE(orvtest::waitFor([&] {
        if (QApplication::activeModalWidget())
            return false;
        return c.points.empty() ? !program.boxes().empty()
                                : orvFnc->documents.count == 1 && orvFnc->documents.head->item->view;
    })) << (c.points.empty() ? "the user told why" : "the points open");

    if (c.points.empty()) {
        EXPECT_EQ(orvFnc->documents.count, 0) << "a file that does not read leaves no entry";
        EXPECT_TRUE(threeDrawClass_c::allViews().empty()) << "and no view";
        EXPECT_FALSE(program.boxes().empty()) << "the user is told why";
        GenericListView* rows = ComponentsBrowser::instance()->getStandalonesListView();
        EXPECT_EQ(rows->topLevelItemCount(), 0) << "and no row";
        return;
    }
    ASSERT_EQ(orvFnc->documents.count, 1);
    DocumentEntry* entry = orvFnc->documents.head->item;
    ASSERT_NE(entry->view, nullptr);
    EXPECT_EQ(currentThreeDraw, entry->view);
    EXPECT_EQ(entry->getFullFileName(), path);
    EXPECT_EQ(entry->entryType, 106);
    // Its row on the stand-alones page, named after the file.
    ASSERT_NE(entry->getListViewItem(), nullptr);
    EXPECT_EQ(entry->getListViewItem()->treeWidget(), ComponentsBrowser::instance()->getStandalonesListView());
    EXPECT_STREQ(entry->getName(), c.fileName);
    XYZimScan& scan = entry->xyzimScan;
    ASSERT_EQ(scan.getWidth() * scan.getHeight(), static_cast<int>(c.points.size()));
    for (int i = 0; i < static_cast<int>(c.points.size()); ++i) {
        Vector3f p;
        scan.getPoint(i, 0, p);
        EXPECT_NEAR(length(Vector3d(p) - c.points[static_cast<size_t>(i)]), 0.0, 1e-5) << i;
    }
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
}

INSTANTIATE_TEST_SUITE_P(Files, PointFileReaders,
    ::testing::Values(
        ReaderCase { "fileImportASCIIScan", "two.asc", "1.5 2.5 3.5 1200\n4 5 6 7\n",
            { Vector3d(1.5, 2.5, 3.5), Vector3d(4, 5, 6) } },
        ReaderCase { "fileImportASCIIScan", "empty.asc", "", {} },
        ReaderCase { "fileImportPTXScan", "section.ptx", ptxSection,
            { Vector3d(11, 22, 33), Vector3d(14, 25, 36) } },
        ReaderCase { "fileImportPTXScan", "damaged.ptx", "2\nx\n", {} },
        ReaderCase { "fileImportPoints", "two.points",
            pointRecords({ Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(-1, -2, 5) }),
            { Vector3d(1, 2, 3), Vector3d(-1, -2, 5) } },
        ReaderCase { "fileImportPoints", "short.points", QByteArray(12, '\1'), {} }),
    [](const ::testing::TestParamInfo<ReaderCase>& info) {
        std::string name = info.param.fileName;
        for (char& ch : name)
            if (ch == '.')
                ch = '_';
        return name;
    });
