#pragma once
// Every file and folder under a folder, hidden ones too, each with its bytes
// ("<folder>" for a folder), keyed by its path relative to the folder: what
// a test compares to say that nothing in a folder changed.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <map>

inline std::map<QString, QByteArray> filesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(
        folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[QDir(folder).relativeFilePath(path)] = QFileInfo(path).isDir()
            ? QByteArray("<folder>")
            : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}
