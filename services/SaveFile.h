#pragma once
// Writing over a user's file goes through QSaveFile, which keeps the old
// file until the new one is complete. Its commit() alone is not enough: a
// write that failed in the device's buffer (a full disk, a size limit) is
// still committed, so a cut-off file would replace a good one and the save
// would report success. Every save commits through here instead.

class QSaveFile;

// Flushes what was written and replaces the target with it. False, with the
// target left as it was and the new text thrown away, when any write failed
// or the replacement could not be made.
bool commitSaveFile(QSaveFile& file);
