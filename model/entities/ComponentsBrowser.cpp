/*
 * Builds the tabbed dock, fills its pages and answers calls about the Object Info page from
 * anywhere in the program. The browser owns the pages, and each page owns its tab, its list view
 * and its info rows, so teardown runs from rows to pages to tab widget. A tab change or a double
 * click on a tab ends in activatePageView, which turns the tab index into a page, lets the
 * installed host select that page's 3D view and then recolours the frame. The free functions at
 * the end find the browser through instance() and do nothing when there is no browser or no info
 * page. A subject is announced first with describeObjectInfoOf and taken up by the next
 * showInfoRows.
 */
#include "model/entities/ComponentsBrowser.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/CompBrowserEntry.h"
#include "model/entities/ComponentsBrowserHooks.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cstdlib>

std::string objectInfoPageName = "Object Info";

namespace {
// A QPointer, so instance() answers null once the browser has been destroyed.
QPointer<ComponentsBrowser> currentBrowser;
// Not owned: whoever installs the host keeps it alive, or sets null before it goes.
ComponentsBrowserHost* installedHost = nullptr;

// Gives -1 for a null page, a page without a 3D view, or a view without hooks. It serves both as
// the host's default answer and as the fallback when no host is installed.
int viewColourIndex(ComponentsBrowserPage* page)
{
    SceneViewHooks* hooks = page ? sceneViewHooks(page->getView()) : nullptr;
    if (!page || !page->getView() || !hooks)
        return -1;
    return hooks->getBorderColour();
}
} // namespace

void setComponentsBrowserHost(ComponentsBrowserHost* host) { installedHost = host; }
ComponentsBrowserHost* componentsBrowserHost() { return installedHost; }

int ComponentsBrowserHost::pageViewColourIndex(ComponentsBrowserPage* page) { return viewColourIndex(page); }

std::string pageTabLabel(const std::string& name)
{
    if (!gv) {
        if (componentsBrowserDebug)
            logStream() << "ComponentsBrowserPage::ComponentsBrowserPage ==> problem getting orvFunctionality"
                        << std::endl;
        return name;
    }
    // With the extension "ovr" the ending is ".ovr": "plant.ovr" loses its last four characters
    // and becomes "plant", while "plant.txt" comes back unchanged.
    const std::string ending = "." + gv->defaultModExt;
    if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        return name.substr(0, name.size() - ending.size());
    // A model told apart from another of its file name by its folder:
    // "plant.ovr in /site/a" shows as "plant in /site/a".
    const size_t folder = name.find(ending + " in ");
    if (folder != std::string::npos)
        return name.substr(0, folder) + name.substr(folder + ending.size());
    return name;
}

// ---- ComponentsBrowser ----

ComponentsBrowser::ComponentsBrowser(QWidget* owner_, int width, int height, QWidget* parent, const char* name)
    : QDockWidget(parent)
    , owner(owner_)
{
    // Without an owner the tab widget stays null, which addPage and activatePageView check for,
    // and currentBrowser keeps its earlier value.
    if (!owner) {
        logStream() << "ComponentsBrowser::ComponentsBrowser ==> NULL orvInterface" << std::endl;
        return;
    }
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("componentsBrowser"));
    // The dock area decides the extent; a fixed maximum would leave a tall
    // dock area half empty.
    resize(width, height);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    setWindowTitle(tr("Model Components Browser"));

    colourFrame = new QFrame(this);
    colourFrame->setObjectName(QStringLiteral("componentsBrowserColourFrame"));
    colourFrame->setFrameShape(QFrame::StyledPanel);
    colourFrame->setFrameShadow(QFrame::Raised);
    colourFrame->setAutoFillBackground(true);
    layout = new QGridLayout(colourFrame);
    layout->setObjectName(QStringLiteral("topLayout"));
    layout->setContentsMargins(2, 2, 2, 2);
    tabWidget = new QTabWidget(colourFrame);
    tabWidget->setObjectName(QStringLiteral("componentsBrowserTabWidget"));
    tabWidget->setTabPosition(QTabWidget::South);
    tabWidget->setTabShape(QTabWidget::Triangular);
    layout->addWidget(tabWidget, 0, 0);
    setWidget(colourFrame);
    // Mouse events on the tabs go to the tab bar inside the tab widget, so the filter has to sit
    // on the bar for eventFilter to see double clicks.
    for (QTabBar* bar : tabWidget->findChildren<QTabBar*>())
        bar->installEventFilter(this);
    // Connected before the first page exists, so inserting that page's tab already runs
    // clickedTab. The current index is then 0, and only colour 0 is set.
    connect(tabWidget, &QTabWidget::currentChanged, this, &ComponentsBrowser::clickedTab);

    // The browser is what the model's rows and page menus reach from now on.
    installComponentsBrowserHooks();
    currentBrowser = this;

    pageCounter = -1;
    // Has to be set before addPage: the page constructor calls isInfoPage, which compares against
    // this text to choose between two columns and one.
    objectInfoPageName = tr("Object Info").toStdString();
    infoPage = addPage(objectInfoPageName.c_str());
    scansPage = nullptr;
    // Until this is set the colour is invalid, and setColourIndex leaves the tab widget's palette
    // alone.
    backgroundColour = palette().color(QPalette::Window);
}

ComponentsBrowser::~ComponentsBrowser()
{
    // The pages go first: their rows still point into the lists.
    infoPage = nullptr;
    scansPage = nullptr;
    // Each page is also a QObject child of the tab widget. Destroying the pages here takes them
    // off its child list, so the delete below can't destroy them a second time.
    pages.clear();
    delete tabWidget;
    tabWidget = nullptr;
}

ComponentsBrowser* ComponentsBrowser::instance() { return currentBrowser.data(); }

ComponentsBrowserPage* ComponentsBrowser::addPage(const char* name)
{
    if (!tabWidget) {
        logStream() << "ComponentsBrowser::addPage() ==> no tab widget: cannot add page !" << std::endl;
        return nullptr;
    }
    // Numbers are not reused after a removal. With pages 0, 1 and 2, removing 1 and adding another
    // gives number 3 at position 2, so a page's number is not its tab index.
    ++pageCounter;
    // The page constructor appends its tab at the end as well, which keeps positions in this
    // vector equal to tab indices; pageAt relies on that.
    pages.push_back(std::make_unique<ComponentsBrowserPage>(this, tabWidget, name, pageCounter));
    return pages.back().get();
}

void ComponentsBrowser::removePage(ComponentsBrowserPage* page)
{
    auto it = std::find_if(pages.begin(), pages.end(), [page](const auto& p) { return p.get() == page; });
    if (it == pages.end())
        return;
    // Forgetting the pointer lets getScansPage make a fresh page later instead of returning a
    // destroyed one.
    if (page == scansPage)
        scansPage = nullptr;
    if (page == infoPage)
        infoPage = nullptr;
    pages.erase(it);
}

ComponentsBrowserPage* ComponentsBrowser::getScansPage()
{
    if (!scansPage)
        scansPage = addPage("Scans");
    return scansPage;
}

GenericListView* ComponentsBrowser::getStandalonesListView()
{
    ComponentsBrowserPage* page = getScansPage();
    if (!page || !page->getListView()) {
        logStream() << "ComponentsBrowser::getStandalonesListView ==> NULL GenericListView !!" << std::endl;
        return nullptr;
    }
    return page->getListView();
}

void ComponentsBrowser::getInfoListView()
{
    if (!infoPage || !infoPage->getListView()) {
        logStream() << "ComponentsBrowser::getInfoListView ==> NULL GenericListView !!" << std::endl;
        return;
    }
    // The page constructor connected this signal to the tab widget's setCurrentWidget, so emitting
    // it switches the tab.
    emit infoPage->getListView()->showPageSignal(infoPage->getPageWidget());
}

void ComponentsBrowser::setColourIndex(int index)
{
    colourIndex = index;
    if (colourFrame) {
        QPalette framePalette = colourFrame->palette();
        framePalette.setColor(QPalette::Window, colourFromIndex(index));
        colourFrame->setPalette(framePalette);
    }
    // Child widgets inherit palette colours from their parent. Setting the saved window colour
    // here keeps the frame's colour from spreading into the tabs.
    if (tabWidget && backgroundColour.isValid()) {
        QPalette tabPalette = tabWidget->palette();
        tabPalette.setColor(QPalette::Window, backgroundColour);
        tabWidget->setPalette(tabPalette);
    }
}

ComponentsBrowserPage* ComponentsBrowser::pageAt(int index) const
{
    // Also covers -1, the current index of a tab widget without tabs.
    if (index < 0 || index >= int(pages.size()))
        return nullptr;
    return pages[index].get();
}

ComponentsBrowserPage* ComponentsBrowser::pageOfList(const GenericListView* list) const
{
    for (const auto& page : pages)
        if (page->getListView() == list)
            return page.get();
    return nullptr;
}

void ComponentsBrowser::activatePageView(bool raise)
{
    if (!tabWidget)
        return;
    const int current = tabWidget->currentIndex();
    // Tab 0 is the Object Info page, which belongs to no 3D view, so the host is not asked.
    if (current == 0) {
        setColourIndex(0);
        return;
    }
    ComponentsBrowserPage* page = pageAt(current);
    ComponentsBrowserHost* host = componentsBrowserHost();
    if (host)
        host->selectViewOfPage(page, raise);
    setColourIndex(host ? host->pageViewColourIndex(page) : viewColourIndex(page));
}

// The index argument is ignored; activatePageView reads the current index from the tab widget.
void ComponentsBrowser::clickedTab(int) { activatePageView(false); }

bool ComponentsBrowser::eventFilter(QObject* object, QEvent* event)
{
    // The first press of a double click has already changed the tab through currentChanged; this
    // adds the raise. Returning true keeps the event from the tab bar.
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QTabBar*>(object)) {
        activatePageView(true);
        return true;
    }
    return QDockWidget::eventFilter(object, event);
}

// ---- ComponentsBrowserPage ----

ComponentsBrowserPage::ComponentsBrowserPage(
    ComponentsBrowser* browser_, QTabWidget* tabWidget_, const char* name_, int number_)
    : QObject(tabWidget_)
    , browser(browser_)
    , name(name_ ? name_ : "")
    , number(number_)
    , tabWidget(tabWidget_)
{
    if (componentsBrowserDebug)
        logStream() << "ComponentsBrowserPage::ComponentsBrowserPage ==> " << static_cast<const void*>(this)
                    << std::endl;
    // Leaves pageWidget and listView null, which is why later methods test them before use.
    if (!browser) {
        logStream() << "ComponentsBrowserPage::ComponentsBrowserPage ==> NULL componentsBrowser" << std::endl;
        return;
    }
    const QString objectName = name_ ? QString::fromStdString(name) : QStringLiteral("modelPage");
    setObjectName(objectName);
    pageWidget = new QWidget(tabWidget_);
    pageWidget->setObjectName(objectName);
    layout = new QHBoxLayout(pageWidget);
    layout->setObjectName(QStringLiteral("tabLayout"));
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(6);
    listView = new GenericListView(nullptr, pageWidget, BrowserPageList);
    if (isInfoPage()) {
        listView->setColumnCount(2);
        listView->setHeaderLabels({ tr("Attribute"), tr("Value") });
    } else {
        listView->setColumnCount(1);
        listView->setHeaderLabels({ tr("Filename") });
    }
    listView->setAcceptDrops(false);
    clearForName();
    layout->addWidget(listView);
    connect(listView, &GenericListView::showPageSignal, tabWidget_,
        [tabs = tabWidget_](QWidget* page) { tabs->setCurrentWidget(page); });
    connect(listView, &QTreeWidget::itemExpanded, listView, &GenericListView::expandNode);
    // An index of -1 appends the tab. It comes last because the first insertion emits
    // currentChanged at once.
    tabWidget_->insertTab(-1, pageWidget, QString::fromStdString(pageTabLabel(name)));
}

ComponentsBrowserPage::~ComponentsBrowserPage()
{
    // The rows belong to their entries: the entries go before the list.
    clearInfoRows();
    // The tab widget is held by a QPointer, so this test fails once it has been destroyed.
    if (tabWidget && pageWidget) {
        const int index = tabWidget->indexOf(pageWidget);
        if (index >= 0)
            tabWidget->removeTab(index);
    }
    // removeTab only takes the page out of the tab widget without deleting it. Deleting it here
    // also destroys its children, the layout and the list view.
    delete pageWidget;
}

bool ComponentsBrowserPage::isInfoPage() const { return name == objectInfoPageName; }

// Changes only the visible texts: getName keeps the name given at construction.
void ComponentsBrowserPage::setModelName(const std::string& newName)
{
    const std::string label = pageTabLabel(newName);
    if (componentsBrowserDebug)
        logStream() << "label = ||" << label << "||" << std::endl;
    if (tabWidget && pageWidget)
        tabWidget->setTabText(tabWidget->indexOf(pageWidget), QString::fromStdString(label));
    if (listView)
        listView->headerItem()->setText(0, QString::fromStdString(newName));
}

void ComponentsBrowserPage::clearForName()
{
    if (!listView || name == "Object Information")
        return;
    clearInfoRows();
    listView->clearList(QString::fromStdString(name));
}

void ComponentsBrowserPage::clearIfShowing(const ThreeDEntity* entity)
{
    if (!listView || !entity)
        return;
    // An entity can be shown in two ways: as the subject of the info rows, checked here, or as a
    // top-level item of the list, searched for below.
    if (entity == subject) {
        subject = nullptr;
        clearInfoRows();
        listView->clearList();
        return;
    }
    for (int i = 0; i < listView->topLevelItemCount(); ++i) {
        auto* item = dynamic_cast<EntityListViewItem*>(listView->topLevelItem(i));
        if (item && item->entity() == entity) {
            subject = nullptr;
            clearInfoRows();
            listView->clearList();
            // The search must stop here, since clearing the list has changed what the loop walks
            // over.
            return;
        }
    }
}

void ComponentsBrowserPage::clearInfoRows()
{
    // The rows go first, each forgotten by its entry: a connector row shows
    // its connector's handle rather than its entry, so it could not tell the
    // entry itself.
    for (const auto& entry : infoRows) {
        if (EntityListViewItem* row = entry->listItem()) {
            // The entry would otherwise destroy the row again in its own destructor, as it owns
            // it.
            entry->forgetListItem(row);
            delete row;
        }
    }
    infoRows.clear();
    forgetConnectorRows();
}

void ComponentsBrowserPage::showInfoRows(const std::string& text)
{
    if (!listView)
        return;
    listView->setRootIsDecorated(false);
    clearInfoRows();
    listView->clearList();
    // The announced subject is used up by one call. Rows shown later without a new
    // describeObjectInfoOf have a null subject, and describes then answers false.
    subject = nextSubject;
    nextSubject = nullptr;
    std::vector<std::string> fields;
    splitStringEscaped(fields, text, ",", '\\');
    // Takes whole triples only: "Name,130,Plant,Note,131" has five fields, so it gives one row,
    // "Name" with value "Plant" and type 130, and the last two are dropped. An empty text leaves
    // the page cleared.
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
        infoRows.push_back(std::make_unique<InfoRowEntry>(
            fields[i], fields[i + 2], std::atoi(fields[i + 1].c_str()), listView));
        // The result is not checked: an entry whose row could not be made stays in infoRows, and
        // clearInfoRows skips its missing row.
        infoRows.back()->idItem();
    }
}

// ---- the Object Info page from anywhere ----

void showObjectInfoRows(const std::string& text, bool raise)
{
    ComponentsBrowser* browser = ComponentsBrowser::instance();
    ComponentsBrowserPage* page = browser ? browser->getInfoPage() : nullptr;
    if (!page)
        return;
    page->showInfoRows(text);
    // An empty text clears the rows without pulling the user away from the current tab.
    if (raise && !text.empty())
        browser->getInfoListView();
}

// Call it before showObjectInfoRows; it does not change what the page describes at present.
void describeObjectInfoOf(const ThreeDEntity* entity)
{
    ComponentsBrowser* browser = ComponentsBrowser::instance();
    if (ComponentsBrowserPage* page = browser ? browser->getInfoPage() : nullptr)
        page->setNextSubject(entity);
}

bool objectInfoDescribes(const ThreeDEntity* entity)
{
    ComponentsBrowser* browser = ComponentsBrowser::instance();
    ComponentsBrowserPage* page = browser ? browser->getInfoPage() : nullptr;
    return page && page->describes(entity);
}

void clearObjectInfoOf(const ThreeDEntity* entity)
{
    ComponentsBrowser* browser = ComponentsBrowser::instance();
    if (ComponentsBrowserPage* page = browser ? browser->getInfoPage() : nullptr)
        page->clearIfShowing(entity);
}
