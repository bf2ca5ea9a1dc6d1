#pragma once
// The components browser: the dock in which the user sees every open model
// and the documents opened outside a model as trees. A tab widget holds one
// page per list:
//   - "Object Info", always the first tab: the attribute rows of the object
//     last asked for (columns "Attribute" and "Value");
//   - one model page per multi-scan 3D view, named after its model, with the
//     scene tree, the objects, annotations and targets of the model;
//   - "Scans", made on first use: scans, pictures, plans, targets and other
//     documents opened outside a model.
// A coloured frame around the tabs shows which 3D view the current page
// belongs to.
//
// The main window makes one browser at start-up. While it lives, the browser
// is what the model's hooks reach (browser rows of entries and nodes, page
// menus, the Object Info page).

#include "services/NotAvailable.h"

#include <QDockWidget>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class ComponentsBrowserPage;
class GenericListView;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QTabWidget;
class ThreeDEntity;
class threeDrawClass_c;

class ComponentsBrowser : public QDockWidget {
    Q_OBJECT
public:
    // owner is the main window; without it nothing is built.
    ComponentsBrowser(QWidget* owner, int width, int height, QWidget* parent = nullptr, const char* name = nullptr);
    ~ComponentsBrowser() override;

    // The browser the model reaches (the last one made), or null.
    static ComponentsBrowser* instance();

    // A new page at the end; null without a tab widget.
    ComponentsBrowserPage* addPage(const char* name);
    // Deletes a page (a 3D view goes); its tab goes with it.
    void removePage(ComponentsBrowserPage* page);
    // The "Scans" page, made on first use.
    ComponentsBrowserPage* getScansPage();
    GenericListView* getStandalonesListView();
    ComponentsBrowserPage* getInfoPage() const { return infoPage; }
    // Brings the Object Info page to the front.
    void getInfoListView();
    // The frame takes the colour of the index (colourFromIndex).
    void setColourIndex(int index);
    int getColourIndex() const { return colourIndex; }
    // Centres the workspace on the current page's 3D view (raising its frame
    // with raise) and takes its colour; the Object Info page only sets
    // colour 0.
    void activatePageView(bool raise);

    QTabWidget* getTabWidget() const { return tabWidget; }
    const std::vector<std::unique_ptr<ComponentsBrowserPage>>& getPages() const { return pages; }
    ComponentsBrowserPage* pageAt(int index) const;
    // The page whose list view is list, or null.
    ComponentsBrowserPage* pageOfList(const GenericListView* list) const;

public slots:
    void clickedTab(int index);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QWidget* owner;
    QGridLayout* layout = nullptr;
    QFrame* colourFrame = nullptr;
    QTabWidget* tabWidget = nullptr;
    std::vector<std::unique_ptr<ComponentsBrowserPage>> pages;
    ComponentsBrowserPage* scansPage = nullptr;
    ComponentsBrowserPage* infoPage = nullptr;
    int colourIndex = 0;
    QColor backgroundColour;
    int pageCounter = -1;
};

class InfoRowEntry;

class ComponentsBrowserPage : public QObject {
    Q_OBJECT
public:
    ComponentsBrowserPage(ComponentsBrowser* browser, QTabWidget* tabWidget, const char* name, int number);
    // Removes the page's tab; the rows of the Object Info page go too.
    ~ComponentsBrowserPage() override;

    const std::string& getName() const { return name; }
    GenericListView* getListView() const { return listView; }
    QWidget* getPageWidget() const { return pageWidget; }
    int getNumber() const { return number; }
    bool isInfoPage() const;
    // The 3D view whose model page this is (set by the view), or null.
    threeDrawClass_c* getView() const { return view; }
    void setView(threeDrawClass_c* v) { view = v; }

    // After a save under another name: the tab shows the name without the
    // model extension, the header the full name.
    void setModelName(const std::string& newName);
    // Clears the list and puts the page name into the first header.
    void clearForName();
    // Clears the list when one of its top-level items shows entity, or its
    // rows describe entity.
    void clearIfShowing(const ThreeDEntity* entity);
    // The rows shown next describe entity (null: no object).
    void setNextSubject(const ThreeDEntity* entity) { nextSubject = entity; }
    bool describes(const ThreeDEntity* entity) const { return entity && subject == entity; }
    // Fills the list from comma-separated triples (attribute, row type,
    // value); "\," is a comma inside a field.
    void showInfoRows(const std::string& text);
    // The rows the page shows (Object Info page).
    const std::vector<std::unique_ptr<InfoRowEntry>>& getInfoRows() const { return infoRows; }

private:
    void clearInfoRows();

    ComponentsBrowser* browser;
    std::string name;
    int number;
    QPointer<QTabWidget> tabWidget;
    QWidget* pageWidget = nullptr;
    QHBoxLayout* layout = nullptr;
    GenericListView* listView = nullptr;
    threeDrawClass_c* view = nullptr;
    std::vector<std::unique_ptr<InfoRowEntry>> infoRows;
    // The object the rows describe, and the one the next rows will;
    // compared, never used.
    const ThreeDEntity* subject = nullptr;
    const ThreeDEntity* nextSubject = nullptr;
};

// The tab label of a page name: without "." and the current file kind's
// extension at its end.
std::string pageTabLabel(const std::string& name);

// The Object Info page of the browser, when there is one: shows the rows
// (bringing the page to the front with raise and a non-empty text), or
// clears it when it shows entity.
void showObjectInfoRows(const std::string& text, bool raise);
void clearObjectInfoOf(const ThreeDEntity* entity);
// The rows the Object Info page shows next describe entity.
void describeObjectInfoOf(const ThreeDEntity* entity);
// Whether the rows the Object Info page shows describe entity (never null).
bool objectInfoDescribes(const ThreeDEntity* entity);
// The translated "Object Info".
extern std::string objectInfoPageName;

// What the browser needs of the windows above it: the main window's
// workspace and the bubble views. Installed at start-up; unset, those steps
// are skipped.
class ComponentsBrowserHost {
public:
    virtual ~ComponentsBrowserHost() = default;
    // Centres the workspace on the frame of the page's 3D view; raise also
    // raises the frame.
    virtual void selectViewOfPage(ComponentsBrowserPage* /*page*/, bool /*raise*/)
    {
        reportNotAvailable("ComponentsBrowserHost::selectViewOfPage");
    }
    // The border colour index of the page's 3D view; -1 when none.
    virtual int pageViewColourIndex(ComponentsBrowserPage* page);
    // Shows a target in its scan's bubble view and its position (and its
    // distance from a corresponding survey point) on the status line.
    virtual void activateTargetInBubble(class BrowserEntryBase& /*entry*/)
    {
        reportNotAvailable("ComponentsBrowserHost::activateTargetInBubble");
    }
    // The entry leaves the bubble views' overlays, which redraw.
    virtual void removeBubbleOverlayEntry(class BrowserEntryBase& /*entry*/) { }
    // An annotation row (110 to 112) or an annotation's further-scan row
    // (113) was clicked: it becomes the highlighted one of its view.
    virtual void activateAnnotation(class BrowserEntryBase& /*entry*/)
    {
        reportNotAvailable("ComponentsBrowserHost::activateAnnotation");
    }
    virtual void activateAnnotationScan(class BrowserEntryBase& /*entry*/)
    {
        reportNotAvailable("ComponentsBrowserHost::activateAnnotationScan");
    }
    // A double click on an annotation row: the windows go to its point.
    virtual void goToAnnotation(class BrowserEntryBase& /*entry*/)
    {
        reportNotAvailable("ComponentsBrowserHost::goToAnnotation");
    }
};
void setComponentsBrowserHost(ComponentsBrowserHost* host);
ComponentsBrowserHost* componentsBrowserHost();
