/*
 * Holds one standards table as text and answers questions about its rows and columns. A column
 * takes two places in a row, the displayed text and then a data string of "key=value" pieces,
 * which are parsed once when the contents are set, so that later lookups work on maps. Choosing a
 * size has two steps that share the column flags: the constraint check marks the columns that fit,
 * and the row match then takes its size text from marked columns alone. The flags must therefore
 * be up to date before rows are matched.
 */
#include "model/standards/StandardsTableData.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/ProgramInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

struct CategoryName {
    int code;
    const char* name;
};

const CategoryName categoryNames[] = {
    { 2, "Dished End" }, { 5, "Flange" }, { 7, "Pipe" }, { 13, "TBeam" }, { 14, "Square Section" },
    { 26, "Valve" }, { 28, "Elbow" }, { 29, "Reducer" }, { 30, "Tee" }, { 31, "Beam" }, { 32, "Column" },
    { 33, "Channel" }, { 34, "Angle" }, { 35, "Round Section" }, { 36, "Actuator" }, { 38, "Nozzle" },
    { 39, "Equipment" }, { 40, "Olet" }, { 41, "Bend" }, { 43, "Spacer" }, { 44, "Gasket" },
};

const char* const unknownCategoryName = "ArUNKNOWN";
const char* const wrongCategoryLine = "StandardsTableData::getClosestRow ==> object category is not category required!";
// The distance a closest-row search starts from, and so its limit: a row this far off or farther
// is not chosen.
constexpr double farAway = 10000000.0;
// Both tolerances are absolute differences, not shares of the value: 0.75 and 0.7500001 are the
// same size, 0.75 and 0.7501 are not.
constexpr double sizeEps = 0.00001;
constexpr double constraintEps = 0.0001;

std::size_t firstNonBlank(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at;
}

// A number at the start of the text (after blanks), as "%lf" reads one; C
// locale whatever the user's.
bool leadingNumber(const std::string& text, double& value)
{
    std::size_t at = firstNonBlank(text);
    // from_chars accepts a minus sign but no plus, so a plus is stepped over by hand.
    if (at < text.size() && text[at] == '+')
        ++at;
    const char* begin = text.data() + at;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    // Text after the number is ignored, so "12mm" gives 12. A number too large for a double is
    // refused through the error code.
    return result.ec == std::errc() && result.ptr != begin;
}

// The whole text (blanks around it aside) as a number.
bool wholeNumber(const std::string& text, double& value)
{
    std::size_t at = firstNonBlank(text);
    if (at < text.size() && text[at] == '+')
        ++at;
    std::size_t end = text.size();
    while (end > at && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    const char* begin = text.data() + at;
    const auto result = std::from_chars(begin, text.data() + end, value);
    // Reading must stop exactly at the trimmed end, so "12mm" fails here although leadingNumber
    // takes it.
    return result.ec == std::errc() && result.ptr == text.data() + end && end > at;
}

bool near(double a, double b, double eps) { return std::fabs(a - b) < eps; }

// One piece of a size text: a number ("2", "0.75"), a fraction ("3/4") or a
// whole number, a blank and a fraction ("1 1/2"), blanks around it aside.
// The fraction reader takes any text for a number, so the form is checked
// here first.
bool readSizePiece(const std::string& piece, double& value)
{
    const std::size_t first = piece.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    // For " 1 1/2 " the trimmed text is "1 1/2" with its blank at 1; "1" passes as a number and
    // "1/2" as a fraction, and the value is 1.5.
    const std::string text = piece.substr(first, piece.find_last_not_of(' ') - first + 1);
    const std::size_t blank = text.find(' ');
    auto isNumber = [](const std::string& field) {
        double unused = 0.0;
        // wholeNumber allows blanks around a number, so they are ruled out separately. This
        // refuses "1  1/2" with two blanks, whose second part starts with one.
        return wholeNumber(field, unused) && field.find_first_of(" \t") == std::string::npos;
    };
    auto isFraction = [&](const std::string& field) {
        const std::size_t slash = field.find('/');
        return slash != std::string::npos && isNumber(field.substr(0, slash)) && isNumber(field.substr(slash + 1));
    };
    const bool valid = blank == std::string::npos
        ? isNumber(text) || isFraction(text)
        : isNumber(text.substr(0, blank)) && isFraction(text.substr(blank + 1));
    return valid && parseFractionText(text, &value);
}

} // namespace

StandardsTableData::StandardsTableData(int category, const std::string& disciplineName,
    const std::string& standardName, const std::string& fullFileName, const std::string& objectName,
    const std::string& componentName, const std::vector<Vector3f>& points)
    : fullFileName(fullFileName)
    , disciplineName(disciplineName)
    , standardName(standardName)
    , objectName(objectName)
    , category(category)
    , componentName(componentName)
    , points(points)
{
}

// Appends to out and keeps what the caller already has in it.
void StandardsTableData::getPoints(std::vector<Vector3f>& out) const { out.insert(out.end(), points.begin(), points.end()); }

std::string StandardsTableData::getCellText(int row, int column) const
{
    if (row < 0 || row >= getRowCount() || column < 0 || column >= getColumnCount())
        return std::string();
    const std::vector<std::string>& cells = rows[static_cast<std::size_t>(row)];
    // Column c has its text at 2c and its data string at 2c + 1, so column 3 uses places 6 and 7.
    const std::size_t at = 2 * static_cast<std::size_t>(column);
    return at < cells.size() ? cells[at] : std::string();
}

bool StandardsTableData::setContents(const std::string& discipline, const std::string& standard,
    const std::string& component, const std::vector<std::string>& columns,
    const std::vector<std::vector<std::string>>& cells)
{
    // All rows are checked before any member changes, so a refused call leaves the old contents
    // whole. With 3 columns every row needs 6 places.
    for (const std::vector<std::string>& row : cells)
        if (row.size() != 2 * columns.size())
            return false;
    disciplineName = discipline;
    standardName = standard;
    componentName = component;
    columnNames = columns;
    rows = cells;
    // cellParameters mirrors rows, with one map per column instead of two strings, and has to be
    // rebuilt whenever rows change.
    cellParameters.clear();
    cellParameters.reserve(rows.size());
    for (const std::vector<std::string>& row : rows) {
        std::vector<StandardsParameters> parameters;
        parameters.reserve(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c)
            parameters.push_back(parseStandardsDataString(row[2 * c + 1]));
        cellParameters.push_back(std::move(parameters));
    }
    // Flags set for the old columns would not fit the new ones. Empty flags count as all columns
    // compatible until the next constraint check.
    columnFlags.clear();
    // Read once from its file, a table is complete.
    populated = true;
    return true;
}

// ---- category names and codes ----

std::string StandardsTableData::getCategoryName(int code)
{
    for (const CategoryName& entry : categoryNames)
        if (entry.code == code)
            return entry.name;
    return unknownCategoryName;
}

// The match is exact, case included: "Pipe" gives 7, "pipe" gives 1. As 1 is not in the list, it
// turns back into the unknown name.
int StandardsTableData::getCategoryCode(const std::string& name)
{
    for (const CategoryName& entry : categoryNames)
        if (name == entry.name)
            return entry.code;
    return 1;
}

std::string StandardsTableData::getEntryCategoryName(const StandardsCatalogueEntry& entry)
{
    return getCategoryName(entry.category);
}

std::string StandardsTableData::getStandardsDirectory()
{
    // The first folder that exists wins, in the order added. It is returned cleaned and with a
    // closing slash, while the default directory at the end is returned as it is set, without a
    // check that it exists.
    std::vector<QString> folders;
    // The parts are joined without a separator, so programDirectory has to end in one.
    if (!programDirectory.empty())
        folders.push_back(QString::fromStdString(programDirectory) + "../standards");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        folders.push_back(data + "/orvNT/standards");
    for (const QString& folder : folders)
        if (QFileInfo(folder).isDir())
            return QDir::cleanPath(QDir(folder).absolutePath()).toStdString() + "/";
    return gv ? gv->defaultStandardDir : std::string();
}

// ---- cell parameters ----

const StandardsParameters* StandardsTableData::parametersOf(int row, int column) const
{
    // Null stands for a cell outside the parsed contents. A pointer returned from here leads into
    // cellParameters, so it is good only until the contents are set again.
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= cellParameters.size())
        return nullptr;
    const std::vector<StandardsParameters>& cells = cellParameters[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(column) >= cells.size())
        return nullptr;
    return &cells[static_cast<std::size_t>(column)];
}

bool StandardsTableData::getParametersFromDataString(
    const int& row, const int& column, const std::string& name, std::string& value, bool& found) const
{
    // found always agrees with the result in this overload, and value is left untouched when the
    // name is missing.
    found = false;
    const StandardsParameters* parameters = parametersOf(row, column);
    if (!parameters)
        return false;
    const auto it = parameters->find(name);
    if (it == parameters->end())
        return false;
    value = it->second;
    found = true;
    return true;
}

bool StandardsTableData::getParametersFromDataString(
    const int& row, const int& column, const std::string& name, float& value, bool& found) const
{
    std::string text;
    // Here found and the result can differ: for "da=abc" found is true, the result false and value
    // 0, which tells a text that is no number from a missing name.
    value = 0.0f;
    if (!getParametersFromDataString(row, column, name, text, found))
        return false;
    double number = 0.0;
    if (!wholeNumber(text, number))
        return false;
    value = static_cast<float>(number);
    return true;
}

std::string StandardsTableData::getCellDataString(const int& row, const int& column) const
{
    if (row < 0 || row >= getRowCount() || column < 0 || column >= getColumnCount())
        return std::string();
    const std::vector<std::string>& cells = rows[static_cast<std::size_t>(row)];
    const std::size_t at = 2 * static_cast<std::size_t>(column) + 1;
    return at < cells.size() ? cells[at] : std::string();
}

bool StandardsTableData::collectMarkedParameters(const int& row, const int& column, StandardsParameters& out) const
{
    const StandardsParameters* parameters = parametersOf(row, column);
    if (!parameters)
        return false;
    bool copied = false;
    // The mark may stand anywhere in the key, not just at its start. A key already in out keeps
    // its value, and the result is true only if something new was added.
    for (const auto& [key, value] : *parameters)
        if (key.find("m_") != std::string::npos && out.emplace(key, value).second)
            copied = true;
    return copied;
}

// ---- rows ----

int StandardsTableData::getClosestRow(int wanted, int, int& row, double value) const
{
    // On a wrong category row is left as the caller had it, so the result must be checked before
    // row is used.
    if (wanted != category) {
        logStream() << wrongCategoryLine << std::endl;
        return -2;
    }
    double best = farAway;
    // An empty table also ends with row 0 and result 0, so a caller has to know that there are
    // rows.
    row = 0;
    for (int i = 0; i < getRowCount(); ++i) {
        float da = 0.0f;
        bool found = false;
        getParametersFromDataString(i, 0, "da", da, found);
        const double d = std::fabs(static_cast<double>(da) - value);
        // With "da" values 10, 20 and 30 and a wanted 24, the distances are 14, 4 and 6 and row 1
        // is taken. On a tie the earlier row stays.
        if (d < best) {
            best = d;
            row = i;
        }
    }
    return 0;
}

double StandardsTableData::getClosestStructureRow(int wanted, int, int& row, double first, double second) const
{
    if (wanted != category) {
        logStream() << wrongCategoryLine << std::endl;
        return -2.0;
    }
    row = 0;
    double best = farAway;
    for (int i = 0; i < getRowCount(); ++i) {
        float h = 0.0f;
        float w = 0.0f;
        bool hasH = false;
        bool hasW = false;
        // A row without a readable "h" is left out, while a missing "w" counts as 0.
        if (!getParametersFromDataString(i, 0, "h", h, hasH))
            continue;
        getParametersFromDataString(i, 0, "w", w, hasW);
        // A wanted value of exactly -1 takes that measure out of the distance. For h 100 and w 50
        // against 103 and 46 the differences are -3 and 4, and the distance is 5.
        const double dh = first != -1.0 ? static_cast<double>(h) - first : 0.0;
        const double dw = second != -1.0 ? static_cast<double>(w) - second : 0.0;
        const double d = std::sqrt(dh * dh + dw * dw);
        if (d < best) {
            best = d;
            row = i;
        }
    }
    // The distance is the result, so farAway coming back means that no row was chosen, although
    // row is 0.
    return best;
}

bool StandardsTableData::rowMatchesValues(const double values[2], int row, int, int columnCount) const
{
    if (row < 0 || row >= getRowCount())
        return false;
    const int columns = std::min(columnCount, getColumnCount());
    std::string sizeText;
    bool have = false;
    // The first compatible cell that is not "-" gives the size for the whole row; later columns
    // are not looked at even if this size does not match.
    for (int c = 0; c < columns && !have; ++c) {
        if (!isColumnCompatible(c))
            continue;
        const std::string text = getCellText(row, c);
        if (text != "-") {
            sizeText = text;
            have = true;
        }
    }
    if (!have)
        return false;
    std::vector<std::string> pieces;
    splitString(pieces, sizeText, "x");
    const std::size_t n = pieces.size();
    std::vector<double> v(n, 0.0);
    std::vector<bool> read(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        double value = 0.0;
        read[i] = readSizePiece(pieces[i], value);
        v[i] = read[i] ? value : 0.0;
    }
    const double v0 = values[0];
    const double v1 = values[1];
    // With more than three pieces one that equals the first value is enough, and the second value
    // plays no part.
    if (n > 3) {
        for (std::size_t i = 0; i < n; ++i)
            if (read[i] && near(v[i], v0, sizeEps))
                return true;
        return false;
    }
    if (n == 1) {
        // A single piece that cannot be read counts as a match, so the row is kept and the text is
        // noted on standard output.
        if (!read[0]) {
            std::printf("%s not decoded\n", pieces[0].c_str());
            std::fflush(stdout);
            return true;
        }
        return near(v[0], v0, sizeEps);
    }
    if (n == 2) {
        const double a = v[0];
        const double b = v[1];
        // The order of the two sizes does not matter: "4x3" matches 4 and 3 as well as 3 and 4. A
        // second value of -1 means that it is not given, and then either piece may equal the
        // first.
        return (v1 == -1.0 && (near(a, v0, sizeEps) || near(b, v0, sizeEps)))
            || (near(a, v0, sizeEps) && near(b, v1, sizeEps)) || (near(b, v0, sizeEps) && near(a, v1, sizeEps));
    }
    const double a = v[0];
    const double b = v[1];
    const double c = v[2];
    // With both values given the outer pieces are compared, in either order: "4x3x2" matches 4 and
    // 2 but not 4 and 3. The middle piece counts only when the second value is -1, and a second
    // value of 0 asks for the first piece alone.
    return (v1 == -1.0 && (near(a, v0, sizeEps) || near(b, v0, sizeEps) || near(c, v0, sizeEps)))
        || (v1 == 0.0 && near(a, v0, sizeEps)) || (near(a, v0, sizeEps) && near(c, v1, sizeEps))
        || (near(c, v0, sizeEps) && near(a, v1, sizeEps));
}

// ---- columns ----

bool StandardsTableData::isColumnCompatible(int column) const
{
    // No flags means that no constraint has been checked since the contents were set, so nothing
    // is ruled out.
    if (columnFlags.empty())
        return true;
    return column >= 0 && static_cast<std::size_t>(column) < columnFlags.size() && columnFlags[column];
}

bool StandardsTableData::columnMatchesConstraints(const StandardsParameters& constraints, int column)
{
    if (column < 0 || column >= getColumnCount())
        return false;
    // The flags start as true, so columns not yet checked stay compatible while others are being
    // ruled out.
    if (columnFlags.empty())
        columnFlags.assign(columnNames.size(), true);
    StandardsParameters parameters;
    bool any = false;
    // One row speaks for the whole column: the first that has a marked parameter in it. Later rows
    // are not read, even if their values differ.
    for (int r = 0; r < getRowCount() && !any; ++r)
        any = collectMarkedParameters(r, column, parameters);
    if (!any) {
        columnFlags[static_cast<std::size_t>(column)] = true;
        return true;
    }
    bool satisfied = true;
    for (const auto& [key, wanted] : constraints) {
        std::string name = key;
        bool negated = false;
        // "not_m_type" with "B" looks up "m_type"; a column holding "A" there is not equal, which
        // is what the negated form asks for, so it stays compatible.
        if (key.size() > 3 && key.compare(0, 4, "not_") == 0) {
            name = key.substr(4);
            negated = true;
        }
        const auto it = parameters.find(name);
        // A constraint the column says nothing about does not rule it out. As only keys containing
        // "m_" were collected, a constraint name without it has no effect.
        if (it == parameters.end())
            continue;
        const std::string& found = it->second;
        double number = 0.0;
        bool equal = false;
        // The wanted value decides how to compare. If it starts with a number, leading numbers are
        // compared, so "150" equals "150.00", and a column text without one counts as 0; otherwise
        // the texts must be identical.
        if (leadingNumber(wanted, number)) {
            double own = 0.0;
            if (!leadingNumber(found, own))
                own = 0.0;
            equal = std::fabs(number - own) < constraintEps;
        } else {
            equal = found == wanted;
        }
        // A negated constraint asks for a different value, number or text.
        if (equal == negated)
            satisfied = false;
    }
    columnFlags[static_cast<std::size_t>(column)] = satisfied;
    return satisfied;
}

int StandardsTableData::markAllColumnsCompatible()
{
    for (std::size_t c = 0; c < columnFlags.size(); ++c)
        columnFlags[c] = true;
    // The count is 0 when no constraint check has set up the flags, though all columns are
    // compatible then too.
    return static_cast<int>(columnFlags.size());
}

// ---- free functions ----

StandardsTableData* createStandardsTableData(const char* fileName, int category)
{
    // A null file name becomes an empty one. The caller owns the table returned, which has no rows
    // until its contents are set.
    const std::string name = fileName ? fileName : "";
    try {
        return new StandardsTableData(category, std::string(), std::string(), name, getBaseName(name), std::string(),
            std::vector<Vector3f>());
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return nullptr;
    }
}

StandardsParameters parseStandardsDataString(const std::string& data)
{
    StandardsParameters parameters;
    std::size_t start = 0;
    // The bound includes the size itself, so empty data makes one harmless pass; start then lies
    // beyond the end and the loop stops.
    while (start <= data.size()) {
        std::size_t end = data.find(';', start);
        if (end == std::string::npos)
            end = data.size();
        const std::string piece = data.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        // Pieces split at their first "=", so "da=10;m_t=a=b;=x" gives "da" as "10" and "m_t" as
        // "a=b", and drops the piece without a name. Blanks are kept, and the first of two equal
        // keys wins.
        if (equals != std::string::npos && equals > 0)
            parameters.emplace(piece.substr(0, equals), piece.substr(equals + 1));
        start = end + 1;
    }
    return parameters;
}

bool findStandardsValue(const StandardsParameters& parameters, std::string name, std::string& value, bool& prefixed)
{
    prefixed = false;
    value.clear();
    // The plain name goes before its "m_" form when both are there, and prefixed tells which one
    // gave the value. On a miss value is empty, as it was cleared above.
    auto it = parameters.find(name);
    if (it != parameters.end()) {
        value = it->second;
        return true;
    }
    it = parameters.find("m_" + name);
    if (it == parameters.end())
        return false;
    value = it->second;
    prefixed = true;
    return true;
}
