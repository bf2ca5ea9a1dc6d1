// SMF and VRML 2.0 reading and writing of a Mesh.
//
// Both readers first take the whole file apart into plain records, check
// every number and index against what the file really holds, and only then
// allocate and fill the tables, so a malformed file leaves an empty mesh with
// loadOk false instead of slots pointing nowhere. Numbers are read and
// written independent of the user's locale.

#include "fitting/Mesh.h"

#include "math/Trace.h"
#include "platform/Paths.h"
#include "services/FileNames.h"
#include "services/NamedFile.h"
#include "services/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// ---- reading helpers ----

// Walks the lines of a file held in memory. CR LF and LF both end a line;
// a last line without a line end is read too.
class LineReader
{
public:
    explicit LineReader(const QByteArray& data)
        : pos_(data.constData()), end_(data.constData() + data.size())
    {
    }

    bool next(const char*& begin, const char*& end)
    {
        if (pos_ >= end_)
            return false;
        begin = pos_;
        const void* nl = std::memchr(pos_, '\n', std::size_t(end_ - pos_));
        end = nl ? static_cast<const char*>(nl) : end_;
        pos_ = nl ? end + 1 : end_;
        if (end > begin && end[-1] == '\r')
            --end;
        ++lineNumber_;
        return true;
    }

    int lineNumber() const { return lineNumber_; }

private:
    const char* pos_;
    const char* end_;
    int lineNumber_ = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Skips blanks, and commas too when commas separate values.
const char* skipSeparators(const char* p, const char* end, bool commas)
{
    while (p < end && (isBlank(*p) || (commas && *p == ',')))
        ++p;
    return p;
}

// One finite number; p moves past it. False (p unchanged) when there is no
// number at p.
bool parseFloat(const char*& p, const char* end, float& value)
{
    const char* s = p;
    if (s < end && *s == '+')
        ++s;
    float v = 0.0f;
    const auto r = std::from_chars(s, end, v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v))
        return false;
    value = v;
    p = r.ptr;
    return true;
}

bool parseInt(const char*& p, const char* end, long long& value)
{
    const char* s = p;
    if (s < end && *s == '+')
        ++s;
    long long v = 0;
    const auto r = std::from_chars(s, end, v);
    if (r.ec != std::errc())
        return false;
    value = v;
    p = r.ptr;
    return true;
}

// Reads up to maxCount floats / integers separated by blanks (and commas
// when asked); stops at the first thing that is not a number. Answers how
// many were read.
int parseFloats(const char* p, const char* end, float* out, int maxCount, bool commas)
{
    int n = 0;
    while (n < maxCount) {
        p = skipSeparators(p, end, commas);
        if (!parseFloat(p, end, out[n]))
            break;
        ++n;
    }
    return n;
}

int parseInts(const char* p, const char* end, long long* out, int maxCount, bool commas)
{
    int n = 0;
    while (n < maxCount) {
        p = skipSeparators(p, end, commas);
        if (!parseInt(p, end, out[n]))
            break;
        ++n;
    }
    return n;
}

// Input colours to colour words.
std::uint16_t greyWord(float grey)
{
    if (!(grey > 0.0f))
        return 0;
    if (grey >= 1.0f)
        return 65535;
    return static_cast<std::uint16_t>(grey * 65535);
}

std::uint16_t rgbWord(const float rgb[3])
{
    int c[3];
    for (int k = 0; k < 3; ++k) {
        const float s = rgb[k] * 256.0f;
        c[k] = s >= 255.0f ? 255 : (s > 0.0f ? int(s) : 0);
    }
    return static_cast<std::uint16_t>(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3));
}

// The colour a word stands for, as written to a file: each 5-bit field
// times 8 / 256. This is colourWordToRgb without its lift of dark greys,
// which is for the eye only; writing the lifted value would turn black into
// grey, and a lighter grey on each further save.
void wordToFileColour(std::uint16_t word, float rgb[3])
{
    rgb[0] = float(((word >> 10) & 31) * 8) / 256.0f;
    rgb[1] = float(((word >> 5) & 31) * 8) / 256.0f;
    rgb[2] = float((word & 31) * 8) / 256.0f;
}

bool isGrey(const std::array<float, 3>& c)
{
    return c[0] == c[1] && c[1] == c[2];
}

// What a reader took from a file, before anything is put into the tables.
struct ParsedMesh {
    std::vector<Vector3f> points;
    std::vector<int> pointWord; // colour word from a fourth field, -1 for none
    std::vector<std::array<long long, 3>> faces;
    std::vector<std::array<float, 3>> colours;
    bool colourListSeen = false;
};

void reportError(const char* where, const std::string& fileName, int line, const char* what)
{
    logStream() << where << " ==> " << fileName;
    if (line > 0)
        logStream() << " line " << line;
    logStream() << ": " << what << std::endl;
}

// ---- writing helpers ----

// Text written in large blocks: each line is formatted straight into a
// buffer of a few megabytes, which goes to the file whenever it is nearly
// full. A write that fails leaves the file's error set (commitSaveFile
// then refuses the file) and the rest is not written.
class BlockWriter
{
public:
    // The most one line may take: three numbers of a double in fixed
    // notation (up to 309 digits each for values near 1e308) and their
    // separators.
    static constexpr std::size_t lineRoom = 1024;

    explicit BlockWriter(QFileDevice& file)
        : file_(file), buffer_(new char[blockBytes])
    {
    }

    // Room for one line at the returned pointer; hand back its end to end().
    char* line()
    {
        if (std::size_t(buffer_.get() + blockBytes - at_) < lineRoom)
            flush();
        return at_;
    }
    void end(char* p) { at_ = p; }
    void text(const char* t)
    {
        const std::size_t n = std::strlen(t);
        if (std::size_t(buffer_.get() + blockBytes - at_) < n)
            flush();
        if (n > blockBytes) {
            put(t, n);
            return;
        }
        std::memcpy(at_, t, n);
        at_ += n;
    }
    // Whether a write failed or was cut short.
    bool failed() const { return failed_; }
    // Writes out what the buffer holds.
    void flush()
    {
        put(buffer_.get(), std::size_t(at_ - buffer_.get()));
        at_ = buffer_.get();
    }

private:
    static constexpr std::size_t blockBytes = std::size_t(4) << 20;

    void put(const char* data, std::size_t n)
    {
        if (failed_ || n == 0)
            return;
        if (file_.write(data, qint64(n)) != qint64(n))
            failed_ = true;
    }

    QFileDevice& file_;
    std::unique_ptr<char[]> buffer_;
    char* at_ = buffer_.get();
    bool failed_ = false;
};

// The integer nearest to v, ties to even (the default rounding), for
// |v| < 2^52: one instruction where there is one for it.
inline double nearestInteger(double v)
{
#ifdef __SSE2__
    return double(_mm_cvtsd_si64(_mm_set_sd(v)));
#else
    return std::nearbyint(v);
#endif
}

// Writes v the way printf's "%.4f" writes it in the C locale (the exact
// binary value rounded to four decimals, ties to even; a minus sign for
// every negative value, also one that rounds to zero); answers the end. The
// room after p must hold the text of any double (see lineRoom).
char* putFixed4(char* p, double v)
{
    const double scaled = v * 10000.0;
    // Beyond 2^52 (or not finite) the general conversion does it.
    if (!(std::fabs(scaled) < 4503599627370496.0))
        return std::to_chars(p, p + 400, v, std::chars_format::fixed, 4).ptr;
    // What rounding the product lost, exactly. A float's value times 10000
    // (24 and 10 significant bits) is exact in a double.
    const double lost = double(float(v)) == v ? 0.0 : std::fma(v, 10000.0, -scaled);
    double r = nearestInteger(scaled); // ties to even
    // The product's exact value lies off the half that scaled lies on:
    // away from r, or towards it.
    const double d = scaled - r;
    if (d == 0.5 && lost > 0.0)
        r += 1.0;
    else if (d == -0.5 && lost < 0.0)
        r -= 1.0;
    if (std::signbit(v))
        *p++ = '-';
    const unsigned long long m = (unsigned long long)std::fabs(r);
    p = std::to_chars(p, p + 24, m / 10000).ptr;
    unsigned f = unsigned(m % 10000);
    p[0] = '.';
    p[4] = char('0' + f % 10);
    f /= 10;
    p[3] = char('0' + f % 10);
    f /= 10;
    p[2] = char('0' + f % 10);
    p[1] = char('0' + f / 10);
    return p + 5;
}

// Writes v the way printf's "%.<precision>f" does in the C locale.
char* putFixed(char* p, double v, int precision)
{
    return std::to_chars(p, p + 400, v, std::chars_format::fixed, precision).ptr;
}

// Writes v the way printf's "%.<precision>g" does in the C locale.
char* putGeneral(char* p, double v, int precision)
{
    return std::to_chars(p, p + 64, v, std::chars_format::general, precision).ptr;
}

char* putInt(char* p, long long v)
{
    return std::to_chars(p, p + 24, v).ptr;
}

// Which numbers of a run that goes up by one at each call are multiples of
// interval (every number for an interval below 1), without a division for
// each: the writers ask it for every element.
class Multiples
{
public:
    Multiples(long long interval, long long first)
        : interval_(interval < 1 ? 1 : interval)
    {
        next_ = first <= 0 ? first - first % interval_ : (first + interval_ - 1) / interval_ * interval_;
    }
    bool operator()(long long i)
    {
        if (i != next_)
            return false;
        next_ += interval_;
        return true;
    }

private:
    long long interval_;
    long long next_;
};

// The position as written: through the row-major transform when one is given.
void outputPoint(const Vector3f& p, const double* m, double out[3])
{
    if (!m) {
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.z;
        return;
    }
    const double in[4] = {p.x, p.y, p.z, 1.0};
    for (int r = 0; r < 3; ++r)
        out[r] = m[r * 4] * in[0] + m[r * 4 + 1] * in[1] + m[r * 4 + 2] * in[2] + m[r * 4 + 3] * in[3];
}

void progressBegin(const char* title, int total)
{
    if (meshProgressBegin)
        meshProgressBegin(title, total, false);
}

void progressStep(long long count)
{
    if (meshProgressStep)
        meshProgressStep(unsigned(count), 0, false);
}

// Names may come with '\' separators (recorded on Windows); the file
// system is asked with '/'.
QString localName(const std::string& fileName)
{
    return toQtFileName(orv::platform::toForwardSlashes(fileName));
}

// Reads the whole file; false when it cannot be opened or read, or is no
// regular file (a FIFO is never waited on, a device never read without
// end). A name whose case differs from the file on disk (a name recorded
// on Windows, or "mesh.SMF" that the reader asked for as "mesh.smf") is
// found too.
// read (when given) gets the file read, as an absolute path, and its stamp
// when the file stayed as it was while it was read (else an unknown stamp).
bool readWholeFile(const std::string& fileName, QByteArray& data, Mesh::SurfaceFile* read = nullptr)
{
    std::string name = orv::platform::toForwardSlashes(fileName);
    if (!QFile::exists(localName(name))) {
        const std::string folder = orv::platform::folderPart(name);
        const std::string found = orv::platform::findInFolderIgnoringCase(
            folder.empty() ? std::string(".") : folder, orv::platform::lastComponent(name));
        if (!found.empty())
            name = found;
    }
    std::string whyNot;
    const std::string local = QFile::encodeName(localName(name)).toStdString();
    const orv::platform::FileStamp before = read ? orv::platform::stampOf(local) : orv::platform::FileStamp();
    if (readRegularFile(local, -1, "a mesh", data, &whyNot)) {
        if (read) {
            read->path = QFile::encodeName(QFileInfo(localName(name)).absoluteFilePath()).toStdString();
            read->stamp = orv::platform::stampOf(local);
            if (read->stamp != before || read->stamp.size != (long long)data.size())
                read->stamp = orv::platform::FileStamp();
        }
        return true;
    }
    writeTrace("Mesh::load", name + ": the file " + whyNot);
    return false;
}

// Files are written through a temporary file in the same folder that is
// renamed into place at the end, so a failure part-way leaves any earlier
// file as it was.
// Unbuffered: the writers hand over blocks of megabytes, which a buffer of
// the device would only copy once more.
bool openForSaving(
    QSaveFile& file, const char* where, const std::string& fileName, std::string* cause = nullptr)
{
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    if (cause)
        *cause = file.errorString().toStdString();
    reportError(where, fileName, 0, "cannot be opened for writing");
    return false;
}

bool finishSaving(QSaveFile& file, const QByteArray& data, const char* where, const std::string& fileName,
    std::string* cause = nullptr);

// What a block writer holds still goes to the file, and the file in place.
bool finishSaving(QSaveFile& file, BlockWriter& out, const char* where, const std::string& fileName,
    std::string* cause = nullptr)
{
    out.flush();
    if (out.failed()) {
        const std::string why = file.errorString().toStdString();
        // Thrown away: the file that was there stays as it was.
        file.cancelWriting();
        file.commit();
        if (cause)
            *cause = why;
        reportError(where, fileName, 0, ("cannot be written: " + why).c_str());
        return false;
    }
    return finishSaving(file, QByteArray(), where, fileName, cause);
}

bool finishSaving(QSaveFile& file, const QByteArray& data, const char* where, const std::string& fileName,
    std::string* cause)
{
    std::string why;
    if (file.write(data) != data.size()) {
        why = file.errorString().toStdString();
        file.cancelWriting();
        file.commit();
    } else if (commitSaveFile(file, &why)) {
        return true;
    }
    if (cause)
        *cause = why;
    reportError(where, fileName, 0, ("cannot be written: " + why).c_str());
    return false;
}

// The number each vertex in use is written as, by slot, all zero; false,
// with why, when there is no memory for it (nothing is written then).
bool makeOutputIndex(std::vector<int>& index, std::size_t count, const char* where, const std::string& fileName,
    std::string* cause = nullptr)
{
    try {
        index.assign(count, 0);
        return true;
    } catch (const std::bad_alloc&) {
        const std::string why = "there is not enough memory to number its vertices";
        if (cause)
            *cause = why;
        reportError(where, fileName, 0, ("cannot be written: " + why).c_str());
        return false;
    }
}

} // namespace

// ---- SMF ----

void Mesh::loadSmf(const std::string& baseName)
{
    const std::string fileName = baseName + ".smf";
    QByteArray data;
    SurfaceFile read;
    if (!readWholeFile(fileName, data, &read)) {
        loadOk = false;
        resetToEmpty();
        progressBegin("Loading mesh...", 0);
        progressStep(0);
        return;
    }

    ParsedMesh parsed;
    const char* error = nullptr;
    int errorLine = 0;
    LineReader lines(data);
    const char* b;
    const char* e;
    while (!error && lines.next(b, e)) {
        if (b == e)
            continue;
        const char kind = *b;
        // The values start at the line's third character ("v 1 2 3").
        const char* text = (e - b) >= 2 ? b + 2 : e;
        if (kind == 'v') {
            float v[3];
            const char* p = text;
            int n = 0;
            for (; n < 3; ++n) {
                p = skipSeparators(p, e, false);
                if (!parseFloat(p, e, v[n]))
                    break;
            }
            if (n < 3) {
                error = "a vertex needs three numbers";
                errorLine = lines.lineNumber();
                break;
            }
            // An optional fourth field is the vertex's colour word.
            p = skipSeparators(p, e, false);
            long long word = 0;
            parsed.points.emplace_back(v[0], v[1], v[2]);
            parsed.pointWord.push_back(parseInt(p, e, word) ? int(word & 0xffff) : -1);
        } else if (kind == 'f') {
            long long f[3];
            if (parseInts(text, e, f, 3, false) < 3) {
                error = "a face needs three vertex numbers";
                errorLine = lines.lineNumber();
                break;
            }
            parsed.faces.push_back({f[0], f[1], f[2]});
        } else if (kind == 'c') {
            float c[3];
            if (parseFloats(text, e, c, 3, false) == 3)
                parsed.colours.push_back({c[0], c[1], c[2]});
        }
    }

    const long long vertexSlots = (long long)parsed.points.size();
    if (!error) {
        // SMF vertex numbers count from 1.
        for (const auto& f : parsed.faces)
            for (long long v : f)
                if (v < 1 || v > vertexSlots)
                    error = "a face names a vertex that is not in the file";
        if ((long long)parsed.colours.size() > vertexSlots)
            error = "more colours than vertices";
        if (vertexSlots + 1 > INT32_MAX / 2 || 3 * (long long)parsed.faces.size() + 1 > INT32_MAX)
            error = "too many elements";
    }
    if (error) {
        reportError("Mesh::loadSmf", fileName, errorLine, error);
        loadOk = false;
        resetToEmpty();
        progressBegin("Loading mesh...", 0);
        progressStep(0);
        return;
    }

    loadOk = true;
    // The mesh is these bytes until it changes.
    readFrom_ = read;
    // Colours that are all grey give grey words; any other colour keeps the
    // file's colours as RGB words rather than reducing them to their red.
    colourMode = 0;
    if (!parsed.colours.empty()) {
        colourMode = 1;
        for (const auto& c : parsed.colours)
            if (!isGrey(c))
                colourMode = 2;
    }

    const int nv = int(parsed.points.size());
    const int nf = int(parsed.faces.size());
    const int nc = int(parsed.colours.size());
    allocateTables(nv + 1, nf + 1);
    const long long total = (long long)nv + nf + nc;
    const long long interval = total / 100 > 1 ? total / 100 : 1;
    progressBegin("Loading mesh...", int(total));
    long long count = 0;
    auto itemDone = [&]() {
        ++count;
        if (count % interval == 0)
            progressStep(count);
    };

    vertexCount = 1;
    for (int i = 0; i < nv; ++i) {
        DeciVertex& v = vertices[std::size_t(vertexCount)];
        v.position = parsed.points[std::size_t(i)];
        if (parsed.pointWord[std::size_t(i)] >= 0)
            v.colour = static_cast<std::uint16_t>(parsed.pointWord[std::size_t(i)]);
        v.inUse = 1;
        ++vertexCount;
        itemDone();
    }
    for (const auto& f : parsed.faces) {
        faces[std::size_t(faceCount)].setCorners(int(f[0]), int(f[1]), int(f[2]));
        ++faceCount;
        itemDone();
    }
    int cursor = 1;
    for (const auto& c : parsed.colours) {
        vertices[std::size_t(cursor)].colour = colourMode == 2 ? rgbWord(c.data()) : greyWord(c[0]);
        ++cursor;
        itemDone();
    }
    progressStep(total);
}

bool Mesh::saveSmf(const std::string& fileName, const double* transform, std::string* cause)
{
    const long long total = (long long)vertexCount + faceCount + (colourMode != 0 ? vertexCount : 0);
    const long long interval = total / 100;

    std::vector<int> outputIndex;
    if (!makeOutputIndex(outputIndex, vertices.size(), "Mesh::saveSmf", fileName, cause))
        return false;
    QSaveFile file(localName(fileName));
    if (!openForSaving(file, "Mesh::saveSmf", fileName, cause))
        return false;
    BlockWriter out(file);
    progressBegin("Saving mesh...", int(total));
    int next = 1;
    double p[3];
    Multiples vertexDue(interval, 0);
    for (int i = 0; i < vertexCount; ++i) {
        const DeciVertex& v = vertices[std::size_t(i)];
        if (v.inUse) {
            outputIndex[std::size_t(i)] = next++;
            outputPoint(v.position, transform, p);
            char* at = out.line();
            *at++ = 'v';
            *at++ = ' ';
            at = putFixed4(at, p[0]);
            *at++ = ' ';
            at = putFixed4(at, p[1]);
            *at++ = ' ';
            at = putFixed4(at, p[2]);
            *at++ = '\n';
            out.end(at);
        }
        if (vertexDue(i))
            progressStep(i);
    }
    Multiples faceDue(interval, vertexCount);
    for (int f = 0; f < faceCount; ++f) {
        const DeciTriangle& t = faces[std::size_t(f)];
        if (t.inUse) {
            char* at = out.line();
            *at++ = 'f';
            for (int k = 0; k < 3; ++k) {
                *at++ = ' ';
                at = putInt(at, outputIndex[std::size_t(t.corners[k])]);
            }
            *at++ = '\n';
            out.end(at);
        }
        if (faceDue((long long)f + vertexCount) && interval >= 1)
            progressStep(f + vertexCount);
    }
    if (colourMode != 0) {
        out.text("bind c vertex\n");
        Multiples colourDue(interval, (long long)vertexCount + faceCount);
        for (int i = 0; i < vertexCount; ++i) {
            const DeciVertex& v = vertices[std::size_t(i)];
            if (v.inUse) {
                float c[3];
                if (colourMode == 1)
                    c[0] = c[1] = c[2] = v.colour / 65535.0f;
                else
                    wordToFileColour(v.colour, c);
                char* at = out.line();
                *at++ = 'c';
                *at++ = ' ';
                at = putGeneral(at, c[0], 5);
                *at++ = ' ';
                at = putGeneral(at, c[1], 5);
                *at++ = ' ';
                at = putGeneral(at, c[2], 5);
                *at++ = '\n';
                out.end(at);
            }
            if (colourDue((long long)i + vertexCount + faceCount))
                progressStep((long long)i + vertexCount + faceCount);
        }
    }
    // A failed write still makes the last step: the progress ends there.
    const bool saved = finishSaving(file, out, "Mesh::saveSmf", fileName, cause);
    progressStep(total);
    if (!saved)
        return false;
    return true;
}

// ---- VRML 2.0 ----

namespace {

// True when word occurs in [b, e) as a word of its own (not inside a longer
// name such as "colorIndex"); pos is set to the character after it.
bool findWord(const char* b, const char* e, const char* word, const char*& after)
{
    const std::size_t n = std::strlen(word);
    auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const char* p = b; p + n <= e; ++p) {
        if (std::memcmp(p, word, n) != 0)
            continue;
        if (p > b && isNameChar(p[-1]))
            continue;
        if (p + n < e && isNameChar(p[n]))
            continue;
        after = p + n;
        return true;
    }
    return false;
}

const char* findChar(const char* b, const char* e, char c)
{
    const void* p = std::memchr(b, c, std::size_t(e - b));
    return p ? static_cast<const char*>(p) : nullptr;
}

// The scanner over the VRML layout the writer produces, and a little more:
// several values or faces on one line, commas between numbers, a list that
// opens on its keyword's line. It looks only for the words "point", "color",
// "coordIndex" and the list brackets.
class VrmlScanner
{
public:
    enum State { BeforePoints, Points, AfterPoints, Colours, AfterColours, Faces, Done };

    explicit VrmlScanner(ParsedMesh& out)
        : out_(out)
    {
    }

    // Handles one line; false with error() set when the line is malformed.
    bool line(const char* b, const char* e)
    {
        while (b < e && state_ != Done && !error_) {
            switch (state_) {
            case BeforePoints:
                b = openList(b, e, "point", Points);
                break;
            case AfterPoints:
            case AfterColours: {
                const char* colourAt = nullptr;
                const char* facesAt = nullptr;
                const char* a1;
                const char* a2;
                if (state_ == AfterPoints && findWord(b, e, "color", a1))
                    colourAt = a1;
                if (findWord(b, e, "coordIndex", a2))
                    facesAt = a2;
                if (colourAt && (!facesAt || colourAt < facesAt)) {
                    out_.colourListSeen = true;
                    b = openList(b, e, "color", Colours);
                } else if (facesAt) {
                    b = openList(b, e, "coordIndex", Faces);
                } else {
                    b = e;
                }
                break;
            }
            case Points:
            case Colours:
            case Faces: {
                const char* close = findChar(b, e, ']');
                const char* stop = close ? close : e;
                listText(b, stop);
                if (close) {
                    state_ = state_ == Points ? AfterPoints : state_ == Colours ? AfterColours : Done;
                    b = close + 1;
                } else {
                    b = e;
                }
                break;
            }
            case Done:
                break;
            }
        }
        return !error_;
    }

    State state() const { return state_; }
    const char* error() const { return error_; }

private:
    // Finds word in the line and enters the list state. The list's values
    // start after a "[" on the same line, else on the next line.
    const char* openList(const char* b, const char* e, const char* word, State list)
    {
        const char* after;
        if (!findWord(b, e, word, after))
            return e;
        state_ = list;
        const char* bracket = findChar(after, e, '[');
        return bracket ? bracket + 1 : e;
    }

    void listText(const char* p, const char* e)
    {
        if (state_ == Faces)
            faceText(p, e);
        else
            valueText(p, e);
    }

    // Points and colours: three numbers each.
    void valueText(const char* p, const char* e)
    {
        float v[3];
        int n = 0;
        while (true) {
            p = skipSeparators(p, e, true);
            if (p < e && *p == '[') {
                ++p;
                continue;
            }
            if (p >= e)
                break;
            if (!parseFloat(p, e, v[n])) {
                if (state_ == Colours && n == 0)
                    return; // a colour line without numbers is ignored
                error_ = state_ == Points ? "a point list holds something that is not a number"
                                          : "a colour list holds something that is not a number";
                return;
            }
            if (++n == 3) {
                if (state_ == Points)
                    out_.points.emplace_back(v[0], v[1], v[2]);
                else
                    out_.colours.push_back({v[0], v[1], v[2]});
                n = 0;
            }
        }
        if (n != 0)
            error_ = state_ == Points ? "a point has fewer than three numbers"
                                      : "a colour has fewer than three numbers";
    }

    // Faces: vertex numbers up to a -1 or the line end; the first three of
    // each face are used.
    void faceText(const char* p, const char* e)
    {
        long long f[3];
        int n = 0;
        auto endFace = [&]() {
            if (n == 0)
                return;
            if (n < 3)
                error_ = "a face has fewer than three vertex numbers";
            else
                out_.faces.push_back({f[0], f[1], f[2]});
            n = 0;
        };
        int given = 0; // numbers of the current face, counting those beyond three
        while (!error_) {
            p = skipSeparators(p, e, true);
            if (p < e && *p == '[') {
                ++p;
                continue;
            }
            if (p >= e)
                break;
            long long v;
            if (!parseInt(p, e, v)) {
                error_ = "a face list holds something that is not a vertex number";
                return;
            }
            if (v == -1) {
                endFace();
                given = 0;
                continue;
            }
            if (given < 3)
                f[n++] = v;
            ++given;
        }
        endFace();
    }

    ParsedMesh& out_;
    State state_ = BeforePoints;
    const char* error_ = nullptr;
};

} // namespace

void Mesh::loadVrml(const std::string& baseName)
{
    const std::string fileName = baseName + ".wrl";
    QByteArray data;
    if (!readWholeFile(fileName, data)) {
        loadOk = false;
        resetToEmpty();
        progressBegin("Loading mesh...", 0);
        progressStep(0);
        return;
    }

    ParsedMesh parsed;
    VrmlScanner scanner(parsed);
    LineReader lines(data);
    const char* b;
    const char* e;
    const char* error = nullptr;
    int errorLine = 0;
    while (scanner.state() != VrmlScanner::Done && lines.next(b, e)) {
        if (!scanner.line(b, e)) {
            error = scanner.error();
            errorLine = lines.lineNumber();
            break;
        }
    }
    // A file that ends before its face list is closed has been cut short (or
    // holds no face set); what was read of it is not a mesh to work on.
    if (!error && scanner.state() != VrmlScanner::Done)
        error = "the file ends before the face list is closed";
    const long long np = (long long)parsed.points.size();
    if (!error) {
        // VRML point numbers count from 0.
        for (const auto& f : parsed.faces)
            for (long long v : f)
                if (v < 0 || v >= np)
                    error = "a face names a point that is not in the file";
        if ((long long)parsed.colours.size() > np)
            error = "more colours than points";
        if (np + 1 > INT32_MAX / 2 || 3 * (long long)parsed.faces.size() + 1 > INT32_MAX)
            error = "too many elements";
    }
    if (error) {
        reportError("Mesh::loadVrml", fileName, errorLine, error);
        loadOk = false;
        resetToEmpty();
        progressBegin("Loading mesh...", 0);
        progressStep(0);
        return;
    }

    loadOk = true;
    colourMode = 0;
    if (parsed.colourListSeen) {
        // Any colour that is not a grey keeps the colours as RGB words.
        colourMode = 1;
        for (const auto& c : parsed.colours)
            if (!isGrey(c))
                colourMode = 2;
    }

    const int nv = int(np);
    const int nf = int(parsed.faces.size());
    const int nc = int(parsed.colours.size());
    allocateTables(nv + 1, nf + 1);
    const long long total = (long long)nv + nf + nc;
    const long long interval = total / 100 > 1 ? total / 100 : 1;
    progressBegin("Loading mesh...", int(total));
    long long count = 0;
    auto itemDone = [&]() {
        ++count;
        if (count % interval == 0)
            progressStep(count);
    };

    for (int i = 0; i < nv; ++i) {
        DeciVertex& v = vertices[std::size_t(i)];
        v.position = parsed.points[std::size_t(i)];
        v.inUse = 1;
        itemDone();
    }
    vertexCount = nv;
    for (int i = 0; i < nc; ++i) {
        const auto& c = parsed.colours[std::size_t(i)];
        vertices[std::size_t(i)].colour = colourMode == 2 ? rgbWord(c.data()) : greyWord(c[0]);
        itemDone();
    }
    for (const auto& f : parsed.faces) {
        faces[std::size_t(faceCount)].setCorners(int(f[0]), int(f[1]), int(f[2]));
        ++faceCount;
        itemDone();
    }
    progressStep(count);
}

bool Mesh::saveVrml(const std::string& fileName, const double* transform)
{
    std::vector<int> outputIndex;
    if (!makeOutputIndex(outputIndex, vertices.size(), "Mesh::saveVrml", fileName))
        return false;
    QSaveFile file(localName(fileName));
    if (!openForSaving(file, "Mesh::saveVrml", fileName))
        return false;
    BlockWriter out(file);

    double centre[3];
    outputPoint(Vector3f(boxCentre[0], boxCentre[1], boxCentre[2]), transform, centre);
    out.text("#VRML V2.0 utf8\n"
             "Transform {\n");
    char* at = out.line();
    for (const char* label : { "\ttranslation", "\tcenter" }) {
        const double sign = label[1] == 't' ? -1.0 : 1.0;
        std::memcpy(at, label, std::strlen(label));
        at += std::strlen(label);
        for (int k = 0; k < 3; ++k) {
            *at++ = ' ';
            at = putFixed(at, sign * centre[k], 6);
        }
        *at++ = '\n';
        out.end(at);
        at = out.line();
    }
    out.text("\tchildren [\n"
             "\t\tGroup {\n"
             "\t\tchildren [\n"
             "\t\t\tNavigationInfo { type \"EXAMINE\" }\n"
             "\t\t\tShape {\n"
             "\t\t\t\tappearance Appearance { material Material {} }\n"
             "\t\t\t\tgeometry IndexedFaceSet {\n"
             "\t\t\t\t\tsolid FALSE\n"
             "\t\t\t\t\tcoord Coordinate { point [\n");

    const long long total = (long long)vertexCount + faceCount;
    const long long all = total + (colourMode != 0 ? vertexCount : 0);
    const long long interval = all / 100 > 1 ? all / 100 : 1;
    progressBegin("Saving mesh...", int(total));

    int next = 0;
    double p[3];
    Multiples vertexDue(interval, 0);
    for (int i = 0; i < vertexCount; ++i) {
        const DeciVertex& v = vertices[std::size_t(i)];
        if (v.inUse) {
            outputIndex[std::size_t(i)] = next++;
            outputPoint(v.position, transform, p);
            at = out.line();
            at = putFixed4(at, p[0]);
            *at++ = ' ';
            at = putFixed4(at, p[1]);
            *at++ = ' ';
            at = putFixed4(at, p[2]);
            *at++ = '\n';
            out.end(at);
        }
        if (vertexDue(i))
            progressStep(i);
    }
    if (colourMode != 0) {
        out.text("] }\n\t\t\tcolor Color { color [\n");
        Multiples colourDue(interval, vertexCount);
        for (int j = 0; j < vertexCount; ++j) {
            const DeciVertex& v = vertices[std::size_t(j)];
            if (v.inUse) {
                float c[3];
                if (colourMode == 1)
                    c[0] = c[1] = c[2] = v.colour / 65535.0f;
                else
                    wordToFileColour(v.colour, c);
                at = out.line();
                at = putGeneral(at, c[0], 5);
                *at++ = ' ';
                at = putGeneral(at, c[1], 5);
                *at++ = ' ';
                at = putGeneral(at, c[2], 5);
                if (j < vertexCount - 1)
                    *at++ = ',';
                *at++ = '\n';
                out.end(at);
            }
            if (colourDue((long long)j + vertexCount))
                progressStep((long long)j + vertexCount);
        }
    }
    out.text("] }\n\t\t\t\tcoordIndex [\n");
    Multiples faceDue(interval, 2 * (long long)vertexCount);
    for (int f = 0; f < faceCount; ++f) {
        const DeciTriangle& t = faces[std::size_t(f)];
        if (t.inUse) {
            at = out.line();
            for (int k = 0; k < 3; ++k) {
                at = putInt(at, outputIndex[std::size_t(t.corners[k])]);
                *at++ = ' ';
            }
            std::memcpy(at, "-1\n", 3);
            out.end(at + 3);
        }
        if (faceDue((long long)f + 2 * (long long)vertexCount))
            progressStep((long long)f + 2 * (long long)vertexCount);
    }
    out.text("\t\t\t\t\t\t]\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t\tBackground { skyColor 0 0.4 0.6 }\n\t\t\t]\n\t\t}\n\t\t]\n}");

    // A failed write still makes the last step: the progress ends there.
    const bool saved = finishSaving(file, out, "Mesh::saveVrml", fileName);
    progressStep(total);
    if (!saved)
        return false;
    return true;
}

bool Mesh::save(const std::string& fileName, const double* transform)
{
    // The extension is looked for in the last path component only, so a dot
    // in a folder name never cuts the folder off.
    if (orv::platform::extensionOf(fileName) == "wrl")
        return saveVrml(orv::platform::changeExtension(fileName, ".wrl"), transform);
    return saveSmf(orv::platform::changeExtension(fileName, ".smf"), transform);
}
