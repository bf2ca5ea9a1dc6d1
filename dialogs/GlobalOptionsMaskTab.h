#pragma once
// The "Masks on View" page of the Global Options window: for each mask kind
// whether its pixels show as masked in a 2D window right after the
// operation that made the mask ("Creation") and when the scan is saved and
// opened again ("Display and Save"). A click stores the row's state at once
// in the options object and its document.

#include <QWidget>

class GlobalVariables;
class QTreeWidget;
class QTreeWidgetItem;

class GlobalOptionsMaskTab : public QWidget {
    Q_OBJECT
public:
    GlobalOptionsMaskTab(QWidget* parent, const char* name);

    void setGlobalVariables(GlobalVariables* options);
    // Both lists built again from the options.
    void populate();

    QTreeWidget* createdList() const { return createdListView; }
    QTreeWidget* displayedList() const { return displayedListView; }

public slots:
    void createdSlotClicked(QTreeWidgetItem* item, int column);
    void displayedSlotClicked(QTreeWidgetItem* item, int column);

private:
    void fillList(QTreeWidget* list, bool created);
    void store(QTreeWidgetItem* item, bool created);

    GlobalVariables* options = nullptr;
    QTreeWidget* createdListView = nullptr;
    QTreeWidget* displayedListView = nullptr;
    bool filling = false;
};
