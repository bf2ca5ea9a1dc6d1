/*
 * Builds and runs the global options dialog and hands it out as a single shared window. Filling
 * copies values from the GlobalVariables object into the widgets. A user's change on the History
 * or Miscellaneous page writes both the option's member and its entry in the options document,
 * then refreshes the caption. The seven numeric fields share one table-driven path, in which the
 * table row, the MiscField value and the cases of the two pointer helpers must agree. The options
 * pointer has to be set before populating, since the slots and fill methods return early without
 * it. A small adapter at the end passes the file locator's requests to the same window.
 */
#include "dialogs/GlobalOptionsPopUp.h"

#include "dialogs/DirectoryChooser.h"
#include "dialogs/EventMuncherControlPopUp.h"
#include "dialogs/GlobalOptionsMaskTab.h"
#include "dialogs/GlobalOptionsPathTab.h"
#include "options/PromptBox.h"
#include "platform/Paths.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"
#include "services/numbers/OptionFieldRules.h"
#include "services/ServicesTrace.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace {

// A QPointer, because the window is a child of the main window and is deleted with it: the pointer
// then turns null by itself, and the null tests below keep working.
QPointer<GlobalOptionsPopUp> globalOptionsSingleton;

// Indexed by the row of the history size combo box, so entry 3 (30) belongs to "30 operations".
// The two lists must keep the same length and order.
const int historySizes[6] = {0, 10, 20, 30, 40, 50};
// Indexed by the row of the back-up combo box in the same way. The steps differ from historySizes:
// row 3 means 20 here and 30 there.
const int backupIntervals[6] = {0, 5, 10, 20, 30, 50};

// One numeric field of the Miscellaneous tab: its option (whose rule it is
// applied by, optionFieldRule), how it is shown and the limits it is shown
// within.
struct GlobalMiscFieldLimits {
    // Given to the QLineEdit as its Qt object name.
    const char* objectName;
    const char* key; // in "Miscellaneous"
    // Selects formatLength for the text instead of plain four decimals, and is also passed to the
    // input guards of the field.
    bool isLength;
    // Decides only the formatting. It must agree with the helper that knows the field: true where
    // globalMiscInt returns a pointer, false where globalMiscReal does.
    bool isInt;
    // The limits matter only when showMiscField is asked to clamp. What a user may enter is
    // decided by the rule found through key, not by these two numbers. For count fields they are
    // cast to int, so they must fit one.
    double showMin;
    double showMax;
    const char* clampName; // "INVALID <name> = ..."
};

// Rows are looked up by MiscField value, so their order is fixed: row 4 is clipNear, which is also
// case 4 of globalMiscReal. Moving a row without moving the enum value and the case would show or
// store one option under another's field.
const GlobalMiscFieldLimits globalMiscFields[] = {
    {"misc2DRanClipNearTextField", "defaultRangeClippingNear", false, true, 0, 65535,
     "Miscellaneous->2-D Scan->Range Clipping->Near"},
    {"misc2DRanClipFarTextField", "defaultRangeClippingFar", false, true, 0, 65535,
     "Miscellaneous->2-D Scan->Range Clipping->Far"},
    {"misc2DIntClipLowTextField", "defaultIntensityClippingLow", false, true, 0, 65535,
     "Miscellaneous->2-D Scan->Intensity Clipping->Low"},
    {"misc2DIntClipHighTextField", "defaultIntensityClippingHigh", false, true, 0, 65535,
     "Miscellaneous->2-D Scan->Intensity Clipping->High"},
    {"misc3DClipNearTextField", "defaultClippingPlanesNear", true, false, 0.0001, 1e300,
     "Miscellaneous->3-D Model->Clipping Planes->Near"},
    {"misc3DClipFarTextField", "defaultClippingPlanesFar", true, false, 0.0001, 1e300,
     "Miscellaneous->3-D Model->Clipping Planes->Far"},
    {"misc3DFlySensTextField", "defaultFlyingSensitivity", false, false, 0.0001, 10000,
     "Miscellaneous->3-D Model->Flying Sensitivity"},
};

// Gives the address of a count option, so that callers can read and write through one pointer.
// Null means that the field is not a count; callers use that as their type test and then turn to
// globalMiscReal. g must not be null.
int* globalMiscInt(GlobalVariables* g, int field)
{
    switch (field) {
    case 0: return &g->defaultRangeClippingNear;
    case 1: return &g->defaultRangeClippingFar;
    case 2: return &g->defaultIntensityClippingLow;
    case 3: return &g->defaultIntensityClippingHigh;
    default: return nullptr;
    }
}

// The counterpart for fields 4 to 6. Callers dereference the result unchecked, which holds only
// because they have tried globalMiscInt first and because the two switches together cover every
// value below miscCount.
double* globalMiscReal(GlobalVariables* g, int field)
{
    switch (field) {
    case 4: return &g->defaultClippingPlanesNear;
    case 5: return &g->defaultClippingPlanesFar;
    case 6: return &g->defaultFlyingSensitivity;
    default: return nullptr;
    }
}

// Turns an option value into field text. Counts come out as plain integers, and a flying
// sensitivity of 0.02 becomes "0.0200". For real values the short text is only a candidate:
// readableNumberText gets the number along with it and has the last word.
QString globalMiscFormat(int field, double value)
{
    const GlobalMiscFieldLimits& limits = globalMiscFields[field];
    if (limits.isInt)
        return QString::number(static_cast<int>(value));
    // Four decimals as the window shows its numbers, where they read back
    // as the same number; else the text that does (1e-30, not 0.0000).
    std::string text;
    if (limits.isLength) {
        text = formatLength(value, false);
    } else {
        // Ample for values in the shown range, as 10000 gives "10000.0000". A far larger number is
        // cut off by snprintf rather than written past the buffer.
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.4f", value);
        text = shown;
    }
    return QString::fromStdString(readableNumberText(text, value, limits.isLength, currentNumberGuardSettings()));
}

} // namespace

GlobalOptionsPopUp::GlobalOptionsPopUp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GlobalOptionsPopUp"));
    setModal(false);
    resize(625, 725);

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setMinimumSize(430, 570);
    pathTab = new GlobalOptionsPathTab(tabWidget, "globalOptionsPathTab1");
    maskTab = new GlobalOptionsMaskTab(tabWidget, "globalOptionsMaskTab1");
    // The tabs must be added in the order of the Page enum. defaultsButton and showPathsPage treat
    // the tab index as a Page, so a tab inserted in between would make them act on the wrong page.
    tabWidget->addTab(pathTab, tr("Paths"));
    tabWidget->addTab(maskTab, tr("Masks on View"));
    tabWidget->addTab(buildHistoryTab(), tr("History"));
    tabWidget->addTab(buildMiscellaneousTab(), tr("Miscellaneous"));

    saveButtn = new QPushButton(tr("Save to Disk"), this);
    saveButtn->setObjectName(QStringLiteral("saveButtn"));
    saveButtn->setToolTip(tr("Click to save ALL global options to disk."));
    // Stays disabled until refreshCaption finds unsaved changes.
    saveButtn->setEnabled(false);
    defaultsButtn = new QPushButton(tr("Restore Defaults"), this);
    defaultsButtn->setObjectName(QStringLiteral("defaultsButtn"));
    defaultsButtn->setToolTip(tr("Click to restore all option defaults."));
    closeButtn = new QPushButton(tr("Close"), this);
    closeButtn->setObjectName(QStringLiteral("closeButtn"));
    closeButtn->setToolTip(tr("Click to close dialog."));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in a text field
    // would then press one of them. Here Return has to apply the field instead.
    for (QPushButton* b : {saveButtn, defaultsButtn, closeButtn})
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabWidget, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveButtn);
    buttons->addWidget(defaultsButtn);
    buttons->addStretch();
    buttons->addWidget(closeButtn);
    layout->addLayout(buttons);

    // Connected after the pages are added, so building the tabs does not call the slot.
    connect(tabWidget, &QTabWidget::currentChanged, this, &GlobalOptionsPopUp::changedTabPage);
    connect(defaultsButtn, &QPushButton::clicked, this, &GlobalOptionsPopUp::defaultsButton);
    connect(saveButtn, &QPushButton::pressed, this, &GlobalOptionsPopUp::saveButton);
    // Rejecting a QDialog hides it without deleting it. The window keeps its state for the next
    // showing, and hideEvent gets its chance to apply a half-finished field.
    connect(closeButtn, &QPushButton::pressed, this, &QDialog::reject);

    // The chain names widgets made by the two build methods, so it has to come after them. Each
    // call places its second widget directly after its first.
    setTabOrder(tabWidget, saveButtn);
    setTabOrder(saveButtn, defaultsButtn);
    setTabOrder(defaultsButtn, hisStoreSizeComboBox);
    setTabOrder(hisStoreSizeComboBox, hisBackUpComboBox);
    setTabOrder(hisBackUpComboBox, hisBackUpBrowseButtn);
    setTabOrder(hisBackUpBrowseButtn, hisBackUpDirectory);
    QWidget* previous = hisBackUpDirectory;
    for (MiscField f : {rangeNear, rangeFar, intensityLow, intensityHigh, clipNear, clipFar, flying}) {
        setTabOrder(previous, miscEdits[f]);
        previous = miscEdits[f];
    }
    // There is no options object yet, so this sets the bare title and leaves the save button
    // alone.
    refreshCaption();
}

QWidget* GlobalOptionsPopUp::buildHistoryTab()
{
    auto* page = new QWidget;
    QFont italic = font();
    italic.setItalic(true);

    auto* storage = new QGroupBox(tr("History Storage"), page);
    storage->setToolTip(tr("The maximum number of operations recallable by the \"Undo\" button."));
    hisStoreSizeComboBox = new QComboBox(storage);
    hisStoreSizeComboBox->setObjectName(QStringLiteral("hisStoreSizeComboBox"));
    hisStoreSizeComboBox->setFont(italic);
    // Item positions are indexes into historySizes; the texts themselves are never parsed.
    hisStoreSizeComboBox->addItems({tr("[No history]"), tr("10 operations"), tr("20 operations"),
                                    tr("30 operations"), tr("40 operations"), tr("50 operations")});
    auto* storageLayout = new QHBoxLayout(storage);
    storageLayout->addWidget(new QLabel(tr("History store size"), storage));
    storageLayout->addWidget(hisStoreSizeComboBox);
    storageLayout->addStretch();

    auto* backup = new QGroupBox(tr("Back-up"), page);
    hisBackUpComboBox = new QComboBox(backup);
    hisBackUpComboBox->setObjectName(QStringLiteral("hisBackUpComboBox"));
    hisBackUpComboBox->setFont(italic);
    // Item positions are indexes into backupIntervals.
    hisBackUpComboBox->addItems({tr("[No back-ups]"), tr("5 operations"), tr("10 operations"), tr("20 operations"),
                                 tr("30 operations"), tr("50 operations")});
    auto* everyLabel = new QLabel(tr("Back-up every"), backup);
    const QString backupTip = tr("The number of operations to be performed between each back-up.");
    everyLabel->setToolTip(backupTip);
    hisBackUpComboBox->setToolTip(backupTip);
    hisBackUpBrowseButtn = new QPushButton(tr("Browse ..."), backup);
    hisBackUpBrowseButtn->setObjectName(QStringLiteral("hisBackUpBrowseButtn"));
    hisBackUpBrowseButtn->setToolTip(tr("Select a back-up directory."));
    hisBackUpBrowseButtn->setAutoDefault(false);
    auto* directoryGroup = new QGroupBox(tr("Back-up Directory"), backup);
    directoryGroup->setToolTip(tr("Back-up files are saved in this directory."));
    hisBackUpDirectory = new QLineEdit(directoryGroup);
    markTextInput(hisBackUpDirectory);
    hisBackUpDirectory->setObjectName(QStringLiteral("hisBackUpDirectory"));
    auto* directoryLayout = new QHBoxLayout(directoryGroup);
    directoryLayout->addWidget(hisBackUpDirectory);
    auto* backupLayout = new QGridLayout(backup);
    backupLayout->addWidget(everyLabel, 0, 0);
    backupLayout->addWidget(hisBackUpComboBox, 0, 1);
    backupLayout->addWidget(hisBackUpBrowseButtn, 0, 2);
    backupLayout->addWidget(directoryGroup, 1, 0, 1, 3);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(storage);
    layout->addWidget(backup);
    layout->addStretch();

    // QComboBox sends activated only for a choice made by the user. When populateHistory sets the
    // index, nothing is written back to the options.
    connect(hisStoreSizeComboBox, &QComboBox::activated, this, &GlobalOptionsPopUp::hisStoreSizeChange);
    connect(hisBackUpComboBox, &QComboBox::activated, this, &GlobalOptionsPopUp::hisBackUpChange);
    connect(hisBackUpBrowseButtn, &QPushButton::pressed, this, &GlobalOptionsPopUp::hisBackUpBrowseButton);
    // Return is what applies a typed directory. Text set by the program does not send this signal,
    // so the browse slot has to store its directory itself.
    connect(hisBackUpDirectory, &QLineEdit::returnPressed, this, &GlobalOptionsPopUp::hisBackUpDirectoryApply);
    return page;
}

QWidget* GlobalOptionsPopUp::buildMiscellaneousTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tab"));
    // Creates the edits in table order before any layout exists. They start as children of the
    // page and move to their group boxes when the layouts below take them in.
    for (int f = 0; f < miscCount; ++f) {
        miscEdits[f] = new QLineEdit(page);
        miscEdits[f]->setObjectName(QString::fromLatin1(globalMiscFields[f].objectName));
        guardNumberInput(miscEdits[f], globalMiscFields[f].isLength);
    }
    // The named members are second names for the same widgets, not further ones.
    misc2DRanClipNearTextField = miscEdits[rangeNear];
    misc2DRanClipFarTextField = miscEdits[rangeFar];
    misc2DIntClipLowTextField = miscEdits[intensityLow];
    misc2DIntClipHighTextField = miscEdits[intensityHigh];
    misc3DClipNearTextField = miscEdits[clipNear];
    misc3DClipFarTextField = miscEdits[clipFar];
    misc3DFlySensTextField = miscEdits[flying];
    // Starting texts, seen only until populateMiscellaneous replaces them. They are set before the
    // signals are connected, so no slot runs for them; the count fields start empty.
    misc3DFlySensTextField->setText(QStringLiteral("0.0200"));
    misc3DClipNearTextField->setText(QStringLiteral("0.0001"));
    misc3DClipFarTextField->setText(QStringLiteral("100.0000"));

    auto* model = new QGroupBox(tr("3-D Model Window Defaults"), page);
    model->setToolTip(tr("Default preferences when creating new models."));
    auto* flyingGroup = new QGroupBox(tr("Flying Sensitivity"), model);
    auto* flyingLayout = new QHBoxLayout(flyingGroup);
    flyingLayout->addWidget(misc3DFlySensTextField);
    auto* planes = new QGroupBox(tr("Clipping Planes"), model);
    misc3DClippingPlanesNearUnits = new QLabel(QStringLiteral("m"), planes);
    misc3DClippingPlanesNearUnits->setObjectName(QStringLiteral("misc3DClippingPlanesNearUnits"));
    misc3DClippingPlanesFarUnits = new QLabel(QStringLiteral("m"), planes);
    misc3DClippingPlanesFarUnits->setObjectName(QStringLiteral("misc3DClippingPlanesFarUnits"));
    auto* planesLayout = new QGridLayout(planes);
    planesLayout->addWidget(new QLabel(tr("Near"), planes), 0, 0);
    planesLayout->addWidget(misc3DClipNearTextField, 0, 1);
    planesLayout->addWidget(misc3DClippingPlanesNearUnits, 0, 2);
    planesLayout->addWidget(new QLabel(tr("Far"), planes), 1, 0);
    planesLayout->addWidget(misc3DClipFarTextField, 1, 1);
    planesLayout->addWidget(misc3DClippingPlanesFarUnits, 1, 2);
    auto* modelLayout = new QHBoxLayout(model);
    modelLayout->addWidget(flyingGroup);
    modelLayout->addWidget(planes);

    auto* scan = new QGroupBox(tr("2-D Scan Window Defaults"), page);
    scan->setToolTip(tr("Default preferences when loading up new scans."));
    // Builds a group of two labelled count fields, one per row. It captures the scan group by
    // value and reads miscEdits, so both must exist before it is made.
    auto makePair = [this, scan](const char* title, const char* first, MiscField a, const char* second, MiscField b) {
        auto* group = new QGroupBox(tr(title), scan);
        auto* grid = new QGridLayout(group);
        grid->addWidget(new QLabel(tr(first), group), 0, 0);
        grid->addWidget(miscEdits[a], 0, 1);
        grid->addWidget(new QLabel(tr("counts"), group), 0, 2);
        grid->addWidget(new QLabel(tr(second), group), 1, 0);
        grid->addWidget(miscEdits[b], 1, 1);
        grid->addWidget(new QLabel(tr("counts"), group), 1, 2);
        return group;
    };
    auto* scanLayout = new QHBoxLayout(scan);
    scanLayout->addWidget(makePair("Range Clipping", "Near", rangeNear, "Far", rangeFar));
    scanLayout->addWidget(makePair("Intensity Clipping", "Low", intensityLow, "High", intensityHigh));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(model);
    layout->addWidget(scan);
    layout->addStretch();

    applyWhenFinished(misc2DIntClipHighTextField, [this] { misc2DIntClipHighApply(); });
    // textChanged is also sent when the program sets a different text, so changeMiscField sees the
    // output of showMiscField as well as the user's typing.
    connect(misc2DIntClipHighTextField, &QLineEdit::textChanged, this, &GlobalOptionsPopUp::misc2DIntClipHighChange);
    applyWhenFinished(misc2DIntClipLowTextField, [this] { misc2DIntClipLowApply(); });
    connect(misc2DIntClipLowTextField, &QLineEdit::textChanged, this, &GlobalOptionsPopUp::misc2DIntClipLowChange);
    applyWhenFinished(misc2DRanClipFarTextField, [this] { misc2DRanClipFarApply(); });
    connect(misc2DRanClipFarTextField, &QLineEdit::textChanged, this, &GlobalOptionsPopUp::misc2DRanClipFarChange);
    applyWhenFinished(misc2DRanClipNearTextField, [this] { misc2DRanClipNearApply(); });
    connect(misc2DRanClipNearTextField, &QLineEdit::textChanged, this, &GlobalOptionsPopUp::misc2DRanClipNearChange);
    applyWhenFinished(misc3DClipFarTextField, [this] { misc3DClipFarApply(); });
    connect(misc3DClipFarTextField, &QLineEdit::textChanged, this, &GlobalOptionsPopUp::misc3DClipFarChange);
    applyWhenFinished(misc3DClipNearTextField, [this] { misc3DClipNearApply(); });
    connect(misc3DClipNearTextField, &QLineEdit::textChanged, this, &GlobalOptionsPopUp::misc3DClipNearChange);
    applyWhenFinished(misc3DFlySensTextField, [this] { misc3DFlyingApply(); });
    connect(misc3DFlySensTextField, &QLineEdit::textChanged, this, &GlobalOptionsPopUp::misc3DFlyingChange);
    // (A field is applied when it is finished, by Return or by leaving it
    // with Tab, a click elsewhere, a change of page or closing the window: a
    // number typed is taken, or refused with the field showing the value in
    // force again; never left showing a number that is not.)
    for (int f = 0; f < miscCount; ++f)
        miscLastGood[f] = miscEdits[f]->text();
    return page;
}

QLineEdit* GlobalOptionsPopUp::miscEdit(MiscField field) const
{
    return miscEdits[field];
}

// ---- options and filling ----

void GlobalOptionsPopUp::setGlobalVariables(GlobalVariables* globalOptions)
{
    // Keeps a plain pointer that this window never deletes, so the object must outlive the window.
    // Nothing is filled here; populate has to follow.
    options = globalOptions;
    pathTab->setGlobalVariables(globalOptions);
    maskTab->setGlobalVariables(globalOptions);
}

void GlobalOptionsPopUp::populate(GlobalVariables*)
{
    // The parameter is ignored: every page reads the options object given earlier to
    // setGlobalVariables.
    pathTab->populate();
    maskTab->populate();
    populateHistory();
    populateMiscellaneous();
}

void GlobalOptionsPopUp::populateHistory()
{
    if (!options)
        return;
    // Row 0 is the fallback, which is why the search starts at 1. A stored size of 30 selects row
    // 3, while a size missing from the table, such as 25, shows row 0 and leaves the option as it
    // is.
    int historyItem = 0;
    for (int i = 1; i < 6; ++i)
        if (options->defaultHistorySize == historySizes[i])
            historyItem = i;
    hisStoreSizeComboBox->setCurrentIndex(historyItem);
    int backupItem = 0;
    for (int i = 1; i < 6; ++i)
        if (options->defaultBackupSize == backupIntervals[i])
            backupItem = i;
    hisBackUpComboBox->setCurrentIndex(backupItem);
    // Decoded from the local 8-bit encoding, the reverse of the toLocal8Bit used when the field is
    // read, so a directory survives the round trip.
    hisBackUpDirectory->setText(QString::fromLocal8Bit(options->backupDirectory.c_str()));
}

QString GlobalOptionsPopUp::miscText(MiscField field) const
{
    if (int* i = globalMiscInt(options, field))
        return globalMiscFormat(field, *i);
    return globalMiscFormat(field, *globalMiscReal(options, field));
}

void GlobalOptionsPopUp::showMiscField(MiscField field, bool clamp)
{
    const GlobalMiscFieldLimits& limits = globalMiscFields[field];
    QLineEdit* edit = miscEdits[field];
    // Only the text is clamped: the option keeps its value until the user
    // applies the field.
    if (int* i = globalMiscInt(options, field)) {
        const int shown = clamp ? clampAndReport(*i, static_cast<int>(limits.showMin), static_cast<int>(limits.showMax),
                                                 limits.clampName)
                                : *i;
        // setText also clears the edit's modified flag. hideEvent relies on this: a field filled
        // by the program, even with a clamped text, is not applied when the window is hidden.
        edit->setText(globalMiscFormat(field, shown));
    } else {
        const double value = *globalMiscReal(options, field);
        // With clamping, a stored near plane of 0 would appear as the lower limit 0.0001 while the
        // option stays 0.
        const double shown = clamp ? clampAndReport(value, limits.showMin, limits.showMax, limits.clampName) : value;
        edit->setText(globalMiscFormat(field, shown));
    }
    // Read back from the edit after setText, since changeMiscField may already have run on the new
    // text. This becomes the text that the change guard works from.
    miscLastGood[field] = edit->text();
}

void GlobalOptionsPopUp::populateMiscellaneous()
{
    if (!options)
        return;
    // Clamps, unlike the calls made after an apply or a restore, because stored values may lie
    // outside the limits for showing. A count of 70000 is displayed as 65535.
    for (MiscField f : {rangeNear, rangeFar, intensityLow, intensityHigh, clipNear, clipFar, flying})
        showMiscField(f, true);
    updateUnitLabels();
}

void GlobalOptionsPopUp::updateUnitLabels()
{
    updateUnitsWidgets(misc3DClippingPlanesNearUnits);
    updateUnitsWidgets(misc3DClippingPlanesFarUnits);
}

void GlobalOptionsPopUp::refreshCaption()
{
    QString caption = tr("Global Options");
    // Without an options object nothing counts as modified, which lets the constructor call this
    // method early.
    const bool modified = options && options->hasUnsavedChanges();
    if (modified)
        caption += tr(" - Unsaved Changes");
    setWindowTitle(caption);
    // If HOME was not set the button is not touched at all, so it keeps the disabled state from
    // the constructor whatever the caption says.
    if (options && homeFromEnvironment)
        saveButtn->setEnabled(modified);
}

void GlobalOptionsPopUp::refreshSearchPathColours()
{
    pathTab->refreshSearchPathColours();
}

// ---- History tab ----

void GlobalOptionsPopUp::hisStoreSizeChange(int index)
{
    // A combo box uses -1 for no selection, and 5 is the last index of historySizes. The test
    // keeps the lookups below inside the table.
    if (!options || index < 0 || index > 5)
        return;
    // Two writes are needed: the member is what the running program reads, and the document entry
    // is what marks the change as unsaved. Row 3 stores 30 in both.
    options->defaultHistorySize = historySizes[index];
    options->setOptionInt("History", "defaultHistorySize", historySizes[index]);
    refreshCaption();
}

void GlobalOptionsPopUp::hisBackUpChange(int index)
{
    if (!options || index < 0 || index > 5)
        return;
    // Row 3 stores 20 here. As with the history size, the member and the document entry must stay
    // equal.
    options->defaultBackupSize = backupIntervals[index];
    options->setOptionInt("History", "defaultBackupSize", backupIntervals[index]);
    refreshCaption();
}

void GlobalOptionsPopUp::hisBackUpBrowseButton()
{
    if (!options)
        return;
    // A cancelled chooser keeps the directory the user had.
    const std::optional<std::string> chosen = chooseDirectory(
        this, "dirBrowser", "Back-up Directory", hisBackUpDirectory->text().toLocal8Bit().toStdString());
    if (!chosen)
        return;
    // Directories picked here are stored with forward slashes, whatever separators the chooser
    // returned.
    std::string directory = orv::platform::toForwardSlashes(*chosen);
    // Drops one trailing slash, so "/data/backup/" becomes "/data/backup". The length test keeps
    // the root "/" from turning into an empty string.
    if (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    hisBackUpDirectory->setText(QString::fromLocal8Bit(directory.c_str()));
    options->backupDirectory = directory;
    options->setBackupDirectory("backupDirectory", directory);
    refreshCaption();
}

void GlobalOptionsPopUp::hisBackUpDirectoryApply()
{
    if (!options)
        return;
    // Into the options document as well, so that "Save to Disk" offers
    // itself and the edit is not lost at exit.
    options->backupDirectory = hisBackUpDirectory->text().toLocal8Bit().toStdString();
    options->setBackupDirectory("backupDirectory", options->backupDirectory);
    refreshCaption();
}

void GlobalOptionsPopUp::restoreHistoryDefaults()
{
    if (!options)
        return;
    // The reset comes first, because the three calls after it copy the members' new values into
    // the document. The caption is left to defaultsButton, which refreshes it once at the end.
    options->resetHistoryDefaults();
    options->setOptionInt("History", "defaultHistorySize", options->defaultHistorySize);
    options->setOptionInt("History", "defaultBackupSize", options->defaultBackupSize);
    options->setBackupDirectory("backupDirectory", options->backupDirectory);
    populateHistory();
}

// ---- Miscellaneous tab ----

void GlobalOptionsPopUp::applyMiscField(MiscField field)
{
    if (!options)
        return;
    const GlobalMiscFieldLimits& limits = globalMiscFields[field];
    // Filled in by applyNumberField, whose result 0 means that the text was accepted. With any
    // other result the value is not used, and the last line of the method puts the option's own
    // value back in the field.
    double value = 0;
    // Exact limits: the slack that other fields allow would let a negative
    // clipping count or a negative clipping plane through; a count takes no
    // fraction. A value refused is said, and the field shows the option's
    // value again.
    if (applyNumberField(miscEdits[field], *optionFieldRule(limits.key), &value) == 0) {
        // The near clipping plane lies before the far one: a near plane
        // beyond it would show nothing.
        const bool nearBeyondFar = (field == clipNear && value >= options->defaultClippingPlanesFar)
            || (field == clipFar && value <= options->defaultClippingPlanesNear);
        // Equal planes are refused too. With near at 0.0001 and far at 100, a near plane of 100 or
        // 200 is turned down and 99.5 is taken. To move the pair to 200 and 500, the far plane
        // therefore has to be entered first.
        if (nearBeyondFar) {
            const bool isNear = field == clipNear;
            const double other = isNear ? options->defaultClippingPlanesFar : options->defaultClippingPlanesNear;
            // The message quotes the text the user typed, so it must be put together before
            // showMiscField overwrites the field.
            const std::string said = std::string(isNear ? "The near clipping plane must be nearer than the far one ("
                                                        : "The far clipping plane must be farther than the near one (")
                + formatLengthString(other, true) + "): " + miscEdits[field]->text().toStdString() + " was not taken.";
            ServicesTrace::bell();
            showStatusMessage(said.c_str());
            showMiscField(field, false);
            return;
        }
        // A non-null pointer marks a count. The cast loses nothing, since the field's rule admits
        // whole numbers only.
        if (int* i = globalMiscInt(options, field)) {
            *i = static_cast<int>(value);
            options->setOptionInt("Miscellaneous", limits.key, *i);
        } else {
            *globalMiscReal(options, field) = value;
            // The number is stored exactly as parsed. The field may show it in another form, but
            // the option is not rounded to the displayed text.
            options->setOptionReal("Miscellaneous", limits.key, value);
        }
        refreshCaption();
    }
    // Runs after acceptance and refusal alike. It rewrites the text in its standard form and
    // clears the modified flag, so the same entry is not applied a second time when the window is
    // hidden.
    showMiscField(field, false);
}

void GlobalOptionsPopUp::hideEvent(QHideEvent* event)
{
    // A field the window is hidden with, typed and not yet applied (the
    // window closed from the program, without its focus moving): applied
    // now, or said, so that the window shows only values in force when it
    // is shown again.
    if (options)
        for (int f = 0; f < miscCount; ++f)
            if (miscEdits[f]->isModified())
                applyMiscField(static_cast<MiscField>(f));
    // The base class is called last, after pending fields have been dealt with.
    QDialog::hideEvent(event);
}

void GlobalOptionsPopUp::changeMiscField(MiscField field)
{
    // Runs on every text change. The guard gets the address of the last good text, so that it can
    // both consult and update it for this one field.
    numberInputChangeGuard(miscEdits[field], &miscLastGood[field], globalMiscFields[field].isLength);
}

void GlobalOptionsPopUp::restoreMiscellaneousDefaults()
{
    if (!options)
        return;
    // Sets the members first; writeOptionsToDocument then carries them into the document. In the
    // opposite order the document would keep the old values.
    options->applyDefaults();
    options->writeOptionsToDocument();
    for (MiscField f : {rangeNear, rangeFar, intensityLow, intensityHigh, clipNear, clipFar, flying})
        showMiscField(f, false);
    // Called after the options and the fields hold the restored values, since the defaults may
    // bring a different length unit into force.
    unitsInForceChanged();
}

void GlobalOptionsPopUp::misc2DIntClipHighApply() { applyMiscField(intensityHigh); }
void GlobalOptionsPopUp::misc2DIntClipHighChange(const QString&) { changeMiscField(intensityHigh); }
void GlobalOptionsPopUp::misc2DIntClipLowApply() { applyMiscField(intensityLow); }
void GlobalOptionsPopUp::misc2DIntClipLowChange(const QString&) { changeMiscField(intensityLow); }
void GlobalOptionsPopUp::misc2DRanClipFarApply() { applyMiscField(rangeFar); }
void GlobalOptionsPopUp::misc2DRanClipFarChange(const QString&) { changeMiscField(rangeFar); }
void GlobalOptionsPopUp::misc2DRanClipNearApply() { applyMiscField(rangeNear); }
void GlobalOptionsPopUp::misc2DRanClipNearChange(const QString&) { changeMiscField(rangeNear); }
void GlobalOptionsPopUp::misc3DClipFarApply() { applyMiscField(clipFar); }
void GlobalOptionsPopUp::misc3DClipFarChange(const QString&) { changeMiscField(clipFar); }
void GlobalOptionsPopUp::misc3DClipNearApply() { applyMiscField(clipNear); }
void GlobalOptionsPopUp::misc3DClipNearChange(const QString&) { changeMiscField(clipNear); }
void GlobalOptionsPopUp::misc3DFlyingApply() { applyMiscField(flying); }
void GlobalOptionsPopUp::misc3DFlyingChange(const QString&) { changeMiscField(flying); }

// ---- buttons ----

void GlobalOptionsPopUp::changedTabPage(int)
{
}

void GlobalOptionsPopUp::saveButton()
{
    if (!options)
        return;
    // Must be paired with the restoreOverrideCursor at the end. Qt stacks override cursors, so a
    // return added in between would leave the busy cursor on.
    setBusyCursor();
    options->writeAllOptions();
    // Asks the options object again instead of assuming that the write succeeded, so the caption
    // and the button follow its actual state.
    refreshCaption();
    QApplication::restoreOverrideCursor();
}

void GlobalOptionsPopUp::defaultsButton()
{
    if (!options)
        return;
    // Any answer other than 1 counts as a refusal and leaves everything untouched.
    if (showMessage("This will restore all variables to their default values and delete all search path "
                    "entries.<li>Do you wish to proceed?",
                    MessageQuestionAlt)
        != 1)
        return;
    // Only the branch of the page in front runs, which is why the tab order has to match the Page
    // enum.
    switch (tabWidget->currentIndex()) {
    case pathsPage:
        options->resetFileTypes();
        clearFileLocatorCaches();
        options->applyDefaults();
        // The defaults go into the options document too, so that they are
        // offered for saving rather than lost at exit.
        options->writeOptionsToDocument();
        // Refilled after the options have changed, so the list shows the restored state; the edit
        // item is cleared after that.
        pathTab->populate();
        pathTab->clearEditItem();
        break;
    case masksPage:
        options->resetMaskOptions();
        maskTab->populate();
        break;
    case historyPage:
        restoreHistoryDefaults();
        break;
    case miscellaneousPage:
        restoreMiscellaneousDefaults();
        break;
    default:
        break;
    }
    // One refresh serves all branches, as the history and miscellaneous restores do not update the
    // caption themselves.
    refreshCaption();
}

// ---- prompt functions ----

int globalVariablesPromptBox(GlobalVariables* globalOptions)
{
    // Created on demand. On later calls the argument goes unused: the window keeps the options
    // object and the contents it already has.
    if (!globalOptionsSingleton) {
        globalOptionsSingleton = new GlobalOptionsPopUp(getMainWindow());
        // This order is required: populate finds no values before the options are set, and the
        // caption depends on them as well.
        globalOptionsSingleton->setGlobalVariables(globalOptions);
        globalOptionsSingleton->populate(globalOptions);
        globalOptionsSingleton->refreshCaption();
    }
    globalOptionsSingleton->show();
    // show does nothing for a window that is already visible, so raise brings it to the front when
    // it lies behind others.
    globalOptionsSingleton->raise();
    return 0;
}

void hideGlobalVariablesPromptBox()
{
    if (globalOptionsSingleton)
        globalOptionsSingleton->hide();
}

void refreshGlobalOptionsCaption()
{
    if (globalOptionsSingleton)
        globalOptionsSingleton->refreshCaption();
}

GlobalOptionsPopUp* globalOptionsWindow()
{
    // Also null once the main window has been destroyed, so callers should test the result and not
    // keep it.
    return globalOptionsSingleton.data();
}

// ---- what the file locator asks of the window ----

namespace {

// Lets the file locator drive the window through an interface instead of depending on the dialog
// class. It holds no state: each call looks at the singleton anew, and the page requests do
// nothing while no window exists.
class GlobalOptionsWindowUi : public GlobalOptionsUi {
public:
    bool exists() const override { return !globalOptionsSingleton.isNull(); }
    int promptBox(GlobalVariables* globalOptions) override { return globalVariablesPromptBox(globalOptions); }
    void hide() override { hideGlobalVariablesPromptBox(); }
    // Only recolours the entries already listed; rebuildPathsPage is the call that fills the page
    // again from the options.
    void refreshPathsPage() override
    {
        if (globalOptionsSingleton)
            globalOptionsSingleton->refreshSearchPathColours();
    }
    void rebuildPathsPage() override
    {
        if (globalOptionsSingleton)
            globalOptionsSingleton->pathTab->populate();
    }
    void rebuildMasksPage() override
    {
        if (globalOptionsSingleton)
            globalOptionsSingleton->maskTab->populate();
    }
    // Switches the tab but neither creates nor shows the window. Before the first promptBox call
    // it has no effect.
    void showPathsPage() override
    {
        if (globalOptionsSingleton)
            globalOptionsSingleton->tabWidget->setCurrentIndex(GlobalOptionsPopUp::pathsPage);
    }
    void refreshCaption() override { refreshGlobalOptionsCaption(); }
    void showMissingFilePopUp(const char* fileName) override { missingFilePromptBox(fileName, true); }
};

} // namespace

GlobalOptionsUi& globalOptionsWindowUi()
{
    // Constructed on the first call and kept until the program exits, so the returned reference
    // can be stored.
    static GlobalOptionsWindowUi ui;
    return ui;
}
