#pragma once
// How often a text stands in another: what a test counts in a log, on
// standard output or in a window's text.

#include <cstddef>
#include <string>

namespace orvtest {

// The occurrences of text in within that do not overlap.
inline std::size_t occurrences(const std::string& within, const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + text.size()))
        ++count;
    return count;
}

} // namespace orvtest
