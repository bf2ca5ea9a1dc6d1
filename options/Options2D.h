#pragma once
// The display options of a window that shows one scan as a 2D picture (the
// 2D image window and the bubble view derive from this record): range and
// intensity clipping in the scan's raw counts, the scan's masks that the
// user may switch on and off, the scan's header parameters for display and
// the window's options tool window while one is open.
//
// The record holds values only; the owning view overrides the virtual
// operations to redraw and to report the clipping stored with its scan.

#include <QPointer>

#include <array>
#include <map>
#include <string>
#include <vector>

class Options2DPopUp;
class QTreeWidgetItem;

// One mask of the scan as the tool window lists it.
struct MaskOnViewEntry {
    int maskType = 0; // ImageMask type code
    bool shown = false;
    // The tool window's check item of this mask; null while it has none.
    QTreeWidgetItem* item = nullptr;
};

// One header parameter of the scan, as texts ready to show.
struct MaskMapEntry {
    MaskMapEntry() = default;
    MaskMapEntry(std::string index_, std::string units_, std::string value_, std::string description_)
        : index(std::move(index_)), units(std::move(units_)), value(std::move(value_)),
          description(std::move(description_))
    {
    }
    // The four texts in the order the scan file's parameter table gives them.
    explicit MaskMapEntry(const std::array<std::string, 4>& texts)
        : MaskMapEntry(texts[0], texts[1], texts[2], texts[3])
    {
    }

    std::string index; // the parameter id as text
    std::string units;
    std::string value; // formatted for display
    std::string description;
};

class Options2D {
public:
    Options2D();
    virtual ~Options2D();

    Options2D(const Options2D&) = delete;
    Options2D& operator=(const Options2D&) = delete;

    // --- what the owner overrides ---

    // The tool window changed the record: what is 0 after a clipping change,
    // 1 after a change of the masks on view. The base does nothing.
    virtual void optionsChanged(int what);
    // Switches intensity clipping on with the two limits (high first).
    virtual void setIntensityClipping(int high, int low);
    // Switches range clipping on with the two limits.
    virtual void setRangeClipping(int nearLimit, int farLimit);
    // The clipping stored with the owner's scan, written over the four
    // in-out values; the base leaves them as they are.
    virtual void getScanClipping(int& intensityLow, int& intensityHigh, int& rangeNear, int& rangeFar);

    // --- the record's own operations ---

    // Every clipping switched on, the limits and the target type from the
    // options object `gv` (which start-up creates before any view). The
    // owner calls it directly after construction.
    void setDefaults();
    // Shows the text on the open tool window's "Image Info" page.
    void setPopUpText(const std::string& text);
    // Brings the open tool window's frame back into view.
    void closePopUp();
    // Appends a mask with no check item and marks the list changed.
    void addMaskOnView(int maskType, bool shown);
    void clearMasksOnView();

    // --- fields ---

    bool rangeClipOn = true;
    int rangeClipNear = 0;
    int rangeClipFar = 0;
    bool defaultRangeClipOn = true;
    int defaultRangeClipNear = 0;
    int defaultRangeClipFar = 0;
    bool intClipOn = true;
    int intClipLow = 0;
    int intClipHigh = 0;
    bool defaultIntClipOn = true;
    int defaultIntClipLow = 0;
    int defaultIntClipHigh = 0;
    int targetType = 0;
    std::vector<MaskOnViewEntry> masksOnView;
    // Set when the list or a shown flag changes; the owner clears it once it
    // has rebuilt its mask display.
    int masksChanged = 1;
    // Number of masks the owner draws now; kept by the owner.
    int shownMaskCount = 0;
    // The scan's header parameters keyed by parameter id.
    std::map<int, MaskMapEntry> headerInfo;
    // The open tool window, owned by the record. It also lives in a frame
    // on the workspace, so it is watched rather than trusted to outlive us.
    QPointer<Options2DPopUp> popUp;
};
