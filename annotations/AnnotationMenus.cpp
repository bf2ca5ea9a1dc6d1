// The browser menus of annotations, their folders and their scan rows: what
// each hides, and the commands. Every command that changes annotations runs
// the store's cycle (refresh, change, save), and every path that ran the
// refresh ends with the save, which in text mode writes the file and lets
// the lock go.

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/AnnotationViewHooks.h"
#include "annotations/AnnotationWindowHooks.h"
#include "options/RenameObjectPopUp.h"
#include "services/MessageKind.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

#include <algorithm>
#include <string>

namespace {

constexpr const char* goneText = "This annotation no longer exists.";

AnnotationWindowHooks* installedWindowHooks = nullptr;

// What names an annotation in its store, taken before a refresh that may
// delete the object.
struct MenuIdentity {
    int type;
    std::string label;
    std::string category;
};

AnnotationScan* findInStore(AnnotationStore* store, const MenuIdentity& id)
{
    if (!store)
        return nullptr;
    for (AnnotationScan* a : store->list())
        if (a->type == id.type && a->label == id.label && a->category == id.category)
            return a;
    return nullptr;
}

// Item positions of the lists.
namespace list4 {
constexpr int itemDelete = 0, itemRename = 1, itemGoTo = 2, itemAddActive = 3, itemShow = 4, itemHide = 5,
              itemRefresh = 6, itemExport = 7;
}
namespace list5 {
constexpr int itemDelete = 0, itemRename = 1, itemGoTo = 2, itemShow = 3, itemHide = 4, itemRefresh = 5,
              itemExport = 6;
}

} // namespace

void setAnnotationWindowHooks(AnnotationWindowHooks* hooks) { installedWindowHooks = hooks; }

AnnotationWindowHooks* annotationWindowHooks() { return installedWindowHooks; }

// ---- AnnotationScan ----

AnnotationScan* AnnotationScan::findSameInStore() const
{
    return findInStore(store, MenuIdentity { type, label, category });
}

void AnnotationScan::setPopUpMenuFlags(int* flags)
{
    if (!flags || type < 110 || type > 112)
        return;
    const bool folder = store && store->isFolder(this);
    const bool database = AnnotationStore::inDatabaseMode();
    if (type == 110) {
        using namespace list4;
        flags[itemDelete] = flags[itemRename] = flags[itemGoTo] = folder ? 1 : 0;
        flags[itemAddActive] = folder ? 0 : 1;
        flags[itemShow] = shown ? 1 : 0;
        flags[itemHide] = shown ? 0 : 1;
        flags[itemRefresh] = database ? 0 : 1;
        flags[itemExport] = 0;
        return;
    }
    using namespace list5;
    flags[itemDelete] = flags[itemRename] = flags[itemGoTo] = folder ? 1 : 0;
    flags[itemShow] = shown ? 1 : 0;
    flags[itemHide] = shown ? 0 : 1;
    flags[itemRefresh] = database ? 0 : 1;
    flags[itemExport] = 0;
}

int AnnotationScan::executeMenuItem(int table, int index, int)
{
    // Positions of list 4 from "Show" on are one further than in lists 5
    // and 6, which have no "&Add Active Measurement".
    int command = -1;
    if (table == 4 && index >= 0 && index <= 7)
        command = index;
    else if ((table == 5 || table == 6) && index >= 0 && index <= 6)
        command = index < 3 ? index : index + 1;
    switch (command) {
    case list4::itemDelete:
        deleteAnnotation();
        break;
    case list4::itemRename:
        renameAnnotation();
        break;
    case list4::itemGoTo:
        goTo();
        break;
    case list4::itemAddActive:
        addActiveMeasurement();
        break;
    case list4::itemShow:
    case list4::itemHide:
        shown = command == list4::itemShow;
        repaintViews();
        break;
    case list4::itemRefresh:
        refreshFromDatabase();
        break;
    case list4::itemExport:
        exportNodes();
        break;
    default:
        break;
    }
    return 1;
}

void AnnotationScan::deleteAnnotation()
{
    if (!store || store->isFolder(this) || !store->contains(this))
        return;
    const std::string question = "Are you sure you wish to\ndelete '" + label + "'?";
    if (annotationMessage(question.c_str(), MessageQuestion) != 1)
        return;
    AnnotationStore* own = store;
    const MenuIdentity id { type, label, category };
    bool changed = false;
    own->refresh(&changed);
    // This object may have gone with the reload.
    if (AnnotationScan* now = changed ? findInStore(own, id) : this) {
        own->remove(now);
    } else {
        annotationMessage(goneText, MessageError);
    }
    own->save();
}

void AnnotationScan::renameAnnotation()
{
    if (!store)
        return;
    AnnotationStore* own = store;
    const MenuIdentity id { type, label, category };
    bool changed = false;
    own->refresh(&changed);
    AnnotationScan* now = changed ? findInStore(own, id) : this;
    if (!now) {
        annotationMessage(goneText, MessageError);
        own->save();
        return;
    }
    // A label is the annotation's identity with its kind and category: one
    // another annotation has already would make two of one (and two tie-in
    // objects of one name). The prompt asks again.
    std::string name = now->label;
    while (renameObjectPromptBox(&name, "Rename Annotation", "Rename", false) == 0) {
        const bool taken = name != now->label
            && std::any_of(own->list().begin(), own->list().end(), [&](const AnnotationScan* other) {
                   return other != now && other->type == now->type && other->label == name
                       && other->category == now->category;
               });
        if (taken) {
            annotationMessage(now->type == 111 ? "That label is already in use for a tie-in."
                    : now->type == 110         ? "That label is already in use for a measurement."
                                               : "That label is already in use for an annotation.",
                MessageError);
            continue;
        }
        // The database would refuse it and keep the old label.
        if (!own->keepsLabel(name, now->category))
            continue;
        // A rename the database does not take is not made: the user has
        // been told why; a label another user took meanwhile is asked for
        // again.
        if (own->relabelStored(now, name) == AnnotationStore::Relabelled::LabelTaken)
            continue;
        break;
    }
    own->save();
}

void AnnotationScan::goTo()
{
    if (!view)
        return;
    if (AnnotationWindowHooks* hooks = annotationWindowHooks())
        hooks->goTo(*this);
    else
        reportNotAvailable("AnnotationWindowHooks::goTo");
}

void AnnotationScan::addActiveMeasurement()
{
    if (!store)
        return;
    AnnotationStore* own = store;
    bool changed = false;
    own->refresh(&changed);
    AnnotationWindowHooks* hooks = annotationWindowHooks();
    if (!hooks)
        reportNotAvailable("AnnotationWindowHooks::activeMeasurement");
    AnnotationScan* measurement = hooks ? hooks->activeMeasurement() : nullptr;
    if (!measurement) {
        own->save();
        return;
    }
    const QString title = QString::fromStdString(hooks->dialogTitle());
    // A label asked for again is offered as it was typed.
    QString typed;
    for (;;) {
        bool accepted = false;
        typed = QInputDialog::getText(
            QApplication::activeWindow(), title, "Enter a measurement label", QLineEdit::Normal, typed, &accepted);
        if (!accepted) {
            own->save();
            return;
        }
        measurement->label = typed.toStdString();
        if (!own->isUnique(measurement)) {
            annotationMessage("That label is already in use for a measurement.", MessageError);
            continue;
        }
        if (own->keepsLabel(measurement->label, measurement->category))
            break;
    }
    if (own->storeNewAnnotation(measurement) == AnnotationStored::Refused) {
        own->save();
        return;
    }
    measurement->setStore(own);
    if (!measurement->parentEntry()) {
        own->ensureMeasurementsFolder();
        measurement->setParentEntry(own->getMeasurementsFolder());
    }
    measurement->idItem();
    measurement->placement1.entry.idItem();
    measurement->placement2.entry.idItem();
    own->append(measurement);
    hooks->measurementStored(*measurement);
    own->setCurrentItem(nullptr);
    own->save();
}

void AnnotationScan::repaintViews()
{
    AnnotationViewHooks* hooks = annotationViewHooks();
    if (view && hooks) {
        for (std::size_t i = 0; i < extraScanNames.size(); ++i)
            if (!extraScanVerified[i])
                hooks->repaintScanWindows(view, extraScanNames[i]);
        hooks->repaintScanWindows(view, placement1.scanName);
        hooks->repaintScanWindows(view, placement2.scanName);
    }
    if (AnnotationWindowHooks* windows = annotationWindowHooks())
        windows->repaintActiveWindows();
}

void AnnotationScan::refreshFromDatabase()
{
    // Brings the list up to the database and writes what the model kept
    // meanwhile; nothing kept in the model is dropped by it.
    if (store)
        store->refreshNow();
}

void AnnotationScan::exportNodes()
{
    if (store)
        store->exportNodeList();
}

void goToAnnotation(AnnotationScan* annotation)
{
    if (annotation)
        annotation->goTo();
}

void exportNodesOf(AnnotationScan* annotation)
{
    if (annotation)
        annotation->exportNodes();
}

// ---- AnnotationScanEntry ----

void AnnotationScanEntry::setPopUpMenuFlags(int* flags)
{
    if (!flags || !view)
        return;
    AnnotationViewHooks* hooks = annotationViewHooks();
    const int state = hooks ? hooks->scanLoadState(view, scanName) : 0;
    const bool loaded = state != 0;
    flags[0] = loaded ? 1 : 0;                 // Load
    flags[1] = loaded ? 0 : 1;                 // Unload
    flags[2] = loaded ? 0 : 1;                 // View 2D
    flags[3] = loaded && state != 2 ? 0 : 1;   // View Bubble
    flags[4] = !owner || owner->type == 111 ? 0 : 1; // Remove scan from tie-in
}

int AnnotationScanEntry::executeMenuItem(int table, int index, int)
{
    if (table != 7)
        return 1;
    AnnotationViewHooks* hooks = annotationViewHooks();
    switch (index) {
    case 0:
        if (hooks)
            hooks->loadScan(view, scanName);
        break;
    case 1:
        if (hooks)
            hooks->unloadScan(view, scanName);
        break;
    case 2:
    case 3:
        if (hooks)
            hooks->showScan(view, scanName, index == 3);
        break;
    case 4:
        removeScanFromOwner();
        break;
    default:
        break;
    }
    return 1;
}

void AnnotationScanEntry::removeScanFromOwner()
{
    if (!owner)
        return;
    AnnotationStore* store = owner->getStore();
    if (!store) {
        owner->removeScan(scanName);
        return;
    }
    // Taken before the refresh: a reload may delete the owner and this row.
    const MenuIdentity id { owner->type, owner->label, owner->category };
    const std::string scan = scanName;
    AnnotationScan* kept = owner;
    bool changed = false;
    store->refresh(&changed);
    AnnotationScan* now = changed ? findInStore(store, id) : kept;
    if (!now) {
        annotationMessage(goneText, MessageError);
        store->save();
        return;
    }
    now->removeScan(scan);
    store->save();
}
