#pragma once
// What the CAD link writes to standard output, and how a line it received
// is shown there and in the logs.
//
// A client may send any bytes, as many lines as it likes, each as long as a
// connection lets it be: a line is shown by its start only, each byte that
// is no printable ASCII as "?", so that neither its length nor its control
// characters reach a terminal or a log. And once the run's refused
// lines are no longer named (CadRefusals), what a line of it writes is held
// (CadHeldOutput) until it is known whether the line was refused: a refused
// one leaves nothing on standard output, so that a client that sends
// refused lines in a loop cannot fill a disk through it.

#include <cstddef>
#include <string>

// The most of a received line that standard output shows (a line of the
// protocol's longest command with every number at full precision fits).
constexpr std::size_t cadShownLineMost = 1024;

// Writes text, line ends included, to standard output, or holds it while a
// CadHeldOutput is in force.
void cadPrint(const std::string& text);
// The same with a line end added.
void cadPrintLine(const std::string& text);
// A line written at once, whatever is held: the counts of refused lines.
void cadPrintLineNow(const std::string& text);

// text as the link shows it: its line end left off, its first `most` bytes,
// "?" for each byte that is no printable ASCII (a tab stays), and "..."
// after it when it was longer.
std::string cadShownText(const std::string& text, std::size_t most);
// A received line as standard output shows it: cadShownText of its first
// cadShownLineMost bytes, its length in bytes after it when it was cut.
std::string cadShownLine(const std::string& line);

// While it lives, what cadPrint writes is held; at its end it is written,
// unless the line it was held for was refused (drop).
class CadHeldOutput {
public:
    CadHeldOutput();
    ~CadHeldOutput();
    CadHeldOutput(const CadHeldOutput&) = delete;
    CadHeldOutput& operator=(const CadHeldOutput&) = delete;

    void drop() { dropped = true; }

private:
    std::string* const outer;
    std::string held;
    bool dropped = false;
};
