// What a colleague's later program wrote into a model report that this
// program does not read stays in the report through the program's own
// commands: opened, saved, closed, opened again from another folder through
// File > Import, saved as into another folder and beside, an object
// deleted, saved, the deletion undone and saved again.
#include "ProgramFixture.h"

#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "model/entities/ThreeDEntity.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "view3d/EntityCommands.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace keptroad {

QByteArray reportBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the texts are missing from the report, or not in this order: ""
// when all are there in order.
std::string outOfOrder(const QByteArray& report, const std::vector<QByteArray>& texts)
{
    qsizetype at = 0;
    for (const QByteArray& text : texts) {
        const qsizetype found = report.indexOf(text, at);
        if (found < 0)
            return "\"" + text.toStdString() + "\" is not where it was";
        at = found + text.size();
    }
    return std::string();
}

// The program's one model view, once it is there.
threeDrawMulti_c* modelView()
{
    return orvFnc && orvFnc->models.count == 1 ? dynamic_cast<threeDrawMulti_c*>(orvFnc->models.head->item->view)
                                               : nullptr;
}

// File > Save Model over the model's report.
void saveModel(RunningProgram& program)
{
    program.clearBoxes();
    mainWindow->action("fileSaveModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return !modelView()->isModified() || !program.boxes().empty(); }));
}

ThreeDEntity* objectNamed(RotVkNode& world, const std::string& name)
{
    for (ListNode<ThreeDEntity>* n = world.getObjectList().head; n; n = n->next)
        if (n->item->listedName() == name)
            return n->item;
    return nullptr;
}

TEST(UnreadParts, WhatTheProgramDoesNotReadGoesThroughItsCommands)
{
    RunningProgram program;
    const std::string report = program.copySampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    ASSERT_FALSE(report.empty());
    // A later program's parts: a pipe's insulation, an element and a
    // comment between objects, a target's calibration, a plan's layer.
    const QByteArray insulation = " insulation=\"50 mm\"";
    const QByteArray valve = "<Later:valve name=\"V1\"><Later:seat/></Later:valve>";
    const QByteArray comment = "<!-- pumps follow -->";
    const QByteArray calibration = "<Later:calibration by=\"lab 4\"/>";
    const QByteArray layer = "<Later:layer name=\"L1\"/>";
    QByteArray text = reportBytes(report);
    const qsizetype target = text.indexOf("<Target:name>CB1</Target:name>");
    ASSERT_GE(target, 0);
    text.insert(target + 30, calibration);
    const qsizetype plan = text.indexOf("</plan:filename>");
    ASSERT_GE(plan, 0);
    text.insert(plan + 16, layer);
    text.insert(text.lastIndexOf("\t<plan\n"),
        "<Model:pipe name=\"P1\" radius=\"0.1\"" + insulation
            + "><Model:start>0,0,0</Model:start><Model:end>0,0,1</Model:end></Model:pipe>\n" + valve + "\n" + comment
            + "\n<Model:pipe name=\"P2\" radius=\"0.1\"><Model:start>1,0,0</Model:start><Model:end>1,0,1</Model:end>"
              "</Model:pipe>\n");
    {
        QFile file(QString::fromStdString(report));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    const std::vector<QByteArray> inOrder = { "<Target:name>CB1</Target:name>", calibration, "name=\"P1\"", insulation,
        "</Model:pipe>", valve, comment, "name=\"P2\"", "<plan", "</plan:filename>", layer, "</plan>" };

    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(boxesContaining(program.boxes(), "the element <Later:valve> \"V1\""), 1u);

    view->setModified(true);
    ASSERT_NO_FATAL_FAILURE(saveModel(program));
    EXPECT_EQ(outOfOrder(reportBytes(report), inOrder), "");

    // Closed, and opened again from another folder through File > Import.
    program.clearBoxes();
    view->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count == 0; }));
    EXPECT_TRUE(program.boxes().empty()) << "a saved model closes without a question";
    const QString other = QString::fromStdString(program.home.file("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    QDir::setCurrent(other);
    view = program.openReport(report);
    ASSERT_NE(view, nullptr);

    // Save As into another folder, and beside the report.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string copies[] = { elsewhere.filePath(QStringLiteral("plant.ovr")).toStdString(),
        QFileInfo(QString::fromStdString(report)).absolutePath().toStdString() + "/copy.ovr" };
    for (const std::string& copy : copies) {
        SCOPED_TRACE(copy);
        view->setModified(true);
        ASSERT_NO_FATAL_FAILURE(saveAsFrom(program, other, copy));
        EXPECT_EQ(view->getModelFileName(), copy);
        EXPECT_EQ(outOfOrder(reportBytes(copy), inOrder), "");
    }

    // A pipe deleted and saved: what it held goes with it, what lay beside
    // it stays; the deletion undone and saved: all of it is back in place.
    RotVkNode* world = view->getBaseNode();
    ThreeDEntity* p1 = objectNamed(*world, "P1");
    ASSERT_NE(p1, nullptr);
    ASSERT_TRUE(deleteFromModel(*p1, view));
    ASSERT_TRUE(view->isModified());
    ASSERT_NO_FATAL_FAILURE(saveModel(program));
    const QByteArray deleted = reportBytes(copies[1]);
    EXPECT_FALSE(deleted.contains(insulation));
    EXPECT_EQ(outOfOrder(deleted, { valve, comment, "name=\"P2\"", layer }), "");
    mainWindow->action("editUndoAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return objectNamed(*world, "P1") != nullptr; }));
    view->setModified(true);
    ASSERT_NO_FATAL_FAILURE(saveModel(program));
    EXPECT_EQ(outOfOrder(reportBytes(copies[1]), inOrder), "");
    EXPECT_EQ(boxesContaining(program.boxes(), "not saved"), 0u);
}

} // namespace keptroad
