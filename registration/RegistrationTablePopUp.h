#pragma once
// RegistrationTablePopUp: the "Viewpoint Registration" dialog of registration
// by objects. Two list panes side by side, "Reference Objects" on the left
// and "Unregistered Viewpoint" on the right with the name of the viewpoint
// being registered, and the buttons Register, Unregister, Add, Verify and
// Close. It sits in a framed tool window (BackingFrame) on the workspace; its
// buttons only forward to the RegistrationTable, and do nothing while no
// table is set. There is one dialog in the program, made on first use;
// closing it only hides it.

#include "services/BackingFrame.h"
#include "services/ParentFunctions.h"

#include <QPointer>
#include <QWidget>

#include <string>

class GenericListView;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class RegistrationListView;
class RegistrationTable;

class RegistrationTablePopUp : public QWidget, public ParentFunctions {
    Q_OBJECT
public:
    // The dialog in a new frame on parent, shown.
    explicit RegistrationTablePopUp(QWidget* parent);
    // Dismisses the frame first. The frame owns the dialog: deleting the
    // frame deletes it.
    ~RegistrationTablePopUp() override;

    void setTable(RegistrationTable* table) { regTable = table; }
    RegistrationTable* getTable() const { return regTable; }
    // The frame's title: the model's file name and " [registration]".
    void setCaption(const std::string& modelName);
    void setBorderColour(int colour);
    void setViewpointName(const std::string& name);
    // The list view of each side, made in its frame and shown.
    GenericListView* addReferenceList(RegistrationListView* list);
    GenericListView* addUnregisteredList(RegistrationListView* list);
    // Restores the frame when minimised, brings it into view and raises it.
    void showInFrame();
    BackingFrame* getFrame() const { return frame.data(); }

    // ---- ParentFunctions ----
    void dismiss() override;
    // The frame goes (taking the dialog with it).
    void baseDestroyed() override;
    void activate() override;
    void resizeFrame(int width, int height) override;
    int frameKind() override { return 0; }

public slots:
    void addMatchings();
    void checkMatchings();
    void registerObjects();
    void unregisterObjects();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWidgets();
    GenericListView* addList(
        RegistrationListView* list, QFrame* frame, QHBoxLayout* layout, const char* column, const char* toolTip);
    void hideDialog(); // the frame goes out of sight; the table knows

    RegistrationTable* regTable = nullptr;
    QPointer<BackingFrame> frame;
    QVBoxLayout* mainLayout = nullptr;
    QSplitter* splitter = nullptr;
    QGroupBox* referenceGroupBox = nullptr;
    QFrame* referenceListViewFrame = nullptr;
    QHBoxLayout* referenceListViewFrameLayout = nullptr;
    QGroupBox* unregisteredGroupBox = nullptr;
    QFrame* unregisteredListViewFrame = nullptr;
    QHBoxLayout* unregisteredListViewFrameLayout = nullptr;
    QLabel* viewpointTextLabel = nullptr;
    QLineEdit* viewpointLineEdit = nullptr;
    QPushButton* registerBttn = nullptr;
    QPushButton* unregisterBttn = nullptr;
    QPushButton* addMatchBttn = nullptr;
    QPushButton* checkMatchBttn = nullptr;
    QPushButton* closeBttn = nullptr;
    GenericListView* referenceList = nullptr;
    GenericListView* unregisteredList = nullptr;
};

// Makes the dialog on first use (on the workspace background), gives it the
// table, shows it and tells the table; 0, or -2 when it could not be made.
int openRegistrationTablePopUp(RegistrationTable* table);
