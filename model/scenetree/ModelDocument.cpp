#include "model/scenetree/ModelDocument.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/report/ReportFile.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "platform/Paths.h"
#include "services/DocumentLock.h"
#include "services/MessageKind.h"
#include "services/MessageList.h"
#include "services/Messages.h"
#include "services/ModelWorkUnderWay.h"
#include "services/SaveFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>

namespace {

// Set by the composition root at start-up and by test fixtures; read on the
// GUI thread only.
ModelDocuments* installedDocuments = nullptr;

int askUser(const std::string& text, int kind)
{
    const RotVkMsgFunction message = rotVkMsg ? rotVkMsg : rotVkConsoleMessage;
    return message(text.c_str(), kind);
}

// Whether a save over report, the one the model was read from, may leave
// out what the parts of its elements held besides their values (named when
// it was opened): no save writes it, and over that report it is gone for
// good, so the user is asked, No the default. Nothing to leave out: true.
bool mayLeaveOutParts(const RotVkNode& world, const std::string& report)
{
    if (world.partsNotKept().empty())
        return true;
    const std::string heading = report
        + " holds what this program neither reads nor keeps in these parts of it; saving over it leaves that out:";
    return askUser(heading + messageList(world.partsNotKept(), heading) + "\nDo you wish to save over it?",
               MessageReplaceQuestion)
        == 1;
}

} // namespace

// ---- the stamp of a report ----

ReportStamp ReportStamp::of(const std::string& path)
{
    ReportStamp stamp;
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    if (path.empty() || !info.isFile())
        return stamp;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return stamp;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    stamp.modified = info.lastModified().toMSecsSinceEpoch();
    stamp.hash = hash.result().toHex().toStdString();
    return stamp;
}

bool ReportStamp::operator==(const ReportStamp& other) const
{
    return exists && other.exists && size == other.size && modified == other.modified && hash == other.hash;
}

std::string cleanAbsolutePath(const std::string& path)
{
    if (path.empty())
        return path;
    return QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toStdString();
}

// ---- the document ----

ModelDocument::ModelDocument()
{
    if (installedDocuments)
        installedDocuments->add(this);
}

ModelDocument::~ModelDocument()
{
    if (registry)
        registry->remove(this);
    // The annotations go while the model is whole.
    annotations.reset();
    if (world && world->getDocument() == this)
        world->setDocument(nullptr);
}

void ModelDocument::setWorldNode(RotVkNode* node)
{
    if (world && world->getDocument() == this)
        world->setDocument(nullptr);
    world = node;
    if (world)
        world->setDocument(this);
}

ModelUndoHistory* ModelDocument::undoHistory() const { return world ? &world->getUndoHistory() : nullptr; }

void ModelDocument::setModelPath(const std::string& modelPath)
{
    moveTo(modelPath);
    changed();
}

void ModelDocument::moveTo(const std::string& newPath)
{
    const std::string oldName = modelName();
    path = newPath;
    if (registry) {
        registry->namesakesChanged(oldName, this);
        registry->namesakesChanged(modelName(), this);
    }
}

std::string ModelDocument::modelName() const
{
    const std::string name = getFileName(convertToBackslashes(path));
    return name.empty() ? path : name;
}

std::string ModelDocument::shownName() const
{
    const std::string name = modelName();
    if (!registry || name.empty() || name == path || inModelDatabase())
        return name;
    const std::string own = cleanAbsolutePath(path);
    bool shared = false;
    for (const ModelDocument* other : registry->all())
        shared = shared
            || (other != this && !other->inModelDatabase() && other->modelName() == name
                && cleanAbsolutePath(other->modelPath()) != own);
    if (!shared)
        return name;
    const QString folder = QFileInfo(QString::fromStdString(own)).absolutePath();
    return name + " in " + orv::platform::shownPath(folder.toStdString());
}

void ModelDocument::setReadOnly(bool on)
{
    if (readOnly == on)
        return;
    readOnly = on;
    shownNameChanged();
}

std::string ModelDocument::reportFolder() const { return world ? world->getModelFolder() : std::string(); }

void ModelDocument::setOwnReport(const std::string& report)
{
    ownFile = ReportFile(report).path();
    stamp = ReportStamp::of(ownFile);
}

bool ModelDocument::ownReportChangedOnDisk() const
{
    // A report that is gone, or that was never stamped, holds nothing to
    // lose.
    if (ownFile.empty() || !stamp.exists)
        return false;
    const ReportStamp now = ReportStamp::of(ownFile);
    return now.exists && now != stamp;
}

// ---- one program at a time ----

void ModelDocument::holdReportLock(std::unique_ptr<DocumentLock> lock) { reportLock = std::move(lock); }

bool ModelDocument::holdsReportLock() const { return reportLock && reportLock->holdsOpen(); }

std::string ModelDocument::whyNotWritable(const std::string& report) const
{
    const std::string absolute = ReportFile(report).path();
    if (absolute.empty())
        return std::string();
    // One file is one document: a report another window holds is that
    // window's to save.
    if (const ModelDocument* other = registry ? registry->findByFile(absolute) : nullptr; other && other != this)
        return report + " is open in another window: the model " + other->shownName()
            + ".\nClose that model first, or save this one under another name.";
    if (absolute == ownFile && holdsReportLock())
        return std::string();
    DocumentLock lock(absolute, modelReportLockExtension);
    DocumentLockHolder holder;
    if (!lock.openElsewhere(&holder))
        return std::string();
    const std::string readOnlyNote = absolute == ownFile ? " This model was opened read-only." : std::string();
    return report + " is open in another program: " + holder.description() + "." + readOnlyNote
        + "\nSave the model under another name, or close it there first.";
}

void ModelDocument::setModified(bool on)
{
    // Every change is told, also to a model already modified: a window may
    // ask again about a change made after the user let the model go.
    modified = on;
    changed();
}

void ModelDocument::addChangeListener(const void* owner, std::function<void()> listener)
{
    removeChangeListener(owner);
    listeners.emplace_back(owner, std::move(listener));
}

void ModelDocument::removeChangeListener(const void* owner)
{
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                        [owner](const auto& entry) { return entry.first == owner; }),
        listeners.end());
    nameListeners.erase(std::remove_if(nameListeners.begin(), nameListeners.end(),
                            [owner](const auto& entry) { return entry.first == owner; }),
        nameListeners.end());
}

void ModelDocument::addShownNameListener(const void* owner, std::function<void()> listener)
{
    nameListeners.erase(std::remove_if(nameListeners.begin(), nameListeners.end(),
                            [owner](const auto& entry) { return entry.first == owner; }),
        nameListeners.end());
    nameListeners.emplace_back(owner, std::move(listener));
}

void ModelDocument::shownNameChanged()
{
    const auto called = nameListeners;
    for (const auto& entry : called)
        if (entry.second)
            entry.second();
}

void ModelDocument::changed()
{
    // A listener may remove itself while it is called.
    const auto called = listeners;
    for (const auto& entry : called)
        if (entry.second)
            entry.second();
}

void ModelDocument::setRegistrationThreshold(double metres, bool angular)
{
    threshold = metres;
    thresholdAngular = angular;
}

void ModelDocument::setAnnotationStore(std::unique_ptr<ModelAnnotationStore> store) { annotations = std::move(store); }

void ModelDocument::writeTieInLines(std::string& out, bool selectedOnly) const
{
    if (registeredModel && annotations)
        annotations->appendTieInLines(out, selectedOnly);
}

bool ModelDocument::saveAnnotations()
{
    return !registeredModel || !annotations || annotations->saveToOwnFile();
}

void ModelDocument::clearAnnotationMarks()
{
    if (registeredModel && annotations)
        annotations->clearAnnotationMarks();
}

void ModelDocument::renameAnnotationScans(const std::string& oldName, const std::string& newName)
{
    if (registeredModel && annotations)
        annotations->renameAnnotationScans(oldName, newName);
}

std::vector<ReportPlanRecord> ModelDocument::planRecords() const
{
    return plans ? plans->planRecords() : std::vector<ReportPlanRecord>();
}

void ModelDocument::writePlanRecords(std::string& out) const
{
    if (plans)
        plans->writePlanElements(out);
}

// ---- operations ----

bool ModelDocument::mayReplace(const std::string& report) const
{
    if (const std::string why = whyNotWritable(report); !why.empty()) {
        askUser("The model was not saved in " + report + ":\n" + why, MessageError);
        return false;
    }
    const std::string absolute = ReportFile(report).path();
    if (absolute.empty() || absolute == ownFile || !QFileInfo::exists(QString::fromStdString(absolute)))
        return true;
    // Over a report of another model the question says what it holds.
    return askUser(replaceReportQuestion(report), MessageReplaceQuestion) == 1;
}

namespace {

// How many annotations an annotation file text holds.
int annotationBlocks(const std::string& text) { return static_cast<int>(annotationLabelsOfText(text).size()); }

// The annotation file a model saved under report takes along replaces a file
// of its name only on a yes: this model did not read or write it. Beside a
// report of the same name the question about the report has covered it.
bool mayReplaceAnnotationFile(const std::string& annotationFile, const std::string& report)
{
    const QFileInfo existing(QString::fromStdString(annotationFile));
    if (!(existing.isFile() || existing.isSymLink()) || QFileInfo::exists(QString::fromStdString(report)))
        return true;
    const std::string question = "A file with this name already exists.\nDo you wish to overwrite it?\n"
        + annotationFile + "\nIt is an annotation file: the annotations it holds would be replaced by this model's.";
    return askUser(question, MessageReplaceQuestion) == 1;
}

} // namespace

bool ModelDocument::save(const std::string& report)
{
    // From its first question to its last file: nothing from outside the
    // program (a CAD command) reaches a model while it is being saved.
    const ModelWorkUnderWay saving;
    if (!world || report.empty()) {
        askUser("The model was not saved:\nthere is no model to save.", MessageError);
        return false;
    }
    const std::string notSaved = "The model was not saved in " + report + ".";
    // A report open in another window or another program is theirs to save.
    // This program takes the report's lock before it writes, so that no
    // other program opens it to change it meanwhile.
    if (const std::string why = whyNotWritable(report); !why.empty()) {
        askUser("The model was not saved in " + report + ":\n" + why, MessageError);
        return false;
    }
    const ReportFile reportFile(report);
    std::unique_ptr<DocumentLock> lock;
    if (!(reportFile.path() == ownFile && holdsReportLock())) {
        lock = std::make_unique<DocumentLock>(reportFile.path(), modelReportLockExtension);
        if (lock->takeOpen() == DocumentLock::Claim::OpenElsewhere) {
            askUser("The model was not saved in " + report + ":\n" + report + " is open in another program: "
                    + lock->holder().description() + ".\nSave the model under another name, or close it there first.",
                MessageError);
            return false;
        }
    }
    // Another program (or another window) wrote the report since this model
    // read or saved it: its work is not replaced unasked.
    if (reportFile.path() == ownFile && ownReportChangedOnDisk()) {
        // What it holds now is said as every question before a model is
        // replaced says it.
        const std::string holds = modelReportSummary(report);
        const std::string question = report + " was changed on disk since this model was read or saved."
            + (holds.empty() ? std::string() : "\nIt now holds " + holds + ".") + "\nDo you wish to overwrite it?";
        if (askUser(question, MessageReplaceQuestion) != 1) {
            showStatusMessage(notSaved.c_str());
            return false;
        }
    }
    if (reportFile.path() == ownFile && !mayLeaveOutParts(*world, report)) {
        showStatusMessage(notSaved.c_str());
        return false;
    }
    // The annotations of a model saved under a new name go to the file
    // beside the new report, saved with it; the old report keeps its own
    // file as it was. They stay where they are when they are kept in the
    // same file or in the database.
    std::string annotationFile;
    if (annotations && !annotations->keptInDatabase() && registry) {
        // Beside the file the report is (where a link leads).
        annotationFile = registry->annotationFileOf(reportFile.isNull() ? report : reportFile.path());
        if (cleanAbsolutePath(annotationFile) == cleanAbsolutePath(annotations->annotationFile()))
            annotationFile.clear();
    }
    // Annotations kept in the model while their database could not be
    // reached, or their file written, are written there now; those it still
    // cannot take keep the model changed, so that no close loses them
    // unasked. The file beside a new report takes them with the rest.
    const std::string keptAnnotations = registeredModel && annotations && annotationFile.empty()
        ? annotations->writeAnnotationsKeptInModel()
        : std::string();
    // The report, its companions and the annotations it takes along are
    // saved all or nothing, the annotations under their file's lock.
    std::string error;
    bool saved = false;
    bool workLeftOut = false;
    if (!annotationFile.empty()) {
        // No: nothing is written, and the model keeps its changes to save.
        if (!mayReplaceAnnotationFile(annotationFile, report)) {
            showStatusMessage(notSaved.c_str());
            return false;
        }
        const int status = annotations->saveAnnotationsWith(annotationFile, [&](const std::string& bytes) {
            saved = saveModelReport(*world, report, &error, nullptr, { { annotationFile, bytes } }, nullptr, &workLeftOut);
            return saved;
        });
        // Not written as far as the report: the annotation file's lock could
        // not be taken. Where the folder or the disk is the cause, that is
        // what the user is told.
        if (!saved && error.empty()) {
            error = writeBarrierOf(annotationFile, std::string());
            if (error.empty())
                error = "the annotations cannot be saved in " + annotationFile + ": "
                    + (status >= 0 && status < 40 ? statusMessageTable[status].text : "not written");
        }
    } else {
        saved = saveModelReport(*world, report, &error, nullptr, {}, nullptr, &workLeftOut);
    }
    if (!saved && error == modelReportSaveCancelled) {
        // The user's own choice: nothing was written, the model keeps its
        // changes to save.
        askUser("The model was not saved in " + report + ": its saving was cancelled.", MessageInformation);
        return false;
    }
    if (!saved) {
        askUser("The model was not saved in " + report + ":\n" + error, MessageError);
        return false;
    }
    // The changes a recovery copy kept are in a report now: the copy goes.
    if (!recoveryCopy.empty()) {
        for (const std::string& file : removeRecoveryCopy(recoveryCopy))
            logStream() << "ModelDocument::save ==> removed the recovery copy " << file << std::endl;
        recoveryCopy.clear();
    }
    // The model is this report from now on: Save and "&Update" write it, and
    // this program holds its lock (the lock of the report it had goes).
    if (lock) {
        reportLock = std::move(lock);
        readOnly = false;
    }
    // The model's report holds none of it now.
    world->setPartsNotKept({});
    databasePlace.clear();
    moveTo(report);
    setOwnReport(report);
    // What the report could not hold of the user's work (a group nested
    // too deep, named as the save ended) is still only in the model: a close
    // asks before it goes.
    modified = !keptAnnotations.empty() || workLeftOut;
    // The report holds the annotations that wait for their database: a
    // close that gives up the model's changes loses none of them now.
    keptInReport = keptAnnotationsText();
    changed();
    if (!keptAnnotations.empty()) {
        const bool database = annotations->keptInDatabase();
        std::string text = "The model was saved in " + report + ", but " + keptAnnotations;
        // Changes of a file's annotations other than those made (a deletion,
        // a label moved) are in no report: the model keeps them to save.
        if (!keptInReport.empty()) {
            const std::string them = annotationBlocks(keptInReport) == 1 ? "it" : "them";
            text += "\nThe model report holds " + them + ": the next opening of the model writes " + them + " to "
                + (database ? "the database, as does the next save once the database can be reached."
                            : "its annotation file, as does the next save once the file can be written.");
        } else {
            text += "\nThe next save writes them there once the file can be written.";
        }
        askUser(text + " Until then the model has changes to save.", MessageWarningOk);
    }
    showStatusMessage(("The model was saved in " + report + ".").c_str());
    return true;
}

void ModelDocument::setReadFromRecoveryCopy(const std::string& copy)
{
    recoveryCopy = copy;
    if (world && !copy.empty() && !ownFile.empty())
        world->setPartsNotKept(modelReportPartsNotKept(ownFile));
}

std::string ModelDocument::keptAnnotationsText() const
{
    // Until the store takes what the report held, both are the model's.
    const std::string held = registeredModel && annotations ? annotations->keptAnnotationsText() : std::string();
    return keptRead + held;
}

bool ModelDocument::reportHoldsKeptAnnotations() const
{
    return !ownFile.empty() && !keptInReport.empty() && keptInReport == keptAnnotationsText()
        && !ownReportChangedOnDisk();
}

std::string ModelDocument::keptAnnotationsQuestion() const
{
    const std::string note = registeredModel && annotations ? annotations->keptAnnotationsNote() : std::string();
    if (note.empty())
        return std::string();
    // Changes the note names that are no annotations to keep (a deletion
    // the annotation file could not take) are said by the note itself.
    const std::string kept = keptAnnotationsText();
    if (kept.empty())
        return note;
    const bool one = annotationBlocks(kept) == 1;
    if (reportHoldsKeptAnnotations())
        return note + std::string("\nThe model report saved last holds ") + (one ? "it" : "them")
            + ": the next opening of the model writes " + (one ? "it" : "them") + " to "
            + (annotations->keptInDatabase() ? "the database." : "its annotation file.");
    return note + std::string("\nUpdate or Save As keeps ") + (one ? "it" : "them")
        + " in the model report; Ignore keeps " + (one ? "it" : "them")
        + " in a recovery copy of the model as it is now, which the next opening of the model offers.";
}

std::string ModelDocument::keptAnnotationsQuestionNow()
{
    if (registeredModel && annotations)
        annotations->writeKeptAnnotationsIfAble();
    return keptAnnotationsQuestion();
}

bool ModelDocument::keepAnnotationsOfDiscardedModel(std::vector<std::string>& written, std::string* error) const
{
    written.clear();
    if (keptAnnotationsText().empty() || reportHoldsKeptAnnotations())
        return true;
    return writeRecoveryCopy(written, error);
}

bool ModelDocument::exportReport(const std::string& file)
{
    if (!world)
        return false;
    logStream() << "Sending report of model '" << path << "' to file: " << file << "\n\n";
    // A report open in another window or another program is theirs.
    if (const std::string why = whyNotWritable(file); !why.empty()) {
        askUser("The model was not exported to " + file + ":\n" + why, MessageError);
        return false;
    }
    QFile existing(QString::fromStdString(file));
    if (existing.open(QIODevice::ReadOnly)) {
        existing.close();
        // Over a report of another model the question says what it holds.
        const bool own = sameReport(file, path);
        const std::string note = own ? std::string() : anotherModelNote(file);
        const std::string question = note.empty()
            ? std::string("A file with this name already exists.\nDo you wish to overwrite it?")
            : replaceReportQuestion(file, note);
        if (!rotVkMsg || rotVkMsg(question.c_str(), MessageReplaceQuestion) != 1)
            return false;
    }
    if (sameReport(file, path) && !mayLeaveOutParts(*world, file))
        return false;
    std::string error;
    if (!saveModelReport(*world, file, &error)) {
        writeTrace("ModelDocument::exportReport", file + ": " + error);
        if (error == modelReportSaveCancelled) {
            askUser("The model was not exported to " + file + ": its saving was cancelled.", MessageInformation);
            return false;
        }
        // The user is told why: "This file is protected" where it is, else
        // the folder, the disk or the system's own words.
        askUser(error.empty() ? writeFailureReason(file, std::string()) : error, MessageError);
        return false;
    }
    if (sameReport(file, path))
        world->setPartsNotKept({});
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->showModelReport(file);
    return true;
}

ReportRecoveryOrigin ModelDocument::recoveryOrigin() const
{
    if (!ownFile.empty())
        return reportRecoveryOrigin(ownFile, stamp);
    if (inModelDatabase())
        return databaseRecoveryOrigin(path, databasePlace);
    if (path.find_first_of("/\\") != std::string::npos)
        return scanRecoveryOrigin(path);
    // A model of no file: named by its name alone, its copy goes to the
    // program's folder for copies.
    ReportRecoveryOrigin origin;
    origin.present = true;
    origin.kind = "model";
    origin.path = modelName().empty() ? std::string("model") : modelName();
    return origin;
}

bool ModelDocument::writeRecoveryCopy(std::vector<std::string>& written, std::string* error) const
{
    if (!world) {
        if (error)
            *error = "there is no model to write";
        return false;
    }
    return writeRecoveryReport(*world, recoveryOrigin(), written, error);
}

void ModelDocument::saveToDatabase()
{
    const ModelWorkUnderWay saving;
    // A recovery copy this model was read from holds nothing the database
    // does not once the model is saved there.
    if (world && exportModelDatabase(*world) && !recoveryCopy.empty()) {
        for (const std::string& file : removeRecoveryCopy(recoveryCopy))
            logStream() << "ModelDocument::saveToDatabase ==> removed the recovery copy " << file << std::endl;
        recoveryCopy.clear();
    }
}

// ---- the registry ----

ModelDocuments::~ModelDocuments()
{
    for (ModelDocument* document : documents)
        document->registry = nullptr;
    if (installedDocuments == this)
        installedDocuments = nullptr;
}

void ModelDocuments::add(ModelDocument* document)
{
    if (!document || std::find(documents.begin(), documents.end(), document) != documents.end())
        return;
    if (document->registry && document->registry != this)
        document->registry->remove(document);
    documents.push_back(document);
    document->registry = this;
    namesakesChanged(document->modelName(), document);
}

void ModelDocuments::remove(ModelDocument* document)
{
    const bool held = std::find(documents.begin(), documents.end(), document) != documents.end();
    documents.erase(std::remove(documents.begin(), documents.end(), document), documents.end());
    if (document && document->registry == this)
        document->registry = nullptr;
    if (held && document)
        namesakesChanged(document->modelName(), document);
}

void ModelDocuments::namesakesChanged(const std::string& name, const ModelDocument* except) const
{
    if (name.empty())
        return;
    // A listener may close a window, and its document leaves the list.
    const std::vector<ModelDocument*> now = documents;
    for (ModelDocument* document : now)
        if (document != except && std::find(documents.begin(), documents.end(), document) != documents.end()
            && document->modelName() == name)
            document->shownNameChanged();
}

ModelDocument* ModelDocuments::findByFile(const std::string& file) const
{
    // Whatever name reaches it, through links too.
    const ReportFile wanted(file);
    if (wanted.isNull())
        return nullptr;
    for (ModelDocument* document : documents)
        if ((!document->ownReport().empty() && document->ownReport() == wanted.path())
            || (!document->inModelDatabase() && !document->modelPath().empty()
                && ReportFile(document->modelPath()) == wanted))
            return document;
    return nullptr;
}

void setModelDocuments(ModelDocuments* documents) { installedDocuments = documents; }
ModelDocuments* modelDocuments() { return installedDocuments; }

ModelDocument* findModelDocument(const std::string& reportPath)
{
    return installedDocuments ? installedDocuments->findByFile(reportPath) : nullptr;
}
