#pragma once
// ModellingControlPopUp: the Modelling Control panel, a tool window in a
// BackingFrame on the workspace. The left side shows one page per world
// view or viewpoint (its object list over a tab widget with one image page
// per scan node); in a multi-scan view a combo box chooses the page. The
// right side holds the clipboard and cloud-basket lists. The menus pass the
// model-wide commands to the ModellingControl.
//
// ModellingControlViewpoint is one page of the panel (the layer it shows is
// a ModControlViewpoint); ImageNodesListView is one image page.

#include "math/List.h"
#include "math/Vector3.h"
#include "services/ParentFunctions.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

class BackingFrame;
class EntityListViewItem;
class GenericListView;
class ImageNodesListView;
class ModellingControl;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QSplitter;
class QTabWidget;
class QVBoxLayout;
class RotVkNode;
class ModellingControlPopUp;

// One page of the panel.
class ModellingControlViewpoint : public MyNode {
public:
    ModellingControlViewpoint(ModellingControlPopUp* panel, RotVkNode* node, const std::string& name,
        GenericListView* worldList);
    // Drops its combo-box entry (at the position last found), its list and
    // tab widget; the image pages are detached and deleted.
    ~ModellingControlViewpoint() override;
    ModellingControlViewpoint(const ModellingControlViewpoint&) = delete;
    ModellingControlViewpoint& operator=(const ModellingControlViewpoint&) = delete;

    List<ImageNodesListView> imagePages; // owned
    GenericListView* listView = nullptr; // multi-scan only
    QTabWidget* tabWidget = nullptr;
    ModellingControlPopUp* panel = nullptr;
};

// One image page (one scan node).
class ImageNodesListView : public MyNode {
public:
    ImageNodesListView(RotVkNode* node, QTabWidget* tabWidget, const QString& name, GenericListView* worldList);
    ~ImageNodesListView() override;
    ImageNodesListView(const ImageNodesListView&) = delete;
    ImageNodesListView& operator=(const ImageNodesListView&) = delete;

    GenericListView* listView = nullptr;
    QWidget* pageWidget = nullptr;
    QGridLayout* layout = nullptr;
    QTabWidget* tabWidget = nullptr; // null while detached
    QString name;
};

class ModellingControlPopUp : public QWidget, public ParentFunctions {
    Q_OBJECT
public:
    ModellingControlPopUp(QWidget* parent, bool multiModel);
    // Hides the frame and forgets the pages (their widgets go with the panel).
    ~ModellingControlPopUp() override;

    void setModellingControl(ModellingControl* newControl) { control = newControl; }
    ModellingControl* getModellingControl() const { return control; }
    void setTitle(const std::string& text);
    void setBorderColour(int colour);
    // The frame's showFrame() (a restore) does nothing here.
    using ParentFunctions::showFrame;
    void showFrame(int moveIntoView);

    GenericListView* addCloudbasket(RotVkNode* node);
    GenericListView* addClipboard(RotVkNode* node);
    // A new page; its viewpoint list comes back through list (null in
    // single-scan panels).
    ModellingControlViewpoint* addViewpointLayer(
        const std::string& name, RotVkNode* node, GenericListView* worldList, GenericListView** list);
    // Finds the page (its position goes to lastFoundPageIndex) and, with
    // destroy, deletes it. False when the page is not in the panel.
    bool removeViewpointLayer(ModellingControlViewpoint* page, bool destroy);
    void secedeViewpointLayer(ModellingControlViewpoint* page);
    void reparentViewpointLayer(ModellingControlViewpoint* page, const std::string& name, GenericListView* worldList);
    // The page's list header and its own combo entry take the name.
    void renameLayer(ModellingControlViewpoint* page, const std::string& name);
    void setCurrentViewpoint(ModellingControlViewpoint* page);
    void showImageNodePage(ModellingControlViewpoint* page, GenericListView* list);
    GenericListView* addImageNodeLayer(
        const std::string& name, RotVkNode* node, ModellingControlViewpoint* page, GenericListView* worldList);
    void secedeImageNodeLayer(ModellingControlViewpoint* page, ImageNodesListView* imagePage);
    void reparentImageNodeLayer(
        ModellingControlViewpoint* page, ImageNodesListView* imagePage, GenericListView* worldList);
    void removeImageNodeLayer(ModellingControlViewpoint* page, GenericListView* list);
    void setCurrentEntity(EntityListViewItem* item);
    void refreshLists();

    // Keeps the panel at least 370 wide and 330 (single-scan: 230) high,
    // growing the frame with it.
    void resize(int width, int height);

    // ---- ParentFunctions ----
    void dismiss() override;
    void activate() override;
    void resizeFrame(int width, int height) override;
    int frameKind() override { return 0; }

    bool isMultiModel() const { return multiModel; }
    BackingFrame* getFrame() const;
    QComboBox* getComboBox() const { return viewpointsComboBox; }
    QSplitter* getLeftSplitter() const { return leftSplitter; }
    GenericListView* getClipboardList() const { return clipboardList; }
    GenericListView* getCloudbasketList() const { return cloudbasketList; }
    QMenuBar* getMenuBar() const { return menuBar; }
    List<ModellingControlViewpoint> pages;

public slots:
    void setViewpointPage(int index);
    void wasteUnusedCloudsModel();
    void wasteAllCloudsModel();
    void deactivateAllCloudsModel();
    void upgradeCallback();
    void emptyClipCallback();
    void emptyCloudCallback();
    void showAllCallback();
    void hideAllCallback();
    void enableAllCallback();
    void disableAllCallback();
    void displayOfTypeCallback();
    void undoCallback();
    void redoCallback();
    void saveSelectedCallback();

private:
    friend class ModellingControlViewpoint;
    void buildMenus();
    // A clipboard or cloud-basket list in the right splitter, stored in slot.
    GenericListView* addSideList(GenericListView*& slot, RotVkNode* node, int kind, const QString& title);
    // Shows chosen (null: none) and hides every other page.
    void showPage(ModellingControlViewpoint* chosen);

    QSplitter* topSplitter = nullptr;
    QFrame* leftFrame = nullptr;
    QSplitter* rightSplitter = nullptr;
    QHBoxLayout* viewpointLabelBagLayout = nullptr;
    QFrame* viewpointLabelBag = nullptr;
    QLabel* viewpointsTextLabel = nullptr;
    QGridLayout* topLayout = nullptr;
    QGridLayout* leftFrameLayout = nullptr;
    QSplitter* leftSplitter = nullptr;
    QMenu* historyMenu = nullptr;
    QFrame* viewpointFrame = nullptr;
    QVBoxLayout* viewpointFrameLayout = nullptr;
    QFrame* imageNodesFrame = nullptr;
    QVBoxLayout* imageNodesFrameLayout = nullptr;
    QPointer<BackingFrame> frame;
    QComboBox* viewpointsComboBox = nullptr;
    QMenuBar* menuBar = nullptr;
    ModellingControl* control = nullptr;
    bool multiModel;
    GenericListView* clipboardList = nullptr;
    GenericListView* cloudbasketList = nullptr;
};

// The position of the page found last by removeViewpointLayer.
extern int lastFoundPageIndex;
// Where the Modelling Control's frame goes the next time it is made or
// shown, once (the bubble commands set it beside their window when a group
// must be chosen); x 0: where it was.
extern Vector3i modellingControlPlace;
// Moves the panel's frame to modellingControlPlace when one is set, and
// clears it.
void applyModellingControlPlace(ModellingControlPopUp* panel);

// Makes the control's panel on the workspace background: 0, or -2 when it
// could not be made.
int createModellingControlPanel(ModellingControl* control, const std::string& title, int borderColour);
