#include "annotations/AnnotationStore.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/AnnotationViewHooks.h"
#include "platform/MappedFile.h"
#include "services/MessageKind.h"
#include "services/Messages.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

AnnotationStore::AnnotationStore(threeDrawClass_c* modelView)
    : view(modelView)
    , cursor(annotations.end())
{
    // Sixteen '0' characters, so that the first comparison finds a change.
    storedDigest.fill('0');
}

AnnotationStore::~AnnotationStore()
{
    // The tool's annotation is ours only while it is not in the list too.
    if (!contains(currentItem))
        delete currentItem;
    currentItem = nullptr;
    for (AnnotationScan* annotation : annotations)
        delete annotation;
    annotations.clear();
    // The folder rows go after the rows under them, while the store is whole.
    categoryByName.clear();
    categories.clear();
    tieInsFolder.reset();
    measurementsFolder.reset();
    removeSqlConnection(database.name());
}

AnnotationScan* AnnotationStore::firstAnnotation()
{
    cursor = annotations.begin();
    return cursor == annotations.end() ? nullptr : *cursor;
}

AnnotationScan* AnnotationStore::nextAnnotation()
{
    if (cursor == annotations.end())
        return nullptr;
    ++cursor;
    return cursor == annotations.end() ? nullptr : *cursor;
}

bool AnnotationStore::contains(const AnnotationScan* annotation) const
{
    return std::find(annotations.begin(), annotations.end(), annotation) != annotations.end();
}

bool AnnotationStore::isUnique(const AnnotationScan* annotation) const
{
    return std::none_of(annotations.begin(), annotations.end(),
                        [annotation](const AnnotationScan* stored) { return stored->sameIdentity(annotation); });
}

bool AnnotationStore::isFolder(const AnnotationScan* annotation) const
{
    if (!annotation)
        return false;
    if (annotation == measurementsFolder.get() || annotation == tieInsFolder.get())
        return true;
    return std::any_of(categories.begin(), categories.end(),
                       [annotation](const auto& category) { return category.get() == annotation; });
}

void AnnotationStore::append(AnnotationScan* annotation) { annotations.push_back(annotation); }

bool AnnotationStore::remove(AnnotationScan* annotation)
{
    auto found = std::find(annotations.begin(), annotations.end(), annotation);
    if (found == annotations.end())
        return true;
    if (refuseHeldBack(*annotation, "was not deleted"))
        return false;
    // Its rows go first: a deletion the database did not take would come
    // back with the next reading of it, unsaid.
    if (annotation->databaseKey() != 0 && inDatabaseMode()) {
        const int key = annotation->databaseKey();
        const int status = changeDatabase([annotation] { return annotation->deleteFromDatabase(); },
            [this, annotation, key]() -> int {
                // Deleted when its own row is gone (the key it had: the
                // change not stored gives it back only afterwards).
                const int now = annotation->databaseKey();
                annotation->setDatabaseKey(key);
                const int own = annotation->ownRowStatus(database);
                annotation->setDatabaseKey(now);
                return own == 29 ? 1 : own == 0 ? 0 : -1;
            });
        if (status == 0 && lostAnswerMade)
            showStatusMessage(("The connection to the annotation database \"" + getName()
                + "\" was lost as it answered; \"" + textBeginning(annotation->label) + "\" is deleted there.")
                    .c_str());
        if (status != 0 && lostAnswerUnknown) {
            const std::string text = "The " + annotationKindName(annotation->type) + " \""
                + textBeginning(annotation->label) + "\" may or may not be deleted: " + whyNotDone()
                + ".\nThe list shows it until the database is read again.";
            annotationMessage(text.c_str(), MessageError);
            return false;
        }
        if (status != 0) {
            const std::string text = "The " + annotationKindName(annotation->type) + " \""
                + textBeginning(annotation->label) + "\" was not deleted: the annotation database \"" + getName()
                + "\" did not take the deletion, because " + whyNotDone()
                + ".\nIt stays as it is: delete it again once the database can be written.";
            annotationMessage(text.c_str(), MessageError);
            return false;
        }
    }
    // One kept in the model only is in what the model saves: the model has
    // a change to save, so that its report stops keeping it.
    if (annotation->keptInModel && owner)
        owner->markModified();
    if (cursor == found)
        cursor = annotations.end();
    annotations.erase(found);
    if (annotation->type == 111 && view)
        if (AnnotationViewHooks* hooks = annotationViewHooks())
            hooks->removeTieInObject(view, "Tie-In_" + annotation->label);
    delete annotation;
    return true;
}

AnnotationScan* AnnotationStore::findOrCreateCategory(const std::string& name)
{
    // Looked up by name: a file may name a new category in every block.
    const auto known = categoryByName.find(name);
    if (known != categoryByName.end())
        return known->second;
    auto entry = std::make_unique<AnnotationScan>();
    entry->label = name;
    entry->category = name;
    if (!name.empty() && name != defaultAnnotationCategory) {
        entry->type = 112;
        entry->setEntryListView(annotationListViewOf(view));
        entry->setView(view);
        entry->setStore(this);
        entry->idItem();
    }
    categories.push_back(std::move(entry));
    categoryByName.emplace(name, categories.back().get());
    return categories.back().get();
}

void AnnotationStore::fillCategoryList(std::vector<std::string>& names) const
{
    for (const auto& category : categories)
        if (category->label != defaultAnnotationCategory)
            names.push_back(category->label);
}

std::unique_ptr<AnnotationScan> AnnotationStore::makeFolder(int type, const std::string& label)
{
    auto folder = std::make_unique<AnnotationScan>();
    folder->type = type;
    folder->label = label;
    folder->setEntryListView(annotationListViewOf(view));
    folder->setView(view);
    folder->setStore(this);
    folder->idItem();
    return folder;
}

void AnnotationStore::ensureMeasurementsFolder()
{
    if (!measurementsFolder)
        measurementsFolder = makeFolder(110, "Measurements");
}

void AnnotationStore::ensureTieInsFolder()
{
    if (!tieInsFolder)
        tieInsFolder = makeFolder(111, "Tie-Ins");
}

void AnnotationStore::attachRead(AnnotationScan* annotation, bool makeTieInObject)
{
    if (annotation->type == 112 && !annotation->category.empty()
        && annotation->category != defaultAnnotationCategory) {
        annotation->setParentEntry(findOrCreateCategory(annotation->category));
    } else if (annotation->type == 111) {
        if (annotation->placement2.point.x == 0 && annotation->placement2.point.y == 0
            && annotation->placement2.point.z == 0)
            annotation->setSecondPlacement(Vector3d(0, 0, 1), std::string(), 0, 0);
        ensureTieInsFolder();
        annotation->setParentEntry(tieInsFolder.get());
        if (AnnotationViewHooks* hooks = annotationViewHooks(); hooks && view && makeTieInObject) {
            const Vector3d& point = annotation->placement1.point;
            hooks->addTieInObject(view, point, point - 0.04 * annotation->placement2.point, 0.02,
                                  "Tie-In_" + annotation->label);
        }
    } else if (annotation->type == 110) {
        ensureMeasurementsFolder();
        annotation->setParentEntry(measurementsFolder.get());
    }
    annotation->idItem();
    for (int i = 0; i < annotation->extraScanCount(); ++i) {
        if (AnnotationScanEntry* entry = annotation->extraScanEntry(i)) {
            entry->idItem();
            entry->markVerified(annotation->extraScanIsVerified(i));
        }
    }
    for (AnnotationPlacement* placement : {&annotation->placement1, &annotation->placement2})
        if (!placement->scanName.empty())
            placement->entry.idItem();
    annotations.push_back(annotation);
}

std::string AnnotationStore::identityOf(const AnnotationScan* annotation)
{
    return std::to_string(annotation->type) + '\n' + annotation->label + '\n' + annotation->category;
}

int AnnotationStore::readBlocks(const std::string& text, bool ours,
    const std::function<void(std::unique_ptr<AnnotationScan>)>& take, long* expected) const
{
    std::istringstream stream(text);
    int started = 0;
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "StartAnnotation" || line == "StartAnnotation,") {
            ++started;
            auto annotation = std::make_unique<AnnotationScan>();
            if (ours) {
                annotation->setView(view);
                annotation->setStore(const_cast<AnnotationStore*>(this));
            }
            if (annotation->readFromStream(stream) == 7)
                take(std::move(annotation));
            continue;
        }
        const std::size_t comma = line.find(',');
        if (expected && comma != std::string::npos && line.compare(0, comma, "AnnotationCount") == 0)
            *expected = std::strtol(line.c_str() + comma + 1, nullptr, 10);
    }
    return started;
}

void AnnotationStore::readFile(const QByteArray& data)
{
    std::string text(data.constData(), static_cast<std::size_t>(data.size()));
    long expected = 0;
    const int started = readBlocks(
        text, true, [this](std::unique_ptr<AnnotationScan> annotation) { attachRead(annotation.release()); },
        &expected);
    if (expected != started)
        std::cout << "Expected " << expected << " annotations, got " << started << std::endl;
    setFileBytes(std::move(text));
}

void AnnotationStore::reloadFrom(const QByteArray& data, bool merge)
{
    reloadWith(
        [this, &data] {
            readFile(data);
            return true;
        },
        merge);
}

void AnnotationStore::reloadWith(const std::function<bool()>& fill, bool merge)
{
    std::list<AnnotationScan*> old;
    old.swap(annotations);
    cursor = annotations.end();
    if (!merge) {
        for (AnnotationScan* annotation : old)
            delete annotation;
        old.clear();
    }
    if (!fill()) {
        for (AnnotationScan* annotation : annotations)
            delete annotation;
        annotations.swap(old);
        return;
    }
    if (!merge)
        return;

    // Annotations that persist keep their objects: open windows, browser
    // rows and the tool's current item keep pointing at them. A row of the
    // database is the row of its key; in a file an annotation is the one of
    // its maker and time, else of its kind, label and category. One kept in
    // the model (not yet in the store) is only ever the very annotation
    // (isSameAnnotation): written meanwhile, by this program or another that
    // took it from the model's report, it is that one now; another
    // annotation that took its label leaves it kept. Each side is looked up
    // by key (the first of equal ones), as a store holds thousands, and
    // paired once.
    const auto identity = &AnnotationStore::identityOf;
    // Its id, else its maker and time.
    const auto madeKey = [](const AnnotationScan* a) {
        if (!a->uid.empty())
            return "id\n" + a->uid;
        return a->createdBy.empty() || a->createdAt.empty() ? std::string()
                                                            : a->createdAt + '\n' + a->createdBy;
    };
    std::unordered_map<int, AnnotationScan*> oldByRow;
    std::unordered_multimap<std::string, AnnotationScan*> oldByMade;
    std::unordered_multimap<std::string, AnnotationScan*> oldByLabel;
    for (AnnotationScan* kept : old) {
        if (kept->databaseKey() != 0)
            oldByRow.emplace(kept->databaseKey(), kept);
        else if (const std::string made = madeKey(kept); !made.empty())
            oldByMade.emplace(made, kept);
        if (kept->databaseKey() == 0)
            oldByLabel.emplace(identity(kept), kept);
    }
    std::unordered_set<AnnotationScan*> paired;
    const auto take = [&paired](AnnotationScan* twin) {
        paired.insert(twin);
        return twin;
    };
    const auto twinOf = [&](const AnnotationScan* fresh) -> AnnotationScan* {
        if (fresh->databaseKey() != 0)
            if (auto row = oldByRow.find(fresh->databaseKey()); row != oldByRow.end() && !paired.count(row->second))
                return take(row->second);
        if (const std::string made = madeKey(fresh); !made.empty()) {
            const auto [first, last] = oldByMade.equal_range(made);
            for (auto it = first; it != last; ++it)
                if (!paired.count(it->second) && it->second->isSameAnnotation(*fresh))
                    return take(it->second);
        }
        const auto [first, last] = oldByLabel.equal_range(identity(fresh));
        for (auto it = first; it != last; ++it) {
            AnnotationScan* kept = it->second;
            if (paired.count(kept))
                continue;
            // A row is not an annotation of the file of the same label; a
            // kept one is only itself.
            if (fresh->databaseKey() != 0 && !kept->keptInModel)
                continue;
            if (kept->keptInModel && !kept->isSameAnnotation(*fresh))
                continue;
            // Of one id or maker and time each, yet not the same: two
            // annotations. A block an older program rewrote has lost its id
            // and reads as blocks did before ids.
            if (!kept->keptInModel && !madeKey(kept).empty() && !madeKey(fresh).empty()
                && !sameAnnotationAsWritten(kept->identity(), fresh->identity()))
                continue;
            return take(kept);
        }
        return nullptr;
    };
    for (auto it = annotations.begin(); it != annotations.end();) {
        AnnotationScan* fresh = *it;
        AnnotationScan* twin = twinOf(fresh);
        if (!twin) {
            ++it;
            continue;
        }
        // A label given since (by another user, or to a kept one that
        // another annotation's label took) shows on its row; the fresh
        // copy has made the object of the new one.
        if (twin->label != fresh->label) {
            if (twin->type == 111 && view)
                if (AnnotationViewHooks* hooks = annotationViewHooks())
                    hooks->removeTieInObject(view, "Tie-In_" + twin->label);
            twin->setItemText(fresh->label.c_str());
        }
        twin->assignFrom(*fresh);
        // The store's copy of it is the one read.
        twin->keptInModel = false;
        twin->takenFromReport = false;
        it = annotations.erase(it);
        delete fresh;
    }
    for (auto it = old.begin(); it != old.end();) {
        AnnotationScan* kept = *it;
        // One made while the database could not be reached is in no
        // database yet: it stays.
        if (paired.count(kept) || kept->keptInModel) {
            ++it;
            continue;
        }
        if (kept->type == 111 && view)
            if (AnnotationViewHooks* hooks = annotationViewHooks())
                hooks->removeTieInObject(view, "Tie-In_" + kept->label);
        if (currentItem == kept)
            currentItem = nullptr;
        delete kept;
        it = old.erase(it);
    }
    annotations.splice(annotations.end(), old);
}

int AnnotationStore::saveAll()
{
    // Without the lock (another user kept it, or a change of ours has not
    // been saved yet) nothing is verified or written: the status says why.
    bool changed = false;
    if (const int status = refresh(&changed); lockRefused(status))
        return status;
    // Every flag of the database as one change.
    if (inDatabaseMode()) {
        changeDatabase([this] {
            // The database that did not let a scan go is said once, not
            // at every tie-in after it.
            for (AnnotationScan* annotation : annotations)
                if (!annotation->verifyTieIn())
                    break;
            return 0;
        });
        return 7;
    }
    for (AnnotationScan* annotation : annotations)
        annotation->verifyTieIn();
    return writeFile();
}

int AnnotationStore::renameScan(const std::string& oldName, const std::string& newName)
{
    // As in saveAll: a rename that could not be stored is not made at all,
    // so that the list stays what the file holds.
    bool changed = false;
    if (const int status = refresh(&changed); lockRefused(status))
        return status;
    if (inDatabaseMode()) {
        // One change: every row takes the new name, or none does.
        const int status = changeDatabase([&] {
            int first = 0;
            for (AnnotationScan* annotation : annotations)
                if (const int result = annotation->renameScan(oldName, newName); first == 0)
                    first = result;
            return first;
        });
        if (status == 0)
            return 7;
        // Nothing was stored: the next refresh brings the list back to
        // what the database holds.
        forgetTablesState();
        return status;
    }
    for (AnnotationScan* annotation : annotations)
        annotation->renameScan(oldName, newName);
    // What the file cannot take is kept in the model, as the user is told.
    return save();
}

void AnnotationStore::renameTieIn(AnnotationScan* entry, const std::string& newLabel)
{
    if (!entry || entry->type != 111 || !view)
        return;
    if (AnnotationViewHooks* hooks = annotationViewHooks())
        hooks->renameTieInObject(view, "Tie-In_" + entry->label, "Tie-In_" + newLabel);
}

void AnnotationStore::deleteCurrentItem()
{
    AnnotationScan* item = currentItem;
    currentItem = nullptr;
    delete item;
}

void AnnotationStore::forgetCurrentItem(const AnnotationScan* item)
{
    if (currentItem == item)
        currentItem = nullptr;
}

void AnnotationStore::unhighlightAnnotations()
{
    for (AnnotationScan* annotation : annotations)
        annotation->highlighted = false;
}

void AnnotationStore::unhighlightScanEntries()
{
    for (AnnotationScan* annotation : annotations)
        for (int i = 0; i < annotation->extraScanCount(); ++i)
            if (AnnotationScanEntry* entry = annotation->extraScanEntry(i))
                entry->highlighted = false;
}

void AnnotationStore::clearHighlights()
{
    unhighlightAnnotations();
    unhighlightScanEntries();
}
