// Opening a registered model: its multi-model view with its own page in the
// components browser, the frame's place and panes from the workspace layout
// and the model's annotations; and what the browser asks of the open models.
#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/ProgramHooks.h"
#include "app/RecoveryCopies.h"
#include "app/WorkingModel.h"
#include "app/WorkspaceRegistry.h"
#include "app/WorkspaceView.h"

#include "annotations/AnnotationStore.h"
#include "annotations/ModelDatabase.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/report/ReportFile.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/DocumentLock.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/ModelWorkUnderWay.h"
#include "services/Progress.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <cctype>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace {

// A report larger than this opens with a progress box (some 2,000 objects).
constexpr qint64 largeReportBytes = 256 * 1024;

// Where the model's frame goes and how its panes are split: the workspace
// layout's record of the model, else (no place recorded yet) where the
// workspace opens the frame, at the frame's own size.
struct ModelPlace {
    bool recorded = false;
    int x = 0, y = 0, width = 0, height = 0;
    int top = 300, bottom = 100;
};

ModelPlace placeOfModel(const std::string& name)
{
    ModelPlace place;
    WorkspaceView* view = mainWindow ? mainWindow->getWorkspace() : nullptr;
    WorkspaceRegistry* layout = view ? view->registerFrameName(name) : nullptr;
    if (!layout)
        return place;
    int x = 0, y = 0, w = 0, h = 0;
    if (layout->get3DGeometry(x, y, w, h)) {
        place.recorded = !layout->currentIsNew();
        place.x = x;
        place.y = y;
        place.width = w;
        place.height = h;
    }
    int top = 0, bottom = 0;
    if (layout->get3DSplitters(top, bottom)) {
        place.top = top;
        place.bottom = bottom;
    }
    return place;
}

// The place a model's frame took, as its layout's record.
void recordPlaceOfModel(const std::string& name, const BackingFrame& frame)
{
    WorkspaceView* view = mainWindow ? mainWindow->getWorkspace() : nullptr;
    if (WorkspaceRegistry* layout = view ? view->registerFrameName(name) : nullptr)
        layout->set3DGeometry(frame.x(), frame.y(), frame.width(), frame.height());
}

// The extension of annotation files, the file type "Annotations" of the
// options; a missing type is made with the model folder and "ano".
std::string annotationExtension()
{
    if (!gv)
        return "ano";
    std::string folder;
    std::vector<std::string> extensions;
    if (gv->getFileType("Annotations", folder, extensions) && !extensions.empty() && !extensions.front().empty())
        return extensions.front();
    gv->setFileType("Annotations", gv->lastModDir, { "ano" });
    gv->saveOptions(false);
    return "ano";
}

// Where the files of a model kept in the model database go (its annotation,
// lock and workspace files): a model name has no folder, and a model folder
// holds reports, one of which would take such a file for its own (a report
// of the model's name saved there later). So a folder of the program's own
// in the user's data folder, where the SQLite model databases go too, with
// the model's name made one a file may have; never the folder the program
// happened to start in.
std::string localFileOfDatabaseModel(const std::string& modelName)
{
    annotationExtension(); // makes the file type when it is missing
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (data.isEmpty())
        data = QDir::homePath();
    const QString folder = QDir(data).filePath(QStringLiteral("models"));
    QDir().mkpath(folder);
    std::string name;
    for (char c : modelName)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    if (name.empty() || name.front() == '.')
        name = "model" + name;
    return QDir(folder).filePath(QString::fromStdString(name)).toStdString();
}

// The browser's page name: the part of the name behind its last backslash
// (or slash).
std::string pageNameOf(const std::string& name)
{
    const size_t cut = name.find_last_of("\\/");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// What the user is told of an annotation file a model could not read: the
// status's words, the file, and what is wrong with it where that shows.
std::string annotationFileProblem(const std::string& file, int status)
{
    std::string cause;
    if (status == 3) {
        const QFileInfo info(QString::fromStdString(file));
        cause = info.isDir() ? ": it is a folder" : !info.isReadable() ? ": it may not be read" : ": it cannot be read";
    }
    return std::string(statusMessageTable[status].text) + "\n" + file + cause
        + "\nThe model opens without its annotations.";
}

} // namespace

std::string annotationFileOfReport(const std::string& reportPath)
{
    return changeExtension(reportPath, "." + annotationExtension());
}

namespace {

// The annotation file of an open model: beside the file its report is, or
// for a model of the model database in the program's folder for them.
std::string annotationFileOfModel(const ModelDocument& model)
{
    if (model.inModelDatabase())
        return annotationFileOfReport(localFileOfDatabaseModel(model.modelPath()));
    const std::string report = model.ownReport().empty() ? model.modelPath() : model.ownReport();
    const std::string file = SaveSet::fileLeadTo(report);
    return annotationFileOfReport(file.empty() ? report : file);
}

} // namespace

bool switchAnnotationStoresOfOpenModels(bool toDatabase, const std::function<void()>& flip)
{
    // First every question, so that Cancel leaves everything as it was.
    struct Switch {
        threeDrawMulti_c* view;
        bool move;
    };
    std::vector<Switch> switches;
    const char* const now = toDatabase ? "annotation databases" : "text files";
    const char* const before = toDatabase ? "text files" : "databases";
    for (ListNode<NamedDocumentEntry>* node = orvFnc ? orvFnc->models.head : nullptr; node; node = node->next) {
        threeDrawMulti_c* view = node->item->view;
        if (!view || !view->document().keepsAnnotations())
            continue;
        AnnotationStore* store = view->getAnnotationStore();
        if (!store)
            continue;
        bool move = false;
        // Counted as the store holds them now: another program may have
        // added some since this one last looked.
        store->catchUp();
        if (const std::size_t count = store->size(); count > 0) {
            const int kept = store->keptAnnotationCount();
            const std::string where = toDatabase ? "in the file " + store->getFileName()
                                                 : "in the annotation database \"" + store->getName() + "\"";
            const std::string text = "The model " + view->document().shownName() + " keeps " + std::to_string(count)
                + (count == 1 ? " annotation " : " annotations ") + where + ".\nFrom now on annotations are kept in "
                + now + ".\nMove: they go to the model's " + (toDatabase ? "annotation database" : "annotation file")
                + ", where the model keeps them from now on.\nLeave: they stay " + where
                + ", and the model shows them again when annotations are kept in " + before + " again."
                + (kept > 0 ? " The " + std::to_string(kept) + " kept in the model only (the database could not be "
                                  "reached) go to the model's "
                                  + (toDatabase ? "annotation database" : "annotation file") + " all the same."
                            : std::string())
                + "\nCancel: annotations stay kept in " + before + ".";
            const int answer = showMessageButtons(text.c_str(), "&Move", "&Leave", "&Cancel", MessageQuestion);
            if (answer != 0 && answer != 1)
                return false;
            move = answer == 1;
        }
        switches.push_back({view, move});
    }
    flip();
    for (const Switch& s : switches) {
        AnnotationStore* store = s.view->getAnnotationStore();
        const ModelDocument& model = s.view->document();
        const std::string report = model.ownReport().empty() ? model.modelPath() : model.ownReport();
        const bool opened = store->changeStore(report, annotationFileOfModel(model), s.move);
        if (opened)
            s.view->removeTieInObjectsWithoutTieIn();
        s.view->redraw();
        const std::string where = AnnotationStore::inDatabaseMode()
            ? "the annotation database \"" + store->getName() + "\""
            : "the file " + store->getFileName();
        showStatusMessage((opened ? "The model " + model.shownName() + " keeps its annotations in " + where + "."
                                  : "The model " + model.shownName() + " holds no annotations now: its "
                                        + (AnnotationStore::inDatabaseMode() ? "annotation database" : "annotation file")
                                        + " could not be opened.")
                              .c_str());
    }
    return true;
}

int OrvFunctionality::openModelReport(std::string fileName) { return openModel(fileName, false); }

int OrvFunctionality::openModelFromDatabase(std::string modelName)
{
    if (mainWindowDebug)
        logStream() << "OrvFunctionality::openModelFromDatabase(" << modelName << ")" << std::endl;
    return openModel(modelName, true);
}

int OrvFunctionality::openModel(const std::string& fileName, bool fromDatabase)
{
    // Nothing from outside the program (a CAD command) reaches a model
    // while it is half read.
    const ModelWorkUnderWay reading;
    // A report that is not there opens nothing and leaves nothing behind
    // (no layout file beside it).
    if (!fromDatabase && !QFileInfo(QString::fromStdString(fileName)).isFile()) {
        const bool folder = QFileInfo(QString::fromStdString(fileName)).isDir();
        messageFunction(formatMessage("Cannot open %s:\n%s", fileName.c_str(),
                            folder ? "it is a folder, not a model report." : "the file does not exist."),
            MessageError);
        resetMissingFileSearch();
        return 0;
    }
    // One file is one open model: a report open already is brought up.
    if (threeDrawClass_c* open = fromDatabase ? nullptr : openViewOfReport(fileName)) {
        bringUpModelView(open);
        const std::string note
            = "The model " + open->getModelFileName() + " is open already: its window is brought to the front.";
        showStatusMessage(note.c_str());
        resetMissingFileSearch();
        return 1;
    }
    // Another program has the report open to change it: it opens here
    // read-only (never saved over that report), or not at all.
    std::unique_ptr<DocumentLock> lock;
    bool readOnly = false;
    if (!fromDatabase) {
        lock = std::make_unique<DocumentLock>(ReportFile(fileName).path(), modelReportLockExtension);
        if (lock->takeOpen() == DocumentLock::Claim::OpenElsewhere) {
            const std::string question = "The model " + fileName
                + " is open in another program: " + lock->holder().description()
                + ".\nIt may be changed and saved there. Do you wish to open it read-only?\nA model opened "
                  "read-only is not saved over this report while the other program has it open; Save As saves it "
                  "under another name.";
            if (showMessageButtons(question.c_str(), "Open &Read-Only", "&Cancel", nullptr, MessageWarningYesNo) != 1) {
                showStatusMessage(
                    ("The model " + fileName + " was not opened: it is open in another program.").c_str());
                resetMissingFileSearch();
                return 0;
            }
            readOnly = true;
            lock.reset();
        } else {
            // What saves that died left beside the report goes now. When
            // the last save died before its report went in, the user is told:
            // the model opens as it was saved before, without that work.
            bool lastSaveLost = false;
            const std::vector<std::string> stale = clearStaleModelReportFiles(fileName, &lastSaveLost);
            for (const std::string& file : stale)
                logStream() << "OrvFunctionality::openModel ==> removed " << file
                            << ", left by a save that did not end" << std::endl;
            if (!stale.empty() && lastSaveLost)
                messageFunction(("The last save of " + fileName
                                    + " did not end: the program saving it was stopped before the report was "
                                      "written.\nThe model opens as it was saved before that; the changes that save "
                                      "was to keep are not in it. What the unfinished save left was removed.")
                                    .c_str(),
                    MessageWarningOk);
        }
    }
    // The files that go with a report (its annotations and their lock, its
    // layout) lie beside the file it is: every program that reaches it, by
    // whatever name or link, shares them.
    const std::string reportFile = fromDatabase ? std::string() : ReportFile(fileName).path();
    const std::string localFile = fromDatabase ? localFileOfDatabaseModel(fileName)
        : reportFile.empty()                   ? fileName
                                               : reportFile;
    const ModelPlace place = placeOfModel(localFile);
    if (mainWindowDebug)
        logStream() << "Model is multi" << std::endl;

    auto* entry = new (std::nothrow) NamedDocumentEntry(fileName.c_str());
    if (!entry) {
        resetMissingFileSearch();
        return -1;
    }
    ComponentsBrowser* browser = ComponentsBrowser::instance();
    ComponentsBrowserPage* page = browser ? browser->addPage(pageNameOf(fileName).c_str()) : nullptr;
    auto* view = new (std::nothrow) threeDrawMulti_c(getWorkspaceBackground(), page, "threeDrawMulti_c");
    if (!view) {
        if (browser && page)
            browser->removePage(page);
        delete entry;
        reportOutOfMemory();
        resetMissingFileSearch();
        return -1;
    }
    entry->view = view;
    view->setDocumentEntry(entry);
    // A model of the model database is known as one from the start: its
    // files (layout, annotations, recovery copy) go with it, never beside a
    // report of its name.
    std::string databasePlace;
    if (fromDatabase) {
        SqlConnection connection;
        if (getModelDatabase(&connection, false))
            databasePlace = modelDatabasePlace(connection);
        view->document().setModelDatabasePlace(
            databasePlace.empty() ? std::string("the model database") : databasePlace);
    }
    models.addTail(entry);
    if (browser)
        browser->setColourIndex(view->getBorderColour());
    if (!viewGlReady(view)) {
        delete entry;
        resetMissingFileSearch();
        return 0;
    }

    view->setModelFileName(fileName.c_str());
    view->addSubsampleCombo();
    view->setTitle(nullptr);
    if (place.recorded)
        view->placeFrame(place.x, place.y);
    if (place.width > 0 && place.height > 0)
        view->registerFrameResize(place.width, place.height);
    else if (BackingFrame* frame = view->getFrame())
        view->registerFrameResize(frame->width(), frame->height());
    // A model opened for the first time keeps the place the workspace gave
    // it, and its layout records that place.
    if (!place.recorded)
        if (BackingFrame* frame = view->getFrame())
            recordPlaceOfModel(localFile, *frame);
    view->setSplitterSizes(place.top, place.bottom);

    view->document().holdReportLock(std::move(lock));
    view->document().setReadOnly(readOnly);

    // A report that cannot be read opens nothing: the reader has said why,
    // and an empty model under the report's name would be saved over it.
    // A recovery copy of this model (written when the program was stopped,
    // or when its unsaved annotations were left at Exit) is offered first;
    // taken, it is the model of this report (or of the database), with
    // changes to save. A report kept as a link is read where it leads, whose
    // folder its names are given from.
    const ReportRecoveryOrigin origin = fromDatabase ? databaseRecoveryOrigin(fileName, databasePlace)
                                                     : reportRecoveryOrigin(fileName, ReportStamp());
    const long long lastSaved
        = fromDatabase ? 0 : QFileInfo(QString::fromStdString(fileName)).lastModified().toMSecsSinceEpoch();
    const std::string recovered = recoveryCopyToOpen(origin, lastSaved);
    const std::string readFrom = !recovered.empty() ? recovered : reportFile.empty() ? fileName : reportFile;

    // A large report opens with one progress box, from the reading of its
    // text to its first frame, with Cancel all the way: a Cancel at any
    // point leaves no part of the model open. Until then the view's frames
    // compile no display lists; the opening compiles them with its progress.
    std::unique_ptr<ProgressGathering> opening;
    if (!fromDatabase && QFileInfo(QString::fromStdString(readFrom)).size() > largeReportBytes)
        opening = std::make_unique<ProgressGathering>(
            "Opening " + QFileInfo(QString::fromStdString(fileName)).fileName().toStdString(), true);
    view->setModelOpening(true);
    const auto abandon = [&] {
        // A database made for the model by this opening goes with it.
        std::string madeForIt;
        if (auto* store = dynamic_cast<AnnotationStore*>(view->document().annotationStore()))
            madeForIt = store->dropDatabaseMadeAtOpening();
        opening.reset();
        logStream() << "OrvFunctionality::openModel ==> the opening of " << fileName << " was cancelled" << std::endl;
        messageFunction(("The model " + fileName + " was not opened: its opening was cancelled."
                            + (madeForIt.empty() ? std::string() : "\n" + madeForIt))
                            .c_str(),
            MessageInformation);
        delete entry;
        resetMissingFileSearch();
        return 0;
    };
    const auto cancelled = [&] { return opening && opening->cancelled(); };
    QElapsedTimer took;
    took.start();

    if (opening)
        opening->stage("Reading the report", 0.0, 0.55);
    const bool loaded = fromDatabase && recovered.empty() ? view->loadModelDatabase(fileName)
                                                          : view->loadModelReport(readFrom);
    if (!loaded) {
        // The reader has said why, or that the user cancelled it.
        opening.reset();
        delete entry;
        resetMissingFileSearch();
        return 0;
    }
    const qint64 readIn = took.elapsed();
    if (cancelled())
        return abandon();

    // A model saved by an earlier version may hold its tie-ins several
    // times over: one copy of each stays.
    const int mergedTieIns = view->mergeDuplicateTieInObjects();

    if (!fromDatabase)
        view->setOwnModelFile(fileName);
    view->refreshPopUp();
    view->setModified(false);
    view->setTitle(nullptr);

    // A model given an annotation database as it opens has that link to
    // save: its report is written only when the user saves it.
    const std::string linkRead = view->document().annotationDatabaseName();
    if (opening)
        opening->stage("Reading the annotations", 0.55, 0.6);
    if (AnnotationStore::inDatabaseMode()) {
        AnnotationStore* store = view->getAnnotationStore();
        if (!store || !store->openDatabase(fileName)) {
            opening.reset();
            delete entry;
            resetMissingFileSearch();
            return 0;
        }
    } else if (AnnotationStore* store = view->getAnnotationStore()) {
        const std::string annotations = annotationFileOfReport(localFile);
        const int status = store->openFile(annotations);
        if (status != 7 && status >= 0 && status < 40)
            messageFunction(annotationFileProblem(annotations, status).c_str(), MessageError);
    }
    // Annotations the report kept while their database could not be reached
    // go back to the store: written there now when it answers, else kept in
    // the model until it does. A report (not a recovery copy) holds them;
    // it has a change to save either way, so that it stops holding what its
    // store has now.
    const std::string keptRead = view->document().takeKeptAnnotationsRead();
    if (AnnotationStore* store = view->getAnnotationStore()) {
        store->takeKeptAnnotations(keptRead);
        if (recovered.empty())
            view->document().noteKeptAnnotationsInReport();
    }
    if (cancelled())
        return abandon();

    // The objects' display lists are compiled before the first frame, in
    // batches the progress steps through: the frame only calls them.
    if (opening)
        opening->stage("Preparing the objects for drawing", 0.6, 0.97);
    const bool prepared = view->compileModelLists([&](long long compiled, long long total) {
        if (!opening)
            return true;
        opening->step(compiled, total);
        return !opening->cancelled();
    });
    view->setModelOpening(false);
    if (!prepared || cancelled())
        return abandon();
    if (opening)
        opening->stage("Drawing the model", 0.97, 1.0);
    view->redraw();
    if (opening) {
        // The model is shown before the box goes: its first frame now.
        if (OglClassP* widget = view->getWidget())
            widget->repaint();
        // A Cancel pressed while the frame was drawn waits among the events:
        // the box takes them before the opening may end.
        opening->step(1, 1);
        if (cancelled())
            return abandon();
        opening.reset();
    }
    logStream() << "OrvFunctionality::openModel ==> opened " << fileName << ": read in " << readIn
                << " ms, open in " << took.elapsed() << " ms" << std::endl;
    // The tie-ins read with the annotations are shown as objects of the
    // model, but they are kept in the annotations: the model as opened has
    // no change to save, unless copies of its tie-ins were merged.
    // A report saved while annotations were kept elsewhere holds the
    // objects of tie-ins the store now in force does not have.
    if (AnnotationStore* store = view->getAnnotationStore(); store && store->listIsRead())
        view->removeTieInObjectsWithoutTieIn();
    const bool linkMade = view->document().annotationDatabaseName() != linkRead;
    view->setModified(!recovered.empty() || mergedTieIns > 0 || linkMade || !keptRead.empty());
    view->document().setReadFromRecoveryCopy(recovered);
    view->setTitle(nullptr);
    if (readOnly)
        showStatusMessage(("The model " + fileName + " is open read-only: another program has it open.").c_str());
    if (mergedTieIns > 0)
        messageFunction(
            formatMessage("The model held %d extra %s of its tie-ins: %s merged, so that each tie-in is "
                          "in the model once.\nSave the model to keep it so.",
                mergedTieIns, mergedTieIns == 1 ? "copy" : "copies", mergedTieIns == 1 ? "it was" : "they were"),
            MessageInformation);
    resetMissingFileSearch();
    return 1;
}

// ---- the open models, for the components browser ----

int modelColourForPage(ComponentsBrowserPage* page)
{
    if (!orvFnc || !page)
        return -1;
    for (ListNode<NamedDocumentEntry>* node = orvFnc->models.head; node; node = node->next)
        if (node->item->view && node->item->view->getBrowserPage() == page)
            return getViewBorderColour(node->item->view);
    return -1;
}

int showModelForPage(ComponentsBrowserPage* page, bool raise)
{
    WorkspaceView* workspace = mainWindow ? mainWindow->getWorkspace() : nullptr;
    if (!orvFnc || !page || !workspace)
        return -1;
    for (ListNode<NamedDocumentEntry>* node = orvFnc->models.head; node; node = node->next) {
        threeDrawMulti_c* view = node->item->view;
        BackingFrame* frame = view && view->getBrowserPage() == page ? view->getFrame() : nullptr;
        if (!frame)
            continue;
        if (raise)
            frame->raise();
        // The model whose page the user chose is the one to work in.
        noteWorkingModelView(view);
        int contentsX = 0, contentsY = 0, visibleWidth = 0, visibleHeight = 0, contentsWidth = 0, contentsHeight = 0;
        workspace->getViewGeometry(contentsX, contentsY, visibleWidth, visibleHeight, contentsWidth, contentsHeight);
        workspace->ensureVisible(visibleWidth / 2 + frame->x() - 20, visibleHeight / 2 + frame->y() - 20,
                                 visibleWidth / 2, visibleHeight / 2);
    }
    return -1;
}

namespace {

// The one open model, or null when none or several are open.
threeDrawMulti_c* singleOpenModel()
{
    if (!orvFnc || orvFnc->models.count != 1 || !orvFnc->models.head)
        return nullptr;
    return orvFnc->models.head->item->view;
}

void applyToNodeTree(RotVkNode* node, void (*callback)(ThreeDEntity*))
{
    if (!node)
        return;
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        callback(n->item);
    for (int i = 0; i < node->getNumChildren(); ++i)
        applyToNodeTree(node->getChildNode(i), callback);
}

} // namespace

bool applyToSingleModel(void (*callback)(ThreeDEntity*))
{
    threeDrawMulti_c* view = singleOpenModel();
    if (!view || !callback)
        return false;
    applyToNodeTree(view->getBaseNode(), callback);
    return true;
}

bool singleModelName(std::string& name)
{
    threeDrawMulti_c* view = singleOpenModel();
    if (!view)
        return false;
    name = view->getDocumentName();
    return true;
}

std::string localFileOfUnsavedModel(const std::string& modelName) { return localFileOfDatabaseModel(modelName); }
