#pragma once
// The two marker symbols of the plan views, compiled once per plan load:
// symbol 0 an arrow (red, filled, with a cyan outline), symbol 1 the same
// outline highlighted (green and magenta stipples). Coordinates are in units
// of the caller's transformation; the arrow points along +x, its shaft from
// x = -1 to 9 and its head reaching x = 15.

class DXFReader;

class DXFSymbols {
public:
    explicit DXFSymbols(DXFReader* owner);
    // Deletes the lists of the last build.
    ~DXFSymbols();
    DXFSymbols(const DXFSymbols&) = delete;
    DXFSymbols& operator=(const DXFSymbols&) = delete;

    // Takes two display-list numbers from the owner's viewer and compiles
    // the symbols into them (a GL context must be current).
    void build();
    // Calls symbol index's list between a push and a pop of the model-view
    // matrix.
    void draw(int index) const;
    int getCount() const { return count; }
    int getListId(int index) const { return index >= 0 && index < count ? listIds[index] : -67; }

private:
    void release();

    DXFReader* owner;
    short count = 2;
    int listIds[2] = {-67, -67};
    bool compiled = false;
};
