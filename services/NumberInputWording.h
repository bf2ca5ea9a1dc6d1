#pragma once

// What the number firewall says when it refuses.

#include "services/NumberFieldRules.h"
#include "services/NumberTextRules.h"

#include <string>

class QLineEdit;
class QString;

// The status line of a change the change step refused: "<refused>" cannot
// be read as a number: the field keeps "<kept>".
std::string numberChangeRefusalText(const QString& refused, const QString& kept);

// What a refusal of the apply step says of text: "… cannot be read as a
// number" for a form error ("… is too large a number" or "… is too small a
// number to hold" for R), "" when only the limits (M) refused it or nothing
// did. With the field's kind and the settings it was read with, a decimal
// point or comma among feet, inches and sixteenths is named as the reason.
std::string numberInputRefusalText(const std::string& text, const std::string& errors, bool isLength = false,
                                   const FirewallSettings& settings = FirewallSettings());
// The same for the text of an edit; for "T" it says what was typed and which
// keys were refused: "1a5" was typed, and "a" cannot be part of the number.
std::string numberInputRefusalText(const QLineEdit* edit, const std::string& errors, bool isLength,
                                   const FirewallSettings& settings);

// The range the rule takes, as a message states it: "from 0.0001 to 1000
// degrees", "at least 0.0001 m"; with the decimal separator the field
// shows, lengths in the units of the settings. Empty when the rule has no
// limits.
std::string numberFieldRange(const NumberFieldRule& rule, const FirewallSettings& settings = FirewallSettings());

// What the status line says when the apply step refuses typed with errors:
// "<name> was not taken: "<typed>" cannot be read as a number." or "<name>
// must be <range>: <typed> was not taken.", for a fraction in a count
// ("W") "<name> must be a whole number: <typed> was not taken.". Empty when
// errors is.
std::string numberFieldRefusal(const NumberFieldRule& rule, const std::string& typed, const std::string& errors,
                               const FirewallSettings& settings);
// The same for the text of an edit; for "T": "<name> was not taken: "1a5"
// was typed, and "a" cannot be part of the number; the field shows "15".".
std::string numberFieldRefusal(const NumberFieldRule& rule, const QLineEdit* edit, const std::string& errors,
                               const FirewallSettings& settings);
