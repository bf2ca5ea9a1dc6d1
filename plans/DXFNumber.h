#pragma once
// The numbers of a DXF file's lines: group codes, integer and real values,
// read in the C locale.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The value's leading integer (blanks, then an optional sign), clamped to
// the int range; `found` says whether there was one.
int dxfLeadingInt(std::string_view v, bool& found);
// The value's leading integer, 0 when it has none.
int dxfIntValue(std::string_view v);
// A group code: the line's leading integer, 0 when it has none. A code too
// large for an int is an unknown code (-1).
int dxfGroupCodeOf(std::string_view v);
inline int dxfGroupCode(std::string_view v)
{
    // Nearly every code line is three characters, blanks then digits: "  0",
    // " 10", "370".
    if (v.size() == 3) {
        const unsigned a = static_cast<unsigned char>(v[0]) - '0', b = static_cast<unsigned char>(v[1]) - '0',
                       c = static_cast<unsigned char>(v[2]) - '0';
        const bool aBlank = v[0] == ' ', bBlank = v[1] == ' ';
        if (c < 10 && (a < 10 || aBlank) && (b < 10 || (bBlank && aBlank)))
            return (a < 10 ? static_cast<int>(a) * 100 : 0) + (b < 10 ? static_cast<int>(b) * 10 : 0)
                + static_cast<int>(c);
    }
    std::size_t i = 0;
    while (i < v.size() && v[i] == ' ')
        ++i;
    int code = 0;
    const std::size_t first = i;
    for (; i < v.size() && i - first < 4 && static_cast<unsigned>(v[i] - '0') < 10; ++i)
        code = code * 10 + (v[i] - '0');
    if (i == v.size() && i != first)
        return code;
    return dxfGroupCodeOf(v);
}
// A real value: the longest number the value begins with (after blanks and
// a '+'), rounded to the nearest double and then to a float. What is not a
// number, or not a finite one that a float can hold, counts as 0.
float dxfRealValue(std::string_view v);
// dxfRealValue without the quick reading of dxfRealValueOfLine.
float dxfRealValueGeneral(std::string_view v);

namespace dxfnumber {

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// How many digits the 8 bytes of the word (the first in its lowest byte)
// begin with, 0 to 8. A byte is flagged unless its high half is 3 and adding
// 6 keeps it so; the lowest flag is the first byte that is not a digit (a
// carry out of a byte above 0xF9 can flag only bytes above it).
inline unsigned leadingDigits(std::uint64_t w)
{
    constexpr std::uint64_t highHalves = 0xF0F0F0F0F0F0F0F0ull, threes = 0x3030303030303030ull;
    const std::uint64_t flags = ((w & highHalves) ^ threes) | (((w + 0x0606060606060606ull) & highHalves) ^ threes);
    return flags ? static_cast<unsigned>(__builtin_ctzll(flags)) >> 3 : 8;
}

// The integer the first k digits of the word write (1 <= k <= 8): the
// digits moved to the top behind zeros, then neighbours, pairs and
// quadruples added up.
inline std::uint64_t digitsValue(std::uint64_t w, unsigned k)
{
    w -= 0x3030303030303030ull; // digits lend nothing to the bytes above
    w <<= 8 * (8 - k);
    w = w * 10 + (w >> 8);
    w = (((w & 0x000000FF000000FFull) * 0x000F424000000064ull)
            + (((w >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull))
        >> 32;
    return static_cast<std::uint32_t>(w);
}

// The float of a decimal that fills its n bytes at p: an optional '-', 1 to
// 7 digits, a point and 1 to 8 digits, with 24 bytes after p + n that may
// be read. The general reading divides the digits, as one integer (below
// 2^53), by the power of ten of the fraction, both exact, and rounds that
// double to a float. Multiplying by the power's inverse instead is off by
// at most a few units in the double's last place, which changes the float
// only when the double lies that close to halfway between two floats: the
// division is kept for those. False for any other text.
inline bool pointDecimal(const char* p, std::size_t n, float& x)
{
    static constexpr double powers[9] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    static constexpr double inverses[9] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};
    static constexpr std::uint64_t scale[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (n == 0)
        return false;
    const bool negative = *p == '-';
    p += negative;
    n -= negative;
    std::uint64_t w0;
    std::memcpy(&w0, p, sizeof w0);
    const unsigned whole = leadingDigits(w0);
    const std::size_t fraction = n - whole - 1; // wraps when whole >= n: refused below
    if (!((whole - 1u < 7u) & (whole < n) & (p[whole] == '.') & (fraction - 1 < 8)))
        return false;
    std::uint64_t integer;
    if (n <= 9) {
        // At most 8 digits: the fraction's moved one byte down over the
        // point, behind the whole part's, and all read as one number.
        std::uint64_t after;
        std::memcpy(&after, p + 1, sizeof after);
        const std::uint64_t wholeBytes = (std::uint64_t(1) << (8 * whole)) - 1;
        const std::uint64_t joined = (w0 & wholeBytes) | (after & ~wholeBytes);
        const unsigned count = static_cast<unsigned>(n - 1);
        if (leadingDigits(joined) < count)
            return false;
        integer = digitsValue(joined, count);
    } else {
        std::uint64_t w1;
        std::memcpy(&w1, p + whole + 1, sizeof w1);
        if (leadingDigits(w1) < fraction)
            return false;
        integer = digitsValue(w0, whole) * scale[fraction] + digitsValue(w1, static_cast<unsigned>(fraction));
    }
    const double digits = static_cast<double>(integer);
    double value = digits * inverses[fraction];
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The 29 bits a float drops: halfway is 1 << 28.
    constexpr std::uint64_t dropped = (std::uint64_t(1) << 29) - 1, halfway = std::uint64_t(1) << 28, near = 64;
    if ((bits & dropped) - (halfway - near) < 2 * near)
        value = digits / powers[fraction];
    x = static_cast<float>(negative ? -value : value);
    return true;
}
#else
inline bool pointDecimal(const char*, std::size_t, float&) { return false; }
#endif

} // namespace dxfnumber

// dxfRealValue of a value followed by at least 24 bytes that may be read (as
// every line of a DXFLineSource is): the same float, quicker for the plain
// decimals that fill DXF files.
inline float dxfRealValueOfLine(std::string_view v)
{
    float x;
    if (dxfnumber::pointDecimal(v.data(), v.size(), x))
        return x;
    return dxfRealValueGeneral(v);
}
