// PTX text export of a scanner scan: per section a header with the grid size
// and the scan's pose, then one "x y z intensity" line per sampled pixel,
// column after column. Numbers are formatted without the user's locale.
#include "scanfiles/ScannerScan.h"

#include "scanimage/ScanCallbacks.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>

namespace {

// Collects the text in a buffer and hands it to the stream in large pieces.
class PtxWriter {
public:
    // The 256 spare characters let an append run past the flush threshold without the string
    // reallocating, since the size is tested only after text has been added.
    explicit PtxWriter(std::ostream& out) : out_(out) { buffer_.reserve(capacity + 256); }
    ~PtxWriter() { flush(); }

    void number(double v)
    {
        char text[64];
        const auto result = std::to_chars(text, text + sizeof(text), v, std::chars_format::fixed, 6);
        buffer_.append(text, result.ptr);
        maybeFlush();
    }
    // Skips the size test; the text() that follows each call in writeHeader makes it.
    void integer(long long v)
    {
        char text[32];
        const auto result = std::to_chars(text, text + sizeof(text), v);
        buffer_.append(text, result.ptr);
    }
    void text(const char* s)
    {
        buffer_.append(s);
        maybeFlush();
    }
    void flush()
    {
        if (!buffer_.empty())
            out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

private:
    static constexpr size_t capacity = 1 << 20;
    void maybeFlush()
    {
        if (buffer_.size() >= capacity)
            flush();
    }
    // Must outlive the writer, whose destructor still writes to it.
    std::ostream& out_;
    std::string buffer_;
};

// Reads m as a row-major 4x4 matrix with the translation in m[3], m[7] and m[11]. Position and
// three axes come first, then the matrix transposed: each output line is a column of m, so the
// translation lands in the last line. m[12] to m[15] are never read; 0 0 0 1 is written in their
// place.
void writeHeader(PtxWriter& w, long long columns, long long rows, const double* m)
{
    w.integer(columns);
    w.text("\n");
    w.integer(rows);
    w.text("\n");
    auto triple = [&w](double a, double b, double c) {
        w.number(a);
        w.text(" ");
        w.number(b);
        w.text(" ");
        w.number(c);
    };
    triple(m[3], m[7], m[11]);
    w.text("\n");
    triple(m[0], m[4], m[8]);
    w.text("\n");
    triple(m[1], m[5], m[9]);
    w.text("\n");
    triple(m[2], m[6], m[10]);
    w.text("\n");
    triple(m[0], m[4], m[8]);
    w.text(" 0.000000\n");
    triple(m[1], m[5], m[9]);
    w.text(" 0.000000\n");
    triple(m[2], m[6], m[10]);
    w.text(" 0.000000\n");
    triple(m[3], m[7], m[11]);
    w.text(" 1.000000\n");
}

} // namespace

// Without partials the whole image becomes one section; otherwise each partial gets its own, all
// with the same pose m.
int ScannerScan::exportPTX(std::ostream& stream, const double* m, int, int step)
{
    // A step of 0 would divide by zero and sample nothing.
    if (step < 1)
        step = 1;
    PtxWriter w(stream);
    auto pixelLine = [this, &w](int column, int row, bool partialForm) {
        Vector3f p(0.0f, 0.0f, 0.0f);
        // Mind the argument order: isPixelValid takes the row first, getPoint and getIntensity the
        // column.
        if (isPixelValid(row, column)) {
            getPoint(column, row, p);
            w.number(p.x);
            w.text(" ");
            w.number(p.y);
            w.text(" ");
            w.number(p.z);
            w.text(" ");
            // Scales by 1/32000 and caps at 1: 16000 gives 0.5, 40000 gives 1.
            w.number(std::min(1.0, getIntensity(column, row) * 0.00003125));
            w.text("\n");
        } else {
            // An invalid pixel still takes a line, because a reader finds the grid cell by
            // counting lines against the header's size.
            w.text(partialForm ? "0.000000 0.000000 0.000000  0.000000\n" : "0.000000 0.000000 0.000000 0.00000\n");
        }
    };

    if (partials.count == 0) {
        // Rounding down keeps c * step inside the image: width 1005 with step 10 gives 100
        // columns, the last one sampled at 990.
        const int columns = width / step;
        const int rows = height / step;
        scanProgressBegin("Writing PTX file", 20, false);
        scanProgressStep(0, 20, true);
        writeHeader(w, columns, rows, m);
        // At least 1, so that c % every never divides by zero below 20 columns; 100 columns report
        // every fifth.
        const int every = std::max(1, columns / 20);
        unsigned k = 0;
        for (int c = 0; c < columns; ++c) {
            if (c % every == 0)
                scanProgressStep(++k, 0, false);
            for (int r = 0; r < rows; ++r)
                pixelLine(c * step, r * step, false);
        }
    } else {
        long long total = 0;
        ListNode<ScanPartial>* node = partials.head;
        for (int i = 0; i < partials.count; ++i, node = node->getNext()) {
            const ScanPartial* p = node->item;
            // Grid indices count from the image's origin, so partials share one sampling grid.
            // Columns 100 to 200 with step 10 give fc 10 and lc 20, sampling 100 to 190.
            const int fc = p->firstColumn / step;
            const int lc = p->endColumn / step;
            const int fr = p->firstRow / step;
            const int lr = p->endRow / step;
            const int columns = std::max(0, lc - fc);
            const int rows = std::max(0, lr - fr);
            total += (p->endColumn - p->firstColumn) / step;
            scanProgressBegin("Writing PTX file", 10, false);
            scanProgressStep(0, static_cast<int>(total), true);
            writeHeader(w, columns, rows, m);
            unsigned k = 0;
            for (int c = 0; c < columns; ++c) {
                scanProgressStep(++k, 0, false);
                for (int r = 0; r < rows; ++r)
                    pixelLine((fc + c) * step, (fr + r) * step, true);
            }
        }
    }
    w.flush();
    scanProgressEnd();
    return 1;
}
