#pragma once

// A typed number's road over a text, each step called once, in one
// direction: the text read as a number with its unit (NumberText.h), held to
// the field's rule (NumberFieldRule.h), and, refused, the words of the
// refusal (NumberRefusal.h). A guarded edit goes the same road with what its
// guard knows of the keys typed (NumberField.h).

#include "services/numbers/NumberFieldRule.h"
#include "services/numbers/NumberRefusal.h"
#include "services/numbers/NumberText.h"

#include <string>

// A text as the road left it: the number read and the error letters of the
// reading and of the rule (none: the field takes the number).
struct ReadNumber {
    NumberReading reading;
    std::string errors;
};

// The first step as the apply step takes it: the text read (edit form or
// text form, see readNumberText), traced under the number guard's debug
// flag in the edit form.
NumberReading readAppliedText(const std::string& text, bool isLength, const NumberGuardSettings& settings,
                              bool editForm);
// The second: the number read held to the rule, with typedErrors, the "T"
// of keys a guarded edit refused (NumberGuard.h). The bell rings when the
// number is refused.
ReadNumber holdToRule(const NumberReading& reading, const NumberFieldRule& rule, bool editForm,
                      const std::string& typedErrors = std::string());

// The apply step on a text (the generic text prompt dialog): no traces, the
// inch factor 1/39.3700787 and, in the sixteenths kind, no "P" check. 0
// means accepted, 1 refused; the value is written in both cases (except for
// an unknown IO units kind, or a number that is no number).
int numberInputApplyGuard(const char* text, bool isLength, double* value, double lower, double upper,
                          NumberGuardLimits limits = NumberGuardLimits::Slack);
int numberInputApplyGuard(const char* text, bool isLength, double* value, double lower, double upper,
                          NumberGuardLimits limits, const NumberGuardSettings& settings,
                          std::string* errors = nullptr);

// The whole road on a text read with the settings given (the text form of
// the apply step): for a part of what a field holds. "" with *value written
// when the field takes it, else what the status line would say.
std::string readNumberFieldText(const std::string& text, const NumberFieldRule& rule,
                                const NumberGuardSettings& settings, double* value);
