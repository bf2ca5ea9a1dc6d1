// Tie-ins: labelled 3D points with a direction and a size, given the nearby
// scans that see them, shown as short 3D objects and exported as "TieIn,"
// lines of the node-list file.

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/AnnotationViewHooks.h"
#include "model/entities/EntityListViewItem.h"
#include "services/MessageKind.h"
#include "services/Messages.h"

#include <sstream>
#include <set>

namespace {

// Scans whose scanner stands closer than this (metres) are given to a new
// tie-in.
constexpr double nearbyScanRadius = 15.0;
// Multiplies the direction, so a direction of length 1 gives an object 0.04 long; a longer
// direction gives a longer object.
constexpr double objectLengthFactor = 0.04;
constexpr double objectRadius = 0.02;

// Eight significant digits, not eight decimals, so the precision depends on the size of the
// coordinate: 123456.789 is written as 123456.79.
std::string formatPoint8(const Vector3d& p)
{
    return formatSignificant(p.x, 8) + "," + formatSignificant(p.y, 8) + "," + formatSignificant(p.z, 8);
}

// A null entry, or one that has no list row, counts as not selected.
bool rowSelected(const CompBrowserEntry* entry)
{
    const EntityListViewItem* row = entry ? entry->getListViewItem() : nullptr;
    return row && row->isSelected();
}

} // namespace

// Builds the tie-in, checks its label, puts it in the list, attaches the nearby scans and only
// then stores it. Once refresh has let the change begin, each way out, the refusals included, goes
// through save(); a new early return has to do the same.
TieInAdded AnnotationStore::addAnnotation(
    const std::string& label, const Vector3d& point, const Vector3d& direction, double size)
{
    // Without the lock the tie-in would be in nobody's file. Another user's
    // lock that did not go has been reported by refresh.
    bool changed = false;
    if (const int status = refresh(&changed); lockRefused(status)) {
        if (status == 33)
            annotationMessage(statusMessageTable[33].text, MessageError);
        return TieInAdded::NotStored;
    }
    auto annotation = std::make_unique<AnnotationScan>(111, label, defaultAnnotationCategory, point, std::string(), 0,
                                                       0, view);
    annotation->setStore(this);
    ensureTieInsFolder();
    annotation->setParentEntry(tieInsFolder.get());
    // The checks run while the unique_ptr still owns the tie-in and before it enters the list, so
    // a refusal only has to destroy it. That happens before save() runs.
    if (!isUnique(annotation.get())) {
        annotation.reset();
        save();
        return TieInAdded::LabelInUse;
    }
    if (!keepsLabel(label, defaultAnnotationCategory)) {
        annotation.reset();
        save();
        return TieInAdded::LabelRefused;
    }
    // The second placement is reused: its point holds the direction, and the size goes in as whole
    // hundredths with the rest cut off, so 0.256 is kept as 25.
    annotation->setSecondPlacement(direction, std::string(), static_cast<int>(size * 100), 0);
    annotation->idItem();
    // From here the list holds a plain pointer, so a later failure has to take the tie-in out with
    // remove(), as the refusal below does.
    AnnotationScan* added = annotation.release();
    annotations.push_back(added);
    // The object starts at the point and runs back against the direction.
    if (AnnotationViewHooks* hooks = annotationViewHooks(); hooks && view)
        hooks->addTieInObject(view, point, point - objectLengthFactor * direction, objectRadius, "Tie-In_" + label);
    // The scans are attached first, so the tie-in already has them when it is stored.
    const bool nearby = addNearbyScans(added);
    if (storeNewAnnotation(added) == AnnotationStored::Refused) {
        remove(added);
        save();
        return TieInAdded::NotStored;
    }
    // Checked only after storing, because verifying can mark or remove scans in the database. A
    // failed check does not undo the adding: the result is still Added.
    if (nearby)
        added->verifyTieIn();
    save();
    return TieInAdded::Added;
}

// Returns whether a scan it attached has a window open, not whether it attached one. With three
// scans attached and no window open the result is false, and addAnnotation skips the check.
bool AnnotationStore::addNearbyScans(AnnotationScan* annotation)
{
    AnnotationViewHooks* hooks = annotationViewHooks();
    if (!annotation || !hooks || !view)
        return false;
    bool windowOpen = false;
    for (const AnnotationScanNode& node : hooks->scanNodes(view)) {
        // A scanner at exactly 15 m is left out.
        if (length(node.scannerPosition - annotation->placement1.point) >= nearbyScanRadius)
            continue;
        if (node.name.find(".qjc") == std::string::npos)
            continue;
        windowOpen = windowOpen || node.windowOpen;
        annotation->addScan(node.name, false, new AnnotationScanEntry(node.name, annotation, view));
    }
    for (int i = 0; i < annotation->extraScanCount(); ++i)
        if (AnnotationScanEntry* entry = annotation->extraScanEntry(i))
            entry->idItem();
    return windowOpen;
}

// Compares the tie-in's point with each unverified scan that is loaded: a scan that agrees is
// marked verified, one that does not is removed. Returns false when the database refuses a mark or
// a removal leaves the scan count unchanged; scans after that one stay unchecked.
bool AnnotationScan::verifyTieIn()
{
    if (type != 111)
        return true;
    // pixelX carries the size in hundredths here: 50 gives 0.2 + 0.02 * 50 = 1.2, while zero or
    // less leaves 0.2.
    const double tolerance = placement2.pixelX > 0 ? 0.2 + 0.02 * placement2.pixelX : 0.2;
    AnnotationViewHooks* hooks = annotationViewHooks();
    for (int i = 0; i < extraScanCount();) {
        if (extraScanIsVerified(i) || !view || !hooks) {
            ++i;
            continue;
        }
        const std::string name = extraScanName(i);
        double difference = 0;
        // No range could be had from this scan, so it is neither marked nor removed and waits for
        // a later check.
        if (!hooks->rangeDifferenceInScan(view, name, placement1.point, &difference)) {
            ++i;
            continue;
        }
        if (difference < tolerance) {
            // The mark the database does not take is not made: the check
            // ends, said once, and comes again when a scan is next loaded.
            AnnotationScanEntry* entry = findScanEntry(name);
            if (entry && !entry->setVerified(true, this)) {
                const std::string text = "The scan \"" + textBeginning(name) + "\" sees the "
                    + annotationKindName(type) + " \"" + textBeginning(label)
                    + "\", but it was not marked verified: the annotation database"
                    + (store ? " \"" + store->getName() + "\" did not take the mark, because " + store->whyNotDone()
                             : std::string(" did not take the mark"))
                    + ".\nThe tie-ins are checked again when a scan is next loaded.";
                annotationMessage(text.c_str(), MessageError);
                return false;
            }
            setScanVerified(i, true);
            if (store)
                store->undoUnlessStored([this, name] {
                    // Found again by name, because removals in the meantime may have shifted the
                    // positions.
                    for (int k = 0; k < extraScanCount(); ++k)
                        if (extraScanName(k) == name)
                            setScanVerified(k, false);
                });
            ++i;
        } else {
            // The next scan moves into position i. One the database did not
            // let go (the user has been told) ends the check: it would be
            // met again at the same position.
            const int before = extraScanCount();
            removeScan(name);
            if (extraScanCount() == before)
                return false;
        }
        hooks->repaintScanWindows(view, name);
    }
    return true;
}

void AnnotationStore::appendTieInLines(std::string& out, bool selectedOnly) const
{
    std::ostringstream lines;
    writeTieInLines(lines, selectedOnly);
    out += lines.str();
}

// A store with no file name has nothing to write and counts as saved. Otherwise only statuses 7
// and 8 from saveAll mean success.
bool AnnotationStore::saveToOwnFile()
{
    if (getFileName().empty())
        return true;
    const int status = saveAll();
    return status == 7 || status == 8;
}

void AnnotationStore::writeTieInLines(std::ostream& out, bool selectedOnly) const
{
    // The selected folders are gathered once, so each annotation needs just one lookup. Only its
    // direct parent is looked up.
    std::set<const BrowserEntryBase*> folders;
    if (rowSelected(measurementsFolder.get()))
        folders.insert(measurementsFolder.get());
    if (rowSelected(tieInsFolder.get()))
        folders.insert(tieInsFolder.get());
    for (const auto& category : categories)
        if (rowSelected(category.get()))
            folders.insert(category.get());

    const std::string radius = formatSignificant(objectRadius, 8);
    for (const AnnotationScan* a : annotations) {
        if (selectedOnly && !rowSelected(a)
            && !folders.count(a->parentEntry()))
            continue;
        // Spaces in the label become underscores, but the suffix of a measurement keeps its own:
        // "North wall" gives "North_wall start" and "North_wall end".
        std::string name = a->label;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        // Types 110 and 112 have no direction of their own and are written with 0,0,1. Types
        // without a case write no line.
        switch (a->type) {
        case 110:
            out << "TieIn," << formatPoint8(a->placement1.point) << ",0,0,1," << radius << ',' << name << " start\n";
            out << "TieIn," << formatPoint8(a->placement2.point) << ",0,0,1," << radius << ',' << name << " end\n";
            break;
        case 111:
            // For a tie-in the second placement's point is the direction, so it fills the three
            // fields that are fixed in the other cases.
            out << "TieIn," << formatPoint8(a->placement1.point) << ',' << formatPoint8(a->placement2.point) << ','
                << radius << ',' << name << '\n';
            break;
        case 112:
            out << "TieIn," << formatPoint8(a->placement1.point) << ",0,0,1," << radius << ',' << name << '\n';
            break;
        default:
            break;
        }
    }
}

void AnnotationStore::exportNodeList()
{
    if (AnnotationViewHooks* hooks = annotationViewHooks(); hooks && view)
        hooks->exportNodeList(view);
}
