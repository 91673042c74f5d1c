#pragma once

#include <cstdint>

namespace platform {

// One rectangle of a region: left and top inside, right and bottom outside.
struct RegionBox {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

// A set of pixels held as y-x bands of rectangles: the boxes are listed top to
// bottom in bands of equal height, left to right within a band, and never
// overlap.
class Region {
public:
    Region();
    ~Region();
    Region(Region const&) = delete;
    Region& operator=(Region const&) = delete;

    void SetEmpty();
    [[nodiscard]] bool IsEmpty() const;

    // Combine the rectangle (x, y, width, height) into the region; a rectangle
    // with an extent below 1 is empty. false when memory ran out (the region
    // is then empty).
    bool UnionRect(int32_t x, int32_t y, int32_t width, int32_t height);
    bool IntersectRect(int32_t x, int32_t y, int32_t width, int32_t height);
    bool SubtractRect(int32_t x, int32_t y, int32_t width, int32_t height);
    bool XorRect(int32_t x, int32_t y, int32_t width, int32_t height);
    bool Intersect(Region const& other);

    // True when the rectangle shares at least one pixel with the region.
    [[nodiscard]] bool Overlaps(int32_t x, int32_t y, int32_t width, int32_t height) const;

    // The boxes in band order; valid until the region next changes.
    RegionBox const* Boxes(int& count) const;

private:
    // Storage for the region without its header in ours.
    alignas(8) unsigned char m_storage[32];
};

} // namespace platform
