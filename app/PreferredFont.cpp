/*
 * Picks a font by walking a fixed preference list against the scalable families, and falls back to
 * Helvetica when none matches. The overload without a list gathers the system's families and hands
 * them to the other.
 */
#include "app/PreferredFont.h"

#include "math/Trace.h"

#include <QFont>
#include <QFontDatabase>

// The null at the end stops the search loop, so new families must go before it.
const char* const preferredFontFamilies[] = {
    "Helvetica",
    "Times",
    "Messenger",
    "Courier [Adobe]",
    "Palatino",
    "Djb",
    "Univers",
    "Arial",
    nullptr,
};

int choosePreferredFont(const QStringList& scalableFamilies, QFont& font, int pointSize)
{
    int number = 0;
    for (const QString& family : scalableFamilies)
        logStream() << "Smoothly scalable font " << ++number << " = " << family.toStdString() << '\n';
    logStream() << "We have a total of " << scalableFamilies.size() << " scalable fonts to pick from." << std::endl;

    for (const char* const* preferred = preferredFontFamilies; *preferred; ++preferred) {
        const QString wanted = QString::fromLatin1(*preferred);
        // Preference order decides, not the order of the system list: with Arial and Times
        // available, Times wins. Names must match exactly, including case.
        for (const QString& family : scalableFamilies) {
            if (family != wanted)
                continue;
            font = QFont(family, pointSize, QFont::Normal, false);
            logStream() << "MATCH!! : " << family.toStdString() << "; " << font.weight() << "; " << pointSize
                        << std::endl;
            return 0;
        }
    }
    logStream() << "COULD NOT FIND ANY OF OUR PREFERRED FONTS ON THE SYSTEM: WILL USE FONT CLOSEST TO HELVETICA"
                << std::endl;
    font = QFont(QStringLiteral("Helvetica"), pointSize, QFont::Normal, false);
    return 1;
}

int choosePreferredFont(QFont& font, int pointSize)
{
    QStringList scalable;
    // Only families that scale smoothly in the style named "Normal" become candidates.
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isSmoothlyScalable(family, QStringLiteral("Normal")))
            scalable << family;
    return choosePreferredFont(scalable, font, pointSize);
}
