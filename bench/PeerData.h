#pragma once
// Shared data sets of the side-by-side comparisons with other point-cloud
// libraries: binary point and mesh files with a flat JSON sidecar that holds
// the truth. The benchmarks find them in the folder named by ORV_PEER_DATA
// and leave out what is not there.
//
// With ORV_PEER_BIN naming the folder of the other libraries' programs (the
// comparison harness, built apart from this project and never linked into
// it), a benchmark runs the fastest of them on the same file between its own
// repetitions and reports the peer's time and the ratio of the two: the
// machines are shared, so only figures taken side by side in one run
// compare.
//
// Point file: "PTSF64\0\0", uint64 count, count x (x, y, z) float64.
// Mesh file:  "MSHF64\0\0", uint64 vertex count, uint64 triangle count, the
//             vertices as (x, y, z) float64, the triangles as 3 x uint32.
// All little-endian, as the machines that run the benchmarks are.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace peerdata {

// The data folder, or empty when ORV_PEER_DATA is not set.
inline std::string folder()
{
    const char* dir = std::getenv("ORV_PEER_DATA");
    return dir && *dir ? std::string(dir) : std::string();
}

inline std::string path(const std::string& name, const char* extension)
{
    const std::string dir = folder();
    return dir.empty() ? std::string() : dir + "/" + name + extension;
}

inline bool readHeader(std::ifstream& f, const char magic[8], std::uint64_t* counts, int n, std::uint64_t& bytesLeft)
{
    char m[8];
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    f.seekg(0);
    if (!f.read(m, 8) || std::memcmp(m, magic, 8) != 0)
        return false;
    for (int i = 0; i < n; ++i)
        if (!f.read(reinterpret_cast<char*>(&counts[i]), 8))
            return false;
    bytesLeft = static_cast<std::uint64_t>(size) - 8 - 8 * std::uint64_t(n);
    return true;
}

// The points of a point file as x, y, z triples; empty when the file is
// missing or its counts do not match its size.
inline std::vector<double> readPoints(const std::string& file)
{
    static const char magic[8] = { 'P', 'T', 'S', 'F', '6', '4', 0, 0 };
    std::ifstream f(file, std::ios::binary);
    std::uint64_t count = 0, left = 0;
    if (!f || !readHeader(f, magic, &count, 1, left) || count > left / 24)
        return {};
    std::vector<double> xyz(count * 3);
    if (!f.read(reinterpret_cast<char*>(xyz.data()), std::streamsize(xyz.size() * 8)))
        return {};
    return xyz;
}

struct MeshData {
    std::vector<double> vertices; // x, y, z per vertex
    std::vector<std::uint32_t> triangles; // three vertex indices per triangle
};

inline bool readMesh(const std::string& file, MeshData& mesh)
{
    static const char magic[8] = { 'M', 'S', 'H', 'F', '6', '4', 0, 0 };
    std::ifstream f(file, std::ios::binary);
    std::uint64_t counts[2] = { 0, 0 }, left = 0;
    if (!f || !readHeader(f, magic, counts, 2, left) || counts[0] > left / 24
        || counts[1] > (left - counts[0] * 24) / 12)
        return false;
    mesh.vertices.resize(counts[0] * 3);
    mesh.triangles.resize(counts[1] * 3);
    if (!f.read(reinterpret_cast<char*>(mesh.vertices.data()), std::streamsize(mesh.vertices.size() * 8))
        || !f.read(reinterpret_cast<char*>(mesh.triangles.data()), std::streamsize(mesh.triangles.size() * 4)))
        return false;
    for (std::uint32_t t : mesh.triangles)
        if (t >= counts[0])
            return false;
    return true;
}

// The sidecar: a flat object of strings, numbers and arrays of numbers.
struct Truth {
    std::string text;
    bool valid() const { return !text.empty(); }
    const char* value(const std::string& key) const
    {
        const size_t at = text.find("\"" + key + "\"");
        if (at == std::string::npos)
            return nullptr;
        const size_t colon = text.find(':', at);
        const size_t start = colon == std::string::npos ? colon : text.find_first_not_of(" \t\r\n", colon + 1);
        return start == std::string::npos ? nullptr : text.c_str() + start;
    }
    double number(const std::string& key) const
    {
        const char* v = value(key);
        return v ? std::strtod(v, nullptr) : NAN;
    }
    std::string string(const std::string& key) const
    {
        const char* v = value(key);
        if (!v || *v != '"')
            return {};
        const char* end = std::strchr(v + 1, '"');
        return end ? std::string(v + 1, end) : std::string();
    }
    // Three numbers of an array; NaN where the key is missing.
    void vector(const std::string& key, double out[3]) const
    {
        const char* v = value(key);
        out[0] = out[1] = out[2] = NAN;
        if (!v || *v != '[')
            return;
        ++v;
        for (int i = 0; i < 3; ++i) {
            char* end = nullptr;
            out[i] = std::strtod(v, &end);
            v = end;
            while (*v == ',' || *v == ' ' || *v == '\n' || *v == '\r' || *v == '\t')
                ++v;
        }
    }
};

inline Truth readTruth(const std::string& name)
{
    std::ifstream f(path(name, ".json"));
    if (!f)
        return {};
    std::stringstream s;
    s << f.rdbuf();
    return Truth { s.str() };
}

// The folder of the other libraries' programs, or empty when ORV_PEER_BIN is
// not set.
inline std::string programFolder()
{
    const char* dir = std::getenv("ORV_PEER_BIN");
    return dir && *dir ? std::string(dir) : std::string();
}

// Runs one of those programs (program and arguments, each quoted here) and
// returns the time_ms of its line for method: the median of the runs it
// times itself. NaN when it cannot be run or prints no such line.
inline double peerTime(const std::string& program, const std::vector<std::string>& arguments, const std::string& method)
{
    const std::string dir = programFolder();
    if (dir.empty())
        return NAN;
    const auto quoted = [](const std::string& word) {
        std::string q = "'";
        for (char c : word)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string command = quoted(dir + "/" + program);
    for (const std::string& a : arguments)
        command += " " + quoted(a);
    command += " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return NAN;
    double time = NAN;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        const std::string text(line);
        if (text.find(" " + method + " ") == std::string::npos || !std::isnan(time))
            continue;
        const size_t at = text.find("time_ms=");
        if (at != std::string::npos)
            time = std::strtod(text.c_str() + at + 8, nullptr);
    }
    pclose(out);
    return time;
}

} // namespace peerdata
