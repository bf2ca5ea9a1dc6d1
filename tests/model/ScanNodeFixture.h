#pragma once
// What the scan-node tests share: small QJC scans written with the project's
// own writer, stand-ins for the view, the browser and the scan windows that
// record what a scan node asks of them, and a scene with a search path in a
// temporary HOME.

#include "SceneFixture.h"

#include "model/scenetree/ImageNode.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "services/TempHome.h"

#include <QString>
#include <QTextEdit>

#include <map>
#include <memory>
#include <string>
#include <vector>


namespace scannode {

// Writes a columns x rows QJC scan (range and intensity layers, column
// records) with the targets "alpha", "bravo" and "charlie" at (1,2,3),
// (4,5,6) and (7,8,9), of a scanner type (14: the standard model). False
// when the file cannot be written.
bool writeQjcScan(const QString& path, int columns, int rows, int scannerType = 14);

} // namespace scannode

// The view of one test, answering what a scan node asks; its model is the
// fake's own document, whose annotations and plans the fake records.
class FakeScanViewHooks : public FakeViewHooks, public ModelPlanSource {
public:
    FakeScanViewHooks();
    ~FakeScanViewHooks() override;

    threeDrawClass_c* getCurrentView() override { return currentView; }
    ModelDocument* getModelDocument() override { return &document; }
    bool isSingleScanView() override { return singleScan; }
    ScanObject* getOwnScan() override { return ownScan; }
    int getBorderColour() const override { return 3; }
    void addLoadedScan(ScanObject* scan) override { loadedScans.push_back(scan); }
    void forgetLoadedScan(ScanObject* scan) override;
    void setOglClassSubDraw(int factor) override { subsampling = factor; }
    void refreshBrowser() override { ++browserRefreshes; }
    void setGlobalEyePosn(const Vector3d& eye) override { this->eye = eyePoint = eye; }
    int lookAt(const Vector3d& direction, const Vector3d& up) override
    {
        lookDirection = direction;
        lookUp = up;
        return 7;
    }
    void setViewCentre(const Vector3d& centre) override { viewCentre = centre; }
    void setCameraMatrices(const double* rotation, const double* translation) override;
    int getCameraMode() override { return cameraMode; }
    bool hasHookedPlans() override { return !plans.empty(); }
    void initEmptyPlan() override { ++emptyPlans; }
    void addHookedPlan(const ReportPlanRecord& plan) override;
    void setPlanLimits(const Vector3d& minimum, const Vector3d& maximum) override
    {
        planMinimum = minimum;
        planMaximum = maximum;
    }
    std::vector<Vector3d> getScanSitesInHeightBand(double, double) override { return scanSites; }
    // ModelPlanSource: the plans hooked in.
    std::vector<ReportPlanRecord> planRecords() override { return plans; }
    void writePlanElements(std::string& out) override;
    // The model's registration threshold and its angular switch.
    void setThreshold(double metres);
    void setAngular(bool on);

    ModelDocument document;
    threeDrawClass_c* currentView = nullptr;
    bool singleScan = false;
    ScanObject* ownScan = nullptr;
    std::vector<ScanObject*> loadedScans;
    int subsampling = 0;
    int browserRefreshes = 0;
    int modifiedMarks = 0; // the changes the model was told of
    int annotationSaves = 0;
    bool annotationsSave = true;
    std::vector<std::string> annotationRenames;
    Vector3d eye;
    Vector3d lookDirection;
    Vector3d lookUp;
    Vector3d viewCentre;
    Vector3d eyePoint;
    double cameraRotation[16] = {};
    double cameraTranslation[16] = {};
    int cameraMode = 0;
    std::vector<ReportPlanRecord> plans;
    int emptyPlans = 0;
    Vector3d planMinimum;
    Vector3d planMaximum;
    std::vector<Vector3d> scanSites;
};

// The components browser of one test: numbered items, their types, texts,
// loaded and missing marks, and the rows made for browser entries.
class FakeScanBrowser : public FakeWindowHooks {
public:
    EntityListViewItem* createRow(BrowserEntryBase& entry) override;
    void destroyRow(EntityListViewItem* row) override;
    void setItemText(EntityListViewItem* item, int column, const std::string& text) override;
    int getItemType(const EntityListViewItem* item) override;
    void setItemLoaded(EntityListViewItem* item, bool loaded) override;
    void setNodeItemMissing(EntityListViewItem* item, bool visible, bool missing) override;
    void setItemType(EntityListViewItem* item, int type) override { types[itemNumber(item)] = type; }
    // A viewpoint's item is of type 125, a scan node's 103.
    void makeNodeItems(RotVkNode& node) override;
    void ensureItemVisible(EntityListViewItem* item) override { scrolledTo.push_back(itemNumber(item)); }
    void repaintItemList(EntityListViewItem*) override { ++listRepaints; }
    std::string activeDisciplineName() override { return discipline; }
    void showModelReport(const std::string& path) override { reportsShown.push_back(path); }

    // An item for a node, of a type (102 loaded, 103 not loaded, ...).
    EntityListViewItem* newItem(int type);

    std::map<long, int> types;
    std::map<long, std::string> texts; // item texts, rows of entries included
    std::map<long, bool> missing;
    std::map<long, bool> loaded; // the last loaded mark of each item
    std::vector<std::string> rowsMade; // the names rows were made with
    std::vector<long> scrolledTo;
    int listRepaints = 0;
    std::string discipline = "Registration";
    std::vector<std::string> reportsShown;
};

// One window a scan node opened; its destruction is recorded.
class FakeScanWindow : public ScanNodeWindow {
public:
    explicit FakeScanWindow(std::vector<std::string>* log, const std::string& kind)
        : log_(log)
        , kind_(kind)
    {
    }
    ~FakeScanWindow() override { log_->push_back("closed " + kind_); }

    void getFrameGeometry(int& x, int& y, int& width, int& height) const override;
    void showRestored() override { log_->push_back("restored " + kind_); }
    void moveFrame(int x, int y) override;
    void raiseFrame() override { log_->push_back("raised " + kind_); }
    void activate() override { log_->push_back("activated " + kind_); }
    void refreshImage() override { log_->push_back("refreshed " + kind_); }
    void centreOn(const Vector3d& position, int column, int row) override;
    void setCurrentTarget(const std::string& name) override { log_->push_back("target " + name); }
    void setScanTransform(const double* matrix) override;
    float getZoom() const override { return 2.5f; }
    void repaintViews() override { log_->push_back("repainted " + kind_); }

    int x = 100;
    int y = 100;
    int width = 100;
    int height = 100;
    double scanTransform[16] = {};

private:
    std::vector<std::string>* log_;
    std::string kind_;
};

class FakeScanWindows : public ScanWindowHooks {
public:
    bool getWorkspaceGeometry(WorkspaceGeometry& out) override;
    ScanNodeWindow* openTwoDWindow(const TwoDWindowRequest& request) override;
    ScanNodeWindow* openBubbleWindow(const BubbleWindowRequest& request) override;

    WorkspaceGeometry space;
    bool haveSpace = true;
    bool failBubble = false;
    std::vector<std::string> log;
    std::vector<TwoDWindowRequest> twoDRequests;
    std::vector<BubbleWindowRequest> bubbleRequests;
};

// Answers the scene tree's questions from a queue (1 yes, 0 no; yes when
// empty) and records them.
struct QuestionLog {
    static std::vector<std::string> asked;
    static std::vector<int> kinds; // the message kind of each text asked
    static std::vector<int> answers;
    static int answer(const char* text, int kind);
};

// A multi-model scene in a temporary HOME whose options hold a search path
// of two folders, with every hook of a scan node installed.
class ScanNodeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A folder under HOME (made when missing), with "/" separators.
    std::string folder(const std::string& relative) const;
    // A scan file under a folder: writes it and gives its full path.
    std::string writeScan(const std::string& relativePath, int columns = 24, int rows = 16, int scannerType = 14);
    // A scan node under a viewpoint with a browser item of type 103.
    ImageNode* addScanNode(RotVkNode* viewpoint, const std::string& name);
    std::string statusLine() const;

    TempHome home;
    FakeScanViewHooks viewHooks;
    FakeScanBrowser browser;
    FakeScanWindows windows;
    std::unique_ptr<Scene> scene;
    RotVkNode* viewpoint = nullptr;
    std::string searchA; // first search-path folder
    std::string searchB; // second search-path folder
    std::unique_ptr<QTextEdit> status;
    std::vector<std::string> scanFileMessages;
};
