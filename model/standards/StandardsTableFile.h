#pragma once
// The ".sta" file of a standards table: plain UTF-8 text, one item a line,
// the key and its fields separated by tabs (the layout is described in the
// README's file list):
//
//   orvNT standards table 1
//   discipline	Piping
//   standard	ASME B36.10M
//   category	7
//   component	<empty: any>
//   columns	2
//   rows	1
//   column	NPS
//   column	Outside diameter (mm)
//   row	2	da=0.0603;dn=50	60.3	da=0.0603
//
// Blank lines and lines that start with "#" are passed over; a carriage
// return before a line end is dropped. In a field a backslash starts an
// escape: "\\" "\t" "\n" "\r". The counts are checked against the lines
// that are really there before any is kept.

#include <string>

class StandardsTableData;

enum class StandardsFileError {
    None,
    CannotOpen,
    TooLarge,
    NotATable,
    UnknownVersion,
    UnknownLine,
    RepeatedHeader,
    MissingHeader,
    BadNumber,
    CountOutOfRange,
    OutOfOrder,
    WrongFieldCount,
    BadEscape,
    CutShort,
    ExtraLines,
};

struct StandardsFileResult {
    StandardsFileError error = StandardsFileError::None;
    int line = 0; // 1-based; 0 for the file as a whole
    bool ok() const { return error == StandardsFileError::None; }
    // "line 12: a number cannot be read" (without "line" for line 0).
    std::string text() const;
};

// The message of an error, without the line.
const char* standardsFileErrorText(StandardsFileError error);

// Limits of what a table file may hold.
constexpr long long maxStandardsFileBytes = 16 * 1024 * 1024;
constexpr int maxStandardsColumns = 256;
constexpr int maxStandardsRows = 100000;

// Fills data with the table of text: its header texts, column names and rows
// (StandardsTableData::setContents); category, when given, receives the
// category the file names. On an error data and category are unchanged.
StandardsFileResult readStandardsTable(const std::string& text, StandardsTableData& data, int* category = nullptr);
// The same for the file at path (CannotOpen, TooLarge before it is read).
StandardsFileResult readStandardsTableFile(const std::string& path, StandardsTableData& data, int* category = nullptr);

// The text of the table in the form above (the category is the table's).
std::string writeStandardsTable(const StandardsTableData& data);
