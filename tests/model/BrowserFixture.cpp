/*
 * Sets up and takes down the surroundings of a components browser, and builds a scene with known
 * nodes on one of its pages. SetUp installs callbacks that record what the browser asks and return
 * answers the test has chosen; TearDown removes them. buildScene is called by the tests that need
 * nodes, after SetUp, since it adds its page to the browser made there.
 */
#include "BrowserFixture.h"

#include "model/entities/CompBrowserEntry.h"
#include "model/entities/ComponentsBrowserHooks.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ListViewHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "services/ActiveDiscipline.h"

// Static because the callbacks below are plain functions without an object to reach; SetUp
// therefore resets them for each test.
std::string BrowserTest::discipline;
std::vector<std::string> BrowserTest::messages;
int BrowserTest::messageAnswer = 1;
int BrowserTest::renameAnswer = -1;
std::string BrowserTest::renameTo;

namespace {
// Read at every call, so a test can change the discipline after SetUp.
std::string currentDiscipline() { return BrowserTest::discipline; }

// Stores text and kind as one string, such as "Delete?|3", so a test can compare both at once.
int recordMessage(const char* text, int kind)
{
    BrowserTest::messages.push_back(std::string(text) + "|" + std::to_string(kind));
    return BrowserTest::messageAnswer;
}

int answerRename(std::string& name, const char* title, const char* caption)
{
    BrowserTest::messages.push_back(std::string("prompt:") + name + "|" + title + "|" + caption);
    // The name is replaced just for the answer 0; with the -1 that SetUp chooses it stays as
    // passed in.
    if (BrowserTest::renameAnswer == 0)
        name = BrowserTest::renameTo;
    return BrowserTest::renameAnswer;
}

ImageNode* addImageNode(Scene& scene, RotVkNode* parent, const char* name)
{
    auto* node = new ImageNode(asView(scene.view), parent, "ImageNode");
    node->setName(name);
    return node;
}
} // namespace

void BrowserTest::SetUp()
{
    // The global options pointer is kept and aimed at the fixture's own object, which dies with
    // the test; TearDown must put the old one back.
    savedOptions = gv;
    gv = &options;
    options.defaultModExt = "ovr";
    discipline = "Registration";
    messages.clear();
    messageAnswer = 1;
    renameAnswer = -1;
    renameTo.clear();
    setActiveDisciplineSource(currentDiscipline);
    setCompBrowserTraceCallback(recordMessage);
    setRenamePromptFunction(answerRename);
    setSceneViewLayer(&viewHooks);
    setModelWindowHooks(nullptr);
    nodeClipboard().nodes.clear();
    nodeClipboard().mode = NodeClipboard::Copy;
    mainWindow = std::make_unique<QWidget>();
    browser = new ComponentsBrowser(mainWindow.get(), 248, 572, mainWindow.get());
}

void BrowserTest::TearDown()
{
    // The scene goes first, while the window, its lists and the hooks still exist. The browser is
    // not deleted here, its pointer just cleared once the window is gone.
    scene.reset();
    mainWindow.reset();
    browser = nullptr;
    setBrowserEntryHooks(nullptr);
    setBrowserPageHooks(nullptr);
    setModelWindowHooks(nullptr);
    setSceneViewLayer(nullptr);
    setNodeMenuCommands(nullptr, nullptr);
    setRenamePromptFunction(nullptr);
    setCompBrowserTraceCallback(nullptr);
    setActiveDisciplineSource(nullptr);
    nodeClipboard().nodes.clear();
    gv = savedOptions;
}

void BrowserTest::buildScene()
{
    modelPage = browser->addPage("plant.ovr");
    // The view must know its list before the items are made at the end of this method.
    viewHooks.nodeList = modelPage->getListView();
    viewHooks.document.setModelPath("plant.ovr");
    scene = makeMultiModelScene();
    scene->view.baseNode = scene->world.get();
    survey = scene->viewpoints[0];
    site = scene->addViewpoint("site1");
    bundle = addImageNode(*scene, survey, "Bundle");
    control = addImageNode(*scene, survey, "control.txt");
    scan1 = addImageNode(*scene, site, "scan1.qjc");
    scan2 = addImageNode(*scene, site, "scan2.qjc");
    // Runs last so that it reaches the viewpoint and image nodes added above.
    scene->world->applyToTree([](RotVkNode* node) { node->idItem(); }, 1);
}

std::vector<std::string> BrowserTest::topTexts(const QTreeWidget* list, int column)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.push_back(list->topLevelItem(i)->text(column).toStdString());
    return texts;
}
