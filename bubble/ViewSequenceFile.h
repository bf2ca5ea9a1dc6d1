#pragma once
// View sequence files (".ssq"): the views a bubble view showed, one
// "column,row,zoom" line each, as text. The reader takes outside bytes: a
// line that is not three fields, or whose numbers are no view a bubble
// view can show, is skipped.

#include <string>
#include <vector>

// One view of a stored view sequence: the centre pixel and the zoom.
struct StoredView {
    int centreColumn = 0;
    int centreRow = 0;
    double zoom = 1.0;
    bool operator==(const StoredView& o) const
    {
        return centreColumn == o.centreColumn && centreRow == o.centreRow && zoom == o.zoom;
    }
};

// The zooms a bubble view can come to (a sixteenth to 32, with a step to
// spare either way) and the largest centre pixel, either way, that any
// scan's image has room for.
constexpr double minStoredViewZoom = 1.0 / 64;
constexpr double maxStoredViewZoom = 64.0;
constexpr int maxStoredViewPixel = 131072;

// Whether a bubble view can show the view: a finite zoom in range and a
// centre pixel within the bound.
bool storedViewInRange(const StoredView& view);

// The views of a file's text, in order. Lines of other than three fields
// are skipped; so are views out of range, counted in outOfRange when given.
std::vector<StoredView> parseStoredViews(const std::string& text, int* outOfRange = nullptr);

// The text of a sequence file: one line per view, the zoom with up to six
// significant digits; empty for no views.
std::string storedViewsText(const std::vector<StoredView>& views);
