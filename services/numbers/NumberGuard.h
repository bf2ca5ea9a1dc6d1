#pragma once

// Guarding a numeric line edit as it is typed into: the change step of the
// number guard, before the field is applied (NumberField.h). Reads with the
// first step of the road (NumberText.h) and says what it refuses with the
// last (NumberRefusal.h).
//
// Puts the edit under the change step as the user edits it: a key, a paste,
// a drop or an undo whose text the change step refuses is not made at all,
// so the text, the selection and the cursor stay as they were and the next
// key replaces the selection as it would have (a blank typed over a
// selected 30.0079 leaves it selected, so that 45 typed next makes 45). The
// bell and the status line say what was refused, as the change step does.
// A minus sign or dash of another code, a full-width or other digit is read
// as what it is as it is typed (plainNumberCharacters). A number pasted over
// the whole text comes without the blanks about it. A decimal comma stays as
// typed, for the apply step to read by the separator the field shows (1,5
// is 1.5; 1,000 may be one or a thousand and is refused naming both). Every
// text the change step lets through is acceptable to the edit, so that
// Return always reaches the field's apply step, which says what it refuses.
// A text the program itself writes that the change step refuses is put back
// to the last one accepted.
//
// A refused key is remembered by the edit: while it is still in what was
// typed, the apply step of the edit refuses the field ("T") rather than take
// the number the other keys made ("1a5" typed shows 15, "5-" and "5²" show
// 5), unless what was typed, blanks about it aside, reads as the number
// shown ("12.5 S" typed as "12.5S" with a compass letter, "5 mm" as "5mm"). It is forgotten when the whole text is replaced (keys typed over
// all of it selected, unless it was refused over that same selection:
// a refused key, then 5 typed over the selected value, is not 5) or emptied,
// when the program sets the text, and when
// the user deletes or types over the text before it up to it (deleting back
// past it); a refused change that inserts no key (a deletion) leaves nothing
// to remember, as the text it would have changed stays in sight.
//
// Called again on a guarded edit, it switches the field between a length
// and a plain number. alsoAccepts, when given, names whole texts besides
// numbers that the field takes as they stand (a whole point pasted into one
// coordinate field).

#include "services/numbers/NumberRefusal.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;

// The change step of a field a window checks itself on every change of its
// text: a text whose form is refused is replaced at once by the last
// accepted one (kept by the window in *previous), the bell sounds and the
// status line says what was refused. Decimal numbers (plain numbers and
// lengths in metres) may carry an exponent: 2e6, 1.5E-3. A guarded edit
// (guardNumberInput) runs the change step before a change the user makes is
// made at all.
void numberInputChangeGuard(QLineEdit* edit, QString* previous, bool isLength);
void numberInputChangeGuard(QLineEdit* edit, QString* previous, bool isLength,
                            const NumberGuardSettings& settings);

void guardNumberInput(QLineEdit* edit, bool isLength,
                      std::function<bool(const QString&)> alsoAccepts = nullptr);
// The same with fixed settings in place of the options object's.
void guardNumberInput(QLineEdit* edit, bool isLength, const NumberGuardSettings& settings);
bool isGuardedNumberInput(const QLineEdit* edit);
// "T" when the guarded edit's refused keys refuse its text (see above), else
// "": for a field read without the edit form of the apply step.
std::string numberInputTypedErrors(const QLineEdit* edit, bool isLength, const NumberGuardSettings& settings);
// The same where the text the field shows has been read already (shown).
std::string numberInputTypedErrors(const QLineEdit* edit, bool isLength, const NumberGuardSettings& settings,
                                   const NumberReading& shown);

// The settings the edit's text is read with: with the decimal separator the
// guarded field shows (see readNumberText) where settings name none.
NumberGuardSettings numberInputSettings(const QLineEdit* edit, const NumberGuardSettings& settings);

// What was typed into a guarded edit, the refused keys where they were
// typed, and the refused keys that count ("T"): none for an unguarded edit.
std::optional<RefusedTyping> refusedTypingOf(const QLineEdit* edit);

// Connects what applies a field to the ways a user finishes it: Return, and
// leaving it after typing into it (Tab, a click elsewhere, a change of page,
// the window closing), so that a number typed is applied or refused saying
// why, never left showing as if it were in force. A field left untouched is
// not applied again.
void applyWhenFinished(QLineEdit* edit, std::function<void()> apply);
// Applies such a field now, as leaving it would, when it was typed into
// since it was last applied (a window closing with the focus still in it);
// false for a field that is not applied when it is left.
bool finishTypedField(QLineEdit* edit);

// An edit that takes text (a name, a file, a label), not a number: marked
// where it is made, so that a check of every window's entries tells it from
// a number field whose guard was forgotten.
void markTextInput(QLineEdit* edit);
bool isTextInput(const QLineEdit* edit);

// The bell and the status line of a change the change step refused.
void sayNumberChangeRefused(const QString& refused, const QString& kept);
