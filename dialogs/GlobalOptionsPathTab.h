#pragma once
// The "Paths" page of the Global Options window: one tree of the file
// search path, the directory and extensions of every file type, and the
// miscellaneous options, changed in place. Every change goes at once into
// the options object and its document and marks the options unsaved;
// search-path entries are written to the options file at once.

#include <QPixmap>
#include <QTreeWidgetItem>
#include <QWidget>

#include "services/numbers/NumberCellDelegate.h"

#include <optional>
#include <string>

#include <functional>

class GlobalVariables;
class QMenu;
class QTreeWidget;

// How "Store Annotations in" changes: the handler asks about the open
// models whose annotations are kept where they are kept now (false when the
// user cancels: the option stays as it is), calls flip, which changes the
// option, then gives each model the store now in force. The program
// installs it; without it the option changes alone.
using AnnotationStoreSwitch = bool (*)(bool toDatabase, const std::function<void()>& flip);
void setAnnotationStoreSwitch(AnnotationStoreSwitch handler);
AnnotationStoreSwitch annotationStoreSwitch();

// One row of the tree: column texts and a highlight (0 or 1) that draws the
// value blue (1) or dark green (0).
class OptionsListItem : public QTreeWidgetItem {
public:
    OptionsListItem(QTreeWidget* list, const QString& label, int highlight);
    OptionsListItem(QTreeWidgetItem* parent, const QString& label, int highlight);
    OptionsListItem(QTreeWidgetItem* parent, const QString& label, const QString& value, int highlight);

    void setHighlight(int on);
    int highlight() const { return highlightOn; }

private:
    int highlightOn = 0;
};

class GlobalOptionsPathTab : public QWidget {
    Q_OBJECT
public:
    GlobalOptionsPathTab(QWidget* parent, const char* name);

    void setGlobalVariables(GlobalVariables* options);
    // Throws every row away and builds them again from the options.
    void populate();
    // Forgets the row open for editing.
    void clearEditItem();
    // Every search-path row takes the enabled flag of its entry.
    void refreshSearchPathColours();

    QTreeWidget* list() const { return listView; }
    QTreeWidgetItem* searchPathItem() const { return searchPathRow; }
    // The first row with the label under parent (or anywhere when parent is
    // null), or null.
    QTreeWidgetItem* findRow(const QString& label, QTreeWidgetItem* parent = nullptr) const;
    QTreeWidgetItem* editItem() const { return editRow; }

    QMenu* searchPathMenu = nullptr;
    QMenu* pathEntryMenu = nullptr;
    QMenu* frameMenu = nullptr;

public slots:
    void slotClicked(QTreeWidgetItem* item, int column);
    void slotDoubleClicked(QTreeWidgetItem* item);
    void slotRMB(QTreeWidgetItem* item, const QPoint& globalPoint, int column);
    // An in-place edit of the row's value was accepted.
    void slotPathChanged(QTreeWidgetItem* item, int column, const QString& text);
    void slotInsertItem();
    void slotDeleteItem();
    void slotWorldCoords();
    void slotLocalCoords();

private:
    void addMiscellaneousRows(QTreeWidgetItem* files);
    void stopEditing();
    void startEditing(QTreeWidgetItem* item);
    void applyMiscellaneousEdit(QTreeWidgetItem* item);
    // What the cell of a row takes when it is typed into: none for a path.
    std::optional<NumberCell> numberCellOf(const QTreeWidgetItem* item, int column) const;
    void setRowValue(QTreeWidgetItem* item, const QString& value);
    void refresh();
    void itemTextChanged(QTreeWidgetItem* item, int column);

    GlobalVariables* options = nullptr;
    QTreeWidget* listView = nullptr;
    QTreeWidgetItem* editRow = nullptr;
    QTreeWidgetItem* searchPathRow = nullptr;
    std::string oldPath;
    QPixmap browseImage;
    // Set while the tab writes row texts itself, so that only the user's
    // edits count as accepted edits.
    bool settingText = false;
};
