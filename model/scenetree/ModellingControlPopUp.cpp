/*
 * Builds the Modelling Control panel, a Qt widget inside a BackingFrame, and keeps its lists in
 * step with viewpoints and scan nodes. A panel holds a linked list of viewpoint pages, each page
 * holds image pages shown as tabs, and a side splitter carries the Cloudbasket and, in a
 * multi-model panel, the Clipboard. In a multi-model panel the combo box entries follow the order
 * of the pages, so a page's position in the list doubles as its combo index. Deleting a page reads
 * that index from the global lastFoundPageIndex, which must therefore be set just before the
 * delete. Secede and reparent calls come in pairs to carry a page between panels without
 * rebuilding it, while menu commands are passed on to the ModellingControl.
 */
#include "model/scenetree/ModellingControlPopUp.h"

#include "math/Trace.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/scenetree/ModellingControl.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <new>
#include <sstream>

// Position of the page last looked up, shared by all panels. ~ModellingControlViewpoint takes it
// as the combo entry to drop, so whoever deletes a page must store that page's position here
// first.
int lastFoundPageIndex = 0;
// A place waiting for the next panel, with zeros meaning none. applyModellingControlPlace uses it
// once and then clears it.
Vector3i modellingControlPlace(0, 0, 0);

namespace {
// The full sizes are those of the outer frame; the panel inside is 8 narrower and 28 lower. The
// minimum sizes below are those of the panel itself.
constexpr int multiFullWidth = 400;
constexpr int multiFullHeight = 400;
constexpr int singleFullHeight = 300;
constexpr int panelMinimumWidth = 370;
constexpr int multiMinimumHeight = 330;
constexpr int singleMinimumHeight = 230;
} // namespace

// ---- pages ----

ModellingControlViewpoint::ModellingControlViewpoint(
    ModellingControlPopUp* owner, RotVkNode* node, const std::string& name, GenericListView* worldList)
    : panel(owner)
{
    // The constructor makes the widgets and the combo entry but does not join panel->pages:
    // addViewpointLayer appends the page right afterwards, which keeps combo entry and list
    // position equal.
    traceModellingControl("ModellingControlViewpoint::ModellingControlViewpoint", "new Viewpoint = " + name);
    if (panel->multiModel) {
        // Only a multi-model panel gives the page a list of its own. Without a parent world list
        // the page is itself the world's list; with one it is a viewpoint's list below that world.
        listView = new GenericListView(
            node, panel->viewpointFrame, worldList ? ModellingViewpointList : ModellingWorldList, worldList);
        listView->setHeaderLabel(QObject::tr(name.c_str()));
        listView->hide();
        panel->viewpointFrameLayout->addWidget(listView);
    }
    tabWidget = new QTabWidget(panel->imageNodesFrame);
    tabWidget->setObjectName(QStringLiteral("imagenodesTabWidget"));
    tabWidget->setTabPosition(QTabWidget::South);
    tabWidget->setTabShape(QTabWidget::Triangular);
    // Both widgets start hidden, because all pages share the same two frames; showPage or
    // showImageNodePage brings out the wanted one.
    tabWidget->hide();
    panel->imageNodesFrameLayout->addWidget(tabWidget);
    if (panel->multiModel)
        panel->viewpointsComboBox->addItem(QString::fromUtf8(name.c_str()));
}

// Needs lastFoundPageIndex to hold this page's position, as removeViewpointLayer and the panel's
// destructor arrange. The range check guards the combo box against an index beyond its entries,
// but cannot tell whether the index belongs to this page.
ModellingControlViewpoint::~ModellingControlViewpoint()
{
    if (panel && panel->multiModel && panel->viewpointsComboBox && lastFoundPageIndex >= 0
        && lastFoundPageIndex < panel->viewpointsComboBox->count())
        panel->viewpointsComboBox->removeItem(lastFoundPageIndex);
    // The image pages' widgets go with the tab widget: detach them first.
    while (imagePages.head) {
        // With its widget pointers cleared, the image's destructor neither removes a tab nor
        // deletes the page widget; deleting tabWidget below destroys those widgets once, as its Qt
        // children. The loop takes the head each time and never advances, so it relies on the
        // delete to unlink the image from imagePages.
        ImageNodesListView* image = imagePages.head->item;
        if (image->listView)
            image->listView->setImagePage(nullptr);
        image->listView = nullptr;
        image->pageWidget = nullptr;
        image->layout = nullptr;
        image->tabWidget = nullptr;
        delete image;
    }
    delete listView;
    delete tabWidget;
}

// Builds one tab: a page widget holding the node's list in a grid. The list kind follows
// worldList, null giving the single-scan kind. The caller still has to append the object to the
// page's imagePages.
ImageNodesListView::ImageNodesListView(RotVkNode* node, QTabWidget* tabs, const QString& label, GenericListView* worldList)
    : tabWidget(tabs)
    , name(label)
{
    traceModellingControl("ImageNodesListView::ImageNodesListView", addressText(this));
    pageWidget = new QWidget(tabWidget);
    listView = new GenericListView(node, pageWidget, worldList ? ModellingScanNodeList : SingleScanNodeList, worldList);
    listView->setHeaderLabel(name);
    listView->setImagePage(this);
    layout = new QGridLayout(pageWidget);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(listView, 0, 0);
    if (tabWidget)
        tabWidget->addTab(pageWidget, name);
}

// Used when one image page goes while its viewpoint page stays. The tab is removed before the
// widget is deleted, and a null tabWidget, as left by secedeImageNodeLayer, skips that step.
ImageNodesListView::~ImageNodesListView()
{
    traceModellingControl("ImageNodesListView::~ImageNodesListView", addressText(this));
    if (tabWidget && pageWidget)
        tabWidget->removeTab(tabWidget->indexOf(pageWidget));
    // The list must forget this object before it is destroyed, which happens with pageWidget, its
    // Qt parent.
    if (listView)
        listView->setImagePage(nullptr);
    delete pageWidget;
}

// ---- the panel ----

ModellingControlPopUp::ModellingControlPopUp(QWidget* parent, bool multi)
    : QWidget(parent)
    , multiModel(multi)
{
    setObjectName(QStringLiteral("ModellingControlPopUp"));
    setWindowTitle(tr("Modelling Control"));
    // Comes before the layout code because the menu bar made here is placed in topLayout further
    // down.
    buildMenus();

    topLayout = new QGridLayout(this);
    topLayout->setObjectName(QStringLiteral("topLayout"));
    topLayout->setContentsMargins(3, 3, 3, 3);
    topLayout->setSpacing(6);
    topSplitter = new QSplitter(Qt::Horizontal, this);
    topSplitter->setObjectName(QStringLiteral("topSplitter"));
    leftFrame = new QFrame(topSplitter);
    leftFrame->setObjectName(QStringLiteral("leftFrame"));
    leftFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    leftFrameLayout = new QGridLayout(leftFrame);
    leftFrameLayout->setObjectName(QStringLiteral("leftFrameLayout"));
    leftFrameLayout->setContentsMargins(11, 11, 11, 11);
    leftFrameLayout->setSpacing(6);
    leftSplitter = new QSplitter(Qt::Vertical, leftFrame);
    leftSplitter->setObjectName(QStringLiteral("leftSplitter"));
    // Neither half can be dragged or sized away to nothing: even the lopsided sizes set by
    // showPage, such as 3000 to 100, stop at the smaller half's minimum.
    leftSplitter->setChildrenCollapsible(false);
    viewpointFrame = new QFrame(leftSplitter);
    viewpointFrame->setObjectName(QStringLiteral("viewpointFrame"));
    viewpointFrameLayout = new QVBoxLayout(viewpointFrame);
    viewpointFrameLayout->setContentsMargins(0, 0, 0, 0);
    imageNodesFrame = new QFrame(leftSplitter);
    imageNodesFrame->setObjectName(QStringLiteral("imageNodesFrame"));
    imageNodesFrameLayout = new QVBoxLayout(imageNodesFrame);
    imageNodesFrameLayout->setContentsMargins(0, 0, 0, 0);
    // Row 1, since row 0 is kept for the viewpoint selector, which exists only in a multi-model
    // panel. In a single-model panel row 0 stays empty and takes no widget.
    leftFrameLayout->addWidget(leftSplitter, 1, 0);

    if (multiModel) {
        viewpointLabelBag = new QFrame(leftFrame);
        viewpointLabelBag->setObjectName(QStringLiteral("viewpointLabelBag"));
        viewpointLabelBag->setLineWidth(0);
        viewpointLabelBagLayout = new QHBoxLayout(viewpointLabelBag);
        viewpointLabelBagLayout->setContentsMargins(0, 0, 0, 0);
        viewpointsTextLabel = new QLabel(tr("Viewpoint:"), viewpointLabelBag);
        viewpointsTextLabel->setObjectName(QStringLiteral("viewpointsTextLabel"));
        viewpointsTextLabel->setMaximumSize(100, 25);
        viewpointLabelBagLayout->addWidget(viewpointsTextLabel);
        viewpointsComboBox = new QComboBox(viewpointLabelBag);
        viewpointsComboBox->setObjectName(QStringLiteral("viewpointsComboBox"));
        viewpointsComboBox->setEditable(false);
        viewpointsComboBox->setMinimumSize(130, 25);
        viewpointsComboBox->setMaximumSize(1000, 25);
        viewpointLabelBagLayout->addWidget(viewpointsComboBox);
        leftFrameLayout->addWidget(viewpointLabelBag, 0, 0);
    }

    rightSplitter = new QSplitter(Qt::Vertical, topSplitter);
    rightSplitter->setObjectName(QStringLiteral("rightSplitter"));

    // The menu bar is laid out as an ordinary widget in row 0 rather than as the layout's menu
    // bar; row 1, with the only stretch, takes the remaining height.
    topLayout->setMenuBar(nullptr);
    topLayout->addWidget(menuBar, 0, 0);
    topLayout->addWidget(topSplitter, 1, 0);
    topLayout->setRowStretch(1, 1);
    topLayout->setRowMinimumHeight(0, 25);
    // Splitter sizes act as proportions here: the left side gets about two thirds of the width and
    // the side lists one third, as far as minimum sizes allow.
    topSplitter->setSizes({ 2, 1 });

    // The activated signal is sent for a user's choice only, not for setCurrentIndex. Code that
    // changes the selection must call showPage itself, as setCurrentViewpoint does.
    if (multiModel)
        connect(viewpointsComboBox, qOverload<int>(&QComboBox::activated), this,
            &ModellingControlPopUp::setViewpointPage);

    // The panel sits in a frame of its own on the workspace.
    const QPalette palette = this->palette();
    const int fullHeight = multiModel ? multiFullHeight : singleFullHeight;
    frame = new BackingFrame(parent, 0, 0, 0);
    frame->setBorder(multiFullWidth, fullHeight, false, -1, -1);
    // The panel is the frame's size less 8 and 28: 392 by 372 for a multi-model panel, 392 by 272
    // for a single-model one. resize adds the same amounts back, so the two places must change
    // together.
    QWidget::resize(multiFullWidth - 8, fullHeight - 28);
    setPalette(palette);
    setAutoFillBackground(true);
    // From here the frame's centre area is the panel's Qt parent, so destroying the frame also
    // destroys the panel if it is still there.
    QWidget::setParent(frame->centreArea());
    move(0, 0);
    frame->setFocusProxy(frame->centreArea());
    // This is not a Qt parent: the frame is handed the panel's ParentFunctions base, and the
    // destructor undoes the link with nullParent.
    frame->setParent(static_cast<ParentFunctions*>(this));
    frame->resizable = true;
    frame->show();
}

// Runs while the child widgets still exist, because Qt deletes children only after this body. The
// page destructors depend on that, as they still reach into the combo box.
ModellingControlPopUp::~ModellingControlPopUp()
{
    if (frame) {
        frame->nullParent();
        frame->hide();
        // The frame holds the panel, which is going: the frame has nothing
        // left to show.
        frame->deleteLater();
    }
    // The pages' widgets go with the panel; the page objects go here.
    while (pages.head) {
        // The page at the head is at combo entry 0 each time round, since the entry of the page
        // before it has already gone. The loop ends because deleting a page takes it off the list.
        lastFoundPageIndex = 0;
        delete pages.head->item;
    }
    // The control is told only if it still points at this panel, so a panel that has since taken
    // its place stays registered.
    if (control && control->getPanel() == this)
        control->setPanel(nullptr);
}

// May give null once the frame has gone, so callers have to test the result.
BackingFrame* ModellingControlPopUp::getFrame() const { return frame.data(); }

// The two submenus are created first and hung under Operations afterwards; all menus are Qt
// children of the menu bar and go with it. The entries lead to the callbacks near the end, which
// do nothing while no control is set.
void ModellingControlPopUp::buildMenus()
{
    menuBar = new QMenuBar(this);
    historyMenu = new QMenu(tr("&History"), menuBar);
    // No operation can be redone: the history offers Undo alone.
    historyMenu->addAction(tr("&Undo"), this, &ModellingControlPopUp::undoCallback);
    auto* displayMenu = new QMenu(tr("&Display Objects"), menuBar);
    displayMenu->addAction(tr("&Show All Objects in Model"), this, &ModellingControlPopUp::showAllCallback);
    displayMenu->addAction(tr("&Hide All Objects in Model"), this, &ModellingControlPopUp::hideAllCallback);
    displayMenu->addSeparator();
    displayMenu->addAction(tr("&Enable All Objects in Model"), this, &ModellingControlPopUp::enableAllCallback);
    displayMenu->addAction(tr("&Disable All Objects in Model"), this, &ModellingControlPopUp::disableAllCallback);

    auto* operations = menuBar->addMenu(tr("&Operations"));
    operations->addMenu(historyMenu);
    operations->addSeparator();
    operations->addMenu(displayMenu);
    operations->addAction(tr("&Upgrade Objects"), this, &ModellingControlPopUp::upgradeCallback);
    operations->addSeparator();
    operations->addAction(tr("&Empty Clipboard"), this, &ModellingControlPopUp::emptyClipCallback);
    operations->addAction(
        tr("&Save selected groups with viewpoints"), this, &ModellingControlPopUp::saveSelectedCallback);

    auto* clouds = menuBar->addMenu(tr("&Clouds"));
    clouds->addAction(tr("&Deactivate All Clouds in Model"), this, &ModellingControlPopUp::deactivateAllCloudsModel);
    clouds->addSeparator();
    clouds->addAction(tr("Move &All Clouds in Model to Cloudbasket"), this, &ModellingControlPopUp::wasteAllCloudsModel);
    clouds->addAction(
        tr("Move &Unused Clouds in Model to Cloudbasket"), this, &ModellingControlPopUp::wasteUnusedCloudsModel);
    clouds->addSeparator();
    clouds->addAction(tr("&Empty Cloudbasket"), this, &ModellingControlPopUp::emptyCloudCallback);
}

void ModellingControlPopUp::setTitle(const std::string& text)
{
    // A title of "Site A" is shown as "Site A [mod.cntrl]".
    if (frame)
        frame->setTitle((text + " [mod.cntrl]").c_str());
}

void ModellingControlPopUp::setBorderColour(int colour)
{
    if (frame)
        frame->setBorderColour(colour);
}

// Raises and restores the frame; a nonzero moveIntoView also brings it within sight. Any later
// explicit placement has to follow this call, as in createModellingControlPanel.
void ModellingControlPopUp::showFrame(int moveIntoView)
{
    if (!frame)
        return;
    frame->activateButton();
    frame->showRestored();
    if (moveIntoView)
        frame->moveIntoView();
}

// Hides the frame alone: the pages and lists live on, and activate brings them back unchanged.
void ModellingControlPopUp::dismiss()
{
    if (frame)
        frame->hide();
}

void ModellingControlPopUp::activate()
{
    if (!frame)
        return;
    frame->activateButton();
    frame->show();
}

void ModellingControlPopUp::resizeFrame(int width, int height) { resize(width, height); }

// Hides QWidget::resize, so the calls inside must be qualified or they would recurse. A size that
// meets both minimums goes to the widget alone, with the frame left as it is. Otherwise the short
// side is raised and the frame is set to match: a multi-model panel asked for 300 by 350 becomes
// 370 by 350, in a frame of 378 by 378.
void ModellingControlPopUp::resize(int width, int height)
{
    const int minimumHeight = multiModel ? multiMinimumHeight : singleMinimumHeight;
    if (width >= panelMinimumWidth && height >= minimumHeight) {
        QWidget::resize(width, height);
        return;
    }
    width = std::max(width, panelMinimumWidth);
    height = std::max(height, minimumHeight);
    if (frame)
        frame->setBorder(width + 8, height + 28, true, -1, -1);
    QWidget::resize(width, height);
}

// ---- the two fixed lists ----

GenericListView* ModellingControlPopUp::addSideList(GenericListView*& slot, RotVkNode* node, int kind, const QString& title)
{
    // The new list is made before the old one is deleted, so when memory runs out the slot keeps
    // its old, still valid list and the caller gets null.
    auto* list = new (std::nothrow) GenericListView(node, rightSplitter, kind, nullptr);
    if (!list) {
        reportOutOfMemory();
        return nullptr;
    }
    // A control bound again replaces its list rather than showing two.
    delete slot;
    list->setHeaderLabel(title);
    list->show();
    slot = list;
    return list;
}

GenericListView* ModellingControlPopUp::addCloudbasket(RotVkNode* node)
{
    traceModellingControl("ModellingControlPopUp::addCloudbasket", "");
    return addSideList(cloudbasketList, node, CloudBasketList, tr("Cloudbasket"));
}

GenericListView* ModellingControlPopUp::addClipboard(RotVkNode* node)
{
    traceModellingControl("ModellingControlPopUp::addClipboard", "");
    // A single-model panel has no clipboard, so callers must expect null here as well as on a
    // failed allocation.
    if (!multiModel)
        return nullptr;
    return addSideList(clipboardList, node, ClipboardList, tr("Clipboard"));
}

// ---- pages ----

ModellingControlViewpoint* ModellingControlPopUp::addViewpointLayer(
    const std::string& name, RotVkNode* node, GenericListView* worldList, GenericListView** list)
{
    // Appends the page at the tail, just as its constructor appended its combo entry. The page
    // stays hidden until it is chosen, and list, if given, receives the page's own list view.
    traceModellingControl("ModellingControlPopUp::addViewpointLayer",
        "new Viewpoint = " + name + " with parent WorldView " + addressText(worldList));
    auto* page = new ModellingControlViewpoint(this, node, name, worldList);
    pages.addTail(page);
    if (list)
        *list = page->listView;
    return page;
}

// Finds the page's position and leaves it in lastFoundPageIndex. With destroy set the page is
// deleted, and its destructor uses that position to drop the combo entry. Without it nothing is
// removed: the caller gets the position and does the rest, as secedeViewpointLayer does. A page
// that is not in this panel is logged and gives false.
bool ModellingControlPopUp::removeViewpointLayer(ModellingControlViewpoint* page, bool destroy)
{
    int index = 0;
    for (ListNode<ModellingControlViewpoint>* n = pages.head; n; n = n->next, ++index) {
        if (n->item != page)
            continue;
        lastFoundPageIndex = index;
        if (destroy)
            delete page;
        // Returning at once matters: after the delete, the list node n must not be followed any
        // further.
        return true;
    }
    logStream() << "ModellingControlPopUp::removeViewpointLayer ==> could not find ModellingControlViewpoint "
                << static_cast<const void*>(page) << std::endl;
    return false;
}

// First half of moving a page to another panel. The combo entry and the list node go, but the
// widgets stay in this panel's frames and page->panel still points here until
// reparentViewpointLayer is called on the new panel.
void ModellingControlPopUp::secedeViewpointLayer(ModellingControlViewpoint* page)
{
    traceModellingControl("ModellingControlPopUp::secedeViewpointLayer", "ModellingControlViewpoint = " + addressText(page));
    if (!page || !page->panel || !multiModel)
        return;
    // Called for the index it stores; that index is used on the next statement, before another
    // lookup can change it.
    if (!removeViewpointLayer(page, false))
        return;
    viewpointsComboBox->removeItem(lastFoundPageIndex);
    pages.removeItem(page);
}

void ModellingControlPopUp::reparentViewpointLayer(
    ModellingControlViewpoint* page, const std::string& name, GenericListView* worldList)
{
    traceModellingControl("ModellingControlPopUp::reparentViewpointLayer",
        "ModellingControlViewpoint = " + addressText(page) + " with parent WorldView " + addressText(worldList));
    if (!multiModel || !page)
        return;
    // Must be changed along with the list and combo box, since the page's destructor removes its
    // entry from the combo box of this panel.
    page->panel = this;
    pages.addTail(page);
    if (page->listView) {
        page->listView->setParent(viewpointFrame);
        page->listView->move(0, 0);
        page->listView->hide();
        viewpointFrameLayout->addWidget(page->listView);
        // The page's list now hangs under the world list of the new panel's model.
        page->listView->setModCtrlWorldView(worldList);
    }
    if (page->tabWidget) {
        page->tabWidget->setParent(imageNodesFrame);
        page->tabWidget->move(0, 0);
        page->tabWidget->hide();
        imageNodesFrameLayout->addWidget(page->tabWidget);
    }
    // Added at the end, like the page itself above, so that positions in list and combo box still
    // agree.
    viewpointsComboBox->addItem(QString::fromUtf8(name.c_str()));
}

void ModellingControlPopUp::renameLayer(ModellingControlViewpoint* page, const std::string& name)
{
    if (!multiModel || !page)
        return;
    const QString text = QString::fromUtf8(name.c_str());
    if (page->listView)
        page->listView->setHeaderLabel(text);
    // The page's own entry, which need not be the one shown: renaming a
    // viewpoint must never retitle another viewpoint's page.
    int position = 0;
    for (ListNode<ModellingControlViewpoint>* n = pages.head; n; n = n->next, ++position)
        if (n->item == page && position < viewpointsComboBox->count())
            viewpointsComboBox->setItemText(position, text);
}

// Shows one page and hides the others; null or a page not in the list hides them all. The scan
// tabs share the height equally with the page's list when there are any. With none the tabs are
// hidden and the list gets 3000 parts of 3100, about 97 percent, before minimum sizes.
void ModellingControlPopUp::showPage(ModellingControlViewpoint* chosen)
{
    for (ListNode<ModellingControlViewpoint>* n = pages.head; n; n = n->next) {
        ModellingControlViewpoint* page = n->item;
        if (page == chosen) {
            if (page->listView)
                page->listView->show();
            if (page->imagePages.count > 0) {
                page->tabWidget->show();
                leftSplitter->setSizes({ 100, 100 });
            } else {
                page->tabWidget->hide();
                leftSplitter->setSizes({ 3000, 100 });
            }
        } else {
            if (page->listView)
                page->listView->hide();
            page->tabWidget->hide();
        }
    }
}

// Turns a combo index into a page by counting along the list: with three pages, index 2 picks the
// last, while -1 or 3 picks none and leaves every page hidden.
void ModellingControlPopUp::setViewpointPage(int index)
{
    traceModellingControl("ModellingControlPopUp::setViewpointPage", "index = " + std::to_string(index));
    if (!multiModel)
        return;
    ModellingControlViewpoint* chosen = nullptr;
    int position = 0;
    for (ListNode<ModellingControlViewpoint>* n = pages.head; n; n = n->next, ++position)
        if (position == index)
            chosen = n->item;
    showPage(chosen);
}

// Selects a page from code. The combo box moves only if the page is found; for an unknown page it
// keeps its old entry although showPage then hides all pages.
void ModellingControlPopUp::setCurrentViewpoint(ModellingControlViewpoint* page)
{
    if (!multiModel)
        return;
    int position = 0;
    for (ListNode<ModellingControlViewpoint>* n = pages.head; n; n = n->next, ++position) {
        if (n->item == page) {
            traceModellingControl("ModellingControlPopUp::setCurrentViewpoint", "FOUND newViewpoint = " + addressText(page));
            viewpointsComboBox->setCurrentIndex(position);
            break;
        }
    }
    showPage(page);
}

// The single-model counterpart of showPage. The page has no list of its own there, so the tabs get
// nearly all the height, and the first tab is brought forward.
void ModellingControlPopUp::showImageNodePage(ModellingControlViewpoint* page, GenericListView*)
{
    if (multiModel || !page)
        return;
    leftSplitter->setSizes({ 100, 3000 });
    page->tabWidget->show();
    if (page->tabWidget->count() > 0)
        page->tabWidget->setCurrentIndex(0);
}

// ---- image pages ----

GenericListView* ModellingControlPopUp::addImageNodeLayer(
    const std::string& name, RotVkNode* node, ModellingControlViewpoint* page, GenericListView* worldList)
{
    // Adds a tab to the page without showing it. A multi-model page that had no tabs keeps its tab
    // area hidden until showPage next runs and sees the new count.
    traceModellingControl("ModellingControlPopUp::addImageNodeLayer(2)", "new ImageNode = " + name);
    if (!page)
        return nullptr;
    auto* image = new ImageNodesListView(node, page->tabWidget, QString::fromUtf8(name.c_str()), worldList);
    page->imagePages.addTail(image);
    return image->listView;
}

// First half of moving an image page to another viewpoint page. removeTab does not delete the page
// widget, which stays a Qt child inside the old tab widget. reparentImageNodeLayer therefore has
// to take it over before the old viewpoint page is deleted.
void ModellingControlPopUp::secedeImageNodeLayer(ModellingControlViewpoint* page, ImageNodesListView* image)
{
    if (!page || !image)
        return;
    traceModellingControl("ModellingControlPopUp::secedeImageNodeLayer",
        "ImageNodesListView = " + addressText(image) + "; GenericListView = " + addressText(image->listView));
    page->imagePages.removeItem(image);
    if (image->tabWidget && image->pageWidget)
        image->tabWidget->removeTab(image->tabWidget->indexOf(image->pageWidget));
    // Cleared so that the image's destructor does not look for its tab in a tab widget it has
    // left.
    image->tabWidget = nullptr;
    traceModellingControl("ModellingControlPopUp::secedeImageNodeLayer",
        "OLD Viewpoint now has " + std::to_string(page->imagePages.count) + " nodes");
}

void ModellingControlPopUp::reparentImageNodeLayer(
    ModellingControlViewpoint* page, ImageNodesListView* image, GenericListView* worldList)
{
    traceModellingControl("ModellingControlPopUp::reparentImageNodeLayer()", "");
    if (!multiModel || !page || !image)
        return;
    page->imagePages.addTail(image);
    if (image->pageWidget) {
        // Gives the widget to the new tab widget, whose lifetime it shares from now on. The tab
        // label comes from the name stored in the image, as the old tab is gone.
        image->pageWidget->setParent(page->tabWidget);
        image->pageWidget->move(0, 0);
        image->pageWidget->hide();
        page->tabWidget->addTab(image->pageWidget, image->name);
    }
    image->tabWidget = page->tabWidget;
    if (image->listView)
        image->listView->setModCtrlWorldView(worldList);
}

// Looks an image page up by its list rather than by the object. Deleting it removes its tab and
// widgets too, list included, so the caller must not use the list afterwards.
void ModellingControlPopUp::removeImageNodeLayer(ModellingControlViewpoint* page, GenericListView* list)
{
    traceModellingControl("ModellingControlPopUp::removeImageNodeLayer", "GenericListView = " + addressText(list));
    if (page) {
        for (ListNode<ImageNodesListView>* n = page->imagePages.head; n; n = n->next) {
            if (n->item->listView == list) {
                delete n->item;
                return;
            }
        }
    }
    logStream() << "ModellingControlPopUp::removeImageNodeLayer ==> could not find GenericListView "
                << static_cast<const void*>(list) << std::endl;
}

// ---- current entity ----

void ModellingControlPopUp::setCurrentEntity(EntityListViewItem* item)
{
    traceModellingControl("ModellingControlPopUp::setCurrentEntity", "");
    if (!pages.head)
        return;
    const QTreeWidget* target = item ? item->treeWidget() : nullptr;
    bool found = false;
    // Clearing comes before the match is tested and continues after it has been found, so that no
    // earlier choice stays marked elsewhere. A null item, or one that is in no tree, only clears.
    auto visit = [&](GenericListView* list) {
        if (!list)
            return;
        list->clearCurrentItem();
        if (!found && target && list == target) {
            list->showCurrentItem(item);
            found = true;
        }
    };
    for (ListNode<ModellingControlViewpoint>* n = pages.head; n; n = n->next) {
        visit(n->item->listView);
        for (ListNode<ImageNodesListView>* i = n->item->imagePages.head; i; i = i->next)
            visit(i->item->listView);
    }
}

void ModellingControlPopUp::refreshLists()
{
    // Repaints the pages' own lists, not those in the tabs. The viewport is updated because the
    // items of a scrolling view are painted there, not on the view itself.
    for (ListNode<ModellingControlViewpoint>* n = pages.head; n; n = n->next)
        if (n->item->listView)
            n->item->listView->viewport()->update();
}

// ---- commands ----

void ModellingControlPopUp::wasteUnusedCloudsModel()
{
    if (control)
        control->moveUnusedCloudsToCloudBasket();
}
void ModellingControlPopUp::wasteAllCloudsModel()
{
    if (control)
        control->moveAllCloudsToCloudBasket();
}
void ModellingControlPopUp::deactivateAllCloudsModel()
{
    if (control)
        control->deactivateAllClouds();
}
void ModellingControlPopUp::upgradeCallback()
{
    if (control)
        control->upgradeObjects();
}
void ModellingControlPopUp::emptyClipCallback()
{
    if (control)
        control->emptyClipboard();
}
void ModellingControlPopUp::emptyCloudCallback()
{
    if (control)
        control->emptyCloudBasket();
}
void ModellingControlPopUp::showAllCallback()
{
    if (control)
        control->showAllObjects();
}
void ModellingControlPopUp::hideAllCallback()
{
    if (control)
        control->hideAllObjects();
}
void ModellingControlPopUp::enableAllCallback()
{
    if (control)
        control->enableAllObjects();
}
void ModellingControlPopUp::disableAllCallback()
{
    if (control)
        control->disableAllObjects();
}
void ModellingControlPopUp::displayOfTypeCallback()
{
    if (control)
        control->displayObjectsOfType();
}
void ModellingControlPopUp::undoCallback()
{
    if (control)
        control->undo();
}
void ModellingControlPopUp::redoCallback()
{
    if (control)
        control->redo();
}
void ModellingControlPopUp::saveSelectedCallback()
{
    if (control)
        control->saveSelectedGroups();
}

// ---- making the panel ----

int createModellingControlPanel(ModellingControl* control, const std::string& title, int borderColour)
{
    traceModellingControl("modellingControlBox", "start ...");
    if (!control)
        return -2;
    auto* panel = new (std::nothrow) ModellingControlPopUp(getWorkspaceBackground(), control->isMultiModel() != 0);
    if (!panel) {
        reportOutOfMemory();
        return -2;
    }
    // The panel learns its control before it is shown, so its menus work from the first moment.
    panel->setModellingControl(control);
    panel->setTitle(title);
    panel->setBorderColour(borderColour);
    panel->showFrame(1);
    control->setPanel(panel);
    // Comes after showFrame, whose move into view would otherwise override the stored place.
    applyModellingControlPlace(panel);
    return 0;
}

void applyModellingControlPlace(ModellingControlPopUp* panel)
{
    // A window at the top of the workspace has y 0: the place is set when x
    // is positive (it is right of a frame).
    if (panel && panel->getFrame() && modellingControlPlace.x > 0 && modellingControlPlace.y >= 0)
        panel->getFrame()->move(modellingControlPlace.x, modellingControlPlace.y);
    // Cleared even when it was not used, so that one place serves one panel at most. A stored
    // place of (500, 0) moves the frame, while (0, 40) is dropped without effect because x is not
    // positive.
    modellingControlPlace = Vector3i(0, 0, 0);
}
