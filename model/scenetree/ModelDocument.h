#pragma once
// ModelDocument: one model the program holds, apart from the windows that
// show it. It holds what makes the model itself: its world node (the root of
// its scene tree), the model report it is kept in (path and folder), whether
// it has changes not yet saved, its origin offset (the system translation,
// part of no node pose), its registration threshold, its annotation database
// name and annotation store and the records of its hooked plans. Saving,
// exporting and writing to the model database are its operations: the
// program calls them directly, and the report writer reads from the document
// what a report holds besides the scene tree.
//
// The windows stay out: the annotation store (of a library above this one)
// is held through ModelAnnotationStore, which the store implements, and the
// hooked plans, which a view draws and the user edits there, are read
// through ModelPlanSource as they stand when they are written. The undo
// history is the world node's (RotVkNode::getUndoHistory).
//
// The program keeps its documents in one ModelDocuments registry, which the
// composition root installs; a document registers with the installed registry
// when it is made and leaves it when it goes. One file is one document:
// findModelDocument finds the document of a report.
//
// GUI thread only.

#include "math/Vector3.h"
#include "model/report/ModelReport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DocumentLock;
class ModelDocuments;
class RotVkNode;
class ModelUndoHistory;
struct ReportRecoveryOrigin;

// What a model asks of its annotation store.
class ModelAnnotationStore {
public:
    virtual ~ModelAnnotationStore() = default;
    // Appends the "TieIn," lines of the store (only the selected ones when
    // selectedOnly is set) to out.
    virtual void appendTieInLines(std::string& out, bool selectedOnly) const = 0;
    // Saves every annotation to the store's file; true when there is none,
    // false when it could not be saved (another user kept the file locked
    // and the wait for it was given up).
    virtual bool saveToOwnFile() = 0;
    // Resets the selection marks of every annotation.
    virtual void clearAnnotationMarks() = 0;
    // Every annotation that refers to the old scan file name takes the new.
    virtual void renameAnnotationScans(const std::string& oldName, const std::string& newName) = 0;
    // The file the annotations are kept in ("" for none); true while they
    // are kept in the annotation database instead.
    virtual std::string annotationFile() const = 0;
    virtual bool keptInDatabase() const = 0;
    // Saves the annotations as file, under the file's lock, handing their
    // bytes to put, which writes them with everything saved alongside: the
    // store's status (7 or 8 saved; see the status messages).
    virtual int saveAnnotationsWith(const std::string& file, const std::function<bool(const std::string&)>& put) = 0;
    // Writes to the annotation database the annotations kept in the model
    // while it could not be reached, or to the annotation file the changes
    // it could not take: "" when none is left unwritten, else why they
    // could not be written.
    virtual std::string writeAnnotationsKeptInModel() { return std::string(); }
    // Tries once more, without asking for anything, to write what the model
    // keeps for its database or file (a database back since, a file that
    // takes writes again), so that what a question says of them is so now.
    virtual void writeKeptAnnotationsIfAble() { }
    // The annotations kept in the model only (not yet in their database or
    // file), as the annotation file writes them: "" when there are none.
    virtual std::string keptAnnotationsText() const { return std::string(); }
    // Those annotations for a question about the model: how many, their
    // labels and why their database or file does not hold them, and the
    // other changes a file could not take; "" when none.
    virtual std::string keptAnnotationsNote() const { return std::string(); }
};

// The hooked plans of a model as its report and database keep them.
class ModelPlanSource {
public:
    virtual ~ModelPlanSource() = default;
    // The records of the plans with their pictures, in list order, each
    // under the file name found (the model database writes them).
    virtual std::vector<ReportPlanRecord> planRecords() = 0;
    // Appends the plan element of every plan (writePlanElement), in list
    // order, named from the report's folder where they lie in it or below.
    virtual void writePlanElements(std::string& out) = 0;
};

// What was on disk when a document last read or wrote its report: the size,
// the modification time and a hash of the bytes. An empty stamp (no file)
// matches nothing.
struct ReportStamp {
    bool exists = false;
    long long size = 0;
    long long modified = 0; // milliseconds since the epoch
    std::string hash; // SHA-256 of the bytes, hex
    // The stamp of the file at path now.
    static ReportStamp of(const std::string& path);
    bool operator==(const ReportStamp& other) const;
    bool operator!=(const ReportStamp& other) const { return !(*this == other); }
};

class ModelDocument {
public:
    // A document with no model yet; it joins the installed registry.
    ModelDocument();
    // It leaves the registry; the world node no longer names it.
    ~ModelDocument();
    ModelDocument(const ModelDocument&) = delete;
    ModelDocument& operator=(const ModelDocument&) = delete;

    // ---- the model ----
    // The root of the scene tree (null while there is none). The document
    // holds it and the node names the document (RotVkNode::getDocument);
    // the window that made the node deletes it and clears it here first.
    RotVkNode* worldNode() const { return world; }
    void setWorldNode(RotVkNode* node);
    // The world node's undo history; null without a world node.
    ModelUndoHistory* undoHistory() const;

    // ---- the file ----
    // The model's path: a model report, or for a scan's model the scan.
    const std::string& modelPath() const { return path; }
    void setModelPath(const std::string& modelPath);
    // The file name of the model path (the model's name), the path itself
    // when it has none.
    std::string modelName() const;
    // The model's name as its windows' titles, the Window menu and messages
    // show it: its name, followed by " in " and its folder while another
    // open model has a file of the same name in another folder.
    std::string shownName() const;
    // The folder of the report the model was read from or written to last
    // ("" while it has none; the world node keeps it).
    std::string reportFolder() const;
    // The absolute path of the report this document read or wrote last:
    // Save and "&Update" may replace it without asking. Setting it takes the
    // report's stamp from disk.
    const std::string& ownReport() const { return ownFile; }
    void setOwnReport(const std::string& report);
    const ReportStamp& ownReportStamp() const { return stamp; }
    // Whether the own report is no longer what this document read or wrote.
    bool ownReportChangedOnDisk() const;

    // ---- one program at a time ----
    // The lock of the model's report (DocumentLock, the report's ".olk"
    // file), held while this program has the report open to change it; the
    // document keeps it and lets go of it when it goes or moves to another
    // report. A model whose report another program has open is read-only:
    // it is not saved over that report (Save As saves it elsewhere).
    void holdReportLock(std::unique_ptr<DocumentLock> lock);
    bool holdsReportLock() const;
    void setReadOnly(bool on);
    bool isReadOnly() const { return readOnly; }
    // Why the model may not be written to report, "" when it may: another
    // window of this program has that report open, or another program has
    // (named as its lock file names it).
    std::string whyNotWritable(const std::string& report) const;

    // ---- a model of the model database ----
    // The model was read from the model database at place (as the database
    // names its place): it has no file, and its name is its model path.
    void setModelDatabasePlace(const std::string& place) { databasePlace = place; }
    bool inModelDatabase() const { return !databasePlace.empty(); }
    const std::string& modelDatabasePlace() const { return databasePlace; }

    // ---- changes ----
    bool isModified() const { return modified; }
    void setModified(bool on);
    void markModified() { setModified(true); }
    // Called after the model path or the modified flag changed, with the
    // owner given (a window showing the document); one function per owner.
    void addChangeListener(const void* owner, std::function<void()> listener);
    void removeChangeListener(const void* owner);
    // Called when the name the model is shown by may have changed while the
    // model did not (another model of its file name came or went, it became
    // read-only or writable); one function per owner, removed with the
    // owner's change listener.
    void addShownNameListener(const void* owner, std::function<void()> listener);

    // ---- what the report holds besides the scene tree ----
    const Vector3d& originOffset() const { return origin; }
    void setOriginOffset(const Vector3d& offset) { origin = offset; }
    // The registration threshold in metres, and (angular) whether targets
    // beyond 10 m are judged by angle.
    double registrationThreshold(bool& angular) const
    {
        angular = thresholdAngular;
        return threshold;
    }
    void setRegistrationThreshold(double metres, bool angular);
    // The name of the model's annotation database ("" for none).
    const std::string& annotationDatabaseName() const { return annotationDatabase; }
    void setAnnotationDatabaseName(const std::string& name) { annotationDatabase = name; }

    // ---- annotations ----
    // The model's annotation store (null until one is made), owned.
    ModelAnnotationStore* annotationStore() const { return annotations.get(); }
    void setAnnotationStore(std::unique_ptr<ModelAnnotationStore> store);
    void dropAnnotationStore() { annotations.reset(); }
    // Whether the model is a registered model whose annotations and tie-ins
    // the report and the scene tree keep (a scan's own model keeps none).
    bool keepsAnnotations() const { return registeredModel; }
    void setKeepsAnnotations(bool on) { registeredModel = on; }
    // What the scene tree asks of the annotations; nothing (true) where the
    // model keeps none or has no store.
    void writeTieInLines(std::string& out, bool selectedOnly) const;
    bool saveAnnotations();
    void clearAnnotationMarks();
    void renameAnnotationScans(const std::string& oldName, const std::string& newName);

    // ---- annotations that wait for their database or file ----
    // The annotations kept in the model only, while their database could
    // not be reached or their file written (annotation file text, "" for
    // none): every report and recovery copy of the model holds them, so
    // that no save, close or stop loses them. The store's, or, until a
    // store takes them, those the model's report held.
    std::string keptAnnotationsText() const;
    // What the report read held; the opening hands it to the store, which
    // takes it (takeKeptAnnotationsRead).
    void setKeptAnnotationsRead(std::string text) { keptRead = std::move(text); }
    std::string takeKeptAnnotationsRead() { return std::exchange(keptRead, std::string()); }
    // The model's own report holds the annotations kept now (it was read
    // with them, or saved with them).
    void noteKeptAnnotationsInReport() { keptInReport = keptAnnotationsText(); }
    // What a question before the model's changes are given up says of
    // them: "" when there are none; else which they are, why they wait and
    // where they go (Update and Save As keep them in the report, Ignore in
    // a recovery copy), or that the report saved last holds them; changes
    // that are no annotations to keep are said by the store's note alone.
    std::string keptAnnotationsQuestion() const;
    // The same, after the store has tried once more to write them, so that
    // it names what is kept and why as it stands now (the question before
    // the model's changes are given up).
    std::string keptAnnotationsQuestionNow();
    // The model's changes are given up (Ignore): annotations kept in it only
    // that its report does not hold go, with the model as it is, to a
    // recovery copy, which the next opening offers. True when there was
    // nothing to keep so or the copy was written (written names its files,
    // the copy first); false, with why, when it could not be: the model
    // must not go then.
    bool keepAnnotationsOfDiscardedModel(std::vector<std::string>& written, std::string* error) const;

    // ---- hooked plans ----
    void setPlanSource(ModelPlanSource* source) { plans = source; }
    std::vector<ReportPlanRecord> planRecords() const;
    void writePlanRecords(std::string& out) const;

    // ---- operations ----
    // Whether the model may be written to report: it does not exist, it is
    // the own report, or the user agreed to replace it ("A file with this
    // name already exists.", Yes). Never a report open in another window or
    // another program: the user is told why (whyNotWritable).
    bool mayReplace(const std::string& report) const;
    // Saves the model in the model report at report, with its companions and
    // the annotations it takes to a new name, all or nothing. A report this
    // document read or wrote that has changed on disk since is replaced only
    // on a yes. Saved, the report is the model's file from now on and the
    // model is unmodified; not saved (false, the user has been told why),
    // the document is as it was.
    bool save(const std::string& report);
    // Writes the model's report to file without making it the model's file
    // (the world view's "Export"); asks before replacing a file and shows
    // the written report.
    bool exportReport(const std::string& file);
    // Sends the model to the model database.
    void saveToDatabase();

    // ---- recovery ----
    // Which model this is, as a recovery copy names it: its own report with
    // the report's stamp, else the model of the database, else the scan (or
    // other file) it was made from.
    ReportRecoveryOrigin recoveryOrigin() const;
    // Writes the model as a recovery copy that names it (writeRecoveryReport
    // of ModelRecovery.h), never over a file, with its companions, all or
    // nothing; the document is left as it was.
    bool writeRecoveryCopy(std::vector<std::string>& written, std::string* error) const;
    // The model was read from the recovery copy at copy: the next successful
    // save holds its changes, and the copy goes then. What the parts of its
    // report's elements hold besides their values is in the report only: a
    // save over it asks before it leaves that out, as over a report read.
    void setReadFromRecoveryCopy(const std::string& copy);
    bool readFromRecoveryCopy() const { return !recoveryCopy.empty(); }
    // The recovery copy the model was read from ("" for none).
    const std::string& recoveryCopyRead() const { return recoveryCopy; }

private:
    void changed();
    void shownNameChanged();
    // The own report holds the annotations kept now, as this document last
    // read or wrote it.
    bool reportHoldsKeptAnnotations() const;
    // The model path becomes newPath: the models sharing the old or the new
    // file name show their names anew.
    void moveTo(const std::string& newPath);

    ModelDocuments* registry = nullptr;
    RotVkNode* world = nullptr;
    std::string path;
    std::string ownFile;
    ReportStamp stamp;
    bool modified = false;
    Vector3d origin;
    double threshold = 0.003;
    bool thresholdAngular = false;
    std::string annotationDatabase;
    std::unique_ptr<ModelAnnotationStore> annotations;
    bool registeredModel = false;
    std::string recoveryCopy;
    std::string keptRead;
    std::string keptInReport;
    std::unique_ptr<DocumentLock> reportLock;
    bool readOnly = false;
    std::string databasePlace;
    ModelPlanSource* plans = nullptr;
    std::vector<std::pair<const void*, std::function<void()>>> listeners;
    std::vector<std::pair<const void*, std::function<void()>>> nameListeners;

    friend class ModelDocuments;
};

// The documents the program holds, in the order they were made.
class ModelDocuments {
public:
    ModelDocuments() = default;
    // The documents still registered forget the registry.
    ~ModelDocuments();
    ModelDocuments(const ModelDocuments&) = delete;
    ModelDocuments& operator=(const ModelDocuments&) = delete;

    void add(ModelDocument* document);
    void remove(ModelDocument* document);
    const std::vector<ModelDocument*>& all() const { return documents; }
    // The document whose model path or own report is file (both compared as
    // absolute, cleaned paths); null when none.
    ModelDocument* findByFile(const std::string& file) const;
    // How the annotation file that goes with a report is named (the
    // program's annotation file type); without it a model saved under a new
    // name leaves its annotations where they are.
    void setAnnotationFileNaming(std::function<std::string(const std::string& report)> naming)
    {
        annotationNaming = std::move(naming);
    }
    std::string annotationFileOf(const std::string& report) const
    {
        return annotationNaming ? annotationNaming(report) : std::string();
    }

private:
    // Every document named name but except shows its name anew.
    void namesakesChanged(const std::string& name, const ModelDocument* except) const;

    std::vector<ModelDocument*> documents;
    std::function<std::string(const std::string&)> annotationNaming;

    friend class ModelDocument;
};

// The registry the composition root installs (null removes it); the caller
// keeps it alive while it is installed. Documents made while none is
// installed belong to no registry.
void setModelDocuments(ModelDocuments* documents);
ModelDocuments* modelDocuments();
// The open document of the report (or scan) at reportPath, compared as
// absolute, cleaned paths; null when none is open or no registry is
// installed.
ModelDocument* findModelDocument(const std::string& reportPath);
// The absolute, cleaned form of a path, as documents compare them ("" for
// "").
std::string cleanAbsolutePath(const std::string& path);
