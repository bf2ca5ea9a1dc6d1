#pragma once
// Base of the components-browser entries that live below the browser's own
// library (targets). It holds where the entry's row goes and the row itself;
// everything that needs the browser or the scene tree goes through the hooks
// of BrowserEntryHooks.h, so without an installed browser these operations do
// nothing.

class EntityListViewItem;
class ImageNode;
class QTreeWidget;

class BrowserEntryBase {
public:
    // Where the row goes: under a parent entry's row, or directly in a list
    // view / under a scan node.
    enum AttachMode { AttachToListView = 0, AttachToParentEntry = 1 };

    // No parent, attach mode 0.
    BrowserEntryBase();
    // Under a parent entry (attach mode 1).
    explicit BrowserEntryBase(BrowserEntryBase* parentEntry);
    // The copy has the same parent but no row of its own.
    BrowserEntryBase(const BrowserEntryBase& other);
    // Takes the other's parent; this entry's row is let go, not destroyed.
    BrowserEntryBase& operator=(const BrowserEntryBase& other);
    // Destroys the entry's row.
    virtual ~BrowserEntryBase();

    void setParentEntry(BrowserEntryBase* parent);
    void setParentListView(QTreeWidget* view);
    // Hangs the entry directly under a scan node (attach mode 0).
    void setParentNode(ImageNode* node);

    int attachMode() const { return attachMode_; }
    BrowserEntryBase* parentEntry() const { return parentEntry_; }
    ImageNode* parentNode() const { return parentNode_; }
    QTreeWidget* listView() const { return listView_; }
    EntityListViewItem* listItem() const { return listItem_; }

    // Makes the entry's browser row (replacing one it had).
    void idItem();
    // The row is being destroyed by its list: the entry forgets it when it is
    // its own (nothing otherwise).
    void forgetListItem(const EntityListViewItem* row)
    {
        if (listItem_ == row)
            listItem_ = nullptr;
    }

    virtual const char* getName() const;
    virtual bool setName(const char* newName, bool force);
    virtual void removeFromOwner();
    // Refreshes the scan node above the row and repaints the list view.
    virtual void refreshEntry();
    virtual int getEntryType() const;
    virtual bool isUsedForRegistration() const;
    // The browser's delete operation.
    virtual void deleteEntry();
    // The rename prompt.
    virtual void rename();
    virtual void setPopUpMenuFlags(int* disableFlags);
    virtual int executeMenuItem(int table, int index, int unused);
    virtual int getMenuTableId() const;

protected:
    // Repaints the row's icon with a state value when the entry has a row
    // and a browser is installed.
    void repaintRowIcon(int state);

private:
    int attachMode_ = AttachToListView;
    BrowserEntryBase* parentEntry_ = nullptr;
    ImageNode* parentNode_ = nullptr;
    QTreeWidget* listView_ = nullptr;
    EntityListViewItem* listItem_ = nullptr;
};
