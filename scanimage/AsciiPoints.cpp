#include "scanimage/AsciiPoints.h"

#include <QIODevice>

#include <charconv>
#include <cstring>
#include <ostream>

void writeAsciiPointLine(std::ostream& out, const Vector3f& point, const double* matrix, bool withValue, unsigned value)
{
    double v[3] = { point.x, point.y, point.z };
    if (matrix) {
        double t[3];
        for (int r = 0; r < 3; ++r)
            t[r] = matrix[r * 4] * v[0] + matrix[r * 4 + 1] * v[1] + matrix[r * 4 + 2] * v[2] + matrix[r * 4 + 3];
        std::memcpy(v, t, sizeof v);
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
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no sign of its own here, and no second one.
    if (*p == '+' || *p == '-') {
        *end = text;
        return 0.0;
    }
    double value = 0.0;
    const auto r = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) {
        *end = text;
        return 0.0;
    }
    *end = r.ptr;
    return negative ? -value : value;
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
