#include "app/RecoveryCopies.h"

#include "app/Startup.h"
#include "app/WorkingModel.h"
#include "math/Trace.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModelRecovery.h"
#include "services/MessageKind.h"
#include "view3d/ThreeDrawClass.h"

#include <QDateTime>

std::vector<threeDrawClass_c*> modifiedModelViews()
{
    // Every modified document the program holds, by the view that shows it.
    std::vector<threeDrawClass_c*> views;
    ModelDocuments* documents = modelDocuments();
    if (!documents)
        return views;
    for (ModelDocument* document : documents->all())
        if (threeDrawClass_c* view = document->isModified() ? viewOfDocument(document) : nullptr)
            views.push_back(view);
    return views;
}

void writeRecoveryCopies()
{
    for (threeDrawClass_c* view : modifiedModelViews()) {
        const ModelDocument& document = view->document();
        const std::string model = document.recoveryOrigin().path;
        std::vector<std::string> written;
        std::string error;
        if (!document.writeRecoveryCopy(written, &error)) {
            logStream() << "writeRecoveryCopies ==> ERROR: model '" << view->getModelName() << "' of " << model
                        << " has no recovery copy: " << error << std::endl;
            continue;
        }
        logStream() << "writeRecoveryCopies ==> model '" << view->getModelName() << "' of " << model
                    << " written to its recovery copy:" << std::endl;
        for (const std::string& file : written)
            logStream() << "writeRecoveryCopies ==> wrote " << file << std::endl;
        // A model read from a recovery copy holds all that copy held: the new
        // copy takes its place, so that the next opening offers the one copy
        // that holds the work, and a save of it leaves none behind.
        const std::string superseded = document.recoveryCopyRead();
        if (!superseded.empty() && !written.empty() && cleanAbsolutePath(superseded) != cleanAbsolutePath(written.front()))
            for (const std::string& file : removeRecoveryCopy(superseded))
                logStream() << "writeRecoveryCopies ==> removed " << file << ", which the new copy holds" << std::endl;
    }
}

namespace {

std::string timeText(long long milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds)
        .toString(QStringLiteral("ddd MMMM d yyyy hh:mm:ss"))
        .toStdString();
}

} // namespace

std::string recoveryCopyToOpen(const ReportRecoveryOrigin& origin, long long lastSaved)
{
    std::vector<RecoveryCopy> copies = recoveryCopiesOf(origin);
    // A copy older than the model's last save was not taken by that save
    // (a save of a copy taken removes it): the save was made by a model that
    // declined it, or by another program. Unless the report is still what
    // the copy's model had read (its stamp says so), the copy may hold
    // changes the report does not: it is offered to be opened, and only a
    // user who declines that is offered to remove it.
    for (auto copy = copies.begin(); copy != copies.end();) {
        if (lastSaved <= 0 || copy->written > lastSaved || reportIsWhatCopyRead(origin.path, copy->of)) {
            ++copy;
            continue;
        }
        const std::string about = "A recovery copy of this model was written on "
            + timeText(copy->written) + ":\n" + copy->path + "\nIt holds " + copy->summary
            + ".\nThe model was saved after it, on " + timeText(lastSaved)
            + ", by a program that did not take the copy: it may hold changes the model's report does not.";
        if (programMessageBox((about + "\nDo you wish to open it instead?").c_str(), MessageQuestion) == 1) {
            logStream() << "recoveryCopyToOpen ==> " << origin.path << " opened from its recovery copy "
                        << copy->path << std::endl;
            return copy->path;
        }
        const std::string remove = "Do you wish to remove the recovery copy " + copy->path
            + "?\nThe changes it may hold are lost then.";
        if (programMessageBox(remove.c_str(), MessageReplaceQuestion) == 1)
            for (const std::string& file : removeRecoveryCopy(copy->path))
                logStream() << "recoveryCopyToOpen ==> removed " << file << std::endl;
        copy = copies.erase(copy);
    }
    if (copies.empty())
        return std::string();
    const RecoveryCopy& newest = copies.front();
    const std::string question = "A recovery copy of this model was written on "
        + timeText(newest.written) + ":\n" + newest.path + "\nIt holds " + newest.summary
        + ".\nDo you wish to open it instead?";
    if (programMessageBox(question.c_str(), MessageQuestion) != 1)
        return std::string();
    logStream() << "recoveryCopyToOpen ==> " << origin.path << " opened from its recovery copy " << newest.path
                << std::endl;
    return newest.path;
}
