/*
 * Turns the text of an objects file into pipes, line by line, without touching the model. Each
 * line is cut into tokens, short or unusable Pipe and Offset lines are listed by number, and the
 * running offset is added to both ends of the pipes after it.
 */
#include "view3d/ObjectsFile.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

std::vector<std::string> objectsFileTokens(const std::string& line)
{
    static const std::string separators = "\" \t,;()\r";
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(separators, at)) != std::string::npos) {
        // Runs of separators count as one, so "1,,2" gives two tokens, not an empty one between
        // them. The carriage return is a separator for files with CR LF line ends.
        const std::size_t end = line.find_first_of(separators, at);
        tokens.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return tokens;
}

// The longest leading number, whatever the user's locale: 0 for text that
// is none.
double objectsFileNumber(const std::string& token)
{
    const char* first = token.data();
    const char* last = first + token.size();
    // from_chars does not accept a leading plus sign.
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    if (std::from_chars(first, last, value).ec != std::errc())
        return 0.0;
    return value;
}

} // namespace

ObjectsFileContents parseObjectsFile(const std::string& text)
{
    ObjectsFileContents contents;
    Vector3d offset(0, 0, 0);
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::vector<std::string> tokens = objectsFileTokens(text.substr(at, end - at));
        // Blank and unknown lines are counted too, so names and skipped numbers match the text.
        const int number = lineNumber++;
        at = end + 1;
        if (tokens.empty())
            continue;
        const bool pipe = tokens[0] == "Pipe";
        const bool shift = tokens[0] == "Offset";
        if (!pipe && !shift)
            continue;
        if (tokens.size() < (pipe ? 8u : 4u)) {
            contents.skippedLines.push_back(number);
            continue;
        }
        double v[7] = {};
        bool finite = true;
        // Tokens past the seventh number are ignored.
        for (std::size_t i = 1; i < tokens.size() && i <= 7; ++i) {
            v[i - 1] = objectsFileNumber(tokens[i]);
            finite = finite && std::isfinite(v[i - 1]);
        }
        // A pipe the model cannot hold (no positive diameter, an end at
        // infinity) or an offset that would put the next pipes there is
        // passed over like a short line.
        if (!finite || (pipe && !(v[6] > 0.0))) {
            contents.skippedLines.push_back(number);
            continue;
        }
        if (shift) {
            offset = Vector3d(v[0], v[1], v[2]);
            continue;
        }
        ObjectsFilePipe made;
        made.start = Vector3d(v[0], v[1], v[2]) + offset;
        made.end = Vector3d(v[3], v[4], v[5]) + offset;
        made.diameter = v[6];
        made.name = tokens[0] + std::to_string(number);
        contents.pipes.push_back(made);
    }
    return contents;
}
