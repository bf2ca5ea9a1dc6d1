#pragma once
// File names cross between std::string and Qt here and nowhere else. The
// program keeps a file name as the bytes the file system uses for it; Qt's
// own file-name encoding turns those bytes into a QString and back, so a
// name with letters outside ASCII ("höme", "dír") reaches the disk as it was
// given and comes back unchanged.

#include <QString>

#include <string>

// A file name of the program as a QString for Qt's file classes. Bytes that
// are no valid UTF-8 are taken as Latin-1, the encoding of names written by
// the Windows program.
QString toQtFileName(const std::string& name);
// A file name Qt handed over (a dialog's choice, a directory listing) as the
// program keeps it.
std::string fromQtFileName(const QString& name);
