// The model the user works in, told from where the focus and the clicks go,
// and the view that already holds a report being opened.
#include "app/WorkingModel.h"

#include "model/entities/ComponentsBrowser.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "options/Options3DPopUp.h"
#include "platform/Paths.h"
#include "services/BackingFrame.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawMulti.h"

#include <QApplication>
#include <QEvent>
#include <QTabWidget>
#include <QWidget>

#include <vector>

namespace {

const char workingModelTrackerName[] = "workingModelTracker";

// Watches every widget's focus and mouse presses for the model whose window
// they belong to. It lives as a child of the application object, from the
// composition root's start to its end; the view is held with its serial, so
// a closed view is never taken for a later one at its address.
class WorkingModelTracker : public QObject {
public:
    explicit WorkingModelTracker(QObject* parent)
        : QObject(parent)
    {
        setObjectName(QString::fromLatin1(workingModelTrackerName));
    }

    void note(threeDrawClass_c* noted)
    {
        view = noted;
        serial = noted ? noted->getSerial() : 0;
    }

    threeDrawClass_c* liveView() const { return view && threeDrawClass_c::isLiveView(view, serial) ? view : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::FocusIn) && watched->isWidgetType())
            if (threeDrawClass_c* owner = modelViewOfWidget(static_cast<QWidget*>(watched)))
                note(owner);
        return false;
    }

private:
    threeDrawClass_c* view = nullptr;
    unsigned long serial = 0;
};

WorkingModelTracker* workingModelTracker()
{
    if (!qApp)
        return nullptr;
    return dynamic_cast<WorkingModelTracker*>(
        qApp->findChild<QObject*>(QString::fromLatin1(workingModelTrackerName), Qt::FindDirectChildrenOnly));
}

// The top widgets of the view's windows.
std::vector<const QWidget*> windowsOfModelView(threeDrawClass_c* view)
{
    std::vector<const QWidget*> windows { view->getFrame() };
    if (ModellingControl* control = view->getModellingControl())
        if (ModellingControlPopUp* panel = control->getPanel()) {
            windows.push_back(panel);
            windows.push_back(panel->getFrame());
        }
    if (Options3DPopUp* options = view->popUp) {
        windows.push_back(options);
        windows.push_back(options->getFrame());
    }
    // A view on its way out has let its page go first.
    if (auto* multi = dynamic_cast<threeDrawMulti_c*>(view))
        if (ComponentsBrowserPage* page = multi->getBrowserPage(); page && page->getView() == view)
            windows.push_back(page->getPageWidget());
    return windows;
}

} // namespace

threeDrawClass_c* modelViewOfWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    for (threeDrawClass_c* view : threeDrawClass_c::allViews()) {
        const std::vector<const QWidget*> windows = windowsOfModelView(view);
        for (const QWidget* w = widget; w; w = w->parentWidget())
            for (const QWidget* window : windows)
                if (window && window == w)
                    return view;
    }
    return nullptr;
}

threeDrawClass_c* workingModelView()
{
    WorkingModelTracker* tracker = workingModelTracker();
    threeDrawClass_c* view = tracker ? tracker->liveView() : nullptr;
    return view ? view : currentThreeDraw;
}

void noteWorkingModelView(threeDrawClass_c* view)
{
    if (WorkingModelTracker* tracker = workingModelTracker())
        tracker->note(view);
}

void connectWorkingModelTracking(bool on)
{
    WorkingModelTracker* tracker = workingModelTracker();
    if (on && !tracker && qApp)
        qApp->installEventFilter(new WorkingModelTracker(qApp));
    else if (!on && tracker) {
        qApp->removeEventFilter(tracker);
        delete tracker;
    }
}

bool workingModelTrackingInstalled() { return workingModelTracker() != nullptr; }

threeDrawClass_c* viewOfDocument(const ModelDocument* document)
{
    if (!document)
        return nullptr;
    for (threeDrawClass_c* view : threeDrawClass_c::allViews())
        if (&view->document() == document)
            return view;
    return nullptr;
}

threeDrawClass_c* openViewOfReport(const std::string& path)
{
    // One file is one document; the view that shows it is brought up.
    return path.empty() ? nullptr : viewOfDocument(findModelDocument(path));
}

void bringUpModelView(threeDrawClass_c* view)
{
    if (!view)
        return;
    if (BackingFrame* frame = view->getFrame()) {
        frame->showRestored();
        frame->raise();
        frame->moveIntoView();
    }
    view->activateThreeDrawClass();
    if (auto* multi = dynamic_cast<threeDrawMulti_c*>(view)) {
        ComponentsBrowser* browser = ComponentsBrowser::instance();
        ComponentsBrowserPage* page = multi->getBrowserPage();
        if (browser && page && browser->getTabWidget() && page->getPageWidget()) {
            browser->getTabWidget()->setCurrentWidget(page->getPageWidget());
            browser->setColourIndex(view->getBorderColour());
        }
    }
    if (OglClassP* widget = view->getWidget())
        widget->setFocus();
    noteWorkingModelView(view);
}

namespace {

// A model as its window and browser page name it: its file's name, else
// its window's title.
std::string shownModelName(threeDrawClass_c* view)
{
    const std::string name = orv::platform::lastComponent(view->getModelFileName());
    const BackingFrame* frame = view->getFrame();
    return !name.empty() || !frame ? name : frame->title().toStdString();
}

} // namespace

std::string unsavedElsewhereNote(threeDrawClass_c* saved)
{
    if (!saved || saved->isModified())
        return std::string();
    std::vector<threeDrawClass_c*> changed;
    for (threeDrawClass_c* view : threeDrawClass_c::allViews())
        if (view != saved && view->isModified())
            changed.push_back(view);
    if (changed.empty())
        return std::string();
    // Windows of one title are told apart by their files.
    const std::string title = shownModelName(saved);
    bool clash = false;
    for (threeDrawClass_c* view : changed)
        clash = clash || shownModelName(view) == title;
    const std::string savedName = clash ? saved->getModelFileName() : title;
    std::string others;
    for (size_t i = 0; i < changed.size(); ++i) {
        const std::string name = shownModelName(changed[i]);
        if (i > 0)
            others += i + 1 == changed.size() ? " and " : ", ";
        others += name == title ? changed[i]->getModelFileName() : name;
    }
    const bool one = changed.size() == 1;
    return savedName + " had no changes; it was saved as it was.\n" + others + (one ? " has" : " have")
        + " changes that are not saved. Save writes the model whose window was used last: to save "
        + (one ? others : std::string("one of them")) + ", click in its 3D view, browser page or Modelling Control,"
        + " then choose Save again.";
}
