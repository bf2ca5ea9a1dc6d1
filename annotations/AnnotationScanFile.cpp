// One annotation's block of the annotation text file.
//
// A line is a key and its values separated by commas. Numbers are read and
// written without regard to the user's locale. Text values (labels,
// categories, scan and font names) are everything after the key's comma, so
// that a text holding commas, or none at all, reads back as it was written;
// a line break inside a text would end its line, so it is written as a blank.

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationSupport.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iostream>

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

std::string safeText(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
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

int readColour(const std::string& token)
{
    const std::string head = token.substr(0, 16);
    return static_cast<int>(static_cast<unsigned int>(std::strtoul(head.c_str(), nullptr, 10)));
}

std::string formatReal(double value) { return formatSignificant(value, 6); }

std::string formatPoint(const Vector3d& p)
{
    return formatReal(p.x) + "," + formatReal(p.y) + "," + formatReal(p.z);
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

void writePlacement(std::ostream& out, const AnnotationPlacement& p, char n)
{
    out << "Scan" << n << ',' << safeText(p.scanName) << '\n';
    out << "ScanX" << n << ',' << p.pixelX << '\n';
    out << "ScanY" << n << ',' << p.pixelY << '\n';
    out << "Point" << n << ',' << formatPoint(p.point) << '\n';
    out << "ScanX" << n << "Text," << p.textX << '\n';
    out << "ScanY" << n << "Text," << p.textY << '\n';
    out << "Scan" << n << "FontSize," << p.fontSize << '\n';
    out << "Scan" << n << "FontName," << safeText(p.fontName) << '\n';
    out << "Scan" << n << "FontWeight," << p.fontWeight << '\n';
    out << "Scan" << n << "FontItalic," << (p.fontItalic ? 1 : 0) << '\n';
    out << "Scan" << n << "FontColour," << static_cast<unsigned int>(p.fontColour) << '\n';
}

} // namespace

int AnnotationScan::writeToStream(std::ostream& out) const
{
    if (!out)
        return 3;
    out << "StartAnnotation\n";
    out << "Type," << type << '\n';
    out << "Category," << safeText(category) << '\n';
    out << "Label," << safeText(label) << '\n';
    writePlacement(out, placement1, '1');
    writePlacement(out, placement2, '2');
    out << "Num2DParents," << extraScanNames.size() << '\n';
    for (std::size_t i = 0; i < extraScanNames.size(); ++i) {
        out << "Parent2D," << safeText(extraScanNames[i]) << '\n';
        out << "Verified," << (extraScanVerified[i] ? 1 : 0) << '\n';
        const AnnotationScanEntry* e = extraScanEntries[i].get();
        AnnotationScanEntry blank;
        if (!e)
            e = &blank;
        out << "TextData," << e->textX << ',' << e->textY << ',' << e->fontSize << ',' << safeText(e->fontName)
            << ',' << e->fontWeight << ',' << (e->fontItalic ? 1 : 0) << ','
            << static_cast<unsigned int>(e->fontColour) << '\n';
    }
    out << "EndAnnotation\n";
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

int AnnotationScan::readFromStream(std::istream& in)
{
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
    int k = 0;
    int i = 0;
    int j = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t comma = line.find(',');
        const std::string key = line.substr(0, comma);
        if (comma != std::string::npos && isTextKey(key)) {
            const std::string value = line.substr(comma + 1);
            AnnotationPlacement* p = key[4] == '1' ? &placement1 : &placement2;
            if (key == "Category")
                category = value;
            else if (key == "Label")
                label = value;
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
                    extraScanEntries[i - 1]->setVerified(extraScanVerified[i - 1] != 0, this);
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
                    extraScanEntries[i - 1]->setVerified(extraScanVerified[i - 1] != 0, this);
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

    const int result = (type == 0 || damaged) ? 22 : 7;
    if (k != i || k != j) {
        std::cout << k << " expected, got " << i << " and " << j << std::endl;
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
