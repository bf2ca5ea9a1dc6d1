/*
 * Keeps where an entry's browser row goes and the row itself, and passes work that needs the
 * browser on to hooks installed at run time. The hook pointers are shared by all entries and may
 * be null, in which case the forwarding calls return without effect; only notifyTargetEdited
 * reports that nothing is installed. An entry gets its parent first through a constructor or
 * setter, and idItem then makes the row from it. Derived classes override the virtual defaults.
 */
#include "targets/BrowserEntryBase.h"

#include "targets/BrowserEntryHooks.h"
#include "services/NotAvailable.h"

namespace {
// These pointers do not own what they point to: nothing here deletes it. Whoever installs an
// object must set null again before destroying it, because even an entry's destructor calls
// through the pointer.
BrowserEntryHooks* installedBrowserHooks = nullptr;
ScanNodeHooks* installedScanNodeHooks = nullptr;
TargetEditedFunction installedTargetEdited = nullptr;
} // namespace

void setTargetEditedFunction(TargetEditedFunction function) { installedTargetEdited = function; }
TargetEditedFunction targetEditedFunction() { return installedTargetEdited; }

void notifyTargetEdited(Target& target)
{
    if (installedTargetEdited)
        installedTargetEdited(target);
    else
        reportNotAvailable("setTargetEditedFunction");
}

void setBrowserEntryHooks(BrowserEntryHooks* hooks) { installedBrowserHooks = hooks; }
BrowserEntryHooks* browserEntryHooks() { return installedBrowserHooks; }
void setScanNodeHooks(ScanNodeHooks* hooks) { installedScanNodeHooks = hooks; }
ScanNodeHooks* scanNodeHooks() { return installedScanNodeHooks; }

BrowserEntryBase::BrowserEntryBase() = default;

BrowserEntryBase::BrowserEntryBase(BrowserEntryBase* parentEntry)
    : attachMode_(AttachToParentEntry)
    , parentEntry_(parentEntry)
{
}

// The row is left out because each entry destroys its own row: two entries holding the same one
// would destroy it twice.
BrowserEntryBase::BrowserEntryBase(const BrowserEntryBase& other)
    : attachMode_(other.attachMode_)
    , parentEntry_(other.parentEntry_)
    , parentNode_(other.parentNode_)
    , listView_(other.listView_)
    , listItem_(nullptr)
{
}

BrowserEntryBase& BrowserEntryBase::operator=(const BrowserEntryBase& other)
{
    if (this != &other) {
        attachMode_ = other.attachMode_;
        parentEntry_ = other.parentEntry_;
        parentNode_ = other.parentNode_;
        listView_ = other.listView_;
    }
    // The row is let go, not destroyed: the browser still holds it.
    listItem_ = nullptr;
    return *this;
}

BrowserEntryBase::~BrowserEntryBase()
{
    // By now the derived part is gone, so a virtual call made by the hook reaches the versions of
    // this class, and getName answers an empty string. The hook can use the pointer as an
    // identity, not as a target.
    if (installedBrowserHooks) {
        installedBrowserHooks->entryDestroyed(this);
        if (listItem_)
            installedBrowserHooks->destroyRow(listItem_);
    }
    listItem_ = nullptr;
}

// Changing the parent does not move an existing row; idItem has to be called again for that. The
// same holds for the two setters below.
void BrowserEntryBase::setParentEntry(BrowserEntryBase* parent)
{
    attachMode_ = AttachToParentEntry;
    parentEntry_ = parent;
    parentNode_ = nullptr;
}

void BrowserEntryBase::setParentListView(QTreeWidget* view)
{
    attachMode_ = AttachToListView;
    parentEntry_ = nullptr;
    listView_ = view;
}

void BrowserEntryBase::setParentNode(ImageNode* node)
{
    attachMode_ = AttachToListView;
    parentEntry_ = nullptr;
    parentNode_ = node;
}

void BrowserEntryBase::idItem()
{
    if (!installedBrowserHooks)
        return;
    if (listItem_)
        installedBrowserHooks->destroyRow(listItem_);
    // Cleared before createRow runs, so that the hook cannot find the destroyed row through
    // listItem(). If createRow answers null, the entry simply has no row.
    listItem_ = nullptr;
    listItem_ = installedBrowserHooks->createRow(*this);
}

const char* BrowserEntryBase::getName() const { return ""; }
bool BrowserEntryBase::setName(const char*, bool) { return false; }
void BrowserEntryBase::removeFromOwner() { }

void BrowserEntryBase::refreshEntry()
{
    if (installedBrowserHooks)
        installedBrowserHooks->refreshEntry(*this);
}

int BrowserEntryBase::getEntryType() const { return 0; }
bool BrowserEntryBase::isUsedForRegistration() const { return false; }

void BrowserEntryBase::deleteEntry()
{
    if (installedBrowserHooks)
        installedBrowserHooks->deleteEntry(*this);
}

void BrowserEntryBase::rename()
{
    if (installedBrowserHooks)
        installedBrowserHooks->renameEntry(*this);
}

void BrowserEntryBase::setPopUpMenuFlags(int*) { }
int BrowserEntryBase::executeMenuItem(int, int, int) { return 0; }
int BrowserEntryBase::getMenuTableId() const { return 0; }

void BrowserEntryBase::repaintRowIcon(int state)
{
    if (installedBrowserHooks && listItem_)
        installedBrowserHooks->repaintRowIcon(*this, state);
}
