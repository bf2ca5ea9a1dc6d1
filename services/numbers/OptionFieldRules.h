#pragma once

// The rules of the options a user types a value for in the Global Options
// window, by their keys in the options file's Miscellaneous section: the one
// place the window's fields and the load of the options file take them from,
// so that a value the window would refuse (nan, a negative size, a fraction
// of a count) is kept out of the options whether it is typed or read from a
// file an older version or a hand wrote.

#include "services/numbers/NumberFieldRule.h"

#include <optional>
#include <string>

// The rule of the option's field; none for an option no field types.
std::optional<NumberFieldRule> optionFieldRule(const std::string& key);

// Reads the text stored for the option as its field reads a typed one (in
// metres, with a decimal point). "" with *value written when the field
// would take it, or when the option has no rule (value untouched); else
// what the field would say of it.
std::string readStoredOption(const std::string& key, const std::string& stored, double* value);
