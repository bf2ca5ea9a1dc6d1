/*
 * Lists the ".sta" files of a folder once, when the walk is built, and then reads them one at a
 * time as tables are asked for. Reading a file takes two tables: a probe that learns the category
 * from the file, and the final one built with that category and filled from the probe. The list of
 * standard names runs such a walk to its end, so unreadable files are missing from it without an
 * error.
 */
#include "model/standards/StandardsFolder.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/standards/StandardsTableData.h"
#include "model/standards/StandardsTableFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

StandardsFolderWalk::StandardsFolderWalk(const std::string& folder)
{
    // A path that is empty or no folder leaves the list empty, so the first next() already returns
    // null.
    if (folder.empty() || !QFileInfo(QString::fromStdString(folder)).isDir())
        return;
    // The folder and the folders in it, no deeper: the options' Standard
    // path may name any folder ("./" when never set), and a walk down a
    // whole tree of the user's would take for ever.
    const QDir top(QString::fromStdString(folder));
    // Absolute paths keep the list valid if the working directory changes during the walk.
    QStringList folders { top.absolutePath() };
    // Without NoDotAndDotDot the folder would be listed a second time through "." and its parent
    // searched through "..".
    for (const QString& sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable))
        folders << top.absoluteFilePath(sub);
    for (const QString& dir : folders)
        for (const QFileInfo& file : QDir(dir).entryInfoList({ "*.sta" }, QDir::Files | QDir::Readable))
            files.push_back(file.absoluteFilePath().toStdString());
    // The iterator's order depends on the file system.
    std::sort(files.begin(), files.end());
}

std::unique_ptr<StandardsTableData> StandardsFolderWalk::next()
{
    while (nextFile < files.size()) {
        // The index moves on before the file is read, so a file that fails is not tried again.
        const std::string& path = files[nextFile++];
        std::string why;
        if (std::unique_ptr<StandardsTableData> table = readStandardsTableOfFile(path, why))
            return table;
        logStream() << "StandardsFolderWalk::next ==> passed over " << path << ": " << why << std::endl;
        skippedFiles.push_back(path + ": " + why);
    }
    return nullptr;
}

std::unique_ptr<StandardsTableData> readStandardsTableOfFile(const std::string& path, std::string& why)
{
    // Category 1 is just a start value for the probe; the one from the file arrives through the
    // pointer below.
    StandardsTableData probe(1, std::string(), std::string(), path, getBaseName(path), std::string(), {});
    int category = 1;
    const StandardsFileResult result = readStandardsTableFile(path, probe, &category);
    if (!result.ok()) {
        why = result.text();
        return nullptr;
    }
    auto table = std::make_unique<StandardsTableData>(category, probe.getDisciplineName(), probe.getStandardName(),
        path, probe.getObjectName(), probe.getComponentName(), std::vector<Vector3f>());
    table->setContents(probe.getDisciplineName(), probe.getStandardName(), probe.getComponentName(),
        probe.getColumnNames(), probe.getRows());
    return table;
}

std::map<int, std::vector<std::string>> standardNamesByCategory(const std::string& folder)
{
    std::map<int, std::vector<std::string>> names;
    StandardsFolderWalk walk(folder);
    // Each table is freed before the next is read, so just its name outlives the turn.
    while (std::unique_ptr<StandardsTableData> table = walk.next()) {
        std::vector<std::string>& list = names[table->getCategory()];
        const std::string name = table->getStandardName();
        // lower_bound keeps the list sorted and free of repeats: with "A" and "C" in it, "B" goes
        // in before "C", while another "C" is found in place and dropped.
        const auto at = std::lower_bound(list.begin(), list.end(), name);
        if (at == list.end() || *at != name)
            list.insert(at, name);
    }
    return names;
}
