#pragma once

// The third and last step of a typed number's road: the words of a refusal,
// from the text, the error letters of the reading and the rule
// (NumberText.h, NumberFieldRule.h), and what a guarded edit tells of the
// keys it refused. Asks no widget.

#include "services/numbers/NumberFieldRule.h"
#include "services/numbers/NumberText.h"

#include <QString>
#include <QStringList>

#include <string>

// What was typed into a guarded edit, the refused keys where they were
// typed, and the refused keys that count ("T").
struct RefusedTyping {
    QString typed;
    QStringList keys;
};

// The status line of a change the change step refused: "<refused>" cannot
// be read as a number: the field keeps "<kept>".
std::string numberChangeRefusalText(const QString& refused, const QString& kept);

// What a refusal of the apply step says of text: "… cannot be read as a
// number" for a form error ("… is too large a number" or "… is too small a
// number to hold" for R), "" when only the limits (M) refused it or nothing
// did. With the field's kind and the settings it was read with, a decimal
// point or comma among feet, inches and sixteenths is named as the reason.
std::string numberInputRefusalText(const std::string& text, const std::string& errors, bool isLength = false,
                                   const NumberGuardSettings& settings = NumberGuardSettings());
// The same for keys a guarded edit refused ("T"): what was typed and which
// keys were refused: "1a5" was typed, and "a" cannot be part of the number.
std::string refusedTypingText(const RefusedTyping& typing, bool isLength, const NumberGuardSettings& settings);

// The range the rule takes, as a message states it: "from 0.0001 to 1000
// degrees", "at least 0.0001 m"; with the decimal separator the field
// shows, lengths in the units of the settings. Empty when the rule has no
// limits.
std::string numberFieldRange(const NumberFieldRule& rule,
                             const NumberGuardSettings& settings = NumberGuardSettings());

// What the status line says when the field's rule refuses typed, read as
// reading, with errors: "<name> was not taken: "<typed>" cannot be read as a
// number." or "<name> must be <range>: <typed> was not taken.", for a
// fraction in a count ("W") "<name> must be a whole number: <typed> was not
// taken.". unreadable, when given, says why the text cannot be read (keys a
// guarded edit refused), else numberInputRefusalText does. Empty when errors
// is.
std::string numberFieldRefusal(const NumberFieldRule& rule, const std::string& typed, const NumberReading& reading,
                               const std::string& errors, const NumberGuardSettings& settings,
                               const std::string* unreadable = nullptr);
// The same for a text and its errors alone: the text is read for the words.
std::string numberFieldRefusal(const NumberFieldRule& rule, const std::string& typed, const std::string& errors,
                               const NumberGuardSettings& settings);
