/*
 * Shows two lists of tickable mask kinds and writes each change straight into the global options:
 * one list for masks just created, the other for files reopened. setGlobalVariables must come
 * before populate, or the lists stay empty. Populating reads the options into the rows with a flag
 * raised, so that the signals this causes are not stored back. A user's change runs through a slot
 * to store, which finds the kind by the row's label and refreshes the caption.
 */
#include "dialogs/GlobalOptionsMaskTab.h"

#include "dialogs/GlobalOptionsPopUp.h"
#include "services/GlobalVariables.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The mask kinds of the page in the order their rows are added; each row
// goes first among the rows, so the list shows them from the last up.
struct MaskTabRow {
    // The number under which the options keep this mask's two settings.
    int kind;
    const char* name; // row label and option key
    // A row that is not shown is still made and filled, then hidden.
    bool shown;
};
// Labels must be unique, since rows are matched back to kinds by text. With the rows reversed, the
// user sees PartialMask, VolumeClipMask, MixedPixelMask and DeletionMask, in that order.
const MaskTabRow maskTabRows[] = {
    {2, "DrawMask", false},       {3, "DeletionMask", true},   {4, "MixedPixelMask", true},
    {5, "ThinPointsMask", false}, {6, "CombinedOredMask", false}, {7, "ClipMask", false},
    {8, "VolumeClipMask", true},  {9, "PartialMask", true},    {10, "LoadSectorMask", false},
};
// This kind is displayed with its state but cannot be changed by the user.
constexpr int maskTabPartialKind = 9;

QTreeWidget* makeMaskList(QWidget* parent, const char* name, const char* title, const char* toolTip)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setHeaderLabels({QObject::tr(title)});
    list->setToolTip(QObject::tr(toolTip));
    // Sorting would override the order in which the rows are inserted.
    list->setSortingEnabled(false);
    list->setRootIsDecorated(false);
    return list;
}

} // namespace

GlobalOptionsMaskTab::GlobalOptionsMaskTab(QWidget* parent, const char* name) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name ? name : "GlobalOptionsMaskTab"));
    auto* group = new QGroupBox(this);
    createdListView = makeMaskList(group, "CreatedListView", "Creation (2D window)",
                                   "Controls whether masked pixels are shown as masked in the 2D window\n"
                                   "immediately after the corresponding operation has been performed");
    displayedListView = makeMaskList(group, "DisplayedListView", "Display and Save (2D window)",
                                     "Controls whether masked pixels are shown as masked in the 2D window\n"
                                     "when the file is saved to disk and reopened");
    auto* row = new QHBoxLayout(group);
    row->addWidget(createdListView);
    row->addWidget(displayedListView);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    // A click that flips a tick arrives twice, here and through itemChanged below; the second call
    // stores the same state again.
    connect(createdListView, &QTreeWidget::itemClicked, this, &GlobalOptionsMaskTab::createdSlotClicked);
    connect(displayedListView, &QTreeWidget::itemClicked, this, &GlobalOptionsMaskTab::displayedSlotClicked);
    // The keyboard toggles a row without a click.
    connect(createdListView, &QTreeWidget::itemChanged, this, &GlobalOptionsMaskTab::createdSlotClicked);
    connect(displayedListView, &QTreeWidget::itemChanged, this, &GlobalOptionsMaskTab::displayedSlotClicked);
}

void GlobalOptionsMaskTab::setGlobalVariables(GlobalVariables* globalOptions)
{
    // Only the pointer is kept, so the options must outlive their use by this page.
    options = globalOptions;
}

// Reads the creation or the display setting of each kind, as created tells. Needs options to be
// set, which populate checks first.
void GlobalOptionsMaskTab::fillList(QTreeWidget* list, bool created)
{
    list->clear();
    for (const MaskTabRow& row : maskTabRows) {
        auto* item = new QTreeWidgetItem(QStringList{QString::fromLatin1(row.name)});
        list->insertTopLevelItem(0, item);
        const bool on = created ? options->isMaskOnViewWhenCreated(row.kind)
                                : options->isMaskOnViewWhenDisplayed(row.kind);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Emits itemChanged, which would reach store and write to the options if populate had not
        // raised its flag.
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    // Second pass, over the finished list: each row finds its table entry by label, is hidden if
    // not shown, and the partial mask loses all its flags, which greys it out.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        for (const MaskTabRow& row : maskTabRows) {
            if (item->text(0) != QLatin1String(row.name))
                continue;
            item->setHidden(!row.shown);
            if (row.kind == maskTabPartialKind)
                item->setFlags(Qt::NoItemFlags);
        }
    }
}

void GlobalOptionsMaskTab::populate()
{
    filling = true;
    // Cleared even without options, so no rows of an earlier filling remain.
    createdListView->clear();
    displayedListView->clear();
    if (options) {
        fillList(createdListView, true);
        fillList(displayedListView, false);
    }
    filling = false;
}

// Writes one row's tick to the options. Ticking VolumeClipMask in the creation list, for example,
// finds kind 8 and calls setMaskOnViewWhenCreated(8, true).
void GlobalOptionsMaskTab::store(QTreeWidgetItem* item, bool created)
{
    if (!item || filling || !options)
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    for (const MaskTabRow& row : maskTabRows) {
        if (item->text(0) != QLatin1String(row.name))
            continue;
        if (created)
            options->setMaskOnViewWhenCreated(row.kind, checked);
        else
            options->setMaskOnViewWhenDisplayed(row.kind, checked);
    }
    refreshGlobalOptionsCaption();
}

// The column is ignored, as the lists have just one.
void GlobalOptionsMaskTab::createdSlotClicked(QTreeWidgetItem* item, int)
{
    store(item, true);
}

void GlobalOptionsMaskTab::displayedSlotClicked(QTreeWidgetItem* item, int)
{
    store(item, false);
}
