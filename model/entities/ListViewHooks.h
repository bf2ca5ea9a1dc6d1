#pragma once
// What the list views need of the windows built on top of them.
//
// BrowserPageHooks: the components browser installs one at start-up; it
// answers the page menus and runs what a click, a double click or a menu
// choice on a browser page (view kind 6) does to nodes, documents,
// annotations, targets and Object Info rows. Until it is installed those
// pages build no menus and a click does only what the list itself can (make
// a node active, show or hide it).
//
// RegistrationListOwner: the owner of a registration list (view kind 8),
// given to the list when it is made.

#include "services/NotAvailable.h"

#include <list>
#include <vector>

class BrowserEntryBase;
class EntityListViewItem;
class ItemObject;
class PopFunction;
class RegistrationEntity;
class RotVkNode;
class ThreeDEntity;
class threeDrawClass_c;

class BrowserPageHooks {
public:
    virtual ~BrowserPageHooks() = default;

    // -- menus --
    // The menu tables of a page whose first top-level item has this type:
    // model pages (nodes first, then the browser-entry tables), the
    // stand-alones page, the Object Info page; empty for the types that build
    // none.
    virtual std::vector<const std::list<PopFunction>*> pageMenuTables(int /*firstItemType*/) { return {}; }
    // The positions of the node's menu that its state hides.
    virtual std::vector<int> nodeMenuFilter(RotVkNode& /*node*/) { return {}; }
    // The positions of an entry's menu that its menu flags hide.
    virtual std::vector<int> entryMenuFilter(BrowserEntryBase& /*entry*/) { return {}; }
    // A node menu entry on one node (asks before a delete) and on several.
    virtual int nodeMenuChosen(RotVkNode* /*node*/, int /*menu*/, int /*index*/)
    {
        return reportNotAvailable("BrowserPageHooks::nodeMenuChosen");
    }
    virtual int processNodeSelection(const std::vector<RotVkNode*>& /*nodes*/, int /*menu*/, int /*index*/)
    {
        return reportNotAvailable("BrowserPageHooks::processNodeSelection");
    }
    // A stand-alones page entry (document, target) menu entry.
    virtual int linkCallCmpBrsr(BrowserEntryBase& /*entry*/, int /*table*/, int /*item*/)
    {
        return reportNotAvailable("BrowserPageHooks::linkCallCmpBrsr");
    }
    // An Object Info row's menu entry ("Copy").
    virtual int infoRowMenuChosen(BrowserEntryBase& /*entry*/, int /*table*/, int /*item*/)
    {
        return reportNotAvailable("BrowserPageHooks::infoRowMenuChosen");
    }

    // -- clicks --
    // The view drops its annotation highlights (a node was clicked).
    virtual void clearAnnotationHighlights(threeDrawClass_c* /*view*/) { }
    // An annotation was clicked: it becomes the active one and its position
    // is written to the status line.
    virtual void annotationClicked(BrowserEntryBase& /*entry*/) { reportNotAvailable("BrowserPageHooks::annotationClicked"); }
    // An annotation scan entry was clicked.
    virtual void annotationScanClicked(BrowserEntryBase& /*entry*/)
    {
        reportNotAvailable("BrowserPageHooks::annotationScanClicked");
    }
    // A target or survey point was clicked: its information goes to the
    // status line.
    virtual void targetClicked(BrowserEntryBase& /*entry*/) { }
    // A double click on an entry under an item with an object: the entry is
    // shown through that object (a node, say).
    virtual void showEntryThroughParent(BrowserEntryBase& /*entry*/, const ItemObject& /*parentObject*/) { }
    // A double click on an annotation.
    virtual void showAnnotation(BrowserEntryBase& /*entry*/) { reportNotAvailable("BrowserPageHooks::showAnnotation"); }
    // A scan node's or survey item was opened: its traffic light is
    // recomputed.
    virtual void updateTrafficLight(RotVkNode& /*node*/) { }
};

void setBrowserPageHooks(BrowserPageHooks* hooks);
BrowserPageHooks* browserPageHooks();

// Set by an entry that has dealt with a whole multiple selection (it asked
// its question once for all); a menu choice run over several entries stops
// then. Cleared before the first entry.
extern bool stopMultipleEntries;

class RegistrationListOwner {
public:
    virtual ~RegistrationListOwner() = default;
    // The registration menu tables: 0 the list menu, 1 the entry menu.
    virtual const std::list<PopFunction>* registrationMenuTable(int table) = 0;
    // Runs a menu entry on an entry of the list, or on the list (null).
    virtual int linkCallRegTable(RegistrationEntity* entry, int table, int item) = 0;
    // Moves an entry of the list after target (null: to the end).
    virtual bool moveEntityWithinRegTable(RegistrationEntity* entry, RegistrationEntity* target) = 0;
    // Copies a model object of sourceNode into the list after the
    // registration checks (a refusal is shown to the user); true when done.
    virtual bool copyEntityToRegTable(RotVkNode* sourceNode, ThreeDEntity* entity) = 0;
};
