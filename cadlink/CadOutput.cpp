/*
 * Text goes to stdout, flushed at each write, or into the buffer of the innermost CadHeldOutput
 * alive, which at its end passes what it held on to the hold around it or, with none, to stdout.
 */
#include "cadlink/CadOutput.h"

#include "math/Strings.h"

#include <cstdio>

namespace {

// The output held for the line that runs now (null when none is held); set
// only by CadHeldOutput.
std::string* heldOutput = nullptr;

// The size of text without its line end.
std::size_t sizeWithoutLineEnd(const std::string& text)
{
    std::size_t size = text.size();
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r'))
        --size;
    return size;
}

void write(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

void cadPrint(const std::string& text)
{
    if (heldOutput)
        heldOutput->append(text);
    else
        write(text);
}

void cadPrintLine(const std::string& text) { cadPrint(text + "\n"); }

void cadPrintLineNow(const std::string& text) { write(text + "\n"); }

std::string cadShownText(const std::string& text, std::size_t most)
{
    const std::size_t size = sizeWithoutLineEnd(text);
    std::string shown;
    for (std::size_t i = 0; i < size && i < most; ++i) {
        const char c = text[i];
        // Bytes from 0x80 up fail one of the two bounds whether char is signed or not, so they
        // show as "?".
        shown += (c >= 0x20 && c < 0x7f) || c == '\t' ? c : '?';
    }
    return size > most ? shown + "..." : shown;
}

std::string cadShownLine(const std::string& line)
{
    std::string shown = cadShownText(line, cadShownLineMost);
    // The cut is judged without the line end, the count includes it: 1025 characters and a newline
    // are reported as 1026 bytes.
    if (sizeWithoutLineEnd(line) > cadShownLineMost)
        shown += " (" + countWithCommas(line.size()) + " bytes)";
    return shown;
}

CadHeldOutput::CadHeldOutput()
    : outer(heldOutput)
{
    heldOutput = &held;
}

CadHeldOutput::~CadHeldOutput()
{
    // Restored first: otherwise cadPrint would append held to itself.
    heldOutput = outer;
    if (!dropped && !held.empty())
        cadPrint(held);
}
