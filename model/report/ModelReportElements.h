#pragma once
// What the model-report reader reads the elements of a report with: the
// overloads for either document, the numbers of the file, and what a
// reading spends of what one report may cost. Only the reader's own files
// include it.

#include "model/report/LightXmlDocument.h"
#include "model/report/ModelReport.h"

#include <QDomElement>
#include <QDomNode>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace reportread {

// The reading below works on the elements of either document: the tree of
// LightXmlDocument, which the program reads every report with, or Qt's
// document model, which the reader's checks compare it with (it is never
// used on its own: it has no bound on what entities expand to, and finds
// repeated attributes in time growing with the square of their number).
// What differs between the two is in the overloads of this first part; the
// quick tree's texts are UTF-8 and its numbers are read as the document
// model's are (see quickNumber).
using QuickElement = LightXmlDocument::Element;

inline QString name(const char* text) { return QString::fromLatin1(text); }

inline std::string text(const QString& s) { return s.toStdString(); }
inline std::string text(std::string_view s) { return std::string(s); }

inline QString qtext(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

inline bool is(const QDomElement& e, const char* tag) { return e.tagName() == name(tag); }
inline bool is(const QuickElement& e, const char* tag) { return e.tagName() == tag; }

inline std::string tagOf(const QDomElement& e) { return e.tagName().toStdString(); }
inline std::string tagOf(const QuickElement& e) { return std::string(e.tagName()); }

inline QString attributeOf(const QDomElement& e, const char* attribute) { return e.attribute(name(attribute)); }
inline std::string_view attributeOf(const QuickElement& e, const char* attribute) { return e.attribute(attribute); }

inline bool hasAttributeOf(const QDomElement& e, const char* attribute) { return e.hasAttribute(name(attribute)); }
inline bool hasAttributeOf(const QuickElement& e, const char* attribute) { return e.hasAttribute(attribute); }

inline QDomElement childOf(const QDomElement& e, const char* tag) { return e.firstChildElement(name(tag)); }
inline QuickElement childOf(const QuickElement& e, const char* tag) { return e.firstChildElement(tag); }

// The element as the report has it, in its encoding, to be kept when it
// cannot be read. Qt's document model gives it as it would write it, in
// UTF-8.
inline void keepBytesOf(const QuickElement& e, UnreadElement& kept)
{
    kept.bytes = std::string(e.bytes());
    kept.utf8 = e.utf8();
}
inline void keepBytesOf(const QDomElement& e, UnreadElement& kept)
{
    QString out;
    QTextStream stream(&out);
    e.save(stream, -1);
    kept.bytes = out.toStdString();
    kept.utf8 = true;
}

// Where a mesh element lies in the report's bytes; Qt's document model
// tells no place.
inline void notePlaceOf(const QuickElement& e, ReportObject& object)
{
    // Offsets of the report's XML are 32 bits (LightXmlDocument).
    object.sourceAt = static_cast<std::uint32_t>(e.offset());
    object.sourceSize = static_cast<std::uint32_t>(e.bytes().size());
}
inline void notePlaceOf(const QDomElement&, ReportObject&) { }

// Whether the object element was read as the report streamed past
// (TakenObjects); Qt's document model takes none.
inline bool takenWhileParsed(const QuickElement& e) { return e.taken(); }
inline bool takenWhileParsed(const QDomElement&) { return false; }
inline std::size_t placeKey(const QuickElement& e) { return e.offset(); }
inline std::size_t placeKey(const QDomElement&) { return 0; }

// The objects read as the report streamed past, by the place of the element
// that holds them (placeKey), in their order there: those of its objects
// that hold nothing but what the program reads. The tree keeps of each only
// its tag and place (LightXmlDocument::Taker).
using TakenObjects = std::unordered_map<std::size_t, std::vector<ReportObject>>;

// A number written as the report writer writes them (an optional minus,
// digits, an optional fraction and exponent), read to the same double as
// QString::toDouble reads it. False for anything else, and for results
// where the two might differ (zero from digits that are not all zero, out
// of range, subnormal): the text is then read by QString::toDouble itself.
inline bool quickNumber(std::string_view s, double& value)
{
    const char* p = s.data();
    const char* end = p + s.size();
    const char* q = p;
    if (q < end && *q == '-')
        ++q;
    const char* digits = q;
    bool nonZero = false;
    while (q < end && *q >= '0' && *q <= '9')
        nonZero |= *q++ != '0';
    if (q == digits)
        return false;
    if (q < end && *q == '.') {
        const char* fraction = ++q;
        while (q < end && *q >= '0' && *q <= '9')
            nonZero |= *q++ != '0';
        if (q == fraction)
            return false;
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        const char* exponent = q;
        while (q < end && *q >= '0' && *q <= '9')
            ++q;
        if (q == exponent)
            return false;
    }
    if (q != end)
        return false;
    const auto result = std::from_chars(p, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    if (value == 0.0)
        return !nonZero;
    return std::isnormal(value);
}

// A number of the file; 0 when the text is none.
inline double number(const QString& s)
{
    bool ok = false;
    const double value = s.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

inline double number(std::string_view s)
{
    double value = 0.0;
    return quickNumber(s, value) ? value : number(qtext(s));
}

// A number of a matrix, with whether it is one.
inline double matrixNumber(const QString& s, bool& ok) { return s.toDouble(&ok); }

inline double matrixNumber(std::string_view s, bool& ok)
{
    double value = 0.0;
    if (quickNumber(s, value)) {
        ok = true;
        return value;
    }
    return matrixNumber(qtext(s), ok);
}

inline int integer(const QString& s, bool* ok = nullptr)
{
    return s.trimmed().toInt(ok);
}

inline int integer(std::string_view s, bool* ok = nullptr)
{
    // Digits with an optional minus read alike everywhere; anything else
    // goes to QString::toInt.
    const char* p = s.data();
    const char* end = p + s.size();
    const char* digits = p < end && *p == '-' ? p + 1 : p;
    bool plain = digits < end;
    for (const char* q = digits; q < end && plain; ++q)
        plain = *q >= '0' && *q <= '9';
    int value = 0;
    if (plain) {
        const auto result = std::from_chars(p, end, value);
        if (result.ec == std::errc() && result.ptr == end) {
            if (ok)
                *ok = true;
            return value;
        }
    }
    return integer(qtext(s), ok);
}

inline QStringList pieces(const QString& s, const char* separators)
{
    QString pattern = QStringLiteral("[");
    for (const char* c = separators; *c; ++c)
        pattern += QRegularExpression::escape(QString(QChar::fromLatin1(*c)));
    pattern += QStringLiteral("]");
    return s.split(QRegularExpression(pattern), Qt::SkipEmptyParts);
}

// The text split at any of the separators, without empty pieces.
inline std::vector<std::string_view> pieces(std::string_view s, const char* separators)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t stop = s.find_first_of(separators, start);
        const std::size_t length = (stop == std::string_view::npos ? s.size() : stop) - start;
        if (length > 0)
            out.push_back(s.substr(start, length));
        if (stop == std::string_view::npos)
            break;
        start = stop + 1;
    }
    return out;
}

// The text split at white space, as the regular expression \s+ splits it
// (defined with the reader).
QStringList whitespacePieces(const QString& s);

inline std::vector<std::string_view> whitespacePieces(std::string_view s) { return pieces(s, " \t\n\v\f\r"); }

// The text split at every separator, empty pieces kept.
inline QStringList splitAt(const QString& s, char separator) { return s.split(QLatin1Char(separator)); }

inline std::vector<std::string_view> splitAt(std::string_view s, char separator)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = s.find(separator, start);
        out.push_back(s.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
        if (stop == std::string_view::npos)
            return out;
        start = stop + 1;
    }
}

// The first N pieces of the text split at every separator (empty pieces
// kept, as splitAt keeps them) and how many there are in all: a pipe's ends
// and an object's colour are read without a list made for each.
template <class String, std::size_t N> struct FirstPieces {
    std::array<String, N> piece {};
    int count = 0;
    const String& operator[](int i) const { return piece[static_cast<std::size_t>(i)]; }
};

template <std::size_t N> FirstPieces<std::string_view, N> firstPiecesAt(std::string_view s, char separator)
{
    FirstPieces<std::string_view, N> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = s.find(separator, start);
        if (out.count < static_cast<int>(N))
            out.piece[static_cast<std::size_t>(out.count)]
                = s.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        ++out.count;
        if (stop == std::string_view::npos)
            return out;
        start = stop + 1;
    }
}

template <std::size_t N> FirstPieces<QString, N> firstPiecesAt(const QString& s, char separator)
{
    const QStringList all = splitAt(s, separator);
    FirstPieces<QString, N> out;
    out.count = static_cast<int>(all.size());
    for (int i = 0; i < out.count && i < static_cast<int>(N); ++i)
        out.piece[static_cast<std::size_t>(i)] = all[i];
    return out;
}

template <class String, std::size_t N> int countOf(const FirstPieces<String, N>& pieces) { return pieces.count; }

// The text of an element and its descendants: the document's own bytes
// where they are one piece (room holds it otherwise).
inline QString contentOf(const QDomElement& e, std::string&) { return e.text(); }
inline std::string_view contentOf(const QuickElement& e, std::string& room) { return e.textView(room); }

inline int countOf(const QStringList& list) { return static_cast<int>(list.size()); }
inline int countOf(const std::vector<std::string_view>& list) { return static_cast<int>(list.size()); }

// Fails a parse: what is wrong and where.
inline bool fail(ModelReportError& error, const QDomNode& where, const std::string& message)
{
    error.message = message;
    error.line = where.lineNumber();
    error.column = where.columnNumber();
    return false;
}

inline bool fail(ModelReportError& error, const QuickElement& where, const std::string& message)
{
    error.message = message;
    error.line = where.line();
    error.column = where.column();
    return false;
}

// What a reading has spent of what one report may cost, and the objects it
// passed over. Once a limit is passed, exceeded says which and the reading
// stops.
struct ReadState {
    explicit ReadState(std::vector<std::string>& skippedObjects)
        : skipped(skippedObjects)
    {
    }
    std::vector<std::string>& skipped;
    // What parts of the report's elements hold that is neither read nor
    // kept (ModelReportData::partsNotKept); null: not named.
    std::vector<std::string>* partsNotKept = nullptr;
    // The objects read while the report was parsed; null: none.
    TakenObjects* taken = nullptr;
    long long items = 0;
    // What the items read would take once made, in bytes (see
    // madeObjectBytes and the others).
    long long madeCost = 0;
    long long cells = 0;
    long long runs = 0;
    // The scan images the masks need once their scans are loaded: one a
    // scan and grid, over the rectangles of the masks on that grid.
    struct Box {
        long long column0 = 0;
        long long row0 = 0;
        long long column1 = 0;
        long long row1 = 0;
        long long cells = 0;
    };
    struct ScanImages {
        long long cells = 0;
        std::map<std::array<long long, 4>, Box> grids; // steps and where they start
    };
    std::map<std::string, ScanImages> scanImages; // by scan and image size
    std::string exceeded;

    bool stopped() const { return !exceeded.empty(); }
    // Takes n more of what the report makes, holds or fills; false (and the
    // reading stops) past the limit.
    bool spendItems(long long n, long long madeBytesEach)
    {
        if (!spend(items, n, maxReportItems, " objects, nodes, targets and points"))
            return false;
        madeCost += n * madeBytesEach;
        return true;
    }
    bool spendCells(long long n) { return spend(cells, n, maxReportMaskCells, " cells in its cloud masks"); }
    bool spendRuns(long long n)
    {
        if (!spend(runs, n, maxReportMaskRuns, " runs in its cloud masks"))
            return false;
        madeCost += n * madeRunBytes;
        return true;
    }
    // The image the mask needs once its scan is loaded: the image of its
    // scan and grid grows to take in the mask's rectangle, and what it
    // grows by is counted against what the images of one scan may take.
    bool spendImage(const std::string& scan, const ReportCloudMask& mask)
    {
        if (stopped())
            return false;
        const long long pixels = static_cast<long long>(mask.imageWidth) * mask.imageHeight;
        ScanImages& images = scanImages[scan + " " + std::to_string(mask.imageWidth) + "x"
            + std::to_string(mask.imageHeight)];
        Box& box = images.grids[{ mask.columnStep, mask.rowStep, mask.column0 % mask.columnStep,
            mask.row0 % mask.rowStep }];
        Box grown;
        const long long column1 = mask.column0 + static_cast<long long>(mask.width);
        const long long row1 = mask.row0 + static_cast<long long>(mask.height);
        if (box.cells == 0) {
            grown = { mask.column0, mask.row0, column1, row1, 0 };
        } else {
            grown = { std::min<long long>(box.column0, mask.column0), std::min<long long>(box.row0, mask.row0),
                std::max(box.column1, column1), std::max(box.row1, row1), 0 };
        }
        grown.cells = ((grown.column1 - grown.column0 + mask.columnStep - 1) / mask.columnStep)
            * ((grown.row1 - grown.row0 + mask.rowStep - 1) / mask.rowStep);
        const long long limit = maxReportMaskImageScans * pixels;
        if (grown.cells - box.cells > limit - images.cells) {
            exceeded = "it holds more than " + std::to_string(limit) + " cells in the images the cloud masks of "
                + (scan.empty() ? std::string("a scan") : "the scan " + scan)
                + " need once it is loaded (" + std::to_string(maxReportMaskImageScans) + " times its "
                + std::to_string(pixels) + " pixels), the most one model report may hold";
            return false;
        }
        images.cells += grown.cells - box.cells;
        box = grown;
        return true;
    }

private:
    bool spend(long long& used, long long n, long long limit, const char* what)
    {
        if (stopped())
            return false;
        if (n > limit - used) {
            exceeded = "it holds more than " + std::to_string(limit) + what + ", the most one model report may hold";
            return false;
        }
        used += n;
        return true;
    }
};

} // namespace reportread
