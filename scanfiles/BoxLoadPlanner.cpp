// Planning of piecewise loads of a QJC file.
//
// The columns of a scan form a ring (the head turns a full circle), and the
// columns loaded so far always form one arc of it: one box, or two boxes when
// the arc runs over the seam ([0, b) and [a, width)). A request is one box, or
// two for a range that crosses the seam. planBoxLoad rewrites the request to
// the columns still missing and extends the loaded arc, so that the reader
// only touches lines it has not read yet and skips the header after the first
// load. Columns compare as unsigned 32-bit numbers.

#include "scanfiles/ScanFile.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

using u32 = std::uint32_t;

u32 firstOf(const LoadBox& box) { return static_cast<u32>(box.firstColumn); }

u32 endOf(const LoadBox& box) { return static_cast<u32>(box.endColumn); }

// A box of the given columns that carries the further values of `like`.
LoadBox makeBox(const LoadBox& like, u32 first, u32 end)
{
    LoadBox box = like;
    box.firstColumn = static_cast<std::int32_t>(first);
    box.endColumn = static_cast<std::int32_t>(end);
    return box;
}

void printBoxes(const char* title, const std::list<LoadBox>& boxes)
{
    if (boxes.empty())
        return;
    auto it = boxes.begin();
    std::cout << title << it->firstColumn << " to " << it->endColumn;
    if (++it != boxes.end())
        std::cout << " and from " << it->firstColumn << " to " << it->endColumn;
    std::cout << std::endl;
}

} // namespace

int ScanFile::planBoxLoad(std::list<LoadBox>& requested, bool& loadAll, bool& headerNeeded)
{
    loadAll = false;
    headerNeeded = false;
    std::list<LoadBox>& loaded = partialBoxes;
    const u32 w = static_cast<u32>(width);

    // More than two requested boxes do not describe one arc; their hull is
    // loaded instead, which covers every column asked for.
    if (requested.size() > 2) {
        u32 first = firstOf(requested.front());
        u32 end = endOf(requested.front());
        for (const LoadBox& box : requested) {
            first = std::min(first, firstOf(box));
            end = std::max(end, endOf(box));
        }
        const LoadBox hull = makeBox(requested.front(), first, end);
        requested.assign(1, hull);
    }

    const size_t n = requested.size();
    const size_t k = loaded.size();

    if (n == 0) {
        loadAll = true;
        headerNeeded = true;
        if (!headerOnly)
            fileRead = true;
    } else if (k == 0) {
        fileRead = false;
        if (&requested != &loaded)
            loaded = requested;
        headerNeeded = true;
    } else if ((k == 1 && firstOf(loaded.front()) == 0 && endOf(loaded.front()) == w) || fileRead) {
        fileRead = true;
        return static_cast<int>(requested.size());
    } else {
        const std::vector<LoadBox> P(loaded.begin(), loaded.end());
        const std::vector<LoadBox> R(requested.begin(), requested.end());
        requested.clear();
        loaded.clear();
        std::list<LoadBox>& Q = requested;
        std::list<LoadBox>& L = loaded;
        const LoadBox whole = makeBox(P.front(), 0, w);

        if (n == 1 && firstOf(R[0]) == 0 && endOf(R[0]) == w) {
            if (k == 1) {
                Q.push_back(makeBox(R[0], 0, firstOf(P[0])));
                Q.push_back(makeBox(R[0], endOf(P[0]), w));
            } else {
                Q.push_back(makeBox(R[0], endOf(P[0]), firstOf(P[1])));
            }
            L.push_back(whole);
        } else if (k == 1 && n == 1) {
            const u32 a = firstOf(P[0]);
            const u32 b = endOf(P[0]);
            const u32 c = firstOf(R[0]);
            const u32 e = endOf(R[0]);
            const bool cInside = a <= c && c <= b;
            const bool eInside = a <= e && e <= b;
            if (c == a && e == b) {
                L.push_back(P[0]);
            } else if (cInside) {
                if (eInside) {
                    L.push_back(P[0]);
                } else {
                    Q.push_back(makeBox(R[0], b, e));
                    L.push_back(makeBox(P[0], a, e));
                }
            } else if (eInside) {
                Q.push_back(makeBox(R[0], c, a));
                L.push_back(makeBox(R[0], c, b));
            } else if (c <= a && e >= b) {
                Q.push_back(makeBox(R[0], c, a));
                Q.push_back(makeBox(R[0], b, e));
                L.push_back(makeBox(R[0], c, e));
            } else if (c < b) {
                Q.push_back(makeBox(R[0], c, a));
                L.push_back(makeBox(R[0], c, b));
            } else {
                Q.push_back(makeBox(R[0], b, e));
                L.push_back(makeBox(P[0], a, e));
            }
        } else if (k == 1 && n == 2) {
            const u32 a = firstOf(P[0]);
            const u32 b = endOf(P[0]);
            const u32 e1 = endOf(R[0]);
            const u32 c2 = firstOf(R[1]);
            if (e1 < a && b < c2) {
                // the loaded box lies between the two requests: gap rule below
            } else if (a <= e1 && e1 < b) {
                Q.push_back(makeBox(R[0], 0, a));
                L.push_back(makeBox(R[0], 0, b));
            } else {
                Q.push_back(R[0]);
                L.push_back(R[0]);
            }
            if (c2 <= b) {
                if (a < c2) {
                    Q.push_back(makeBox(R[1], b, w));
                    L.push_back(makeBox(R[1], a, w));
                } else {
                    Q.push_back(R[1]);
                    L.push_back(R[1]);
                }
            } else if (e1 >= a) {
                Q.push_back(R[1]);
                L.push_back(R[1]);
            }
            if (Q.empty() && L.empty()) {
                // Extend the loaded box towards the nearer request.
                if (c2 - b < a - e1) {
                    Q.push_back(makeBox(R[1], b, w));
                    Q.push_back(R[0]);
                    L.push_back(makeBox(P[0], a, w));
                    L.push_back(R[0]);
                } else {
                    Q.push_back(makeBox(R[0], 0, a));
                    Q.push_back(R[1]);
                    L.push_back(makeBox(P[0], 0, b));
                    L.push_back(R[1]);
                }
            }
        } else if (k == 2 && n == 1) {
            const u32 b1 = endOf(P[0]);
            const u32 a2 = firstOf(P[1]);
            const u32 c = firstOf(R[0]);
            const u32 e = endOf(R[0]);
            bool done = false;
            if (b1 < c) {
                if (e >= a2)
                    L.push_back(P[0]);
            } else if (e >= a2) {
                Q.push_back(makeBox(R[0], b1, a2));
                L.push_back(whole);
                done = true;
            } else if (b1 < e) {
                Q.push_back(makeBox(R[0], b1, e));
                L.push_back(makeBox(P[0], 0, e));
            } else {
                L.push_back(P[0]);
            }
            if (!done) {
                if (e < a2) {
                    if (!(b1 < c))
                        L.push_back(P[1]);
                } else if (c < a2) {
                    Q.push_back(makeBox(R[0], c, a2));
                    L.push_back(makeBox(P[1], c, w));
                } else {
                    L.push_back(P[1]);
                }
                if (Q.empty() && L.empty()) {
                    // The request lies in the gap: grow the nearer loaded box.
                    if (a2 - e < c - b1) {
                        Q.push_back(makeBox(R[0], c, a2));
                        L.push_back(makeBox(P[1], c, w));
                        L.push_back(P[0]);
                    } else {
                        Q.push_back(makeBox(R[0], b1, e));
                        L.push_back(makeBox(P[0], 0, e));
                        L.push_back(P[1]);
                    }
                }
            }
        } else {
            // Two loaded boxes and a request over the seam.
            const u32 b1 = endOf(P[0]);
            const u32 a2 = firstOf(P[1]);
            const u32 e1 = endOf(R[0]);
            const u32 c2 = firstOf(R[1]);
            if (b1 < e1) {
                Q.push_back(makeBox(R[0], b1, std::min(e1, a2)));
                L.push_back(makeBox(P[0], 0, e1));
            } else {
                L.push_back(P[0]);
            }
            if (c2 < a2) {
                Q.push_back(makeBox(R[1], std::max(c2, b1), a2));
                L.push_back(makeBox(P[1], c2, w));
            } else {
                L.push_back(P[1]);
            }
        }
    }

    if (loaded.size() == 2) {
        LoadBox first = loaded.front();
        LoadBox second = loaded.back();
        if (firstOf(second) < firstOf(first))
            std::swap(first, second);
        loaded.clear();
        if (endOf(first) >= firstOf(second)) {
            // Two boxes that meet cover the ring when they reach both ends;
            // otherwise they are one arc, and only its columns are loaded.
            if (firstOf(first) == 0 && endOf(second) >= w)
                loaded.push_back(makeBox(first, 0, w));
            else
                loaded.push_back(makeBox(first, firstOf(first), std::max(endOf(first), endOf(second))));
        } else {
            loaded.push_back(first);
            loaded.push_back(second);
        }
    }

    printBoxes("Loading boxes from ", requested);
    printBoxes("Loaded boxes from ", loaded);
    return static_cast<int>(requested.size());
}
