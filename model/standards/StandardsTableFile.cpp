/*
 * Reads and writes the text form of a standards table. readStandardsTableFile loads the bytes
 * under a size limit and hands them to readStandardsTable, which goes through the text once in the
 * order magic line, headers, columns, rows. What it reads gathers in local variables and reaches
 * the table in one setContents call after the last check, so a bad line leaves the table as it
 * was. writeStandardsTable turns a table back into the same form, with escape as the counterpart
 * of unescape.
 */
#include "model/standards/StandardsTableFile.h"

#include "model/standards/StandardsTableData.h"

#include <QFile>

#include <charconv>
#include <vector>

namespace {

// The trailing space belongs to the magic text. The rest of the first line is compared with
// staVersion on its own, so "orvNT standards table 2" is reported as an unknown version and not as
// a foreign file.
const char* const staMagic = "orvNT standards table ";
const char* const staVersion = "1";

struct ErrorText {
    StandardsFileError error;
    const char* text;
};

const ErrorText errorTexts[] = {
    { StandardsFileError::None, "no error" },
    { StandardsFileError::CannotOpen, "the file cannot be opened" },
    { StandardsFileError::TooLarge, "the file is too large for a standards table" },
    { StandardsFileError::NotATable, "the file is not a standards table" },
    { StandardsFileError::UnknownVersion, "the table is of a version this program does not know" },
    { StandardsFileError::UnknownLine, "a line of an unknown kind" },
    { StandardsFileError::RepeatedHeader, "a header line given twice" },
    { StandardsFileError::MissingHeader, "a header line is missing" },
    { StandardsFileError::BadNumber, "a number cannot be read" },
    { StandardsFileError::CountOutOfRange, "a count out of range" },
    { StandardsFileError::OutOfOrder, "a line out of order" },
    { StandardsFileError::WrongFieldCount, "a line with the wrong number of fields" },
    { StandardsFileError::BadEscape, "an unknown escape after a backslash" },
    { StandardsFileError::CutShort, "the file ends before all its columns and rows" },
    { StandardsFileError::ExtraLines, "lines after the last row" },
};

StandardsFileResult failure(StandardsFileError error, int line) { return StandardsFileResult { error, line }; }

// Turns the escapes of one field back into characters and replaces what out held. A backslash at
// the end of the field fails too. On false, out holds the part read so far, so callers must not
// use it.
bool unescape(const std::string& field, std::string& out)
{
    out.clear();
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i == field.size())
            return false;
        switch (field[i]) {
        case '\\': out.push_back('\\'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        default: return false;
        }
    }
    return true;
}

// The backslash is escaped as well as the separators: a cell text with a real backslash followed
// by t would otherwise come back from unescape as a tab.
std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// A whole field as a decimal int.
bool readInt(const std::string& text, int& value)
{
    // from_chars takes no leading blanks and no "+". "12x" stops at the x, so ptr is not end, and
    // a number too big for an int sets ec; both are refused. value may be changed although the
    // answer is false: "12x" leaves 12 in it.
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// The fields of a line after its key, cut at tabs.
std::vector<std::string> fieldsOf(const std::string& line)
{
    // The key is the first element, so the result is never empty. Empty fields are kept:
    // "component" and a tab give the key and one empty field, while "component" alone gives just
    // the key and later fails the field count.
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return fields;
}

// seen is kept apart from value because a header may be given with an empty value, which must
// still count as present.
struct Header {
    explicit Header(const char* key) : key(key) { }
    const char* key;
    bool seen = false;
    std::string value;
};

} // namespace

const char* standardsFileErrorText(StandardsFileError error)
{
    for (const ErrorText& entry : errorTexts)
        if (entry.error == error)
            return entry.text;
    return "unknown error";
}

std::string StandardsFileResult::text() const
{
    if (line <= 0)
        return standardsFileErrorText(error);
    return "line " + std::to_string(line) + ": " + standardsFileErrorText(error);
}

StandardsFileResult readStandardsTable(const std::string& text, StandardsTableData& data, int* category)
{
    if (static_cast<long long>(text.size()) > maxStandardsFileBytes)
        return failure(StandardsFileError::TooLarge, 0);
    // The order must match the enum below, whose values index this array.
    Header headers[] = { Header("discipline"), Header("standard"), Header("category"), Header("component"),
        Header("columns"), Header("rows") };
    enum { Discipline, Standard, Category, Component, Columns, Rows };
    int categoryCode = 0;
    int columnCount = -1;
    int rowCount = -1;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    bool magicSeen = false;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Drops the carriage return of a CR LF line end; one that belongs to a cell is written as
        // an escape and is not touched here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // This comes before blank and "#" lines are passed over, so the magic line has to be the
        // very first. compare fails on a line shorter than the magic text, so the substr after it
        // starts within the line.
        if (!magicSeen) {
            const std::string magic(staMagic);
            if (line.compare(0, magic.size(), magic) != 0)
                return failure(StandardsFileError::NotATable, lineNumber);
            if (line.substr(magic.size()) != staVersion)
                return failure(StandardsFileError::UnknownVersion, lineNumber);
            magicSeen = true;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        // Cut at the tabs first and unescape afterwards: the other way round, an escaped tab
        // inside a cell would split it in two.
        std::vector<std::string> fields = fieldsOf(line);
        const std::string key = fields.front();
        fields.erase(fields.begin());
        for (std::string& field : fields) {
            std::string plain;
            if (!unescape(field, plain))
                return failure(StandardsFileError::BadEscape, lineNumber);
            field = std::move(plain);
        }
        if (key == "column" || key == "row") {
            // The header is complete before the first column.
            for (const Header& header : headers)
                if (!header.seen && &header != &headers[Component])
                    return failure(StandardsFileError::MissingHeader, lineNumber);
            if (key == "column") {
                if (!rows.empty())
                    return failure(StandardsFileError::OutOfOrder, lineNumber);
                if (static_cast<int>(columns.size()) == columnCount)
                    return failure(StandardsFileError::ExtraLines, lineNumber);
                if (fields.size() != 1)
                    return failure(StandardsFileError::WrongFieldCount, lineNumber);
                columns.push_back(std::move(fields.front()));
            } else {
                if (static_cast<int>(columns.size()) != columnCount)
                    return failure(StandardsFileError::OutOfOrder, lineNumber);
                if (static_cast<int>(rows.size()) == rowCount)
                    return failure(StandardsFileError::ExtraLines, lineNumber);
                // Each column brings a cell text and a data string: with 2 columns a row has 4
                // fields besides its key.
                if (fields.size() != 2 * columns.size())
                    return failure(StandardsFileError::WrongFieldCount, lineNumber);
                rows.push_back(std::move(fields));
            }
            continue;
        }
        Header* header = nullptr;
        for (Header& h : headers)
            if (key == h.key)
                header = &h;
        if (!header)
            return failure(StandardsFileError::UnknownLine, lineNumber);
        if (header->seen)
            return failure(StandardsFileError::RepeatedHeader, lineNumber);
        // Of the known headers, just a late component line can fail here: the others must be seen
        // before the first column, so a second one is refused above as repeated.
        if (!columns.empty() || !rows.empty())
            return failure(StandardsFileError::OutOfOrder, lineNumber);
        if (fields.size() != 1)
            return failure(StandardsFileError::WrongFieldCount, lineNumber);
        header->seen = true;
        header->value = fields.front();
        if (header == &headers[Category] || header == &headers[Columns] || header == &headers[Rows]) {
            int value = 0;
            if (!readInt(header->value, value))
                return failure(StandardsFileError::BadNumber, lineNumber);
            // A category runs from 1 to 99; the two counts may be 0, which makes a table without
            // columns or rows.
            const int upper = header == &headers[Category] ? 99
                : header == &headers[Columns]              ? maxStandardsColumns
                                                           : maxStandardsRows;
            const int lower = header == &headers[Category] ? 1 : 0;
            if (value < lower || value > upper)
                return failure(StandardsFileError::CountOutOfRange, lineNumber);
            if (header == &headers[Category])
                categoryCode = value;
            else if (header == &headers[Columns])
                columnCount = value;
            else
                rowCount = value;
        }
    }
    if (!magicSeen)
        return failure(StandardsFileError::NotATable, 0);
    for (const Header& header : headers)
        if (!header.seen && &header != &headers[Component])
            return failure(StandardsFileError::MissingHeader, 0);
    // Surplus lines were refused in the loop, so a difference here means that lines are missing,
    // as in a file cut off at a line end.
    if (static_cast<int>(columns.size()) != columnCount || static_cast<int>(rows.size()) != rowCount)
        return failure(StandardsFileError::CutShort, 0);
    if (!data.setContents(headers[Discipline].value, headers[Standard].value, headers[Component].value, columns, rows))
        return failure(StandardsFileError::WrongFieldCount, 0);
    // setContents takes no category, so the table keeps its own; the caller gets the one from the
    // file here and can compare the two.
    if (category)
        *category = categoryCode;
    return StandardsFileResult();
}

StandardsFileResult readStandardsTableFile(const std::string& path, StandardsTableData& data, int* category)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return failure(StandardsFileError::CannotOpen, 0);
    if (file.size() > maxStandardsFileBytes)
        return failure(StandardsFileError::TooLarge, 0);
    // Read one byte past the limit, so that a file that grew meanwhile (or a
    // device that reports no size) is still refused.
    const QByteArray bytes = file.read(maxStandardsFileBytes + 1);
    if (bytes.size() > maxStandardsFileBytes)
        return failure(StandardsFileError::TooLarge, 0);
    return readStandardsTable(bytes.toStdString(), data, category);
}

// The counts are taken from the table itself, and setContents lets in just rows with two texts per
// column, so they agree with the lines that follow. An empty component is written as its key and a
// tab, which reads back as one empty field.
std::string writeStandardsTable(const StandardsTableData& data)
{
    std::string out = std::string(staMagic) + staVersion + "\n";
    out += "discipline\t" + escape(data.getDisciplineName()) + "\n";
    out += "standard\t" + escape(data.getStandardName()) + "\n";
    out += "category\t" + std::to_string(data.getCategory()) + "\n";
    out += "component\t" + escape(data.getComponentName()) + "\n";
    out += "columns\t" + std::to_string(data.getColumnCount()) + "\n";
    out += "rows\t" + std::to_string(data.getRowCount()) + "\n";
    for (const std::string& name : data.getColumnNames())
        out += "column\t" + escape(name) + "\n";
    for (const std::vector<std::string>& row : data.getRows()) {
        out += "row";
        for (const std::string& cell : row)
            out += "\t" + escape(cell);
        out += "\n";
    }
    return out;
}
