#include "scanimage/AsciiPoints.h"

#include <QIODevice>

#include <charconv>
#include <cstring>
#include <ostream>

#include <locale.h>
#include <stdlib.h>

void writeAsciiPointLine(std::ostream& out, const Vector3f& point, const double* matrix, bool withValue, unsigned value)
{
    // (x, y, z, 1) times the matrix as a product sums from zero, so a
    // signed zero comes out as a plain one ("0.0000", never "-0.0000"); no
    // matrix is the identity.
    static const double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const double* m = matrix ? matrix : identity;
    const double h[4] = { point.x, point.y, point.z, 1.0 };
    double v[3];
    for (int r = 0; r < 3; ++r) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k)
            sum += m[r * 4 + k] * h[k];
        v[r] = sum;
    }
    char line[160];
    char* p = line;
    char* const end = line + sizeof line;
    for (double c : v) {
        auto r = std::to_chars(p, end - 1, c, std::chars_format::fixed, 4);
        if (r.ec != std::errc()) {
            // Beyond what a line can hold (no scan coordinate is): write it
            // in scientific form rather than drop it.
            r = std::to_chars(p, end - 1, c, std::chars_format::scientific, 4);
        }
        p = r.ptr;
        *p++ = ' ';
    }
    if (withValue)
        p = std::to_chars(p, end, value).ptr;
    out.write(line, p - line);
    out.put('\n');
}

void tokenize(std::vector<std::string>& out, const std::string& text, const std::string& delimiters)
{
    out.clear();
    size_t start = text.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        size_t stop = text.find_first_of(delimiters, start);
        out.push_back(text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        if (stop == std::string::npos)
            break;
        start = text.find_first_not_of(delimiters, stop);
    }
}

double parseDouble(const char* text, const char** end)
{
    // strtod itself, in the C locale whatever the user's locale says, so
    // that every number reads as the C library reads it: overflowing
    // exponents give infinity, hexadecimal and "inf" texts are numbers.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* stop = nullptr;
    const double value = strtod_l(text, &stop, cLocale);
    *end = stop;
    return value;
}

namespace {

class DeviceStreamBuffer : public std::streambuf {
public:
    explicit DeviceStreamBuffer(QIODevice& d)
        : device(d)
    {
        setp(buffer, buffer + sizeof buffer);
    }
    ~DeviceStreamBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        const std::ptrdiff_t n = pptr() - pbase();
        if (n > 0 && device.write(pbase(), n) != n)
            return -1;
        setp(buffer, buffer + sizeof buffer);
        return 0;
    }

private:
    QIODevice& device;
    char buffer[1 << 16];
};

} // namespace

DeviceOStream::DeviceOStream(QIODevice& device)
    : std::ostream(nullptr)
    , buffer(std::make_unique<DeviceStreamBuffer>(device))
{
    rdbuf(buffer.get());
}

DeviceOStream::~DeviceOStream() { flush(); }
