#pragma once
// AnnotationScan: one annotation of a multi-scan model view, and the browser
// entry it shows as. Three kinds share the class: measurements (type 110),
// tie-ins (111) and labelled annotations (112). The annotation store also
// uses it for its folder rows ("Measurements", "Tie-Ins" and one per
// category).
//
// An annotation is placed in up to two main scans (AnnotationPlacement: the
// annotated point, its panorama pixel and the label layout) and may be shown
// in further scans, each with its own browser row (AnnotationScanEntry) that
// also keeps the label layout in that scan.
//
// Browser rows are made by the creator (idItem) once the object is complete,
// never by the constructors.

#include "math/Vector3.h"
#include "model/entities/CompBrowserEntry.h"

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class AnnotationLabelCanvas;
class AnnotationScan;
class AnnotationStore;
class QPainter;
class QPoint;
class QPixmap;
class QRect;
class QDateTime;
class QSqlQuery;
class QVariant;
class SqlConnection;
struct AnnotationFont;
// The font of a db_fonts key; false when there is no such row.
using AnnotationFontLookup = std::function<bool(int fontId, AnnotationFont* font)>;
class threeDrawClass_c;

// The category an annotation has when the user gave none.
extern const char* const defaultAnnotationCategory; // "None"

// What tells one annotation from every other, wherever it is kept: the
// random id it is given when it is made (uid, 122 random bits in the
// standard text form of a UUID), which no two annotations share whoever
// makes them, wherever and whenever; the database keeps it in the row's
// annotationUid column and the annotation file as an "Id," line. Who made it
// and when (to the second, "yyyy-MM-dd HH:mm:ss" by the maker's clock, the
// row's createdBy and createdDate, the file's "Created," line) and its
// kind, label, category and points tell apart the annotations written
// before ids were kept: uid is empty for those, and the made-fields too for
// one whose store never knew them (a file of another program).
struct AnnotationIdentity {
    int type = 0;
    std::string label;
    std::string category;
    std::string createdBy;
    std::string createdAt;
    Vector3d point1;
    Vector3d point2;
    std::string uid;
    bool known() const { return !createdBy.empty() && !createdAt.empty(); }
};
// Whether a and b are one annotation. Two that have ids are one when the
// ids are; one with an id is never one without an id that names its maker
// (a new annotation is never bound to a row or block written before ids
// were kept, which maker and time alone tell apart). Otherwise as before:
// of one kind, made by one user at one second (or, where one of them does
// not say, of one label and category), at the same points as far as the
// annotation file keeps them (six significant digits). A label renamed
// since is still the same annotation; another annotation that took the
// same label is not.
bool sameAnnotation(const AnnotationIdentity& a, const AnnotationIdentity& b);
// The same, for an annotation written already against a block of the
// annotation file: an older program that rewrote the file kept no "Id,"
// lines, so a block without an id is read as blocks were before ids.
bool sameAnnotationAsWritten(const AnnotationIdentity& a, const AnnotationIdentity& b);
// A new annotation id (uid), from the system's random source.
std::string newAnnotationUid();
// Whether text is an id of that form (36 characters, lower-case hex digits
// and four dashes where a UUID has them).
bool isAnnotationUid(const std::string& text);
// The time as an annotation's made-field holds it; "" for an invalid one.
// Text that is no such time reads as "".
std::string annotationTimeText(const QDateTime& time);
std::string annotationTimeText(const QVariant& stored);

class AnnotationScanEntry : public CompBrowserEntry {
public:
    AnnotationScanEntry();
    // Under owner's row; takes the view's browser list view.
    AnnotationScanEntry(const std::string& scanName, AnnotationScan* owner, threeDrawClass_c* view);
    AnnotationScanEntry(const AnnotationScanEntry& other);
    AnnotationScanEntry& operator=(const AnnotationScanEntry& other);
    ~AnnotationScanEntry() override;

    const char* getName() const override { return scanName.c_str(); }
    int getEntryType() const override { return 113; }
    int getMenuTableId() const override { return 5; }

    // The view's other scan rows lose their highlight and its active node
    // becomes none.
    void unhighlightAll();

    // ---- the browser menu of a scan row (list 7) ----
    // Hides "Load" or "Unload", "View 2D", "View Bubble" and "Remove scan
    // from tie-in" as the scan's state asks; without a view nothing.
    void setPopUpMenuFlags(int* flags) override;
    // Load, Unload, View 2D, View Bubble, Remove scan from tie-in; 1.
    int executeMenuItem(int table, int index, int unused) override;
    // The owner drops this scan (which deletes this entry), through the
    // store's refresh, change, save.
    void removeScanFromOwner();
    // The entry's verified flag (its row shows it when there is a browser);
    // with the annotations in a database, also the flag of its row there:
    // false when the database did not take it (the entry's flag is then as
    // it was, and lastSqlFailure says why). Within a change of the store the
    // flag goes back when the change is not stored.
    bool setVerified(bool verified, AnnotationScan* annotation);
    // The flag and its row mark only, as when the flag is read from the
    // shared copy.
    void markVerified(bool verified);

    threeDrawClass_c* view = nullptr;
    AnnotationScan* owner = nullptr;
    std::string scanName;
    int entryType = 113;
    bool highlighted = false;
    int textX = 0;
    int textY = 0;
    int fontSize = 10;
    std::string fontName;
    int fontColour = 0;
    int fontWeight = 50;
    bool fontItalic = false;
    bool verified = false;
};

class AnnotationPlacement {
public:
    AnnotationPlacement();
    ~AnnotationPlacement();
    AnnotationPlacement(const AnnotationPlacement&) = delete;
    AnnotationPlacement& operator=(const AnnotationPlacement&) = delete;

    // The owner's view's position text of point.
    std::string pointText() const;
    // The label's box as drawn at (textX, textY) with the placement's font:
    // text, followed by pointText() unless labelOnly.
    QRect labelRect(QPainter* painter, const std::string& text, bool labelOnly) const;
    // Keeps the view's pixels under the label in background before the label
    // is drawn, and gives the label's position on the view's drawing area.
    // Nothing while the label has no position (textX and textY both 0): the
    // label is then drawn at its marker.
    void grabBackground(QPainter* painter, AnnotationLabelCanvas* view, const std::string& text, bool labelOnly,
                        QPoint* widgetPosition);
    // Puts the kept pixels back where the label is, which erases it.
    void restoreBackground(QPainter* painter, AnnotationLabelCanvas* view, const std::string& text, bool labelOnly);
    void setTextPosition(int x, int y)
    {
        textX = x;
        textY = y;
    }
    void setFlatScan(int flag) { flatScan = flag; }
    int isFlatScan() const { return flatScan; }
    // The pixels saved under the label (made on first use: a pixmap needs the
    // GUI application).
    QPixmap& backgroundPixmap();

    std::string scanName;
    AnnotationScanEntry entry;
    int pixelX = 0;
    int pixelY = 0;
    int textX = 0;
    int textY = 0;
    int fontSize = 10;
    int flatScan = 0;
    std::string fontName;
    int fontColour = 0;
    int fontWeight = 50;
    bool fontItalic = false;
    int labelWidth = 0;
    int labelHeight = 0;
    Vector3d point;
    std::unique_ptr<QPixmap> background;
    AnnotationScan* owner = nullptr;
};

// How an annotation's labels stand: the text position, font and colour of
// each placement's label and of each further scan's (by its scan name).
struct AnnotationLabels {
    struct Label {
        int textX = 0;
        int textY = 0;
        std::string fontName;
        int fontSize = 10;
        int fontWeight = 50;
        bool fontItalic = false;
        int fontColour = 0;
    };
    Label placements[2];
    std::vector<std::pair<std::string, Label>> entries;
};

// Copies a label's text position, font and colour from one holder of them
// to another: a placement, a further scan's entry, an AnnotationLabels
// label.
template <class Target, class Source>
void copyLabel(Target& target, const Source& source)
{
    target.textX = source.textX;
    target.textY = source.textY;
    target.fontName = source.fontName;
    target.fontSize = source.fontSize;
    target.fontWeight = source.fontWeight;
    target.fontItalic = source.fontItalic;
    target.fontColour = source.fontColour;
}

class AnnotationScan : public CompBrowserEntry {
public:
    AnnotationScan();
    // A new annotation: hung under its folder (measurements, tie-ins or its
    // category) of the view's store. The view must not be null for types 110,
    // 111 and 112.
    AnnotationScan(int type, const std::string& label, const std::string& category, const Vector3d& point,
                   const std::string& scanName, int x, int y, threeDrawClass_c* view);
    ~AnnotationScan() override;
    AnnotationScan(const AnnotationScan&) = delete;
    AnnotationScan& operator=(const AnnotationScan&) = delete;

    const char* getName() const override { return label.c_str(); }
    int getEntryType() const override { return type; }
    int getMenuTableId() const override { return 4; }

    void setView(threeDrawClass_c* view);
    threeDrawClass_c* getView() const { return view; }
    AnnotationStore* getStore() const { return store; }
    void setStore(AnnotationStore* s) { store = s; }

    // Same type, label and category: the same label, whatever its scans,
    // points and fonts (two annotations a store keeps apart).
    bool sameIdentity(const AnnotationScan* other) const;
    // What tells this annotation from every other (AnnotationIdentity).
    AnnotationIdentity identity() const;
    bool isSameAnnotation(const AnnotationScan& other) const { return sameAnnotation(identity(), other.identity()); }
    // Gives a new annotation its id, its maker (the user) and the time it is
    // made, once: an annotation that has them keeps them.
    void markMade();
    void setSecondPlacement(const Vector3d& point, const std::string& scanName, int x, int y);

    // ---- further scans ----
    int extraScanCount() const { return static_cast<int>(extraScanNames.size()); }
    const std::string& extraScanName(int i) const { return extraScanNames[i]; }
    bool extraScanIsVerified(int i) const { return extraScanVerified[i] != 0; }
    AnnotationScanEntry* extraScanEntry(int i) const { return extraScanEntries[i].get(); }
    // Keeps the further scans sorted by the distance of their scanner from
    // placement1.point (a scan the model does not know counts as standing at
    // the origin); an equal distance goes behind. Takes the entry.
    void addScan(const std::string& scanName, bool verified, AnnotationScanEntry* entry);
    bool findScanVerified(const std::string& scanName, bool* verified) const;
    void getScanTextPlacement(const std::string& scanName, int* textX, int* textY, int* fontSize,
                              std::string* fontName, int* fontColour) const;
    void setScanTextPlacement(const std::string& scanName, int textX, int textY, int fontSize,
                              const std::string& fontName, int fontColour, int fontWeight, bool fontItalic);
    AnnotationScanEntry* findScanEntry(const std::string& scanName) const;
    void removeScan(const std::string& scanName);
    void setScanVerified(int i, bool verified) { extraScanVerified[i] = verified ? 1 : 0; }

    void unhighlightAll();

    // ---- the browser menus (lists 4 for measurements, 5 tie-ins, 6
    // labelled annotations) ----
    // Hides what does not apply to a folder or an annotation, to its shown
    // state and to where the annotations are kept.
    void setPopUpMenuFlags(int* flags) override;
    // Runs the item of the list; any other list or index does nothing. 1.
    int executeMenuItem(int table, int index, int unused) override;
    // Each command that changes annotations runs the store's refresh,
    // change, save. A refresh may reload the list, which deletes an
    // annotation another user removed: after it the annotation is found
    // again by its type, label and category, and this object is not used
    // unless it is the one found.
    void deleteAnnotation();
    void renameAnnotation();
    void goTo();
    void addActiveMeasurement();
    void repaintViews();
    void refreshFromDatabase();
    void exportNodes();
    // The annotation of this one's identity in the store now; null when the
    // store has none.
    AnnotationScan* findSameInStore() const;

    // Copies a reloaded annotation into this kept one (see the store's
    // reload); other loses the further-scan entries taken over.
    void assignFrom(AnnotationScan& other);
    // Renames a scan in the placements and further scans, and in the
    // annotation's rows when the annotations live in a database: 0, or the
    // status of the first statement that failed.
    int renameScan(const std::string& oldName, const std::string& newName);
    // Checks the unverified further scans of a tie-in against their loaded
    // scans: a scan that sees the point is verified, one that does not is
    // removed. False when a scan was not removed after all (the database
    // did not let it go, as the user has been told): the check ends there.
    bool verifyTieIn();

    // ---- the annotation text file ----
    // One block, from "StartAnnotation" to "EndAnnotation": 8, or 3 when the
    // stream has failed.
    int writeToStream(std::ostream& stream) const;
    // The same block appended to a text.
    void appendToText(std::string& text) const;
    // One block after its "StartAnnotation" line: 7, 22 when the block has no
    // type or is damaged, 3 when the stream has failed.
    int readFromStream(std::istream& stream);

    // ---- the annotation database ----
    // Each does nothing (with the result given) while the option
    // AnnotationsInDatabase is off or the store has no open connection. The
    // rows of an annotation are found by their key, which it learns when it
    // is inserted or loaded. Status codes as statusMessageTable: 0 or 7
    // done, 29 no row, other codes as sqlErrorToStatus maps them.
    //
    // Writes the annotation, its fonts and its further scans in one
    // transaction: 0 (also with nothing to do), or the failure's status with
    // nothing written. Without an open connection while the option is on:
    // 27, as nothing can be stored.
    int insertIntoDatabase();
    // Deletes the annotation's row and its further-scan rows, and nothing
    // else: 0 (also with no row to delete), or the failure's status with
    // nothing deleted.
    int deleteFromDatabase();
    // Deletes the row of one further scan: 0 (also with no row to delete),
    // or the failure's status with nothing deleted.
    int deleteScanRow(const std::string& scanName);
    // The key of the annotation's row: 7 (id unchanged with nothing to do),
    // 29 when no row has its type, label and category.
    int findDatabaseId(int* id);
    // The row's label: 0 (also with no row), or the failure's status.
    int updateLabelInDatabase(const std::string& newLabel);
    int updateScanNameColumn(int id, const std::string& scanName, bool first);
    int renameScanRow(int id, const std::string& oldName, const std::string& newName);
    // Fills the annotation from its rows: 0, 29 when the row is gone, or a
    // status.
    int loadFromDatabase(const SqlConnection& connection, int id);
    // The same from rows read by the store for all annotations at once: the
    // columns of sqlSelectAnnotation, and of sqlSelectAnnotationScans for
    // each further scan, from firstColumn on.
    void takeDatabaseRow(const QSqlQuery& row, int firstColumn, int id, const AnnotationFontLookup& fonts);
    void takeDatabaseScanRow(const QSqlQuery& row, int firstColumn, const AnnotationFontLookup& fonts);
    // Writes the label positions, fonts and colours of every placement: 0 or
    // a status (29 when its row is gone, or its key another annotation's
    // now), nothing written on failure. With the annotations in a database,
    // one the store cannot reach now gives a status too.
    int updateTextPositionsInDatabase();
    // How its labels stand now, and putting them back so.
    AnnotationLabels labels() const;
    void restoreLabels(const AnnotationLabels& labels);
    // Stores its labels as they stand now, where the store keeps them (its
    // database; a file is written by the caller's save): true when they are
    // stored, or are in the model only with the annotation (kept in the
    // model, which then has a change to save). Labels the database does not
    // take go back to how they stood (before), and the user is told why (or
    // that the annotation no longer exists): false.
    bool storeLabels(const AnnotationLabels& before);
    int databaseKey() const { return databaseId; }
    void setDatabaseKey(int key) { databaseId = key; }
    // Within a change: whether the row of the annotation's key is still its
    // own, of its maker and time: a server that counts its keys on from the
    // highest row after a restart gives the key of an annotation deleted
    // meanwhile to the next one made. 0 its own (or one of no maker, told by
    // its key alone), 29 none or another's, or a status.
    int ownRowStatus(const SqlConnection& connection) const;

    int type = 0;
    std::string label;
    std::string category;
    bool highlighted = false;
    bool shown = true;
    // Made while the annotation database could not be reached, or made or
    // renamed while the annotation file could not be written: in the model
    // only, written there when it can be again.
    bool keptInModel = false;
    // Kept in the model by the report it was opened from: a model opened
    // read-only leaves writing it to the program that has the report open.
    bool takenFromReport = false;
    // Who made the annotation and when (AnnotationIdentity); empty when not
    // known.
    std::string createdBy;
    std::string createdAt;
    // Its id (AnnotationIdentity); empty for one written before ids were
    // kept, which keeps none.
    std::string uid;
    AnnotationPlacement placement1;
    AnnotationPlacement placement2;

private:
    void attachToFolder();
    // Makes room for at least count further scans (empty names, not
    // verified, no entries), keeping those there are.
    void holdExtraScans(int count);
    // A fresh entry for placement (the old one's row goes).
    void replacePlacementEntry(AnnotationPlacement& placement, const std::string& scanName);
    // The store's connection while the annotations live in a database and it
    // is open; a null one otherwise.
    SqlConnection databaseConnection() const;
    // Runs work as one change of the store's database (the writers' lock,
    // one transaction, the tables' sums in step); work alone without a
    // store.
    int inOneChange(const std::function<int()>& work);
    // Within a change of its store: the rows of key id are about to be
    // written (AnnotationStore::noteRowsChanging).
    void noteRowsChanging(int id, bool annotationRow, bool scanRows, bool annotationRowIsNew = false);
    // Within a change: the annotation has no rows any more (0); its key
    // comes back when the change is not stored.
    int forgetRows();
    int writeTextPositions(const SqlConnection& connection);
    int insertRows(const SqlConnection& connection);
    int deleteRows(const SqlConnection& connection);

    threeDrawClass_c* view = nullptr;
    AnnotationStore* store = nullptr;
    std::vector<std::string> extraScanNames;
    std::vector<char> extraScanVerified;
    std::vector<std::unique_ptr<AnnotationScanEntry>> extraScanEntries;
    // Key of the annotation's db_annotations row; 0 while unknown.
    int databaseId = 0;
};

// The browser's double click on an annotation; nothing for null.
void goToAnnotation(AnnotationScan* annotation);
// "E&xport nodes as OVO file"; nothing for null.
void exportNodesOf(AnnotationScan* annotation);
