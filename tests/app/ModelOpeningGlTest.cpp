// A registered model through the running program: the sample model report
// opened from File > Import > Model Report in a multi-model view with its
// browser page and annotation file; its scan nodes' windows; Save writing a
// report that reads back as the model; closing during an operation; and a
// damaged report that opens nothing.
#include "ProgramFixture.h"

#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityListViewItem.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "view3d/ThreeDrawMulti.h"

#include "view3d/ClickScript.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <string>
#include <vector>

namespace {

ModelReportData readModelReportFile(const std::string& path)
{
    ModelReportData data;
    ModelReportError error;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    EXPECT_TRUE(parseModelReport(file.readAll(), data, error)) << error.message;
    return data;
}

int browserPageCount()
{
    ComponentsBrowser* browser = ComponentsBrowser::instance();
    return browser ? static_cast<int>(browser->getPages().size()) : -1;
}

class ModelOpening : public ::testing::Test {
protected:
    // The samples copied under <home>/samples (opening a model writes its
    // annotation file beside it), the home on the search path: the report
    // names its scans by their last folder and file name.
    std::string copySamples()
    {
        const QString from = QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath();
        const QString to = QString::fromStdString(program.home.path()) + "/samples";
        EXPECT_TRUE(QDir().mkpath(to));
        for (const char* name : { "pipe-room.qjc", "pipe-room-2.qjc", "pipe-room.ovr" })
            EXPECT_TRUE(QFile::copy(from + "/" + name, to + "/" + name)) << name;
        gv->addSearchPath(program.home.path());
        return (to + "/pipe-room.ovr").toStdString();
    }

    // Task > Registration, then File > Import > Model Report with the file
    // chosen in its dialog.
    void importModel(const std::string& path)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "registrationTask"));
        QAction* action = mainWindow->action("fileImportXmlAction");
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        program.chooseFile(path);
        action->trigger();
        RunningProgram::settle(200);
    }

    threeDrawMulti_c* openedView() const
    {
        return orvFnc->models.count == 1 ? orvFnc->models.head->item->view : nullptr;
    }

    RunningProgram program;
};

} // namespace

TEST_F(ModelOpening, TheSampleModelOpensWithItsPageScansAndAnnotationFile)
{
    const std::string report = copySamples();
    const int pagesBefore = browserPageCount();
    importModel(report);

    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr) << "no model opened";
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_EQ(currentThreeDraw, view);
    EXPECT_TRUE(view->isMultiModelView());
    EXPECT_EQ(view->getDocumentName(), report);
    EXPECT_FALSE(view->isModified());

    // The model's page, named after the report, holds the scene tree.
    EXPECT_EQ(browserPageCount(), pagesBefore + 1);
    ComponentsBrowserPage* page = view->getBrowserPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getView(), view);
    EXPECT_EQ(page->getName(), "pipe-room.ovr");
    ASSERT_NE(view->getBaseNode()->getTreeObject(), nullptr);
    EXPECT_EQ(view->getBaseNode()->getTreeObject()->treeWidget(), page->getListView());

    // Two scan viewpoints after the Survey one, each scan found.
    RotVkNode* root = view->getBaseNode();
    const std::vector<RotVkNode*> stations = root->getViewpoints(ViewpointSet::Scan);
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(root->getViewpoints(ViewpointSet::All).front()->getNameString(), "Survey");
    for (RotVkNode* station : stations) {
        ASSERT_EQ(station->getNumChildren(), 1);
        auto* node = dynamic_cast<ImageNode*>(station->getChildNode(0));
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->getScanFileFound()) << node->getNameString();
    }
    // The second station stands 2 m west and 1.5 m north, turned 30 degrees.
    EXPECT_NEAR(stations[1]->getTranslation().x, -2.0, 1e-6);
    EXPECT_NEAR(stations[1]->getRotation().z, 0.5235987755982988, 1e-6);

    // The annotations live in a file beside the report.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(program.home.path() + "/samples/pipe-room.ano")));

    // Closing the view closes the model and its page.
    view->getFrame()->dismiss();
    RunningProgram::settle(100);
    EXPECT_EQ(orvFnc->models.count, 0);
    EXPECT_EQ(browserPageCount(), pagesBefore);
    EXPECT_EQ(currentThreeDraw, nullptr);
}

TEST_F(ModelOpening, ScanNodesOpenAndCloseTheirTwoDAndBubbleWindows)
{
    importModel(copySamples());
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr);
    auto* node = dynamic_cast<ImageNode*>(view->getBaseNode()->getViewpoints(ViewpointSet::Scan)[1]->getChildNode(0));
    ASSERT_NE(node, nullptr);

    node->displayBubble(false);
    RunningProgram::settle(100);
    ASSERT_NE(node->getBubbleViewer(), nullptr) << "no bubble window";
    EXPECT_NE(node->getImageInterface(), nullptr) << "the scan was loaded for it";
    // The image of a scanner scan opens in its image-style window.
    node->displayImage();
    RunningProgram::settle(100);
    ScanNodeWindow* image = node->getTwoDImage() ? node->getTwoDImage() : node->getImageBubbleViewer();
    ASSERT_NE(image, nullptr) << "no image window";
    EXPECT_EQ(view->refreshScanWindows(), 1);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();

    // Closed by the user, the bubble window lets the node go; the model
    // stays.
    QPointer<BubbleViewer> viewer = bubbleViewerOf(node->getBubbleViewer());
    ASSERT_FALSE(viewer.isNull());
    viewer->getFrame()->dismiss();
    RunningProgram::settle(100);
    EXPECT_TRUE(viewer.isNull());
    EXPECT_EQ(node->getBubbleViewer(), nullptr);
    EXPECT_EQ(orvFnc->models.count, 1);

    // The model closes with its windows.
    view->getFrame()->dismiss();
    RunningProgram::settle(100);
    EXPECT_EQ(orvFnc->models.count, 0);
}

TEST_F(ModelOpening, SaveWritesAReportThatReadsBackAsTheModel)
{
    const std::string report = copySamples();
    importModel(report);
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr);

    const std::string saved = program.home.file("saved.ovr");
    program.chooseFile(saved);
    QAction* save = mainWindow->action("fileSaveAsModelAction");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    RunningProgram::settle(200);

    const ModelReportData original = readModelReportFile(report);
    const ModelReportData written = readModelReportFile(saved);
    ASSERT_EQ(written.viewpoints.size(), original.viewpoints.size());
    for (size_t i = 0; i < original.viewpoints.size(); ++i) {
        const ReportViewpoint& a = original.viewpoints[i];
        const ReportViewpoint& b = written.viewpoints[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_NEAR(length(b.translation - a.translation), 0.0, 1e-6) << a.name;
        EXPECT_NEAR(length(b.rotation - a.rotation), 0.0, 1e-6) << a.name;
        ASSERT_EQ(b.images.size(), a.images.size()) << a.name;
        for (size_t j = 0; j < a.images.size(); ++j)
            EXPECT_EQ(b.images[j].name, a.images[j].name);
    }
    // The scans were found: the report describes them from their files.
    QFile file(QString::fromStdString(saved));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Could not read file"));
}

TEST_F(ModelOpening, ClosingDuringAnOperationEndsItAndClosesOnce)
{
    importModel(copySamples());
    QPointer<BackingFrame> frame = openedView() ? openedView()->getFrame() : nullptr;
    ASSERT_FALSE(frame.isNull());

    // The frame is closed while the measuring waits for its clicks.
    QTimer::singleShot(150, [frame] {
        if (frame)
            frame->dismiss();
    });
    QAction* measure = mainWindow->action("toolsShowPositionalInfoAction");
    ASSERT_NE(measure, nullptr);
    measure->trigger();
    RunningProgram::settle(200);

    EXPECT_EQ(orvFnc->models.count, 0) << "the model goes once the operation has returned";
    EXPECT_EQ(currentThreeDraw, nullptr);
    EXPECT_TRUE(allMultiViews().empty());
}

TEST_F(ModelOpening, AReportThatCannotBeReadOpensNothing)
{
    const std::string damaged = program.home.file("damaged.ovr");
    {
        QFile file(QString::fromStdString(damaged));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<model numViewpoints=\"1\">\n<viewpoint index=");
    }
    const int pagesBefore = browserPageCount();
    importModel(damaged);

    EXPECT_EQ(orvFnc->models.count, 0);
    EXPECT_TRUE(allMultiViews().empty());
    EXPECT_EQ(browserPageCount(), pagesBefore);
    ASSERT_FALSE(program.boxes().empty());
    EXPECT_NE(program.boxes().front().find("Error parsing OVR File"), std::string::npos) << program.boxes().front();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(program.home.file("damaged.ano"))));
}
