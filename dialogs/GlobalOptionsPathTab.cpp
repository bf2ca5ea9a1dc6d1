/*
 * Shows the global options as a three-column tree and writes accepted changes back to the options
 * object. One static table ties each miscellaneous label to its kind, option key and the member
 * holding its value, and building, typing and toggling all look rows up there. A click opens a
 * path or number row for editing; the committed text reaches slotPathChanged, which stores a path
 * or hands the row to the number rules, while a double click toggles, cycles or opens the font
 * dialog. editRow, oldPath and settingText carry the state between these steps. setGlobalVariables
 * has to come before populate, which otherwise leaves the tree empty.
 */
#include "dialogs/GlobalOptionsPathTab.h"

#include "dialogs/DirectoryChooser.h"
#include "dialogs/GlobalOptionsPopUp.h"
#include "platform/Paths.h"
#include "scanfiles/FontDescription.h"
#include "services/FontChooser.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberCellDelegate.h"
#include "services/numbers/NumberField.h"
#include "services/numbers/OptionFieldRules.h"
#include "services/ServicesTrace.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// How a miscellaneous row is shown and changed.
enum class PathRowKind {
    font,       // double click: font dialog
    intEdit,    // click: an integer
    zoomEdit,   // click: a zoom of 1, 2, 4, 8, 16 or 32
    sizeEdit,   // click: width, one character, height
    realEdit,   // click: a real
    yesNoInt,   // double click: toggles an int 0/1
    yesNoFlag,  // double click: toggles a flag
    storeIn,    // double click: database or text file
    units,      // double click: cycles the length units
    flightMode, // double click: wheel or classic
    // double click: Cartesian or northing, easting, elevation
    coordinates,
    // double click or context menu: world or local frame
    objectFrame,
};

// One entry of the row table. Only the member pointers that the kind uses are set and the others
// are null, and the readers dereference them without a check. So a realEdit row needs realField, a
// yesNoFlag row flagField, a sizeEdit row both int members and key2, and the font row none; the
// remaining kinds use intField.
struct PathTabRow {
    const char* label;
    PathRowKind kind;
    const char* key;
    const char* key2; // the height of a size
    int GlobalVariables::*intField;
    int GlobalVariables::*intField2;
    double GlobalVariables::*realField;
    // Also decides where a toggle is stored: non-null sends the new value to this bool, null to
    // intField.
    bool GlobalVariables::*flagField;
};

// Installed by the program's start-up; null until then.
AnnotationStoreSwitch storeSwitch = nullptr;

using G = GlobalVariables;
// Table order is the order on screen. The label is the lookup key, so it has to be unique, and
// slotRMB compares with "Object Info Frame" literally, so renaming that row here alone would lose
// its menu.
const PathTabRow pathTabRows[] = {
    {"Annotation Font", PathRowKind::font, "AnnotationFontFamily", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"3D Point Size", PathRowKind::intEdit, "GlobalPointSize", nullptr, &G::globalPointSize, nullptr, nullptr,
     nullptr},
    {"Status Message Font Size", PathRowKind::intEdit, "StatusAreaFontSize", nullptr, &G::statusAreaFontSize,
     nullptr, nullptr, nullptr},
    {"Save Passwords", PathRowKind::yesNoInt, "SavePasswords", nullptr, &G::savePasswords, nullptr, nullptr,
     nullptr},
    {"Show Co-ordinate Axes", PathRowKind::yesNoInt, "DefaultShowCoordAxes", nullptr, &G::defaultShowCoordAxes,
     nullptr, nullptr, nullptr},
    {"Default Bubble Zoom", PathRowKind::zoomEdit, "DefaultBubbleZoom", nullptr, &G::defaultBubbleZoom, nullptr,
     nullptr, nullptr},
    {"Default Bubble Size (width x height)", PathRowKind::sizeEdit, "DefaultBubbleSizeX", "DefaultBubbleSizeY",
     &G::defaultBubbleSizeX, &G::defaultBubbleSizeY, nullptr, nullptr},
    {"Default 2D Window Zoom", PathRowKind::zoomEdit, "Default2DWindowZoom", nullptr, &G::default2DWindowZoom,
     nullptr, nullptr, nullptr},
    {"Default 2D Window Size (width x height)", PathRowKind::sizeEdit, "Default2DWindowSizeX",
     "Default2DWindowSizeY", &G::default2DWindowSizeX, &G::default2DWindowSizeY, nullptr, nullptr},
    {"Default 3D Window Size (width x height)", PathRowKind::sizeEdit, "DefaultWindowSizeX", "DefaultWindowSizeY",
     &G::defaultWindowSizeX, &G::defaultWindowSizeY, nullptr, nullptr},
    {"Store Model Reports in ", PathRowKind::storeIn, "ModelReportsInDatabase", nullptr, &G::modelReportsInDatabase,
     nullptr, nullptr, nullptr},
    {"Store Annotations in ", PathRowKind::storeIn, "AnnotationsInDatabase", nullptr, &G::annotationsInDatabase,
     nullptr, nullptr, nullptr},
    {"Export As Designed", PathRowKind::yesNoFlag, "ExportAsDesigned", nullptr, nullptr, nullptr, nullptr,
     &G::exportAsDesigned},
    {"Draw Object Connectors", PathRowKind::yesNoFlag, "DrawObjectConnectors", nullptr, nullptr, nullptr, nullptr,
     &G::drawObjectConnectors},
    {"Use Target Normals For Predictions", PathRowKind::yesNoFlag, "UseTargetNormalsForPredictions", nullptr,
     nullptr, nullptr, nullptr, &G::useTargetNormalsForPredictions},
    {"Default Units", PathRowKind::units, "defaultIOUnits", nullptr, &G::defaultIOUnits, nullptr, nullptr, nullptr},
    {"Decimal Places", PathRowKind::intEdit, "DecimalPlaces", nullptr, &G::decimalPlaces, nullptr, nullptr, nullptr},
    {"Flight Mode", PathRowKind::flightMode, "FlightMode", nullptr, &G::flightMode, nullptr, nullptr, nullptr},
    {"Useful Range", PathRowKind::realEdit, "UsefulRange", nullptr, nullptr, nullptr, &G::usefulRange, nullptr},
    {"Co-ordinate System", PathRowKind::coordinates, "CoordinateSystem", nullptr, &G::coordinateSystem, nullptr,
     nullptr, nullptr},
    {"Object Info Frame", PathRowKind::objectFrame, "ObjectInfoInWorldCoords", nullptr, &G::objectInfoInWorldCoords,
     nullptr, nullptr, nullptr},
    {"Size of Scan Sites in Plan", PathRowKind::realEdit, "SizeOfScanSitesInPlan", nullptr, nullptr, nullptr,
     &G::sizeOfScanSitesInPlan, nullptr},
    {"Flat Target Size", PathRowKind::realEdit, "FlatTargetSize", nullptr, nullptr, nullptr, &G::flatTargetSize,
     nullptr},
    {"Sphere Target Diameter", PathRowKind::realEdit, "SphereTargetSize", nullptr, nullptr, nullptr,
     &G::sphereTargetSize, nullptr},
};

// Matches the whole label exactly, trailing space included: "Store Annotations in " is found, the
// same text without the space is not. Rows outside the table, such as "path" or "Search path",
// give null.
const PathTabRow* pathTabRowOf(const QString& label)
{
    for (const PathTabRow& row : pathTabRows)
        if (label == QLatin1String(row.label))
            return &row;
    return nullptr;
}

// These kinds open an editor on a single click; the others change on a double click. The click
// handler, the delegate and the storing step all ask here, so a kind added to this list also needs
// its value handled in applyMiscellaneousEdit.
bool pathTabEditable(PathRowKind kind)
{
    return kind == PathRowKind::intEdit || kind == PathRowKind::zoomEdit || kind == PathRowKind::sizeEdit
           || kind == PathRowKind::realEdit;
}

// A stored value outside 0 to 2 shows as "Uninitialised", and a double click leaves such a value
// alone.
const char* unitsText(int units)
{
    switch (units) {
    case 0: return "Metres";
    case 1: return "Feet and Inches (Decimals)";
    case 2: return "Feet and Inches (Fractions)";
    default: return "Uninitialised";
    }
}

// The shortest text that gives the value back, with the decimal separator
// of the user's locale and none between thousands: what the row shows its
// guard reads back as the same number (six digits would make another).
QString generalForm(double value)
{
    // Under a locale with a decimal comma "0.25" becomes "0,25"; with a point the text stays as it
    // is.
    QString text = plainNumberText(value);
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// What an in-place row takes: its option's rule (a size above 0, a count
// from where it means something, each finite), the one the options file is
// read by too, so that neither the options nor the file saved from them ever
// hold nan, a negative size or a number made of what was left of a typed one.
NumberCell pathTabCell(const PathTabRow& row)
{
    // A key without a rule of its own falls back to a count rule. Its name may stay blank at this
    // point because the next line sets the name in both cases.
    NumberFieldRule rule = optionFieldRule(row.key).value_or(countFieldRule(std::string(), 16));
    // trimmed() takes off the trailing space that some labels carry.
    rule.name = QString::fromLatin1(row.label).trimmed().toStdString();
    // True only for a size row, whose text holds two numbers: "640x480" is read as 640 and 480.
    return {rule, row.kind == PathRowKind::sizeEdit};
}

// The options keep a font's weight on the older scale of 0 to 99 (50
// normal, 75 bold). Each named weight of today's scale stands for one value
// of it; a weight between two takes the nearer, the lighter on a tie.
constexpr int olderFontWeights[] = {0, 12, 25, 50, 57, 63, 75, 81, 87};
// Entry i belongs to entry i of olderFontWeights. Both conversions find an index in one array and
// use it in the other, so the two must keep the same length and order.
constexpr QFont::Weight namedFontWeights[] = {QFont::Thin, QFont::ExtraLight, QFont::Light,
    QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold, QFont::ExtraBold, QFont::Black};

// Linear search for the nearest older weight. For 60 both 57 and 63 are 3 away; the strict
// comparison keeps the earlier one, so the result is Medium. Values past either end take the end:
// 99 gives Black.
QFont::Weight fontWeightOfOlder(int older)
{
    int best = 0;
    for (int i = 1; i < int(std::size(olderFontWeights)); ++i)
        if (std::abs(olderFontWeights[i] - older) < std::abs(olderFontWeights[best] - older))
            best = i;
    return namedFontWeights[best];
}

// The reverse search, over the named weights. A named weight survives the trip both ways (75 gives
// Bold, Bold gives 75), but an older value in between does not: 60 is read as Medium and would be
// stored as 57 once the font dialog is accepted.
int olderFontWeightOf(int weight)
{
    int best = 0;
    for (int i = 1; i < int(std::size(namedFontWeights)); ++i)
        if (std::abs(int(namedFontWeights[i]) - weight) < std::abs(int(namedFontWeights[best]) - weight))
            best = i;
    return olderFontWeights[best];
}

// Builds the font from its four stored parts. The same result gives the row its text and the font
// dialog its starting choice, so the two agree.
QFont annotationFontOf(const GlobalVariables& g)
{
    QFont font(QString::fromStdString(g.annotationFontFamily), g.annotationFontSize);
    font.setWeight(fontWeightOfOlder(g.annotationFontWeight));
    font.setItalic(g.annotationFontItalic > 0);
    return font;
}

// The value text of a row as a build shows it.
QString pathTabValueText(const PathTabRow& row, GlobalVariables& g)
{
    // Each kind has its case and there is no default, so a compiler that warns about unhandled
    // enum values can point here when a kind is added. The return after the switch is reached only
    // by a value outside the enum.
    switch (row.kind) {
    case PathRowKind::font:
        return QString::fromStdString(fontDescription(annotationFontOf(g)));
    case PathRowKind::intEdit:
    case PathRowKind::zoomEdit:
        return QString::number(g.*row.intField);
    case PathRowKind::sizeEdit:
        return QStringLiteral("%1x%2").arg(g.*row.intField).arg(g.*row.intField2);
    case PathRowKind::realEdit:
        return generalForm(g.*row.realField);
    case PathRowKind::yesNoInt:
        return QLatin1String(g.*row.intField ? "Yes" : "No");
    case PathRowKind::yesNoFlag:
        return QLatin1String(g.*row.flagField ? "Yes" : "No");
    case PathRowKind::storeIn:
        return QLatin1String(g.*row.intField ? "Database" : " Text File");
    case PathRowKind::units:
        return QLatin1String(unitsText(g.*row.intField));
    case PathRowKind::flightMode:
        return QLatin1String(g.*row.intField ? "Wheel" : "Classic");
    case PathRowKind::coordinates:
        return QLatin1String(g.*row.intField ? "(Northing, Easting, Elevation)" : "Cartesian (X, Y, Z)");
    // Only exactly 1 shows as World, whereas the other two-way int rows treat any non-zero value
    // as on.
    case PathRowKind::objectFrame:
        return QLatin1String(g.*row.intField == 1 ? "World" : "Local");
    }
    return QString();
}

// The browse image: a raised button face with three dots.
QPixmap makeBrowseImage()
{
    // A QPixmap needs a running QGuiApplication, so the picture is drawn when the tab is
    // constructed and not as a static object.
    QPixmap picture(20, 20);
    picture.fill(QColor(212, 208, 200));
    QPainter painter(&picture);
    // White along the top and left, then grey and black along the right and bottom, makes the face
    // look raised.
    painter.setPen(Qt::white);
    painter.drawLine(0, 0, 18, 0);
    painter.drawLine(0, 0, 0, 18);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(1, 18, 18, 18);
    painter.drawLine(18, 1, 18, 18);
    painter.setPen(Qt::black);
    painter.drawLine(0, 19, 19, 19);
    painter.drawLine(19, 0, 19, 19);
    painter.fillRect(5, 12, 2, 2, Qt::black);
    painter.fillRect(9, 12, 2, 2, Qt::black);
    painter.fillRect(13, 12, 2, 2, Qt::black);
    return picture;
}

} // namespace

// ---- rows ----

OptionsListItem::OptionsListItem(QTreeWidget* list, const QString& label, int highlight)
    : QTreeWidgetItem(list, QStringList{label})
{
    // The base constructor has already put this row into the list, so the colour change raises
    // itemChanged; populate creates such rows with settingText set.
    setHighlight(highlight);
}

// The parent is not handed to the base class, which would append the row at the end;
// insertChild(0) puts it on top instead. With a null parent the row belongs to no tree and the
// caller owns it.
OptionsListItem::OptionsListItem(QTreeWidgetItem* parent, const QString& label, int highlight)
    : QTreeWidgetItem(QStringList{label})
{
    // Done while the row is still outside any tree, so no itemChanged goes out for it.
    setHighlight(highlight);
    // A new row shows first among its siblings.
    if (parent)
        parent->insertChild(0, this);
}

OptionsListItem::OptionsListItem(QTreeWidgetItem* parent, const QString& label, const QString& value, int highlight)
    : QTreeWidgetItem(QStringList{label, value})
{
    setHighlight(highlight);
    if (parent)
        parent->insertChild(0, this);
}

// Any non-zero value counts as 1. On a row already in the tree the new colour raises itemChanged
// for the value column, just as a typed value does, so callers there set settingText first.
void OptionsListItem::setHighlight(int on)
{
    highlightOn = on ? 1 : 0;
    setForeground(1, QBrush(highlightOn ? QColor(Qt::blue) : QColor(Qt::darkGreen)));
}

// ---- tab ----

GlobalOptionsPathTab::GlobalOptionsPathTab(QWidget* parent, const char* name) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name ? name : "GlobalOptionsPathTab"));
    setFont(QFont(QStringLiteral("Helvetica"), 8));
    auto* group = new QGroupBox(this);
    listView = new QTreeWidget(group);
    listView->setObjectName(QStringLiteral("ListView"));
    listView->setColumnCount(3);
    listView->setHeaderLabels({tr("Item"), tr("Value"), QString()});
    listView->setSortingEnabled(false);
    // No mouse or key action opens an editor by itself; startEditing does it for the rows that
    // allow it.
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The rows a number is typed into are edited through the guard; a
    // path's row takes text.
    listView->setItemDelegate(new NumberCellDelegate(listView, [this](const QModelIndex& index) {
        return numberCellOf(listView->itemFromIndex(index), index.column());
    }));
    listView->setContextMenuPolicy(Qt::CustomContextMenu);
    // If the last section stretched, the browse image's column would fill the spare width instead
    // of keeping its 24 pixels.
    listView->header()->setStretchLastSection(false);
    listView->setColumnWidth(0, 240);
    listView->setColumnWidth(1, 260);
    listView->setColumnWidth(2, 24);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(listView);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    // The menus are children of the list and are deleted with it. Their actions carry no row, so
    // the slots work on searchPathRow or on the list's current item.
    searchPathMenu = new QMenu(listView);
    searchPathMenu->addAction(tr("Insert new path item"), this, &GlobalOptionsPathTab::slotInsertItem);
    pathEntryMenu = new QMenu(listView);
    pathEntryMenu->addAction(tr("Delete path item"), this, &GlobalOptionsPathTab::slotDeleteItem);
    frameMenu = new QMenu(listView);
    frameMenu->addAction(tr("World"), this, &GlobalOptionsPathTab::slotWorldCoords);
    frameMenu->addAction(tr("Local"), this, &GlobalOptionsPathTab::slotLocalCoords);
    browseImage = makeBrowseImage();

    // A double click also delivers a click, so slotClicked runs for it too. On a row that toggles,
    // that only ends an edit open elsewhere.
    connect(listView, &QTreeWidget::itemClicked, this, &GlobalOptionsPathTab::slotClicked);
    connect(listView, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { slotDoubleClicked(item); });
    connect(listView, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        slotRMB(listView->itemAt(pos), listView->viewport()->mapToGlobal(pos), listView->columnAt(pos.x()));
    });
    // itemChanged is raised by the tab's own writes as well, including flags, icons and colours;
    // itemTextChanged filters those out.
    connect(listView, &QTreeWidget::itemChanged, this, &GlobalOptionsPathTab::itemTextChanged);
}

// Keeps the pointer only: nothing is copied, the tab never deletes the object, and rows already
// shown stay as they are until populate runs.
void GlobalOptionsPathTab::setGlobalVariables(GlobalVariables* globalOptions)
{
    options = globalOptions;
}

// Walks the tree from top to bottom, parents before their children. "path" occurs under the search
// path and under each file type, so a parent is needed to pick a certain one.
QTreeWidgetItem* GlobalOptionsPathTab::findRow(const QString& label, QTreeWidgetItem* parent) const
{
    QTreeWidgetItemIterator it(listView);
    for (; *it; ++it)
        if ((*it)->text(0) == label && (!parent || (*it)->parent() == parent))
            return *it;
    return nullptr;
}

// Touches no row. Callers write the changed value text themselves.
void GlobalOptionsPathTab::refresh()
{
    refreshGlobalOptionsCaption();
}

void GlobalOptionsPathTab::populate()
{
    settingText = true;
    listView->clear();
    // clear() has deleted the rows, so pointers into the old tree must go before anything can use
    // them.
    editRow = nullptr;
    searchPathRow = nullptr;
    if (!options) {
        settingText = false;
        return;
    }
    auto* files = new OptionsListItem(listView, QStringLiteral("Files"), 0);

    // Built bottom up, each row placed first among its siblings.
    searchPathRow = new OptionsListItem(files, QStringLiteral("Search path"), 0);
    // enabled runs parallel to the directories; a directory without a flag counts as disabled.
    // Each row goes in on top, so entries A, B, C show as C, B, A, and a row's position is not its
    // entry's index.
    std::vector<bool> enabled;
    const std::vector<std::string> directories = options->getSearchPath(enabled);
    for (std::size_t i = 0; i < directories.size(); ++i)
        new OptionsListItem(searchPathRow, QStringLiteral("path"), QString::fromLocal8Bit(directories[i].c_str()),
                            i < enabled.size() && enabled[i] ? 1 : 0);

    // A type whose details cannot be fetched gets no row. Within a type the path row goes in first
    // and the extensions are then placed above it.
    for (const std::string& name : options->getFileTypeNames()) {
        std::string directory;
        std::vector<std::string> extensions;
        if (!options->getFileType(name, directory, extensions))
            continue;
        auto* type = new OptionsListItem(files, QString::fromStdString(name), 0);
        new OptionsListItem(type, QStringLiteral("path"), QString::fromLocal8Bit(directory.c_str()), 1);
        for (const std::string& extension : extensions)
            new OptionsListItem(type, QStringLiteral("extension"), QString::fromStdString(extension), 0);
    }
    // Added last, and therefore shown first under "Files", above the file types and the search
    // path.
    addMiscellaneousRows(files);
    files->setExpanded(true);
    searchPathRow->setExpanded(false);
    settingText = false;
}

// Reads through options without a check; populate has already returned if it is null.
void GlobalOptionsPathTab::addMiscellaneousRows(QTreeWidgetItem* files)
{
    // Walked backwards because each row lands on top of the one before: "Annotation Font" goes in
    // last and so shows first.
    for (auto row = std::rbegin(pathTabRows); row != std::rend(pathTabRows); ++row)
        new OptionsListItem(files, QString::fromLatin1(row->label), pathTabValueText(*row, *options), 0);
}

// Only drops the pointer. Unlike stopEditing it neither closes an open editor nor takes back the
// editable flag.
void GlobalOptionsPathTab::clearEditItem()
{
    editRow = nullptr;
}

// Rows and entries are paired by path, as their orders differ. The first entry that names the same
// path decides the colour, and a row that matches none keeps the one it has.
void GlobalOptionsPathTab::refreshSearchPathColours()
{
    if (!options || !searchPathRow)
        return;
    std::vector<bool> enabled;
    const std::vector<std::string> directories = options->getSearchPath(enabled);
    settingText = true;
    for (int i = 0; i < searchPathRow->childCount(); ++i) {
        // Children of the search-path row are created only by populate and slotInsertItem, both as
        // OptionsListItem, which makes this cast valid.
        auto* row = static_cast<OptionsListItem*>(searchPathRow->child(i));
        const std::string value = row->text(1).toLocal8Bit().toStdString();
        for (std::size_t d = 0; d < directories.size(); ++d)
            if (orv::platform::samePath(directories[d], value)) {
                row->setHighlight(d < enabled.size() && enabled[d] ? 1 : 0);
                break;
            }
    }
    settingText = false;
}

// ---- editing ----

void GlobalOptionsPathTab::setRowValue(QTreeWidgetItem* item, const QString& value)
{
    // The flag keeps itemTextChanged from taking this write for a user's edit. It is cleared at
    // the end rather than put back to its former state, so a call from inside a longer settingText
    // stretch would end that stretch early.
    settingText = true;
    item->setText(1, value);
    settingText = false;
}

// Closes the editor and takes back the editable flag and the browse image, but leaves editRow set.
// slotClicked relies on that when the browse column is clicked; calling this again for the same
// row does no harm.
void GlobalOptionsPathTab::stopEditing()
{
    if (!editRow)
        return;
    settingText = true;
    if (listView->isPersistentEditorOpen(editRow, 1))
        listView->closePersistentEditor(editRow, 1);
    editRow->setFlags(editRow->flags() & ~Qt::ItemIsEditable);
    editRow->setIcon(2, QIcon());
    settingText = false;
}

void GlobalOptionsPathTab::startEditing(QTreeWidgetItem* item)
{
    // Order matters here: the row must be editable before editItem, which opens nothing otherwise,
    // and settingText must be off again by then so that the committed value gets through
    // itemTextChanged.
    editRow = item;
    settingText = true;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    settingText = false;
    listView->editItem(item, 1);
}

// Ends the edit of another row first, then acts on the label and column clicked: a path opens as
// text with a browse image beside it, a number row opens through its guard, and the two heading
// rows only unfold.
void GlobalOptionsPathTab::slotClicked(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    // Clicking the browse image ends the edit as well, but editRow still names the row, so the
    // last branch of this method recognises it and opens the directory dialog.
    if (editRow && (editRow != item || column != 1))
        stopEditing();
    const QString label = item->text(0);
    if (label == QLatin1String("path") && column == 1) {
        // Remembers the value before editing: slotPathChanged needs it to find the search-path
        // entry to replace.
        oldPath = item->text(1).toLocal8Bit().toStdString();
        startEditing(item);
        settingText = true;
        item->setIcon(2, QIcon(browseImage));
        settingText = false;
    }
    if (label == QLatin1String("Search path") || label == QLatin1String("Files"))
        item->setExpanded(true);
    // The parent checks admit only direct children of a top-level row, so a row deeper down that
    // happens to carry the same label is not opened as a number.
    if (const PathTabRow* row = pathTabRowOf(label); row && pathTabEditable(row->kind) && column == 1
                                                      && item->parent() && !item->parent()->parent())
        startEditing(item);
    if (item == editRow && column == 2 && label == QLatin1String("path")) {
        // Without a choice the result is empty and neither the row nor the options change.
        const std::optional<std::string> chosen = chooseDirectory(this, "get path directory", "Choose a directory",
                                                                  item->text(1).toLocal8Bit().toStdString());
        if (chosen) {
            setRowValue(item, QString::fromLocal8Bit(chosen->c_str()));
            // Called directly because setRowValue has just kept the change from reaching
            // itemTextChanged.
            slotPathChanged(item, 1, item->text(1));
        }
    }
}

// Lets through only a value changed by the user in the row under edit. Without the settingText
// test, the setRowValue calls made while storing would lead straight back into storing.
void GlobalOptionsPathTab::itemTextChanged(QTreeWidgetItem* item, int column)
{
    if (settingText || column != 1 || !item || item != editRow)
        return;
    slotPathChanged(item, column, item->text(1));
}

void GlobalOptionsPathTab::slotPathChanged(QTreeWidgetItem* item, int, const QString&)
{
    if (!item || !options)
        return;
    // The place in the tree tells what a path belongs to: directly under the search-path row it is
    // a search entry, under another child of "Files" it is the directory of the type named by its
    // parent's label.
    QTreeWidgetItem* parent = item->parent();
    if (item->text(0) == QLatin1String("path")) {
        // Shown and stored in the form the options keep paths in, so that a
        // later rename or delete finds the entry by the row's text.
        const std::string value = orv::platform::toForwardSlashes(item->text(1).toLocal8Bit().toStdString());
        // An entry typed as D:\scans is shown and stored as D:/scans.
        setRowValue(item, QString::fromLocal8Bit(value.c_str()));
        if (parent && parent == searchPathRow) {
            options->removeSearchPath(oldPath);
            options->addSearchPath(value);
            // The row may be edited again without a fresh click on it; the next replacement then
            // has to remove the entry just added.
            oldPath = value;
        } else if (parent && parent->parent() && parent->parent()->text(0) == QLatin1String("Files")) {
            options->setFileType(parent->text(0).toStdString(), value, {});
        }
    } else {
        applyMiscellaneousEdit(item);
    }
    refresh();
}

// An empty result leaves the cell to plain text editing. The tests mirror those in slotClicked, so
// the number rows that open there are the ones guarded here.
std::optional<NumberCell> GlobalOptionsPathTab::numberCellOf(const QTreeWidgetItem* item, int column) const
{
    if (!item || column != 1 || !item->parent() || item->parent()->parent())
        return std::nullopt;
    const PathTabRow* row = pathTabRowOf(item->text(0));
    if (!row || !pathTabEditable(row->kind))
        return std::nullopt;
    return pathTabCell(*row);
}

// Reads the text, checks it, then either stores it or reports why not. In both cases the row is
// finally rewritten from the options, so it never goes on showing a refused value.
void GlobalOptionsPathTab::applyMiscellaneousEdit(QTreeWidgetItem* item)
{
    const PathTabRow* row = pathTabRowOf(item->text(0));
    if (!row || !pathTabEditable(row->kind))
        return;
    // The row's text is read by its rule as its guard reads it: a number
    // the editor took comes written plainly, with a decimal point.
    NumberGuardSettings settings = currentNumberGuardSettings();
    settings.shownSeparator = '.';
    // The second number is filled and used only for a size, as its height.
    double values[2] = {0, 0};
    // An empty refusal means the text was taken; otherwise it holds the message for the status
    // line.
    std::string refusal = readNumberCellText(item->text(1), pathTabCell(*row), settings, values);
    // A further test on top of the number rule: 3 may pass as an integer, but it is not in this
    // list, so it is refused and the stored zoom comes back.
    constexpr int zooms[] = {1, 2, 4, 8, 16, 32};
    if (refusal.empty() && row->kind == PathRowKind::zoomEdit
        && std::find(std::begin(zooms), std::end(zooms), static_cast<int>(values[0])) == std::end(zooms))
        refusal = std::string(row->label) + " must be 1, 2, 4, 8, 16 or 32: " + item->text(1).toStdString()
            + " was not taken.";
    if (!refusal.empty()) {
        // Nothing is stored: the row shows the stored value again, and the
        // status line what was typed and why it was not taken.
        ServicesTrace::bell();
        showStatusMessage(refusal.c_str());
    } else if (row->kind == PathRowKind::realEdit) {
        // The member and the entry under "Miscellaneous" are written together. Writing only one
        // would leave the running program and the saved options with different values.
        options->*row->realField = values[0];
        options->setOptionReal("Miscellaneous", row->key, values[0]);
    } else {
        options->*row->intField = static_cast<int>(values[0]);
        options->setOptionInt("Miscellaneous", row->key, options->*row->intField);
        if (row->kind == PathRowKind::sizeEdit) {
            options->*row->intField2 = static_cast<int>(values[1]);
            options->setOptionInt("Miscellaneous", row->key2, options->*row->intField2);
        }
    }
    // Also settles the spelling: a typed 0.50 is shown as 0.5, with the locale's own decimal
    // separator.
    setRowValue(item, pathTabValueText(*row, *options));
}

// ---- double click and menus ----

void GlobalOptionsPathTab::slotDoubleClicked(QTreeWidgetItem* item)
{
    if (!item || !options)
        return;
    // Works out the new value and its text first and stores them only at the end, so a row can
    // still back out without a change. Rows not in the table, or not directly under a top-level
    // row, are ignored.
    const PathTabRow* row = pathTabRowOf(item->text(0));
    if (!row || !item->parent() || item->parent()->parent())
        return;
    int value = 0;
    QString text;
    switch (row->kind) {
    case PathRowKind::font: {
        // The size is typed through the guard: Qt's own font dialog takes
        // 12.5 as 125 and cuts 99999 to 999 without a word.
        const std::optional<QFont> chosen
            = chooseFont(annotationFontOf(*options), this, QStringLiteral("Annotation Font"));
        // Cancelling the dialog leaves the row and all four font options untouched.
        if (!chosen)
            return;
        const QFont font = *chosen;
        setRowValue(item, QString::fromStdString(fontDescription(font)));
        // A font is four options, though the table names only the family's key, so it is stored
        // here in full and returns before flip, which handles a single value.
        options->annotationFontFamily = font.family().toStdString();
        options->setOptionString("Miscellaneous", "AnnotationFontFamily", options->annotationFontFamily);
        options->annotationFontSize = font.pointSize();
        options->setOptionInt("Miscellaneous", "AnnotationFontSize", options->annotationFontSize);
        // Converted back to the older scale, since annotationFontOf reads the stored number on
        // that scale.
        options->annotationFontWeight = olderFontWeightOf(font.weight());
        options->setOptionInt("Miscellaneous", "AnnotationFontWeight", options->annotationFontWeight);
        options->annotationFontItalic = font.italic() ? 1 : 0;
        options->setOptionInt("Miscellaneous", "AnnotationFontItalic", options->annotationFontItalic);
        refresh();
        return;
    }
    case PathRowKind::objectFrame:
        value = options->*row->intField == 0 ? 1 : 0;
        text = QLatin1String(value == 1 ? "World" : "Local");
        break;
    case PathRowKind::flightMode:
        value = options->*row->intField == 1 ? 0 : 1;
        text = QLatin1String(value ? "Wheel" : "Classic");
        break;
    case PathRowKind::coordinates:
        value = options->*row->intField == 1 ? 0 : 1;
        text = QLatin1String(value ? "(Northing, Easting, Elevation)" : "Cartesian (X, Y, Z)");
        break;
    case PathRowKind::units: {
        const int now = options->*row->intField;
        if (now < 0 || now > 2)
            return;
        // Cycles 0, 1, 2 and back to 0: from 2, (2 + 1) % 3 gives 0, which is Metres. The check
        // above keeps out-of-range values from entering the cycle.
        value = (now + 1) % 3;
        text = QLatin1String(unitsText(value));
        break;
    }
    case PathRowKind::storeIn:
        value = options->*row->intField == 0 ? 1 : 0;
        text = QLatin1String(value ? "Database" : "Text File");
        break;
    case PathRowKind::yesNoInt:
        value = options->*row->intField == 0 ? 1 : 0;
        text = QLatin1String(value ? "Yes" : "No");
        break;
    case PathRowKind::yesNoFlag:
        value = options->*row->flagField ? 0 : 1;
        text = QLatin1String(value ? "Yes" : "No");
        break;
    // Number rows are changed by typing, so a double click stores nothing for them.
    default:
        return;
    }
    // Stores the entry as an int even for a bool member. It captures the new value and a pointer
    // into the static table, so the store handler can call it at a moment of its own choosing.
    const auto flip = [this, row, value]() {
        options->setOptionInt("Miscellaneous", row->key, value);
        if (row->flagField)
            options->*row->flagField = value != 0;
        else
            options->*row->intField = value;
    };
    // The open models are asked about first: their annotations stay where
    // they are kept unless the user moves them.
    if (row->intField == &G::annotationsInDatabase && storeSwitch) {
        // The handler calls flip itself, so it must not be called here again. On false the method
        // leaves before the caption and the row's text are touched.
        if (!storeSwitch(value != 0, flip))
            return;
    } else {
        // Taken by the other toggled options, and by the annotation store too when no handler is
        // installed.
        flip();
    }
    // The unit beside every length field of the open windows follows.
    if (row->kind == PathRowKind::units)
        unitsInForceChanged();
    refresh();
    setRowValue(item, text);
}

// Opens the menu that suits the row: insert on the search-path row, delete on one of its entries,
// world or local on the object frame. A file type's path row gets none, because its parent is not
// the search-path row.
void GlobalOptionsPathTab::slotRMB(QTreeWidgetItem* item, const QPoint& globalPoint, int)
{
    if (!item)
        return;
    if (item == editRow)
        stopEditing();
    // popup() returns at once and the delete, World and Local slots run later on the current item,
    // so the clicked row has to be made current before a menu opens.
    listView->setCurrentItem(item);
    if (item == searchPathRow)
        searchPathMenu->popup(globalPoint);
    else if (item->text(0) == QLatin1String("path") && item->parent() == searchPathRow)
        pathEntryMenu->popup(globalPoint);
    else if (item->text(0) == QLatin1String("Object Info Frame"))
        frameMenu->popup(globalPoint);
}

void GlobalOptionsPathTab::slotInsertItem()
{
    if (!options || !searchPathRow)
        return;
    const std::optional<std::string> chosen = chooseDirectory(this, "get path directory", "Choose a directory", ".");
    if (!chosen)
        return;
    // The row shows the entry as the options store it, so that rename and
    // delete find it by the row's text.
    const std::string directory = orv::platform::toForwardSlashes(*chosen);
    // If the options do not take the directory, no row is added, which keeps the tree in step with
    // the stored list.
    if (!options->addSearchPath(directory))
        return;
    settingText = true;
    // Shown as enabled and placed on top of the existing entries.
    new OptionsListItem(searchPathRow, QStringLiteral("path"), QString::fromLocal8Bit(directory.c_str()), 1);
    settingText = false;
    refresh();
}

void GlobalOptionsPathTab::slotDeleteItem()
{
    QTreeWidgetItem* item = listView->currentItem();
    if (!item || !options)
        return;
    // The stored entry goes first, and the row only if that succeeded; otherwise the row stays, as
    // its entry does.
    if (!options->removeSearchPath(item->text(1).toLocal8Bit().toStdString()))
        return;
    refresh();
    // editRow must not outlive its row: the next click would pass the dead pointer to stopEditing.
    if (item == editRow)
        editRow = nullptr;
    // Deleting a QTreeWidgetItem also takes it out of its parent and the tree.
    delete item;
    editRow = nullptr;
}

// Run from the frame menu, so the current item is the "Object Info Frame" row that slotRMB
// selected. Without a current item the option is still stored and no row changes.
void GlobalOptionsPathTab::slotWorldCoords()
{
    if (!options)
        return;
    options->setOptionInt("Miscellaneous", "ObjectInfoInWorldCoords", 1);
    refresh();
    options->objectInfoInWorldCoords = 1;
    if (QTreeWidgetItem* item = listView->currentItem())
        setRowValue(item, QStringLiteral("World"));
}

// The counterpart with 0, relying on the same current item.
void GlobalOptionsPathTab::slotLocalCoords()
{
    if (!options)
        return;
    options->setOptionInt("Miscellaneous", "ObjectInfoInWorldCoords", 0);
    refresh();
    options->objectInfoInWorldCoords = 0;
    if (QTreeWidgetItem* item = listView->currentItem())
        setRowValue(item, QStringLiteral("Local"));
}

// One handler serves all tabs of the program. Passing null removes it, and the annotation option
// then changes without asking.
void setAnnotationStoreSwitch(AnnotationStoreSwitch handler) { storeSwitch = handler; }
AnnotationStoreSwitch annotationStoreSwitch() { return storeSwitch; }
