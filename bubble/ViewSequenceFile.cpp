/*
 * Converts between a list of views and text with one comma-separated line per view. Reading cuts
 * the text into lines, each line into fields and each field into a number, then keeps the views
 * that pass the range check. Writing does no range check, so a view outside the bounds is written
 * but dropped when read back.
 */
#include "bubble/ViewSequenceFile.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace {

// The leading number of a field as the runtime's atoi and atof read it:
// spaces skipped, the digits that follow, 0 without any.
template <class T> T sequenceLeadingNumber(const std::string& field)
{
    size_t start = field.find_first_not_of(" \t");
    if (start == std::string::npos)
        return T();
    // from_chars takes a minus sign but no plus sign, so a plus is stepped over here.
    if (field[start] == '+')
        ++start;
    T value = T();
    // A failed conversion leaves value at 0; a zoom without digits is thus 0, below the minimum,
    // and its line counts as out of range.
    std::from_chars(field.data() + start, field.data() + field.size(), value);
    return value;
}

std::vector<std::string> splitSequenceLine(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t comma = line.find(',', from);
        // Without a further comma the length is huge and substr stops at the line's end. "1,2,3,"
        // gives four fields, the last empty.
        fields.push_back(line.substr(from, comma - from));
        if (comma == std::string::npos)
            return fields;
        from = comma + 1;
    }
}

} // namespace

bool storedViewInRange(const StoredView& view)
{
    return std::isfinite(view.zoom) && view.zoom >= minStoredViewZoom && view.zoom <= maxStoredViewZoom
        && view.centreColumn >= -maxStoredViewPixel && view.centreColumn <= maxStoredViewPixel
        && view.centreRow >= -maxStoredViewPixel && view.centreRow <= maxStoredViewPixel;
}

std::vector<StoredView> parseStoredViews(const std::string& text, int* outOfRange)
{
    std::vector<StoredView> views;
    int left = 0;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        const std::vector<std::string> fields = splitSequenceLine(text.substr(from, end - from));
        // For a last line without a newline this passes the text's size and ends the loop.
        from = end + 1;
        if (fields.size() != 3)
            continue;
        const StoredView view { sequenceLeadingNumber<int>(fields[0]), sequenceLeadingNumber<int>(fields[1]),
            sequenceLeadingNumber<double>(fields[2]) };
        if (!storedViewInRange(view)) {
            ++left;
            continue;
        }
        views.push_back(view);
    }
    if (outOfRange)
        *outOfRange = left;
    return views;
}

std::string storedViewsText(const std::vector<StoredView>& views)
{
    std::ostringstream text;
    // Another locale could write a decimal comma or group digits, adding fields to the line.
    text.imbue(std::locale::classic());
    for (const StoredView& view : views)
        text << view.centreColumn << "," << view.centreRow << "," << view.zoom << "\n";
    return text.str();
}
