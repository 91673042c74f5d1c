#pragma once

#include "groundwork/render/rectangle.h"
#include "platform/window/region.h"

#include <vector>

// A set of screen pixels built from rectangles, always cut to (0, 0, width,
// height). The rectangle lists it hands out are y-x bands (top to bottom, left
// to right in a band) in one vector that is reused by every query and only
// grows, so queries allocate nothing once the largest region has been seen.
class ClipRegion {
public:
    ClipRegion() = default;
    virtual ~ClipRegion() = default;
    ClipRegion(ClipRegion const&) = delete;
    ClipRegion& operator=(ClipRegion const&) = delete;

    // Sets the bounds and empties the region; always true.
    bool Create(int width, int height);

    // Empties the region unless locked.
    void Clear();
    [[nodiscard]] bool IsEmpty() const;

    // Combine a rectangle into the region, then cut it to the bounds; nothing
    // while locked.
    void Union(render::Rectangle<int> const& rect);
    void Intersect(render::Rectangle<int> const& rect);
    void Exclude(render::Rectangle<int> const& rect);
    void Xor(render::Rectangle<int> const& rect);
    void Intersect(ClipRegion& other);

    // True when the rectangle and the region share at least one pixel.
    [[nodiscard]] bool IsWithinRegion(render::Rectangle<int> const& rect) const;

    // The rectangles of region ∩ rect, or of the whole region, in entries
    // 0 .. count - 1; entries beyond count keep older values. The vector is
    // valid until the next query.
    std::vector<render::Rectangle<int>>& Intersection(render::Rectangle<int> const& rect, int& count);
    std::vector<render::Rectangle<int>>& GetRects(int& count);

    // While locked, Clear and the combining operations do nothing.
    void Lock() { m_locked = true; }
    void Unlock() { m_locked = false; }
    [[nodiscard]] bool IsLocked() const { return m_locked; }

    [[nodiscard]] render::Rectangle<int> GetBounds() const { return { 0, 0, m_width, m_height }; }

private:
    // Makes room for count entries; the vector never shrinks.
    void Reserve(int count);

    platform::Region m_region;
    int m_width { 0 };
    int m_height { 0 };
    std::vector<render::Rectangle<int>> m_rects;
    int m_allocated { 0 };
    bool m_locked { false };
};
