#include "annotations/AnnotationScan.h"

#include "annotations/AnnotationLabelCanvas.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/AnnotationViewHooks.h"
#include "model/entities/EntityListViewItem.h"
#include "targets/BrowserEntryHooks.h"
#include "services/GlobalVariables.h"
#include "services/MessageKind.h"

#include "annotations/AnnotationDatabase.h"

#include <QDateTime>
#include <QTime>
#include <QUuid>
#include <QFont>
#include <QVariant>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QRect>

const char* const defaultAnnotationCategory = "None";

namespace {

struct OptionFont {
    std::string family = "Courier";
    int size = 10;
    int weight = 50;
    bool italic = false;
};

// New placements and entries take the annotation font of the options (the
// option defaults before the options are loaded).
template <class Target>
void takeOptionFont(Target& target)
{
    OptionFont font;
    if (gv) {
        font.family = gv->annotationFontFamily;
        font.size = gv->annotationFontSize;
        font.weight = gv->annotationFontWeight;
        font.italic = gv->annotationFontItalic > 0;
    }
    target.fontName = font.family;
    target.fontSize = font.size;
    target.fontWeight = font.weight;
    target.fontItalic = font.italic;
}

double scanDistance(threeDrawClass_c* view, const std::string& scanName, const Vector3d& point)
{
    Vector3d position;
    AnnotationViewHooks* hooks = annotationViewHooks();
    if (!view || !hooks || !hooks->scanPosition(view, scanName, &position))
        position = Vector3d();
    return length(position - point);
}

// Drops the entry's browser row; the entry itself stays.
void dropRow(CompBrowserEntry& entry)
{
    BrowserEntryHooks* hooks = browserEntryHooks();
    if (hooks && entry.getListViewItem()) {
        EntityListViewItem* row = entry.getListViewItem();
        entry.forgetListItem(row);
        hooks->destroyRow(row);
    }
}

} // namespace

// ---- AnnotationScanEntry ----------------------------------------------------

AnnotationScanEntry::AnnotationScanEntry() { takeOptionFont(*this); }

AnnotationScanEntry::AnnotationScanEntry(const std::string& name, AnnotationScan* ownerScan,
                                         threeDrawClass_c* modelView)
    : AnnotationScanEntry()
{
    scanName = name;
    owner = ownerScan;
    view = modelView;
    if (ownerScan)
        setParentEntry(ownerScan);
    if (modelView)
        setEntryListView(annotationListViewOf(modelView));
}

AnnotationScanEntry::AnnotationScanEntry(const AnnotationScanEntry& other)
    : CompBrowserEntry(other)
{
    *this = other;
}

AnnotationScanEntry& AnnotationScanEntry::operator=(const AnnotationScanEntry& other)
{
    if (this == &other)
        return *this;
    CompBrowserEntry::operator=(other);
    view = other.view;
    owner = other.owner;
    scanName = other.scanName;
    entryType = other.entryType;
    highlighted = other.highlighted;
    textX = other.textX;
    textY = other.textY;
    fontSize = other.fontSize;
    fontName = other.fontName;
    fontColour = other.fontColour;
    fontWeight = other.fontWeight;
    fontItalic = other.fontItalic;
    verified = other.verified;
    return *this;
}

AnnotationScanEntry::~AnnotationScanEntry() = default;

void AnnotationScanEntry::unhighlightAll()
{
    if (!view)
        return;
    if (owner && owner->getStore())
        owner->getStore()->unhighlightScanEntries();
    if (AnnotationViewHooks* hooks = annotationViewHooks())
        hooks->clearActiveNode(view);
}

void AnnotationScanEntry::markVerified(bool flag)
{
    verified = flag;
    repaintRowIcon(flag ? 1 : 0);
}

// ---- AnnotationPlacement ----------------------------------------------------

AnnotationPlacement::AnnotationPlacement() { takeOptionFont(*this); }

AnnotationPlacement::~AnnotationPlacement() = default;

std::string AnnotationPlacement::pointText() const
{
    AnnotationViewHooks* hooks = annotationViewHooks();
    if (!owner || !owner->getView() || !hooks)
        return {};
    return hooks->formatPosition(owner->getView(), point);
}

QRect AnnotationPlacement::labelRect(QPainter* painter, const std::string& text, bool labelOnly) const
{
    std::string shown = text;
    if (!labelOnly)
        shown += pointText();
    const QFont font(QString::fromStdString(fontName), fontSize, fontWeight, fontItalic);
    // Without a painter (a view that is not painting) the label is measured
    // with the font alone.
    if (painter)
        painter->setFont(font);
    const QFontMetrics metrics = painter ? painter->fontMetrics() : QFontMetrics(font);
    return metrics.boundingRect(textX, textY, 0, 0, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(shown));
}

QPixmap& AnnotationPlacement::backgroundPixmap()
{
    if (!background)
        background = std::make_unique<QPixmap>();
    return *background;
}

void AnnotationPlacement::grabBackground(QPainter* painter, AnnotationLabelCanvas* view, const std::string& text,
                                         bool labelOnly, QPoint* widgetPosition)
{
    if ((textX == 0 && textY == 0) || !view)
        return;
    const QPoint position = view->labelCanvasPosition(textX, textY);
    if (widgetPosition)
        *widgetPosition = position;
    const QRect rect = labelRect(painter, text, labelOnly);
    backgroundPixmap() = view->labelCanvasPixels(QRect(position, rect.size()));
}

void AnnotationPlacement::restoreBackground(QPainter* painter, AnnotationLabelCanvas* view, const std::string& text,
                                            bool labelOnly)
{
    if (!view)
        return;
    const QPoint position = view->labelCanvasPosition(textX, textY);
    // Laid out as when grabbed, so that the painter's font is the label's.
    labelRect(painter, text, labelOnly);
    // Nothing was kept for a label never drawn.
    if (!background || background->isNull())
        return;
    view->putLabelCanvasPixels(painter, position, *background);
}

// ---- AnnotationScan ---------------------------------------------------------

AnnotationScan::AnnotationScan()
    : category(defaultAnnotationCategory)
{
    placement1.owner = this;
    placement2.owner = this;
}

AnnotationScan::AnnotationScan(int annotationType, const std::string& annotationLabel,
                               const std::string& annotationCategory, const Vector3d& point,
                               const std::string& scanName, int x, int y, threeDrawClass_c* modelView)
    : AnnotationScan()
{
    type = annotationType;
    label = annotationLabel;
    category = annotationCategory;
    if (modelView)
        setView(modelView);
    attachToFolder();

    placement1.point = point;
    placement1.scanName = scanName;
    placement1.pixelX = placement1.textX = x;
    placement1.pixelY = placement1.textY = y;
    placement1.entry = AnnotationScanEntry(scanName, this, view);
    placement2.entry = AnnotationScanEntry(std::string(), this, view);
}

AnnotationScan::~AnnotationScan()
{
    if (store)
        store->forgetCurrentItem(this);
    // The further-scan rows go before this entry's own row, which holds them.
    extraScanEntries.clear();
}

void AnnotationScan::attachToFolder()
{
    if (!store)
        return;
    if (type == 110) {
        store->ensureMeasurementsFolder();
        setParentEntry(store->getMeasurementsFolder());
    } else if (type == 111) {
        store->ensureTieInsFolder();
        setParentEntry(store->getTieInsFolder());
    } else if (type == 112 && !category.empty() && category != defaultAnnotationCategory) {
        setParentEntry(store->findOrCreateCategory(category));
    }
}

void AnnotationScan::setView(threeDrawClass_c* modelView)
{
    view = modelView;
    if (!modelView)
        return;
    setEntryListView(annotationListViewOf(modelView));
    if (AnnotationViewHooks* hooks = annotationViewHooks())
        store = hooks->annotationStore(modelView);
}

bool AnnotationScan::sameIdentity(const AnnotationScan* other) const
{
    return other && type == other->type && label == other->label && category == other->category;
}

AnnotationIdentity AnnotationScan::identity() const
{
    return AnnotationIdentity { type, label, category, createdBy, createdAt, placement1.point, placement2.point, uid };
}

namespace {

// The made-time given last by this program (GUI thread only; markMade alone
// changes it): no two annotations of one program share one, so that the
// maker and the time tell each from every other even when several are made
// within a second (a measurement and its labels, a move of many).
QDateTime lastMadeTime;

} // namespace

void AnnotationScan::markMade()
{
    // The id alone tells it from every other: the maker's clock may be
    // wrong, another program of the same login may make one in the same
    // second at the same point.
    if (uid.empty())
        uid = newAnnotationUid();
    if (!createdBy.empty() && !createdAt.empty())
        return;
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (lastMadeTime.isValid() && now <= lastMadeTime)
        now = lastMadeTime.addSecs(1);
    lastMadeTime = now;
    createdBy = annotationUserName();
    createdAt = annotationTimeText(now);
}

namespace {

// A point as the annotation file keeps it. A zero is a zero whatever its
// sign: the databases keep none (a direction straight down, the negation of
// (0, 0, 1), comes back from its row as (0, 0, -1)).
bool samePointAsKept(const Vector3d& a, const Vector3d& b)
{
    for (const auto& [u, v] : { std::pair { a.x, b.x }, std::pair { a.y, b.y }, std::pair { a.z, b.z } })
        if (formatSignificant(u + 0.0, 6) != formatSignificant(v + 0.0, 6))
            return false;
    return true;
}

} // namespace

std::string newAnnotationUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

bool isAnnotationUid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool sameAnnotation(const AnnotationIdentity& a, const AnnotationIdentity& b)
{
    if (!a.uid.empty() && !b.uid.empty())
        return a.type == b.type && a.uid == b.uid;
    // One with an id is never one written before ids by a program that
    // knew its maker (a row, or a block of this program's earlier kind):
    // those are told apart by maker and time only, which two programs of
    // one login may share. A block of a program that knew no makers reads
    // as it always did.
    const AnnotationIdentity& older = a.uid.empty() ? a : b;
    if ((!a.uid.empty() || !b.uid.empty()) && older.known())
        return false;
    return sameAnnotationAsWritten(a, b);
}

bool sameAnnotationAsWritten(const AnnotationIdentity& a, const AnnotationIdentity& b)
{
    if (!a.uid.empty() && !b.uid.empty())
        return a.type == b.type && a.uid == b.uid;
    if (a.type != b.type || !samePointAsKept(a.point1, b.point1) || !samePointAsKept(a.point2, b.point2))
        return false;
    // Made by one user at one second: the same, under whatever label it has
    // been given since.
    if (a.known() && b.known())
        return a.createdBy == b.createdBy && a.createdAt == b.createdAt && a.category == b.category;
    return a.label == b.label && a.category == b.category;
}

std::string annotationTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return std::string();
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string annotationTimeText(const QVariant& stored)
{
    if (stored.isNull())
        return std::string();
    if (stored.typeId() == QMetaType::QDateTime)
        return annotationTimeText(stored.toDateTime());
    // A text (SQLite, a file, a server's time read as text): the form of the
    // field, or an ISO time with a "T" and fractions, as drivers write a
    // bound time. Its date and time are taken as they stand, in no zone:
    // the maker's clock may keep a zone in which an hour this machine's
    // zone skips is a time like any other.
    QString text = stored.toString().trimmed();
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    const QDateTime time(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
        QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss")), Qt::UTC);
    return text.size() >= 19 && text[10] == QLatin1Char(' ') ? annotationTimeText(time) : std::string();
}

void AnnotationScan::replacePlacementEntry(AnnotationPlacement& placement, const std::string& scanName)
{
    dropRow(placement.entry);
    placement.entry = AnnotationScanEntry(scanName, this, view);
}

void AnnotationScan::setSecondPlacement(const Vector3d& point, const std::string& scanName, int x, int y)
{
    placement2.point = point;
    placement2.scanName = scanName;
    placement2.pixelX = placement2.textX = x;
    placement2.pixelY = placement2.textY = y;
    replacePlacementEntry(placement2, scanName);
}

void AnnotationScan::addScan(const std::string& scanName, bool verified, AnnotationScanEntry* entry)
{
    std::unique_ptr<AnnotationScanEntry> owned(entry);
    std::size_t position = extraScanNames.size();
    if (!extraScanNames.empty()) {
        const double distance = scanDistance(view, scanName, placement1.point);
        for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
            if (scanDistance(view, extraScanNames[i], placement1.point) > distance) {
                position = i;
                break;
            }
        }
    }
    extraScanNames.insert(extraScanNames.begin() + position, scanName);
    extraScanVerified.insert(extraScanVerified.begin() + position, verified ? 1 : 0);
    extraScanEntries.insert(extraScanEntries.begin() + position, std::move(owned));
}

bool AnnotationScan::findScanVerified(const std::string& scanName, bool* verified) const
{
    for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
        if (extraScanNames[i] == scanName) {
            *verified = extraScanVerified[i] != 0;
            return true;
        }
    }
    *verified = false;
    return false;
}

void AnnotationScan::getScanTextPlacement(const std::string& scanName, int* textX, int* textY, int* fontSize,
                                          std::string* fontName, int* fontColour) const
{
    *textX = *textY = *fontSize = -1;
    for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
        const AnnotationScanEntry* entry = extraScanEntries[i].get();
        if (extraScanNames[i] != scanName || !entry)
            continue;
        *textX = entry->textX;
        *textY = entry->textY;
        *fontSize = entry->fontSize;
        *fontName = entry->fontName;
        *fontColour = entry->fontColour;
    }
}

void AnnotationScan::setScanTextPlacement(const std::string& scanName, int textX, int textY, int fontSize,
                                          const std::string& fontName, int fontColour, int fontWeight,
                                          bool fontItalic)
{
    for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
        AnnotationScanEntry* entry = extraScanEntries[i].get();
        if (extraScanNames[i] != scanName || !entry)
            continue;
        entry->textX = textX;
        entry->textY = textY;
        entry->fontSize = fontSize;
        entry->fontName = fontName;
        entry->fontColour = fontColour;
        entry->fontWeight = fontWeight;
        entry->fontItalic = fontItalic;
    }
}

AnnotationScanEntry* AnnotationScan::findScanEntry(const std::string& scanName) const
{
    for (std::size_t i = 0; i < extraScanNames.size(); ++i)
        if (extraScanNames[i] == scanName)
            return extraScanEntries[i].get();
    return nullptr;
}

void AnnotationScan::removeScan(const std::string& scanName)
{
    for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
        if (extraScanNames[i] != scanName)
            continue;
        // Its row goes first: a removal the database did not take would
        // come back with the next reading of it, unsaid. It is not made,
        // and the user is told why.
        if (const int status = deleteScanRow(scanName); status != 0) {
            const std::string text = "The scan \"" + textBeginning(scanName) + "\" was not removed from the "
                + annotationKindName(type) + " \"" + textBeginning(label) + "\": the annotation database"
                + (store ? " \"" + store->getName() + "\" did not take the removal, because " + store->whyNotDone()
                         : std::string(" did not take the removal"))
                + ".\nIt stays as it is: remove it again once the database can be written.";
            annotationMessage(text.c_str(), MessageError);
            return;
        }
        // One kept in the model only is in what the model saves.
        if (keptInModel && store && store->getDocument())
            store->getDocument()->markModified();
        extraScanEntries.erase(extraScanEntries.begin() + i);
        extraScanNames.erase(extraScanNames.begin() + i);
        extraScanVerified.erase(extraScanVerified.begin() + i);
        return;
    }
}

void AnnotationScan::unhighlightAll()
{
    if (store)
        store->unhighlightAnnotations();
    if (view)
        if (AnnotationViewHooks* hooks = annotationViewHooks())
            hooks->clearActiveNode(view);
}

void AnnotationScan::assignFrom(AnnotationScan& other)
{
    type = other.type;
    label = other.label;
    category = other.category;
    highlighted = other.highlighted;
    shown = other.shown;
    for (auto [mine, theirs] : {std::pair{&placement1, &other.placement1}, std::pair{&placement2, &other.placement2}}) {
        mine->scanName = theirs->scanName;
        mine->pixelX = theirs->pixelX;
        mine->pixelY = theirs->pixelY;
        mine->point = theirs->point;
        mine->flatScan = theirs->flatScan;
        copyLabel(*mine, *theirs);
    }
    databaseId = other.databaseId;

    std::vector<std::string> names;
    std::vector<char> flags;
    std::vector<std::unique_ptr<AnnotationScanEntry>> entries;
    for (std::size_t i = 0; i < other.extraScanNames.size(); ++i) {
        const std::string& name = other.extraScanNames[i];
        std::unique_ptr<AnnotationScanEntry> entry;
        for (std::size_t k = 0; k < extraScanNames.size(); ++k) {
            if (extraScanNames[k] == name && extraScanEntries[k]) {
                entry = std::move(extraScanEntries[k]);
                // The row stays, and shows its label where it is now (moved
                // or restyled by another user).
                if (const AnnotationScanEntry* theirs = other.extraScanEntries[i].get())
                    copyLabel(*entry, *theirs);
                break;
            }
        }
        if (!entry) {
            entry = std::move(other.extraScanEntries[i]);
            if (!entry)
                entry = std::make_unique<AnnotationScanEntry>(name, this, view);
            entry->owner = this;
            entry->setParentEntry(this);
            entry->idItem();
        }
        entry->markVerified(other.extraScanVerified[i] != 0);
        names.push_back(name);
        flags.push_back(other.extraScanVerified[i]);
        entries.push_back(std::move(entry));
    }
    // Entries of scans the other no longer has are destroyed with the old
    // arrays.
    extraScanEntries = std::move(entries);
    extraScanNames = std::move(names);
    extraScanVerified = std::move(flags);
    store = other.store;
    createdBy = other.createdBy;
    createdAt = other.createdAt;
    // A block an older program rewrote has lost the id: the annotation
    // keeps it.
    if (!other.uid.empty())
        uid = other.uid;
}

int AnnotationScan::renameScan(const std::string& oldName, const std::string& newName)
{
    // The rows follow the objects; the store runs the whole rename as one
    // transaction and takes the first failure.
    int status = 0;
    int id = 0;
    const SqlConnection connection = databaseConnection();
    bool rows = !connection.isNull();
    if (rows) {
        // Rows of its own only: its key may be another annotation's now.
        int own = findDatabaseId(&id);
        if (own == 7)
            own = ownRowStatus(connection);
        if (own != 0 && own != 29)
            return own;
        rows = own == 0;
    }
    if (rows) {
        const bool placed = placement1.scanName == oldName || placement2.scanName == oldName;
        noteRowsChanging(id, placed, !extraScanNames.empty());
    }
    for (AnnotationPlacement* placement : {&placement1, &placement2}) {
        if (placement->scanName != oldName)
            continue;
        placement->scanName = newName;
        placement->entry.scanName = newName;
        placement->entry.setItemText(newName.c_str());
        if (rows && status == 0) {
            const int result = updateScanNameColumn(id, newName, placement == &placement1);
            status = result == 7 ? 0 : result;
        }
    }
    for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
        if (extraScanNames[i] != oldName)
            continue;
        extraScanNames[i] = newName;
        if (AnnotationScanEntry* entry = extraScanEntries[i].get()) {
            entry->scanName = newName;
            entry->setItemText(newName.c_str());
        }
    }
    if (rows && status == 0 && !extraScanNames.empty()) {
        const int result = renameScanRow(id, oldName, newName);
        status = result == 7 ? 0 : result;
    }
    return status;
}
