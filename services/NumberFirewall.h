#pragma once

// The number-input firewall guarding the numeric line edits of the dialogs.
//
// Change step: on every change of an edit's text, the text as a whole is
// judged by its form; a refused text is replaced at once by the last
// accepted one (kept by the dialog in *previous), the bell sounds and the
// status line says what was refused. Decimal numbers (plain numbers and
// lengths in metres) may carry an exponent: 2e6, 1.5E-3. A guarded edit
// (guardNumberInput) runs the change step before a change the user makes
// is made at all.
//
// Apply step: when the dialog is confirmed, the text is checked again,
// converted (lengths to metres, from the IO units kind) and tested against
// the limits. 0 means accepted, 1 refused; the value is written in both
// cases (except for an unknown IO units kind).
//
// The firewall is in pieces by concern, each with a header of its own that
// this one gathers: how a text reads as a number (NumberTextRules.h), the
// guard of an edit (NumberInputGuard.h), a field applied by its rule
// (NumberFieldRules.h) and what is said when something is refused
// (NumberInputWording.h).

#include "services/NumberFieldRules.h"
#include "services/NumberInputGuard.h"
#include "services/NumberInputWording.h"
#include "services/NumberTextRules.h"

#include <string>

class QLineEdit;
class QString;

void numberInputChangeFirewall(QLineEdit* edit, QString* previous, bool isLength);
void numberInputChangeFirewall(QLineEdit* edit, QString* previous, bool isLength,
                               const FirewallSettings& settings);

int numberInputApplyFirewall(QLineEdit* edit, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits = FirewallLimits::Slack);
int numberInputApplyFirewall(QLineEdit* edit, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits,
                             const FirewallSettings& settings, std::string* errors = nullptr);

// The apply step on a text (the generic text prompt dialog): no traces, the
// inch factor 1/39.3700787 and, in the sixteenths kind, no "P" check.
int numberInputApplyFirewall(const char* text, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits = FirewallLimits::Slack);
int numberInputApplyFirewall(const char* text, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits,
                             const FirewallSettings& settings, std::string* errors = nullptr);
