/*
 * Reads comma-separated or bracketed point files one line at a time. forEachNamedPointsLine opens
 * the file and hands each line to the reader's own action, which splits it, checks the number of
 * fields and passes them to namedPointOf. Lines with too few fields are skipped without an error,
 * and results are added to what the caller's container already holds.
 */
#include "scanimage/NamedPoints.h"

#include "math/Strings.h"
#include "services/LengthUnits.h"

#include <fstream>

namespace {

// Needs at least first + 3 fields; the callers check the count beforehand.
Vector3d namedPointOf(const std::vector<std::string>& fields, size_t first)
{
    return Vector3d(plainAtof(fields[first]), plainAtof(fields[first + 1]), plainAtof(fields[first + 2]));
}

// The lines of a file, or false when it cannot be opened.
template <class Action> bool forEachNamedPointsLine(const std::string& path, Action action)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);)
        action(line);
    return true;
}

} // namespace

int readNamedPoints(const std::string& path, std::map<std::string, Vector3d>& points)
{
    int count = 0;
    forEachNamedPointsLine(path, [&](const std::string& line) {
        std::vector<std::string> fields;
        splitString(fields, line, ",");
        if (fields.size() != 4)
            return;
        // Counted before emplace, which keeps an existing entry: two lines named P1 return 2 but
        // leave one point.
        ++count;
        points.emplace(fields[0], namedPointOf(fields, 1));
    });
    return count;
}

bool readPointsList(const std::string& path, std::vector<Vector3d>& points)
{
    return forEachNamedPointsLine(path, [&](const std::string& line) {
        std::vector<std::string> fields;
        splitString(fields, line, ",");
        if (fields.size() >= 3)
            points.push_back(namedPointOf(fields, 0));
    });
}

bool readTunnelProfiles(const std::string& path, std::vector<TunnelProfileRecord>& records)
{
    // The line is taken by value so that its carriage return can be cut off.
    return forEachNamedPointsLine(path, [&](std::string line) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> tokens;
        std::string token;
        for (char c : line) {
            // Adjacent separators make no empty tokens: "(1,2,3);(0,0,1)" gives exactly six. A
            // space is no separator and stays in its token.
            if (c == '"' || c == '\t' || c == ',' || c == ';' || c == '(' || c == ')') {
                if (!token.empty())
                    tokens.push_back(token);
                token.clear();
            } else {
                token += c;
            }
        }
        // The last token has no separator after it to store it.
        if (!token.empty())
            tokens.push_back(token);
        if (tokens.size() >= 6)
            records.push_back({ namedPointOf(tokens, 0), namedPointOf(tokens, 3) });
    });
}
