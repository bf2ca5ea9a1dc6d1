// One annotation's block of the annotation text file.
//
// A line is a key and its values separated by commas. Numbers are read and
// written without regard to the user's locale. Text values (labels,
// categories, scan and font names) are everything after the key's comma, so
// that a text holding commas, or none at all, reads back as it was written;
// a line break inside a text would end its line, so it is written as a blank.
// Texts are written in UTF-8. Older programs wrote labels and categories in
// Latin-1: a line that is no valid UTF-8 is read as Latin-1, so that their
// files read as they were typed. A label that the "Label," line cannot hold
// as it is (a line break, a carriage return, bytes that are no UTF-8: labels
// that come through the CAD link or a file) is also written whole on a
// "LabelBytes," line, each such byte and every '%' as '%' and two hex
// digits: plain ASCII that older readers pass over (they read the "Label,"
// line), and that this reader takes instead of the "Label," line while
// that line still holds the same label (one edited since tells the label).

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationSupport.h"
#include "math/Strings.h"
#include "math/Trace.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <memory>
#include <optional>

namespace {

// The shortest line a further scan of "Num2DParents" needs ("Parent2D,x").
constexpr std::streamoff shortestScanLine = 11;

const char* const textKeys[] = {"Category", "Label", "Scan1", "Scan2", "Scan1FontName", "Scan2FontName", "Parent2D"};

bool isTextKey(const std::string& key)
{
    for (const char* k : textKeys)
        if (key == k)
            return true;
    return false;
}

int readInt(const std::string& token)
{
    const long value = std::strtol(token.c_str(), nullptr, 10);
    return static_cast<int>(std::max<long>(INT32_MIN, std::min<long>(INT32_MAX, value)));
}

double readReal(const std::string& token)
{
    const char* begin = token.c_str();
    const char* end = begin + token.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0;
    std::from_chars(begin, end, value);
    return value;
}

// Whether a label needs its "LabelBytes," line.
bool labelNeedsBytes(const std::string& label)
{
    return label.find_first_of("\n\r") != std::string::npos || !isValidUtf8(label);
}

std::string escapedLabel(const std::string& label)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(label.size() * 3);
    for (const char c : label) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '%') {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// A label as the "Label," line holds it (BlockWriter::text): line breaks
// as blanks, a label that is no UTF-8 as Latin-1 in UTF-8.
std::string labelAsLine(const std::string& label)
{
    const bool utf8 = isValidUtf8(label);
    std::string out;
    out.reserve(label.size() * 2);
    for (const char c : label) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r') {
            out += ' ';
        } else if (utf8 || byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The label of a "LabelBytes," value; false for a value of another form
// (a '%' without two hex digits), which is passed over.
bool unescapedLabel(const std::string& value, std::string* label)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        const int high = i + 1 < value.size() ? hexDigit(value[i + 1]) : -1;
        const int low = i + 2 < value.size() ? hexDigit(value[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    *label = std::move(out);
    return true;
}

int readColour(const std::string& token)
{
    const std::string head = token.substr(0, 16);
    return static_cast<int>(static_cast<unsigned int>(std::strtoul(head.c_str(), nullptr, 10)));
}

// A block is put together in a buffer that is known to hold it and then
// appended to the text in one piece: a store of thousands is written at
// every change, so no stream, temporary string or growth check per value.
class BlockWriter {
public:
    explicit BlockWriter(char* buffer)
        : start(buffer)
        , at(buffer)
    {
    }
    template <std::size_t N> void literal(const char (&text)[N])
    {
        std::memcpy(at, text, N - 1);
        at += N - 1;
    }
    void put(char c) { *at++ = c; }
    void integer(long long value) { at = std::to_chars(at, at + 24, value).ptr; }
    // Six significant digits, as formatSignificant gives them.
    void real(double value) { at = std::to_chars(at, at + 64, value, std::chars_format::general, 6).ptr; }
    // A text value, in UTF-8 (room for twice its bytes): a line break inside
    // it would end its line, so it becomes a blank. Bytes that are no UTF-8
    // are taken as Latin-1, as the reader takes them.
    void text(const std::string& value)
    {
        const bool utf8 = isValidUtf8(value);
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '\n' || c == '\r') {
                *at++ = ' ';
            } else if (utf8 || byte < 0x80) {
                *at++ = c;
            } else {
                *at++ = static_cast<char>(0xC0 | (byte >> 6));
                *at++ = static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
    }
    template <std::size_t N> void line(const char (&key)[N], long long value)
    {
        literal(key);
        integer(value);
        put('\n');
    }
    template <std::size_t N> void textLine(const char (&key)[N], const std::string& value)
    {
        literal(key);
        text(value);
        put('\n');
    }
    void point(const Vector3d& p)
    {
        real(p.x);
        put(',');
        real(p.y);
        put(',');
        real(p.z);
    }
    std::size_t size() const { return static_cast<std::size_t>(at - start); }

private:
    char* start;
    char* at;
};

// Room for a block's keys, numbers and line ends (every line's key is
// under 24 characters, every number under 32), without its texts, which
// take at most twice their bytes.
constexpr std::size_t blockFixedRoom = 40 * 64;
constexpr std::size_t extraScanFixedRoom = 3 * 64 + 7 * 32;

// The "Created," line's value: the time the annotation was made
// ("yyyy-MM-dd HH:mm:ss"), a comma and its maker. False, with nothing
// taken, for a value of any other form.
bool readCreated(const std::string& value, std::string* at, std::string* by)
{
    static constexpr char form[] = "dddd-dd-dd dd:dd:dd";
    constexpr std::size_t length = sizeof form - 1;
    if (value.size() < length + 2 || value[length] != ',')
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = value[i];
        if (form[i] == 'd' ? (c < '0' || c > '9') : c != form[i])
            return false;
    }
    *at = value.substr(0, length);
    *by = value.substr(length + 1);
    return true;
}

std::vector<std::string> splitAll(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

std::vector<std::string> splitTokens(const std::string& line)
{
    std::vector<std::string> tokens;
    for (std::string& field : splitAll(line))
        if (!field.empty())
            tokens.push_back(std::move(field));
    return tokens;
}

// Placement 2's keys differ from placement 1's in the digit only.
void writePlacement(BlockWriter& w, const AnnotationPlacement& p, bool first)
{
    if (first) {
        w.textLine("Scan1,", p.scanName);
        w.line("ScanX1,", p.pixelX);
        w.line("ScanY1,", p.pixelY);
        w.literal("Point1,");
    } else {
        w.textLine("Scan2,", p.scanName);
        w.line("ScanX2,", p.pixelX);
        w.line("ScanY2,", p.pixelY);
        w.literal("Point2,");
    }
    w.point(p.point);
    w.put('\n');
    if (first) {
        w.line("ScanX1Text,", p.textX);
        w.line("ScanY1Text,", p.textY);
        w.line("Scan1FontSize,", p.fontSize);
        w.textLine("Scan1FontName,", p.fontName);
        w.line("Scan1FontWeight,", p.fontWeight);
        w.line("Scan1FontItalic,", p.fontItalic ? 1 : 0);
        w.line("Scan1FontColour,", static_cast<unsigned int>(p.fontColour));
    } else {
        w.line("ScanX2Text,", p.textX);
        w.line("ScanY2Text,", p.textY);
        w.line("Scan2FontSize,", p.fontSize);
        w.textLine("Scan2FontName,", p.fontName);
        w.line("Scan2FontWeight,", p.fontWeight);
        w.line("Scan2FontItalic,", p.fontItalic ? 1 : 0);
        w.line("Scan2FontColour,", static_cast<unsigned int>(p.fontColour));
    }
}

} // namespace

int AnnotationScan::writeToStream(std::ostream& out) const
{
    if (!out)
        return 3;
    std::string text;
    appendToText(text);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return 8;
}

void AnnotationScan::holdExtraScans(int count)
{
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    if (extraScanNames.size() < n) {
        extraScanNames.resize(n);
        extraScanVerified.resize(n, 0);
        extraScanEntries.resize(n);
    }
}

void AnnotationScan::appendToText(std::string& out) const
{
    std::size_t room
        = blockFixedRoom + 2 * (category.size() + label.size() + createdBy.size() + createdAt.size() + uid.size());
    for (const AnnotationPlacement* p : { &placement1, &placement2 })
        room += 2 * (p->scanName.size() + p->fontName.size());
    // A further scan without its entry is written with a new entry's text
    // placement.
    std::unique_ptr<AnnotationScanEntry> blank;
    for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
        const AnnotationScanEntry* e = extraScanEntries[i].get();
        if (!e && !blank)
            blank = std::make_unique<AnnotationScanEntry>();
        room += extraScanFixedRoom + 2 * (extraScanNames[i].size() + (e ? e : blank.get())->fontName.size());
    }
    char onStack[4096];
    std::unique_ptr<char[]> onHeap;
    char* buffer = onStack;
    if (room > sizeof onStack) {
        onHeap = std::make_unique<char[]>(room);
        buffer = onHeap.get();
    }

    BlockWriter w(buffer);
    w.literal("StartAnnotation\n");
    w.line("Type,", type);
    w.textLine("Category,", category);
    w.textLine("Label,", label);
    if (labelNeedsBytes(label)) {
        const std::string bytes = escapedLabel(label);
        out.append(buffer, w.size());
        out += "LabelBytes,";
        out += bytes;
        out += '\n';
        w = BlockWriter(buffer);
    }
    // Who made it and when: a key other programs' readers pass over, as
    // they pass over every key they do not know.
    if (!createdBy.empty() && !createdAt.empty()) {
        w.literal("Created,");
        w.text(createdAt);
        w.put(',');
        w.text(createdBy);
        w.put('\n');
    }
    // Its id, on a line of its own that older readers pass over as well.
    if (isAnnotationUid(uid)) {
        w.literal("Id,");
        w.text(uid);
        w.put('\n');
    }
    writePlacement(w, placement1, true);
    writePlacement(w, placement2, false);
    w.line("Num2DParents,", static_cast<long long>(extraScanNames.size()));
    for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
        w.textLine("Parent2D,", extraScanNames[i]);
        w.line("Verified,", extraScanVerified[i] ? 1 : 0);
        const AnnotationScanEntry* e = extraScanEntries[i] ? extraScanEntries[i].get() : blank.get();
        w.literal("TextData,");
        w.integer(e->textX);
        w.put(',');
        w.integer(e->textY);
        w.put(',');
        w.integer(e->fontSize);
        w.put(',');
        w.text(e->fontName);
        w.put(',');
        w.integer(e->fontWeight);
        w.put(',');
        w.integer(e->fontItalic ? 1 : 0);
        w.put(',');
        w.integer(static_cast<unsigned int>(e->fontColour));
        w.put('\n');
    }
    w.literal("EndAnnotation\n");
    out.append(buffer, w.size());
}

int AnnotationScan::readFromStream(std::istream& in)
{
    // Reading writes nothing: a flag read is only marked, never sent to a
    // database (a block a report kept is in none yet).
    if (!in)
        return 3;
    // What the stream still holds bounds any count it gives.
    std::streamoff remaining = 0;
    {
        const std::streampos here = in.tellg();
        if (here != std::streampos(-1)) {
            in.seekg(0, std::ios::end);
            remaining = in.tellg() - here;
            in.seekg(here);
        }
    }

    bool damaged = false;
    // The label whole, where the block has it so (LabelBytes).
    std::optional<std::string> labelBytes;
    bool labelLineRead = false;
    int k = 0;
    int i = 0;
    int j = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A line holds at most one text.
        if (!isValidUtf8(line))
            line = utf8OrLatin1ToUtf8(line);
        const std::size_t comma = line.find(',');
        const std::string key = line.substr(0, comma);
        if (comma != std::string::npos && key == "Created") {
            std::string at;
            std::string by;
            if (readCreated(line.substr(comma + 1), &at, &by)) {
                createdAt = std::move(at);
                createdBy = std::move(by);
            }
            continue;
        }
        if (comma != std::string::npos && key == "LabelBytes") {
            std::string whole;
            if (unescapedLabel(line.substr(comma + 1), &whole))
                labelBytes = std::move(whole);
            continue;
        }
        if (comma != std::string::npos && key == "Id") {
            // An id of any other form is no id: the block reads as one
            // written before ids were kept.
            if (const std::string value = line.substr(comma + 1); isAnnotationUid(value))
                uid = value;
            continue;
        }
        if (comma != std::string::npos && isTextKey(key)) {
            const std::string value = line.substr(comma + 1);
            AnnotationPlacement* p = key[4] == '1' ? &placement1 : &placement2;
            if (key == "Category")
                category = value;
            else if (key == "Label") {
                label = value;
                labelLineRead = true;
            }
            else if (key == "Scan1" || key == "Scan2") {
                p->scanName = value;
                replacePlacementEntry(*p, value);
            } else if (key == "Scan1FontName" || key == "Scan2FontName")
                p->fontName = value;
            else if (key == "Parent2D") {
                if (i < k) {
                    holdExtraScans(i + 1);
                    extraScanNames[i] = value;
                }
                ++i;
                if (i == j && i >= 1 && i <= k) {
                    extraScanEntries[i - 1] = std::make_unique<AnnotationScanEntry>(extraScanNames[i - 1], this, view);
                    extraScanEntries[i - 1]->markVerified(extraScanVerified[i - 1] != 0);
                }
            }
            continue;
        }
        if (key == "TextData") {
            const std::vector<std::string> f = splitAll(line);
            const std::size_t n = f.size();
            // A second "Num2DParents" line starts the further scans afresh
            // while the counts run on: only a position already made has an
            // entry.
            if (n >= 8 && i >= 1 && i <= k && static_cast<std::size_t>(i) <= extraScanEntries.size()
                && extraScanEntries[i - 1]) {
                AnnotationScanEntry* e = extraScanEntries[i - 1].get();
                e->textX = readInt(f[1]);
                e->textY = readInt(f[2]);
                e->fontSize = readInt(f[3]);
                std::string font = f[4];
                for (std::size_t m = 5; m + 3 < n; ++m)
                    font += "," + f[m];
                e->fontName = font;
                e->fontWeight = readInt(f[n - 3]);
                e->fontItalic = readInt(f[n - 2]) == 1;
                e->fontColour = readColour(f[n - 1]);
            }
            continue;
        }

        const std::vector<std::string> t = splitTokens(line);
        if (t.size() == 1) {
            if (t[0] == "EndAnnotation")
                break;
        } else if (t.size() == 2) {
            const std::string& v = t[1];
            const char n = t[0].size() > 4 ? t[0][4] : 0;
            AnnotationPlacement* p = nullptr;
            if (t[0].rfind("ScanX", 0) == 0 || t[0].rfind("ScanY", 0) == 0)
                p = t[0][5] == '1' ? &placement1 : t[0][5] == '2' ? &placement2 : nullptr;
            else if (t[0].rfind("Scan", 0) == 0)
                p = n == '1' ? &placement1 : n == '2' ? &placement2 : nullptr;
            if (t[0] == "Type")
                type = readInt(v);
            else if (t[0] == "Num2DParents") {
                const int count = readInt(v);
                // A count the rest of the file cannot hold is damage, not a
                // reason to allocate.
                if (count < 0 || count > remaining / shortestScanLine) {
                    damaged = true;
                    continue;
                }
                // The k further scans are made as their lines come: a
                // count is only a claim, and every block of a file may make
                // it.
                k = count;
                extraScanNames.clear();
                extraScanVerified.clear();
                extraScanEntries.clear();
            } else if (t[0] == "Verified") {
                if (j < k) {
                    holdExtraScans(j + 1);
                    extraScanVerified[j] = readInt(v) != 0 ? 1 : 0;
                }
                ++j;
                if (i == j && i >= 1 && i <= k) {
                    extraScanEntries[i - 1] = std::make_unique<AnnotationScanEntry>(extraScanNames[i - 1], this, view);
                    extraScanEntries[i - 1]->markVerified(extraScanVerified[i - 1] != 0);
                }
            } else if (p) {
                const std::string rest = t[0].substr(5);
                if (t[0] == std::string("ScanX") + (p == &placement1 ? '1' : '2'))
                    p->pixelX = readInt(v);
                else if (t[0] == std::string("ScanY") + (p == &placement1 ? '1' : '2'))
                    p->pixelY = readInt(v);
                else if (t[0] == std::string("ScanX") + (p == &placement1 ? "1Text" : "2Text"))
                    p->textX = readInt(v);
                else if (t[0] == std::string("ScanY") + (p == &placement1 ? "1Text" : "2Text"))
                    p->textY = readInt(v);
                else if (rest == "FontSize")
                    p->fontSize = readInt(v);
                else if (rest == "FontWeight")
                    p->fontWeight = readInt(v);
                else if (rest == "FontItalic")
                    p->fontItalic = readInt(v) == 1;
                else if (rest == "FontColour")
                    p->fontColour = readColour(v);
            }
        } else if (t.size() == 4) {
            if (t[0] == "Point1")
                placement1.point = Vector3d(readReal(t[1]), readReal(t[2]), readReal(t[3]));
            else if (t[0] == "Point2")
                placement2.point = Vector3d(readReal(t[1]), readReal(t[2]), readReal(t[3]));
        }
    }

    // The whole label stands for the "Label," line only while it is that
    // line's label: a line changed since (by hand, or by a program that
    // kept the "LabelBytes," line it does not know) tells the label.
    if (labelBytes && (!labelLineRead || labelAsLine(*labelBytes) == label))
        label = std::move(*labelBytes);
    const int result = (type == 0 || damaged) ? 22 : 7;
    if (k != i || k != j) {
        // A fault of the file, said in the run log: on the console a file of
        // many such annotations would write a line for each as a model opens.
        logStream() << "AnnotationScan::readFromStream ==> " << k << " expected, got " << i << " and " << j
                    << std::endl;
        const int kept = std::min(std::min(i, j), k);
        extraScanNames.resize(kept);
        extraScanVerified.resize(kept);
        extraScanEntries.resize(kept);
    }
    for (AnnotationPlacement* p : {&placement1, &placement2}) {
        if (p->textX == 0)
            p->textX = p->pixelX;
        if (p->textY == 0)
            p->textY = p->pixelY;
    }
    return result;
}
