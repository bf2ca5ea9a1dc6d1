// The sentences the annotation store tells the user: why a change was not
// done, what is kept in the model and why, a label the database cannot keep,
// labels given to keep two annotations apart.

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/SqlErrors.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "services/MessageKind.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace {

// How many characters a database column counts in a text of the program
// (UTF-8): MySQL and MariaDB count characters, SQL Server's nvarchar and
// Oracle's NVARCHAR2 UTF-16 code units.
int columnCharacters(const std::string& text, SqlDialect dialect)
{
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return static_cast<int>(dialect == DialectMySql ? decoded.toUcs4().size() : decoded.size());
}

} // namespace

std::string AnnotationStore::whyNotDone() const
{
    const SqlFailure& failure = lastSqlFailure();
    if (database.isNull())
        return "the model has no connection to it";
    if (failure.reach != SqlReach::Answered)
        return sqlReachText(failure.reach, failure.text, database);
    return sqlConnectionPlace(database) + " answered: " + sqlStatusText(failure.status);
}

void AnnotationStore::tellKept(const AnnotationScan& annotation) const
{
    const std::string text = "The annotation \"" + annotation.label
        + "\" is kept in the model: it could not be written to the annotation database \"" + getName()
        + "\", because " + unreachable
        + ".\nIt is written there when the database can be reached again: at the next change of the model's "
          "annotations, or when the model is saved. Until then the model has changes to save.";
    annotationMessage(text.c_str(), MessageWarningOk);
}

bool AnnotationStore::refuseHeldBack(const AnnotationScan& annotation, const char* notDone) const
{
    if (!writesHeldBack(&annotation))
        return false;
    // This model writes none of what its report kept: the program that has
    // the report open writes it, as it stands there, and a change made here
    // would be undone then.
    const std::string text = "The " + annotationKindName(annotation.type) + " \"" + textBeginning(annotation.label)
        + "\" " + notDone + ": the model's report keeps it for "
        + (inDatabaseMode() ? "the annotation database \"" + getName() + "\"" : "the annotation file " + dataFileName)
        + ", and this model is open read-only, so it is the program that has the model's report open that writes "
          "it there.\nChange it once it is written, or in that program.";
    annotationMessage(text.c_str(), MessageError);
    return true;
}

std::string AnnotationStore::labelRefusal(const std::string& label, const std::string& category) const
{
    struct Text {
        const char* what;
        const char* whats;
        const std::string* text;
        int limit;
    };
    const Text texts[]
        = { { "label", "labels", &label, labelLimit() }, { "category", "categories", &category, labelLimit(true) } };
    for (const Text& t : texts) {
        if (t.limit <= 0)
            continue;
        const int count = columnCharacters(*t.text, database.dialect());
        if (count > t.limit)
            return std::string("The ") + t.what + " \"" + textBeginning(*t.text) + "\" has "
                + countWithCommas(static_cast<unsigned long long>(count)) + " characters: the annotation database \""
                + getName() + "\" keeps " + t.whats + " of at most " + std::to_string(t.limit) + " characters.";
    }
    return std::string();
}

bool AnnotationStore::keepsLabel(const std::string& label, const std::string& category) const
{
    const std::string why = labelRefusal(label, category);
    if (why.empty())
        return true;
    annotationMessage((why + "\nGive a shorter one.").c_str(), MessageError);
    return false;
}

void AnnotationStore::tellRefused(const std::string& why)
{
    if (refusedDuringMove)
        refusedDuringMove->push_back(why);
    else
        annotationMessage(why.c_str(), MessageError);
}

void AnnotationStore::tellRenamed(
    const std::vector<std::pair<std::string, std::string>>& renamed, const std::string& where)
{
    if (renamed.empty())
        return;
    std::string text;
    for (const auto& [from, to] : renamed)
        text += (text.empty() ? "" : "\n") + std::string("\"") + textBeginning(from) + "\" is now \""
            + textBeginning(to) + "\": " + where + " holds another annotation labelled \"" + textBeginning(from)
            + "\".";
    text = (renamed.size() == 1 ? std::string("An annotation was given a label of its own, so that both are kept:\n")
                                : std::to_string(renamed.size())
                    + " annotations were given labels of their own, so that both of each pair are kept:\n")
        + text;
    logStream() << "AnnotationStore::tellRenamed ==> " << text << std::endl;
    if (owner)
        owner->markModified();
    annotationMessage(text.c_str(), MessageWarningOk);
}

std::string AnnotationStore::keptAnnotationsNote() const
{
    std::vector<std::string> labels;
    for (const AnnotationScan* annotation : annotations)
        if (annotation->keptInModel)
            labels.push_back("\"" + textBeginning(annotation->label) + "\"");
    // The changes an annotation file could not take that are no annotations
    // to keep (deletions, renames, labels moved) are given up by a close
    // that gives up the model's changes: said so.
    std::string changes;
    if (!inDatabaseMode() && changedOutsideFile > 0)
        changes = " Changes to " + std::to_string(changedOutsideFile)
            + (changedOutsideFile == 1 ? " annotation of its file (deleted, renamed or changed) are"
                                       : " annotations of its file (deleted, renamed or changed) are")
            + (labels.empty() ? " in this model only, not saved yet: Update or Save As writes them with the model; "
                                "Ignore gives them up."
                              : " in this model only too; Ignore gives those up.");
    if (labels.empty() && changes.empty())
        return std::string();
    const std::string why = inDatabaseMode()
        ? std::string()
        : "Its annotation file " + dataFileName + " could not be written (" + unwrittenCause() + ").";
    if (labels.empty())
        return why + changes;
    // A question names the first few; the count says how many.
    constexpr std::size_t named = 5;
    std::string list;
    for (std::size_t i = 0; i < labels.size() && i < named; ++i)
        list += (i == 0 ? "" : ", ") + labels[i];
    if (labels.size() > named)
        list += " and " + std::to_string(labels.size() - named) + " more";
    const std::string kept = std::to_string(labels.size())
        + (labels.size() == 1 ? " annotation is" : " annotations are") + " kept in this model only, not saved yet: "
        + list + ". ";
    if (!inDatabaseMode())
        return kept + why + changes;
    const std::string where
        = getName().empty() ? std::string("Its annotation database") : "Its annotation database \"" + getName() + "\"";
    return kept + where + " could not be reached (" + (unreachable.empty() ? std::string("it refused them") : unreachable)
        + ").";
}
