#pragma once
// The files of what a model keeps unread, in a report a save writes: each
// file a kept element names is named from the new report's folder; one the
// report may not name where it lies (outside its folder, another report's
// surface) is carried into the report's surfaces folder when it can be
// read, and given a place of its own there when it cannot; every file and
// every other text of what the model keeps (UnreadReservations.h) is taken
// before the save chooses a new surface's name, and no save removes one of
// them. The save's progress (the surfaces it writes, the files it
// carries) is counted here, with its Cancel.

#include "model/report/ModelReport.h"
#include "model/report/UnreadMarkup.h"

#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

// Whether a name is "<prefix><digits>.smf".
bool numberedSurfaceName(const QString& name, const QString& prefix);
// Whether the file at path (clean, absolute) has the name of a surface a
// report other than the one at report keeps beside itself: a numbered file
// in another report's companion folder, or the numbered surface of an
// earlier form of report ("<name>-mesh<n>.smf") beside another report. A
// report's save removes such a file once that report no longer names it.
bool numberedCompanionOfAnother(const QString& path, const std::string& report);
// The name a report in folder gives the file at path (clean, absolute):
// relative, with '/', where it lies in that folder or below it; else the
// full path.
std::string nameFrom(const QString& folder, const QString& path);

class UnreadFiles {
public:
    explicit UnreadFiles(ModelReportSideFiles* side);

    // Before anything is written. held: every element the model keeps and
    // markups: every markup it keeps (those of deleted objects too): what
    // they name is taken, and none of it in the report's folder is removed.
    // written: those the report writes (whether the report must be UTF-8,
    // the work of carrying their files), and meshWork the work of writing
    // the surfaces: the save's total, told to its progress.
    void prepare(const std::vector<UnreadElement*>& held, const std::vector<UnreadMarkup*>& markups,
        const std::vector<UnreadElement*>& written, long long meshWork);
    // Whether the report is UTF-8: something kept holds text beyond ASCII
    // in UTF-8, which comes back byte for byte only so.
    bool utf8() const { return utf8Report; }

    // The element as the report writes it: as the last save of this very
    // report wrote it (its files carried or named anew), else as it was
    // read; its files named from the report's folder. When that changes it,
    // side->rewritten gets the form the next save of the report writes.
    std::string bytesFor(UnreadElement& element);

    // A file in the report's companion folder that no file has and nothing
    // kept names: the report being replaced, which names its own files,
    // stays whole with them until the new one is in its place. "" (with
    // why not) when the folder may not be used.
    QString newCompanionFile(std::string& whyNot);
    // Work done towards the save's total; false, and the save fails, once
    // the user cancelled.
    bool progress(long long bytes);
    // The files of kept elements the report cannot read go to side.
    void finish();

private:
    // What becomes of a file a kept element names, in the report written.
    struct FileFate {
        QString path; // where the element's name leads
        // Carried into the report's companion folder: a readable file the
        // report may not name where it lies.
        bool carried = false;
        // Not to be read at all, and in the report's folder: it stays where
        // it is, named there.
        bool stays = false;
        // Not to be read at all, where the report may not name it (outside
        // its folder, or another report's surface beside it): named at a
        // place of its own in the report's companion folder, where it is
        // read once it is put there.
        bool placed = false;
        std::string why; // why it cannot be read
        bool inFolder = false; // it lies in the report's folder or below
    };
    FileFate fateOf(const UnreadElement& element, const std::string& name) const;
    const UnreadElement& formOf(const UnreadElement& element) const;
    void noteUnreadable(const FileFate& fate, const QString& namedAt);
    std::string namedBytes(const UnreadElement& element, std::vector<std::string>& files);
    std::string carry(const QString& path);
    bool copyCarried(const std::string& from, const std::string& to, std::string& whyNot);
    std::string place(const FileFate& fate);
    void reserve(const QString& path);

    ModelReportSideFiles* side;
    QString reportFolder;
    int meshCount = 0;
    bool utf8Report = false;
    // The files what is kept names or could name (clean paths).
    std::set<QString> reserved;
    // Files carried along or given a place: where they were and the name
    // the report gives them.
    std::map<QString, std::string> carried;
    // Files of kept elements the report cannot read, by their place.
    std::map<std::string, ModelReportSideFiles::UnreadableFile> unreadable;
    // The save's work in bytes, and what of it is done.
    long long work = 0;
    long long done = 0;
};
