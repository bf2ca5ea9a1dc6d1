#pragma once
// The program's font, chosen once at start-up from a fixed list of preferred
// families among the smoothly scalable fonts of the system.

#include <QStringList>

class QFont;

// The preferred families, in order of preference.
extern const char* const preferredFontFamilies[]; // ends with null

// Sets font to the first preferred family found among scalableFamilies, at
// pointSize and normal weight: 0. When none is there, font becomes
// "Helvetica" (the toolkit then substitutes the closest installed font): 1.
// Writes what it found to the log.
int choosePreferredFont(const QStringList& scalableFamilies, QFont& font, int pointSize);

// The same over the smoothly scalable families of the system.
int choosePreferredFont(QFont& font, int pointSize);
