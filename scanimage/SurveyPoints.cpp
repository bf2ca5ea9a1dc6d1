/*
 * Turns survey text into named positions in metres. The name picks one of four layouts, which
 * decides where data begins and which tokens hold the name and coordinates. Lines are then split,
 * converted and scaled one by one while the extent of the points grows. The offset depends on that
 * full extent, so points wait in a list and are shifted after the last line. A refused data line
 * ends the parse at once with a result that holds no points.
 */
#include "scanimage/SurveyPoints.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

enum class SurveyLayout { KFile, QjSurvey, Crd, PointsBlock };

SurveyLayout surveyLayoutOf(const std::string& name)
{
    if (name.find(".K") != std::string::npos || name.find(".k") != std::string::npos)
        return SurveyLayout::KFile;
    if (name.find(".QJsurvey") != std::string::npos)
        return SurveyLayout::QjSurvey;
    if (name.find(".crd") != std::string::npos)
        return SurveyLayout::Crd;
    return SurveyLayout::PointsBlock;
}

// A run of separators counts as one break, so empty fields vanish and later tokens move down. For
// example, the line "A1", 1.5;2 gives the three tokens A1, 1.5 and 2.
std::vector<std::string> surveyTokens(const std::string& line)
{
    static const char* const separators = "\" \t,;()";
    std::vector<std::string> tokens;
    std::size_t start = line.find_first_not_of(separators);
    while (start != std::string::npos) {
        const std::size_t end = line.find_first_of(separators, start);
        tokens.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : line.find_first_not_of(separators, end);
    }
    return tokens;
}

// The whole token as a number in the C locale.
bool surveyNumber(const std::string& token, double& value)
{
    const char* first = token.data();
    const char* last = first + token.size();
    // std::from_chars takes a leading minus but not a leading plus, so the plus is stepped over
    // here.
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // Requiring the end of the token refuses text such as 12abc, and isfinite refuses inf and nan,
    // which from_chars would accept.
    return error == std::errc() && end == last && std::isfinite(value);
}

// Starts from a fresh result, so points read before the refused line are dropped.
SurveyPointRead refusedSurveyLine(SurveyLayout layout, int lineNumber)
{
    SurveyPointRead result;
    result.status = SurveyReadStatus::BadLine;
    result.badLine = lineNumber;
    result.message = (layout == SurveyLayout::Crd ? "CRD file contains bad data at line "
                                                   : "Survey file contains bad data at line ")
        + std::to_string(lineNumber);
    return result;
}

} // namespace

Vector3d surveyOffsetFor(const Vector3d& minimum, const Vector3d& maximum)
{
    // The test uses the middle of the extent, not single points. A centre x of -1605 gives an
    // offset of -1605 + 5 = -1600, because fmod keeps the sign of its first argument.
    const Vector3d centre((minimum.x + maximum.x) / 2, (minimum.y + maximum.y) / 2, (minimum.z + maximum.z) / 2);
    if (std::fabs(centre.x) <= 1600 && std::fabs(centre.y) <= 1600 && std::fabs(centre.z) <= 1600)
        return Vector3d();
    return Vector3d(centre.x - std::fmod(centre.x, 10.0), centre.y - std::fmod(centre.y, 10.0),
        centre.z - std::fmod(centre.z, 10.0));
}

SurveyPointRead parseSurveyText(const std::string& name, const std::string& text)
{
    const SurveyLayout layout = surveyLayoutOf(name);
    // Token positions count from 0: a ".crd" line has its name at 0 and x at 1, the "name ? x y z"
    // layouts have 0 and 2, and the points block has 1 and 2.
    const int nameToken = layout == SurveyLayout::PointsBlock ? 1 : 0;
    const int xToken = layout == SurveyLayout::Crd ? 1 : 2;
    std::vector<std::pair<std::string, Vector3d>> read;
    // The bounds start inverted so that the first point replaces both, provided its coordinates
    // lie within 1e10 in size.
    Vector3d minimum(1e10, 1e10, 1e10);
    Vector3d maximum(-1e10, -1e10, -1e10);
    bool inData = layout == SurveyLayout::Crd;
    double scale = 1.0;

    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> tokens = surveyTokens(line);
        switch (layout) {
        case SurveyLayout::KFile:
            inData = lineNumber >= 5;
            break;
        case SurveyLayout::QjSurvey:
            if (!tokens.empty() && tokens[0] == "Units") {
                // A unit line without its unit can only mean the system's own.
                scale = (tokens.size() < 2 || tokens[1].find("Metres") != std::string::npos) ? 1.0 : 0.0254;
                inData = true;
                continue;
            }
            break;
        case SurveyLayout::PointsBlock:
            if (tokens.size() >= 2 && tokens[0] == "END" && tokens[1] == "POINTS") {
                // With the end bit set the next getline fails, so the loop ends and text after the
                // block is not looked at.
                lines.setstate(std::ios::eofbit);
                continue;
            }
            if (!tokens.empty() && tokens[0] == "POINTS") {
                inData = true;
                continue;
            }
            break;
        case SurveyLayout::Crd:
            // The count must match exactly, so a blank line or a fifth token also refuses the
            // file.
            if (tokens.size() != 4)
                return refusedSurveyLine(layout, lineNumber);
            break;
        }
        if (!inData || tokens.empty())
            continue;
        Vector3d p;
        // The count is tested first, which keeps the three coordinate lookups and the later name
        // lookup inside the token list.
        if (static_cast<int>(tokens.size()) < xToken + 3 || !surveyNumber(tokens[xToken], p.x)
            || !surveyNumber(tokens[xToken + 1], p.y) || !surveyNumber(tokens[xToken + 2], p.z))
            return refusedSurveyLine(layout, lineNumber);
        p = Vector3d(p.x * scale, p.y * scale, p.z * scale);
        minimum = Vector3d(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
        maximum = Vector3d(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
        read.emplace_back(tokens[nameToken], p);
    }

    SurveyPointRead result;
    result.setsOriginOffset = layout == SurveyLayout::Crd || layout == SurveyLayout::KFile;
    // Without points the bounds are still inverted and mean nothing, so the offset stays zero.
    if (result.setsOriginOffset && !read.empty())
        result.offset = surveyOffsetFor(minimum, maximum);
    for (const auto& [pointName, position] : read)
        result.points.emplace(pointName, position - result.offset);
    return result;
}

SurveyPointRead readSurveyPoints(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SurveyPointRead result;
        result.status = SurveyReadStatus::CannotOpen;
        return result;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseSurveyText(path, text);
}

std::vector<std::string> repeatedSurveyNames(const std::multimap<std::string, Vector3d>& points)
{
    std::vector<std::string> names;
    // upper_bound jumps past all entries of the current name, so a repeated name is listed once.
    for (auto it = points.begin(); it != points.end(); it = points.upper_bound(it->first))
        if (points.count(it->first) > 1)
            names.push_back(it->first);
    return names;
}
