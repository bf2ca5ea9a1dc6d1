// Point lists that did not come from a scanner, read as one-row XYZim images.

#include "scanimage/AsciiPoints.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/XYZim.h"
#include "scanimage/XYZimFile.h"
#include "services/FileNames.h"
#include "services/MessageKind.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

namespace {

const char importTitle[] = "(XYZim created from an ascii file.)";
// Characters at which parsePointLine lets a coordinate begin. Everything else between two numbers
// counts as separator, so commas, semicolons and tabs need no handling of their own.
const char numberStart[] = "+-eE0123456789.";
// Both passes of importAsciiPoints must read with this same length: a longer line is then cut into
// the same pieces each time, and the count of the first pass fits the second.
constexpr int pieceLength = 256; // one read takes at most 255 characters

// Running figures of the imported values.
struct ValueStatistics {
    long long count = 0;
    double sum = 0.0;
    double squares = 0.0;
    int high = 0;
    int low = 16384;

    void add(int value)
    {
        ++count;
        sum += value;
        // The cast makes the product a double; 65535 * 65535 = 4294836225 would overflow an int.
        squares += static_cast<double>(value) * value;
        if (value > high)
            high = value;
        if (value < low)
            low = value;
    }
    // Narrows the limits to mean - 2 s .. mean + 3 s where that is tighter.
    // A variance that is not positive (equal values, or rounding below zero)
    // has no spread to narrow to: the limits stay the values' own.
    void finish()
    {
        // Sample variance from the running sums alone, so no value has to be kept. For 10, 20, 30:
        // sum 60, squares 1400, (1400 - 3600 / 3) / 2 = 100. With fewer than two values the
        // divisor would be zero or less, hence the test.
        const double variance = count > 1 ? (squares - sum * sum / count) / (count - 1) : 0.0;
        if (variance > 0.0) {
            const double mean = sum / count;
            const double s = std::sqrt(variance);
            if (static_cast<int>(mean - 2 * s) > low)
                low = static_cast<int>(mean - 2 * s);
            // Cuts off rare outliers. With 99 values of 100 and one of 1100 the mean is 110 and s
            // is 100, so high drops from 1100 to 410, while low stays 100 because 110 - 200 lies
            // below it.
            if (static_cast<int>(mean + 3 * s) < high)
                high = static_cast<int>(mean + 3 * s);
            // Truncation to int can close the range: 999 fives and one six have mean 5.001 and s
            // about 0.03, so high becomes 5 and meets low. The limits then fall back to 1 and 0,
            // which keeps high above low.
            if (high <= low) {
                high = 1;
                low = 0;
            }
        }
        high = std::min(high, 65535);
        low = std::max(low, 0);
    }
};

// Progress display of one import, ended by the destructor so that the early returns need no call
// for it. The destructor ends it only if scanProgressBegin answered 0 to this object; after any
// other answer it leaves the display alone.
class ImportProgress {
public:
    ImportProgress(const std::string& title, int total)
        : own(scanProgressBegin(title, total) == 0)
    {
    }
    void set(unsigned step, int total = 0, bool absolute = false) { scanProgressStep(step, total, absolute); }
    ~ImportProgress()
    {
        if (own)
            scanProgressEnd();
    }

private:
    bool own;
};

// The unsigned decimal integer at text, saturating like strtoul; its low 16
// bits are the value.
unsigned long long readUnsigned(const char* text)
{
    unsigned long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const unsigned digit = static_cast<unsigned>(*text - '0');
        // Tested before multiplying, as the product could wrap. Once v saturates its low 16 bits
        // are all set, so an overlong run of digits gives the value 65535.
        if (v > (ULLONG_MAX - digit) / 10)
            return ULLONG_MAX;
        v = v * 10 + digit;
    }
    return v;
}

// Parses one text piece: x, y and z each from the next character that can
// start a number, then an optional value from the next decimal digit. False
// when fewer than three such starts remain.
bool parsePointLine(const char* line, double xyzOut[3], bool& hasValue, unsigned& value)
{
    const char* p = line;
    for (int k = 0; k < 3; ++k) {
        // The search resumes where parseDouble stopped, so p moves through the line once and the
        // three numbers are found in order.
        p = std::strpbrk(p, numberStart);
        if (!p)
            return false;
        const char* end;
        xyzOut[k] = parseDouble(p, &end);
        p = end;
    }
    // Only digits are looked for here, so a sign is passed over and reading stops at a decimal
    // point: -7 gives 7 and 0.5 gives 0. The mask below keeps 16 bits, so 70000 gives 4464.
    // Without a digit, value is left as the caller set it.
    const char* digit = std::strpbrk(p, "0123456789");
    hasValue = digit != nullptr;
    if (hasValue)
        value = static_cast<unsigned>(readUnsigned(digit) & 0xffffu);
    return true;
}

// The end reported by parseDouble is dropped, so a field with trailing characters is not rejected
// here.
double atofC(const std::string& text)
{
    const char* end;
    return parseDouble(text.c_str(), &end);
}

} // namespace

// Last step shared by the importers, called once the number of points is known. It resets the
// header and replaces the masks with ones of the new size, but does not touch the xyz and extra
// arrays.
int XYZim::setUpImportHeader(int width, int height, int precision)
{
    header.setDefaults();
    header.byteOrder = 0;
    header.version = 3;
    // Copies at most one character less than the field holds, so the last byte keeps what
    // setDefaults left there.
    std::strncpy(header.title, importTitle, sizeof header.title - 1);
    header.width = width;
    header.height = height;
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    header.captureTime[1] = local.tm_sec;
    header.captureTime[2] = local.tm_min;
    header.captureTime[3] = local.tm_hour;
    header.captureDate[0] = local.tm_mday;
    // The C library counts months from 0 and years from 1900, so both are shifted to calendar
    // numbers.
    header.captureDate[1] = local.tm_mon + 1;
    header.captureDate[2] = local.tm_year + 1900;
    header.hasXYZ = 1;
    header.xyzPrecision = precision == 1 ? 1 : 0;

    // The old masks go first, since they were made for the size of the previous image.
    deleteMasks();
    auto* deletion = new (std::nothrow) ImageMask(importTitle, DeletionMask, width, height, true, true);
    // A mask that could not be allocated, or came without bits, is not added to the list; the
    // import goes on without it. Once added, the mask belongs to the list and must not be deleted
    // here.
    if (deletion && deletion->getBits())
        masks.addTail(deletion);
    else
        delete deletion;
    combinedMask.create(importTitle, DrawMask, width, height, true, true);
    displayLayer = nullptr;
    return syncMasks();
}

// Averages the first header.width entries, which is the whole of a one-row import but only the
// first row of a taller image. Entries count whether masked or not. The sums are doubles so that
// many float coordinates add up without much loss; without points the result is the zero vector.
Vector3d XYZim::centroid() const
{
    Vector3d sum(0.0, 0.0, 0.0);
    if (!xyz || header.width <= 0)
        return sum;
    for (int i = 0; i < header.width; ++i) {
        sum.x += xyz[i].x;
        sum.y += xyz[i].y;
        sum.z += xyz[i].z;
    }
    return Vector3d(sum.x / header.width, sum.y / header.width, sum.z / header.width);
}

// Reads the file twice: the first pass counts the pieces that give a point, the second fills
// arrays of exactly that size. Failing to open or rewind the file leaves the previous image in
// place; from clear() on it is gone. Success returns ScanAsciiReadOk, while status holds
// ScanReadOk.
int XYZim::importAsciiPoints(const std::string& path, double scale)
{
    QFile file(toQtFileName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        status = ScanAsciiCannotOpen;
        xyzimMessage(scanStatusMessage(ScanAsciiCannotOpen, path).c_str(), MessageError);
        return status;
    }
    ImportProgress progress("Reading " + path, 10000);
    progress.set(0);
    progress.set(1);

    char piece[pieceLength];
    long long n = 0;
    // Room is made for the lines that give a point, not for every line: a
    // file of blank lines or words would otherwise take fourteen bytes for
    // each of its line ends.
    long long points = 0;
    while (file.readLine(piece, pieceLength) > 0) {
        ++n;
        double p[3];
        bool hasValue = false;
        unsigned value = 0;
        if (parsePointLine(piece, p, hasValue, value))
            ++points;
    }
    // Now that the lines are counted, the total is set to fit them, capped because the progress
    // functions take an int.
    progress.set(1, static_cast<int>(std::min<long long>(n + 2, INT_MAX)), true);
    if (!file.seek(0)) {
        status = ScanAsciiCannotOpen;
        xyzimMessage(scanStatusMessage(ScanAsciiCannotOpen, path).c_str(), MessageError);
        return status;
    }

    clear();
    // The trailing parentheses zero the array, so a point without a value of its own keeps 0.
    extra = new (std::nothrow) uint16_t[points > 0 ? points : 1]();
    xyz = new (std::nothrow) Vector3f[points > 0 ? points : 1];
    if (!extra || !xyz) {
        clear();
        status = ScanOutOfMemory;
        xyzimMessage(scanStatusText(ScanOutOfMemory), MessageError);
        return status;
    }

    ValueStatistics values;
    long long j = 0;
    long long lineNumber = 1;
    // The bound on j protects the arrays if the file has grown since it was counted. If it has
    // shrunk, j ends lower and the header takes that smaller number as width.
    while (j < points && file.readLine(piece, pieceLength) > 0) {
        if (lineNumber % 100 == 0)
            progress.set(static_cast<unsigned>(lineNumber));
        ++lineNumber;
        double p[3];
        bool hasValue = false;
        unsigned value = 0;
        if (!parsePointLine(piece, p, hasValue, value))
            continue;
        // Points without a value stay out of the statistics, so their zeros do not pull the limits
        // down.
        if (hasValue) {
            extra[j] = static_cast<uint16_t>(value);
            values.add(static_cast<int>(value));
        }
        // Scaling is done in double and narrowed once, at the end.
        xyz[j] = Vector3f(
            static_cast<float>(p[0] * scale), static_cast<float>(p[1] * scale), static_cast<float>(p[2] * scale));
        ++j;
    }
    values.finish();
    extraLimits[0] = values.high;
    extraLimits[1] = values.low;
    setUpImportHeader(static_cast<int>(j), 1, 0);
    // When no line carried a value the extra layer is dropped instead of being kept as all zeros.
    if (values.count > 0) {
        intensityHigh = values.high;
        intensityLow = values.low;
    } else {
        delete[] extra;
        extra = nullptr;
    }
    file.close();
    setFileName(path);
    status = ScanReadOk;
    return ScanAsciiReadOk;
}

// Reads 20-byte little-endian records: floats x, y, z at bytes 0, 4 and 8, and a 32-bit integer
// value at byte 16; bytes 12 to 15 are skipped. The size is known from the file length, so one
// pass is enough. A partial record at the end is ignored: 50 bytes hold 2 records.
int XYZim::importPointRecords(const std::string& path)
{
    QFile file(toQtFileName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        status = ScanAsciiCannotOpen;
        xyzimMessage(scanStatusMessage(ScanAsciiCannotOpen, path).c_str(), MessageError);
        return status;
    }
    ImportProgress progress("Reading " + path, 10000);
    progress.set(0);
    progress.set(1);
    constexpr int recordSize = 20;
    const long long n = file.size() / recordSize;
    progress.set(1, static_cast<int>(std::min<long long>(n + 2, INT_MAX)), true);

    clear();
    extra = new (std::nothrow) uint16_t[n > 0 ? n : 1]();
    xyz = new (std::nothrow) Vector3f[n > 0 ? n : 1];
    if (!extra || !xyz) {
        clear();
        status = ScanOutOfMemory;
        xyzimMessage(scanStatusText(ScanOutOfMemory), MessageError);
        return status;
    }

    ValueStatistics values;
    long long j = 0;
    constexpr long long chunk = 4096;
    std::vector<char> buffer(chunk * recordSize);
    for (long long done = 0; done < n;) {
        const long long now = std::min(chunk, n - done);
        // A short read ends the loop; the points of the chunks before it are kept and make up the
        // image.
        if (file.read(buffer.data(), now * recordSize) != now * recordSize)
            break;
        for (long long k = 0; k < now; ++k) {
            const char* r = buffer.data() + k * recordSize;
            const float x = qFromLittleEndian<float>(r);
            const float y = qFromLittleEndian<float>(r + 4);
            const float z = qFromLittleEndian<float>(r + 8);
            const int32_t v = qFromLittleEndian<int32_t>(r + 16);
            if ((done + k + 1) % 100 == 0)
                progress.set(static_cast<unsigned>(done + k + 1));
            // A dropped record does not advance j, so the kept points lie packed from index 0 and
            // j, not n, becomes the image's width.
            if (x == 0.0f || y == 0.0f || z == 0.0f)
                continue;
            // Keeps the low 16 bits, so -1 is stored as 65535.
            const uint16_t value = static_cast<uint16_t>(v & 0xffff);
            extra[j] = value;
            values.add(value);
            xyz[j] = Vector3f(x, y, z);
            ++j;
        }
        done += now;
    }
    values.finish();
    extraLimits[0] = values.high;
    extraLimits[1] = values.low;
    setUpImportHeader(static_cast<int>(j), 1, 0);
    if (values.count > 0) {
        intensityHigh = values.high;
        intensityLow = values.low;
    } else {
        delete[] extra;
        extra = nullptr;
    }
    file.close();
    setFileName(path);
    status = ScanReadOk;
    return ScanAsciiReadOk;
}

namespace {

// Whitespace-separated numbers across lines, as a text stream reads them,
// with the line structure still at hand for what follows.
class TokenReader {
public:
    // Keeps a reference, so the file must outlive the reader. Lines are buffered here, so the
    // file's own position is already past tokens not yet handed out.
    explicit TokenReader(QFile& f)
        : file(f)
    {
    }
    // Goes on to further lines until a token turns up, so blank lines are skipped; false means
    // that no more lines could be read. The token is used up even if nextNumber then finds no
    // number in it.
    bool nextToken(std::string& out)
    {
        while (true) {
            const size_t start = line.find_first_not_of(" \t\r\n\f\v", at);
            if (start != std::string::npos) {
                size_t stop = line.find_first_of(" \t\r\n\f\v", start);
                if (stop == std::string::npos)
                    stop = line.size();
                out = line.substr(start, stop - start);
                at = stop;
                return true;
            }
            if (!readLine())
                return false;
        }
    }
    bool nextNumber(double& out)
    {
        std::string token;
        if (!nextToken(token))
            return false;
        const char* end;
        out = parseDouble(token.c_str(), &end);
        return end != token.c_str();
    }
    bool nextInteger(long long& out)
    {
        double v;
        // Accepts whole numbers in any notation parseDouble reads. NaN fails the comparison with
        // its floor, infinity fails the limit, and below 9e15 a double still holds every integer
        // exactly.
        if (!nextNumber(v) || v != std::floor(v) || std::fabs(v) > 9e15)
            return false;
        out = static_cast<long long>(v);
        return true;
    }
    void skipRestOfLine() { at = line.size(); }
    // The next whole line, without its line end.
    bool nextLine(std::string& out)
    {
        // Reads a fresh line whatever is left of the current one, then marks it as used up, so a
        // following nextToken starts on the line after it.
        if (!readLine())
            return false;
        out = line;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        at = line.size();
        return true;
    }

private:
    bool readLine()
    {
        const QByteArray bytes = file.readLine();
        // A blank line still holds its line end, so an empty result means the end of the file or a
        // read error.
        if (bytes.isEmpty())
            return false;
        line.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        at = 0;
        return true;
    }
    QFile& file;
    std::string line;
    size_t at = 0;
};

} // namespace

// Expects two sizes, twelve numbers that are passed over, sixteen of a transform, then one line
// per point. The a * b points become a one-row image in file order, each already transformed.
// Point lines that cannot be read do not fail the import; errors in the numbers before them do.
int XYZim::importAsciiGrid(const std::string& path)
{
    QFile file(toQtFileName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        status = ScanAsciiCannotOpen;
        xyzimMessage(scanStatusMessage(ScanAsciiCannotOpen, path).c_str(), MessageError);
        return status;
    }
    TokenReader reader(file);
    long long a = 0, b = 0;
    // Common exit for malformed leading numbers. It also empties the object, so arrays already
    // allocated are released.
    auto badContents = [&]() {
        clear();
        status = ScanLengthMismatch;
        xyzimMessage(scanStatusMessage(ScanLengthMismatch, path).c_str(), MessageError);
        return status;
    };
    if (!reader.nextInteger(a) || !reader.nextInteger(b) || a < 0 || b < 0)
        return badContents();
    // Every point has a line of its own: a grid larger than the file's
    // bytes cannot be there, whatever its first line says.
    // The sides are checked before their product, which could overflow.
    if (a > INT_MAX || b > INT_MAX)
        return badContents();
    // Both sides are at most INT_MAX here, so the product stays below 2^62 and fits a long long.
    const long long n = a * b;
    if (n > INT_MAX || n > file.size())
        return badContents();
    if (n == 0) {
        status = ScanZeroSize;
        xyzimMessage(scanStatusText(ScanZeroSize), MessageError);
        return status;
    }
    ImportProgress progress("Reading " + path, static_cast<int>(n));
    progress.set(0);

    clear();
    xyz = new (std::nothrow) Vector3f[n];
    extra = new (std::nothrow) uint16_t[n]();
    if (!xyz || !extra) {
        clear();
        file.close();
        status = ScanOutOfMemory;
        xyzimMessage(scanStatusText(ScanOutOfMemory), MessageError);
        return status;
    }
    double ignored;
    // These numbers are not used, but must be consumed so that the next sixteen are the transform.
    for (int k = 0; k < 12; ++k)
        if (!reader.nextNumber(ignored))
            return badContents();
    double f[16];
    for (double& v : f)
        if (!reader.nextNumber(v))
            return badContents();
    reader.skipRestOfLine();

    int high = 0;
    int low = 64000;
    std::string line;
    std::vector<std::string> fields;
    bool linesLeft = true;
    for (long long i = 0; i < n; ++i) {
        if (i % 100 == 0)
            progress.set(static_cast<unsigned>(i));
        // A point line missing at the end of the file is a point that could
        // not be read, like any other unreadable line.
        linesLeft = linesLeft && reader.nextLine(line);
        if (linesLeft)
            tokenize(fields, line, " ,");
        else
            fields.clear();
        // A point needs x, y, z and a value; a line with fewer than four fields goes to the branch
        // below.
        if (fields.size() > 3) {
            const double x = atofC(fields[0]);
            const double y = atofC(fields[1]);
            const double z = atofC(fields[2]);
            // The row vector (x, y, z, 1) times F.
            xyz[i] = Vector3f(static_cast<float>(x * f[0] + y * f[4] + z * f[8] + f[12]),
                static_cast<float>(x * f[1] + y * f[5] + z * f[9] + f[13]),
                static_cast<float>(x * f[2] + y * f[6] + z * f[10] + f[14]));
            // The value is the low 16 bits of the scaled field as an int;
            // only what an int cannot hold is held to the int's range.
            const double scaled = std::trunc(atofC(fields[3]) * 32000.0);
            // Converting NaN or an out-of-range double to int is undefined, so both are caught
            // before the cast. A field of 1.0 gives 32000; 2.5 gives 80000, of which the 16 bits
            // kept are 14464.
            const int asInt = std::isnan(scaled) ? 0
                : static_cast<int>(std::clamp(scaled, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
            const uint16_t value = static_cast<uint16_t>(asInt);
            extra[i] = value;
            if (value > high)
                high = value;
            else if (value < low)
                low = value;
        } else {
            // The placeholder keeps index i in step with the lines of the file. Its value is what
            // a field of 0.5 would give, and it does not enter high and low.
            xyz[i] = Vector3f(0, 0, 0);
            extra[i] = 16000;
        }
    }
    setUpImportHeader(static_cast<int>(n), 1, 0);
    extraLimits[0] = high;
    extraLimits[1] = low;
    file.close();
    setFileName(path);
    status = ScanReadOk;
    return ScanAsciiReadOk;
}
