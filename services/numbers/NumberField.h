#pragma once

// A number field: a guarded line edit of a window (NumberGuard.h) applied
// when it is confirmed. Its text goes the road of every typed number
// (ReadNumber.h), read, held to the field's rule and, refused, said, with
// what the edit's guard knows of the keys typed into it: the decimal
// separator the field shows, and keys refused while they are still in what
// was typed ("T"). This header gathers the road for the windows.

#include "services/numbers/NumberFieldRule.h"
#include "services/numbers/NumberGuard.h"
#include "services/numbers/NumberRefusal.h"
#include "services/numbers/NumberText.h"
#include "services/numbers/ReadNumber.h"

#include <string>

class QLineEdit;

// The apply step on the edit: its text checked again, converted (lengths
// to metres, from the IO units kind) and tested against the limits. 0 means
// accepted, 1 refused; the value is written in both cases (except for an
// unknown IO units kind, or a number that is no number).
int numberInputApplyGuard(QLineEdit* edit, bool isLength, double* value, double lower, double upper,
                          NumberGuardLimits limits = NumberGuardLimits::Slack);
int numberInputApplyGuard(QLineEdit* edit, bool isLength, double* value, double lower, double upper,
                          NumberGuardLimits limits, const NumberGuardSettings& settings,
                          std::string* errors = nullptr);

// The apply step on the edit by the rule; a refusal is said on the status
// line, and *value is written only when the field is taken. 0 taken, 1
// refused.
int applyNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value);
// The same, saying nothing on the status line (the bell rings): "" when the
// field is taken, else what applyNumberField would say (numberFieldRefusal),
// for a window that says it in its own sentence. errors (when given) gets the
// error letters.
std::string readNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value,
                            std::string* errors = nullptr);

// What a refusal of the apply step says of the text of an edit; for "T" it
// says what was typed and which keys were refused: "1a5" was typed, and "a"
// cannot be part of the number.
std::string numberInputRefusalText(const QLineEdit* edit, const std::string& errors, bool isLength,
                                   const NumberGuardSettings& settings);
// What the status line says when the field's rule refuses the text of an
// edit; for "T": "<name> was not taken: "1a5" was typed, and "a" cannot be
// part of the number; the field shows "15".".
std::string numberFieldRefusal(const NumberFieldRule& rule, const QLineEdit* edit, const std::string& errors,
                               const NumberGuardSettings& settings);
