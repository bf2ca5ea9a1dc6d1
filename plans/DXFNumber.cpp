#include "plans/DXFNumber.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Skips leading blanks and a '+' (from_chars takes neither).
std::string_view numberText(std::string_view v)
{
    std::size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t'))
        ++i;
    if (i < v.size() && v[i] == '+' && !(i + 1 < v.size() && v[i + 1] == '-'))
        ++i;
    return v.substr(i);
}

float fromChars(std::string_view t)
{
    double x = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), x);
    if (r.ec != std::errc() || !std::isfinite(x) || std::fabs(x) > FLT_MAX)
        return 0.0f;
    return static_cast<float>(x);
}

// The plain decimals that fill DXF files ("-12.5000"): when the digits, read
// as one integer, fit a double exactly and the fraction has at most 22
// digits, that integer divided by a power of ten (both exact) is already the
// correctly rounded double from_chars gives. False for anything else: an
// exponent, more digits, no digits at all.
bool plainDecimal(std::string_view t, double& x)
{
    static constexpr double powers[23] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
        1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = t.data();
    const char* const end = p + t.size();
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t digits = 0;
    int count = 0, fraction = 0;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++count)
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
    if (p != end && *p == '.') {
        for (++p; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++count, ++fraction)
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
    }
    if (count == 0 || count > 19 || fraction > 22 || digits > (std::uint64_t(1) << 53)
        || (p != end && (*p == 'e' || *p == 'E')))
        return false;
    const double value = static_cast<double>(digits) / powers[fraction];
    x = negative ? -value : value;
    return true;
}

} // namespace

int dxfLeadingInt(std::string_view v, bool& found)
{
    std::size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        negative = v[i++] == '-';
    long long x = 0;
    found = false;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        found = true;
        if (x <= INT_MAX)
            x = x * 10 + (v[i] - '0');
    }
    if (negative)
        x = -x;
    return x < INT_MIN ? INT_MIN : (x > INT_MAX ? INT_MAX : static_cast<int>(x));
}

int dxfIntValue(std::string_view v)
{
    bool found;
    return dxfLeadingInt(v, found);
}

int dxfGroupCodeOf(std::string_view v)
{
    bool found;
    const int code = dxfLeadingInt(v, found);
    return code == INT_MIN || code == INT_MAX ? -1 : code;
}

float dxfRealValueGeneral(std::string_view v)
{
    const std::string_view t = numberText(v);
    double x;
    if (plainDecimal(t, x))
        return static_cast<float>(x);
    return fromChars(t);
}

float dxfRealValue(std::string_view v)
{
    // A short value is read as a line is, from a copy with room after it.
    char padded[64];
    if (v.size() <= sizeof padded - 24) {
        std::memcpy(padded, v.data(), v.size());
        std::memset(padded + v.size(), '7', 24);
        return dxfRealValueOfLine(std::string_view(padded, v.size()));
    }
    return dxfRealValueGeneral(v);
}
