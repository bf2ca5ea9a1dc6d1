#pragma once
// What the components-browser tests share: a main window with its browser,
// a view that shows its scene tree on a model page, and recorders of the
// messages, rename answers and discipline the browser asks for.

#include "SceneFixture.h"

#include "model/entities/ComponentsBrowser.h"
#include "services/GlobalVariables.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class ImageNode;

// A view that answers its model page's list as its node list.
class BrowserViewHooks : public FakeViewHooks {
public:
    BrowserViewHooks()
    {
        auto store = std::make_unique<RecordingAnnotationStore>();
        store->clears = &annotationClears;
        document.setAnnotationStore(std::move(store));
        document.setKeepsAnnotations(true);
    }
    GenericListView* getNodeListView() override { return nodeList; }
    ModelDocument* getModelDocument() override { return &document; }
    int getBorderColour() const override { return 2; }

    GenericListView* nodeList = nullptr;
    // The model of the view: its file and its annotations.
    ModelDocument document;
    int annotationClears = 0;
};

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A multi-model scene on a model page "plant.ovr": Survey (with the scan
    // nodes "Bundle" and "control.txt"), "site1" with the scan nodes
    // "scan1.qjc" and "scan2.qjc", all with their items.
    void buildScene();
    // The texts of the top-level items of a list, column by column.
    static std::vector<std::string> topTexts(const QTreeWidget* list, int column = 0);

    GlobalVariables options;
    GlobalVariables* savedOptions = nullptr;
    BrowserViewHooks viewHooks;
    std::unique_ptr<QWidget> mainWindow;
    ComponentsBrowser* browser = nullptr;
    std::unique_ptr<Scene> scene;
    ComponentsBrowserPage* modelPage = nullptr;
    RotVkNode* survey = nullptr;
    RotVkNode* site = nullptr;
    ImageNode* bundle = nullptr;
    ImageNode* control = nullptr;
    ImageNode* scan1 = nullptr;
    ImageNode* scan2 = nullptr;

public:
    // What the browser asked and was told.
    static std::string discipline;
    static std::vector<std::string> messages;
    static int messageAnswer;
    static int renameAnswer;
    static std::string renameTo;
};
