#pragma once
// A list of linear pixel indices (row * width + column) of one scan image,
// from which clouds are filled.

class PixelIndexList {
public:
    PixelIndexList() = default;
    ~PixelIndexList() { free(); }
    PixelIndexList(const PixelIndexList&) = delete;
    PixelIndexList& operator=(const PixelIndexList&) = delete;

    // Frees the indices; count becomes 0.
    void free();
    // Frees the old array and makes room for n indices when n > 0; false when
    // memory runs out. The caller sets count.
    bool resize(int n);
    int capacity() const { return allocated; }
    // Bounding rectangle of the listed pixels of an image of the width. An
    // empty list (or a width below 1) gives the empty rectangle at 0, 0.
    void boundingBox(int imageWidth, int& column0, int& row0, int& width, int& height) const;

    int count = 0;
    int* indices = nullptr;

private:
    int allocated = 0;
};
