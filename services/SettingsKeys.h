#pragma once
// The settings-key table: one row per option key with its type, default
// text and the program version since which the key exists. Loading uses the
// versions to decide, key by key, whether a stored value is taken or
// replaced by the default (see GlobalVariables::loadOptions).

enum SettingsKeyType {
    settingsKeyString = 1,
    settingsKeyInt = 3,
    settingsKeyReal = 4,
    settingsKeyEnd = 999
};

struct SettingsKey {
    const char* key;
    int type;
    const char* defaultText;
    int version;
};

// Ends with the row {"NULL", 999, "", 0}.
extern const SettingsKey settingsKeys[];
extern const int settingsKeyCount; // rows before the end row

// The row of the given key name; null when the table has none.
const SettingsKey* findSettingsKey(const char* key);

// Default text of a row that must exist (an unknown name is a programming
// error and gives "").
const char* settingsDefault(const char* key);

// The version since which the oldest keys exist; also the stamp assumed for
// a file that carries none.
constexpr int baseSettingsVersion = 3500000;
