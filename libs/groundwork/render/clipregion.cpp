/*
 * Keeps a set of pixels in a platform::Region and hands it out as lists of rectangles. The
 * combining methods change the region only while it is unlocked, and Create has to set the bounds
 * first, since each rectangle is cut to them. Intersection and GetRects both convert the region's
 * boxes into the shared m_rects, so the result of one is overwritten by the next.
 */
#include "groundwork/render/clipregion.h"

#include "groundwork/log/log.h"

static ox::log::Log const log("render.clipregion");

// Takes effect even while locked, and leaves the lock as it was.
bool ClipRegion::Create(int width, int height)
{
    m_width = width;
    m_height = height;
    m_region.SetEmpty();
    return true;
}

void ClipRegion::Clear()
{
    if (!m_locked)
        m_region.SetEmpty();
}

bool ClipRegion::IsEmpty() const
{
    return m_region.IsEmpty();
}

// Every operation first cuts the rectangle to the bounds: as the region lies
// inside them, combining the cut rectangle and cutting the result are the
// same, and no edge can leave the 32-bit range.
void ClipRegion::Union(render::Rectangle<int> const& rect)
{
    // The lock turns the call into a silent no-op, so a caller that must know has to ask IsLocked.
    if (m_locked)
        return;
    auto const area = rect.Intersect(GetBounds());
    if (!m_region.UnionRect(area.x, area.y, area.width, area.height))
        log.Error("ClipRegion::Union: Out of memory");
}

void ClipRegion::Intersect(render::Rectangle<int> const& rect)
{
    if (m_locked)
        return;
    auto const area = rect.Intersect(GetBounds());
    if (!m_region.IntersectRect(area.x, area.y, area.width, area.height))
        log.Error("ClipRegion::Intersect: Out of memory");
}

void ClipRegion::Exclude(render::Rectangle<int> const& rect)
{
    if (m_locked)
        return;
    auto const area = rect.Intersect(GetBounds());
    if (!m_region.SubtractRect(area.x, area.y, area.width, area.height))
        log.Error("ClipRegion::Exclude: Out of memory");
}

void ClipRegion::Xor(render::Rectangle<int> const& rect)
{
    if (m_locked)
        return;
    auto const area = rect.Intersect(GetBounds());
    if (!m_region.XorRect(area.x, area.y, area.width, area.height))
        log.Error("ClipRegion::Xor: Out of memory");
}

void ClipRegion::Intersect(ClipRegion& other)
{
    if (m_locked)
        return;
    // Only this region's lock is checked, not the other's. If the first step fails, the second is
    // not tried and one message is logged.
    if (!m_region.Intersect(other.m_region) || !m_region.IntersectRect(0, 0, m_width, m_height))
        log.Error("ClipRegion::Intersect: Out of memory");
}

bool ClipRegion::IsWithinRegion(render::Rectangle<int> const& rect) const
{
    // The rectangle needs no cut to the bounds here, as pixels outside them are never in the
    // region.
    return m_region.Overlaps(rect.x, rect.y, rect.width, rect.height);
}

void ClipRegion::Reserve(int count)
{
    // m_allocated mirrors the size of m_rects; the two must change together, or the writes by
    // index would run past the end.
    if (count > m_allocated) {
        m_rects.resize(size_t(count));
        m_allocated = count;
    }
}

std::vector<render::Rectangle<int>>& ClipRegion::Intersection(render::Rectangle<int> const& rect, int& count)
{
    // Cutting each band box by the rectangle keeps the band order and needs
    // no temporary region; boxes of neighbouring bands that now line up are
    // not merged, which leaves the set of pixels the same.
    count = 0;
    auto const area = rect.Intersect(GetBounds());
    if (area.IsEmpty())
        return m_rects;
    int boxCount = 0;
    platform::RegionBox const* boxes = m_region.Boxes(boxCount);
    int const right = area.x + area.width;
    int const bottom = area.y + area.height;
    int first = 0;
    // Box edges y2 and x2 are exclusive, so a box ending at area.y does not touch the area. The
    // band order lets both scans stop at the first box that fails the test.
    while (first < boxCount && boxes[first].y2 <= area.y)
        ++first;
    int last = first;
    while (last < boxCount && boxes[last].y1 < bottom)
        ++last;
    // This is an upper bound: boxes that miss the area sideways are skipped below, and count tells
    // how many entries were filled.
    Reserve(last - first);
    for (int i = first; i < last; ++i) {
        auto const& box = boxes[i];
        int const x1 = std::max(box.x1, area.x);
        int const x2 = std::min(box.x2, right);
        if (x2 <= x1)
            continue;
        // For an area of (10, 10, 20, 20) and a box from (0, 0) to (15, 40), the entry becomes x
        // 10, y 10, width 5, height 20.
        int const y1 = std::max(box.y1, area.y);
        int const y2 = std::min(box.y2, bottom);
        m_rects[size_t(count++)] = { x1, y1, x2 - x1, y2 - y1 };
    }
    return m_rects;
}

std::vector<render::Rectangle<int>>& ClipRegion::GetRects(int& count)
{
    count = 0;
    if (m_region.IsEmpty()) {
        // Clearing sets the size to zero but keeps the vector's capacity, so growing again up to
        // the earlier size allocates nothing.
        m_rects.clear();
        m_allocated = 0;
        return m_rects;
    }
    int boxCount = 0;
    platform::RegionBox const* boxes = m_region.Boxes(boxCount);
    Reserve(boxCount);
    for (int i = 0; i < boxCount; ++i) {
        auto const& box = boxes[i];
        m_rects[size_t(i)] = { box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1 };
    }
    count = boxCount;
    return m_rects;
}
