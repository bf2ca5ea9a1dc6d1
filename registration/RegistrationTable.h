#pragma once
// Registration by objects: a viewpoint is registered by pairs of modelled
// objects (points, pipes, planes, spheres), one object of each pair fitted in
// the viewpoint being registered, the other elsewhere in the model. The pairs
// live in two lists, the reference list and the unregistered list, shown
// side by side in the Viewpoint Registration dialog (RegistrationTablePopUp).
//
// One RegistrationTable serves the whole program: made the first time a
// viewpoint is registered with objects, reused for every viewpoint after.
// Each opening empties both lists; only the last registration of the
// current viewpoint can be undone, and only until the lists are emptied.
//
// The pseudo-points a registration of one or two point pairs puts into the
// model are the table's to take back: a second Register replaces them and
// Unregister removes them, so that each registration leaves one set.

#include "math/List.h"
#include "math/Vector3.h"
#include "model/entities/ListViewHooks.h"
#include "registration/RegistrationTablePopUp.h"

#include <QPointer>

#include <list>
#include <memory>
#include <string>

class EntityListViewItem;
class GenericListView;
class PopFunction;
class RegistrationListView;
class RegistrationTable;
class RegistrationTablePopUp;
class RotVkNode;
class ThreeDEntity;

// One row of a registration list: the model object it stands for (not
// owned; an object destroyed meanwhile leaves the entry empty) and its row.
class RegistrationEntity : public MyNode {
public:
    explicit RegistrationEntity(ThreeDEntity* entity);
    // Deletes the row (while its list widget lives), then leaves every list.
    ~RegistrationEntity() override;
    RegistrationEntity(const RegistrationEntity&) = delete;
    RegistrationEntity& operator=(const RegistrationEntity&) = delete;

    // The object, or null once it was destroyed.
    ThreeDEntity* getEntity() const;
    RegistrationListView* getListView() const { return listView; }
    void setListView(RegistrationListView* list) { listView = list; }
    EntityListViewItem* getItem() const { return item; }

    // Makes the row in the list's widget with the object's name, type, kind
    // and display states. No row without a list widget, an object or when
    // there is one already; false only when it could not be made.
    bool createItem();
    // Repaints the row's icon with its match (true) or mismatch flag,
    // keeping the object's other display states.
    void setIconMatch(bool match);
    // The entry menu: 0 "&Remove" deletes the entry.
    int linkCallReg(int menuIndex);

private:
    // Holds the object, so that its destruction empties it.
    List<ThreeDEntity> watched;
    RegistrationListView* listView = nullptr;
    EntityListViewItem* item = nullptr; // owned
};

// The data behind one list of the dialog.
class RegistrationListView : public RegistrationListOwner {
public:
    explicit RegistrationListView(RegistrationTable* table);
    ~RegistrationListView() override;

    // A new entry for the object (the same object may be added more than
    // once), appended with its row.
    RegistrationEntity* addObject(ThreeDEntity* entity);
    // Takes the entry out and puts it back right behind target (null: at
    // the end); its row moves alike.
    void moveObject(RegistrationEntity* entry, RegistrationEntity* target);
    void deleteAll();
    // The list menu: 0 "&Remove All".
    int linkCallRegTable(int menuIndex);

    List<RegistrationEntity>& getEntries() { return entries; }
    RegistrationTable* getTable() const { return table; }
    GenericListView* getListWidget() const;
    void setListWidget(GenericListView* widget);

    // RegistrationListOwner: the list widget's menus and drops.
    const std::list<PopFunction>* registrationMenuTable(int table) override;
    int linkCallRegTable(RegistrationEntity* entry, int table, int item) override;
    bool moveEntityWithinRegTable(RegistrationEntity* entry, RegistrationEntity* target) override;
    bool copyEntityToRegTable(RotVkNode* sourceNode, ThreeDEntity* entity) override;

private:
    RegistrationTable* table;
    List<RegistrationEntity> entries; // owned
    QPointer<GenericListView> listWidget;
};

class RegistrationTable {
public:
    RegistrationTable();
    ~RegistrationTable();
    RegistrationTable(const RegistrationTable&) = delete;
    RegistrationTable& operator=(const RegistrationTable&) = delete;

    // The two lists, with their widgets when there is a dialog (reference
    // first).
    void createLists();
    void showPopup();
    void hidePopup();
    void setCaption(const std::string& modelName);
    void setBorderColour(int colour);
    void setViewpointName(const std::string& name);
    // Deletes every entry of both lists; no registration to undo after.
    void deleteAll();

    // The dialog's buttons.
    bool addMatchings();
    bool checkMatchings();
    bool registerObjects();
    bool unregisterObjects();

    // Opening for a viewpoint: caption, border colour, viewpoint name,
    // empty lists, the node, and the dialog shown.
    void openFor(RotVkNode& viewpoint, const std::string& modelName, int borderColour);
    // The viewpoint goes: the table works on no node from now on.
    void forgetNode(const RotVkNode* gone);

    RegistrationListView* getReferenceList() const { return referenceList.get(); }
    RegistrationListView* getUnregisteredList() const { return unregisteredList.get(); }
    RotVkNode* getNode() const { return node; }
    void setNode(RotVkNode* viewpoint) { node = viewpoint; }
    bool hasRegistered() const { return haveRegistered; }
    bool isPopupHidden() const { return popupHidden; }
    RegistrationTablePopUp* getPopup() const { return popup.data(); }
    void setPopup(RegistrationTablePopUp* dialog);
    void setPopupHidden(bool hidden) { popupHidden = hidden; }
    // The pseudo-points of the last registration still in the model.
    int pseudoPointCount() const { return pseudoPoints.count; }

private:
    // Gives the viewpoint a pose and redraws its view.
    void applyPose(const Vector3d& rotation, const Vector3d& translation);
    void removePseudoPoints();

    QPointer<RegistrationTablePopUp> popup;
    bool popupHidden = true;
    std::unique_ptr<RegistrationListView> referenceList;
    std::unique_ptr<RegistrationListView> unregisteredList;
    RotVkNode* node = nullptr;
    Vector3d previousRotation { 0, 0, 0 };
    Vector3d previousTranslation { 0, 0, 0 };
    bool haveRegistered = false;
    List<ThreeDEntity> pseudoPoints; // in the model, not owned
};

// The program's table: null until the first opening.
RegistrationTable* registrationTable();
// Makes the program's table on first use (with its dialog when there is a
// workspace to put it on) and answers it.
RegistrationTable& ensureRegistrationTable();
// Deletes the program's table with its dialog (shut-down).
void deleteRegistrationTable();

// The matcher's and the drops' messages by code (0 to 6).
const char* registrationMessage(int code);

// ---- what the list widgets call ----
// A menu choice: with an entry on the entry, else on the list. -1 (logged)
// with neither, else 1.
int linkCallRegTable(RegistrationListView* list, RegistrationEntity* entry, int table, int item);
bool moveEntityWithinRegTable(RegistrationListView* list, RegistrationEntity* entry, RegistrationEntity* target);
bool copyEntityToRegTable(RotVkNode* sourceNode, RegistrationListView* list, ThreeDEntity* entity);
// Whether a drop of entity from sourceNode into list is allowed; status
// receives the refusal's message code.
bool firewallDropsRegTable(int& status, ThreeDEntity* entity, RotVkNode* sourceNode, RegistrationListView* list);
// 0: the list menu ("&Remove All"); 1: the entry menu ("&Remove").
const std::list<PopFunction>* getRegTableMenu(int which);
