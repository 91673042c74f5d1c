/*
 * Keeps a set of pixels as a pixman region built inside Region's own bytes. Rectangle operations
 * screen out empty input first, then turn the rest into a box with clamped far edges and let
 * pixman combine it with the region in place. The combining calls return pixman's success flag,
 * and Boxes lends out pixman's own array.
 */
#include "platform/window/region.h"

#include <cstddef>
#include <new>
#include <pixman.h>

namespace platform {

namespace {

// m_storage has 32 bytes, so a larger pixman type must stop the build.
static_assert(sizeof(pixman_region32_t) <= 32);
// Boxes hands out pixman's boxes as RegionBox without converting them, so size and field positions
// have to agree.
static_assert(sizeof(pixman_box32_t) == sizeof(RegionBox));
static_assert(offsetof(pixman_box32_t, x1) == offsetof(RegionBox, x1));
static_assert(offsetof(pixman_box32_t, y2) == offsetof(RegionBox, y2));

bool IsEmptyRect(int32_t width, int32_t height)
{
    return width < 1 || height < 1;
}

// A box with the far edges in range: a rectangle near the top of the
// coordinate range is cut at its end instead of wrapping.
pixman_box32_t ToBox(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Added in 64 bits, because the sum can pass the 32-bit range. With x 2147483000 and width
    // 1000 the edge would be 2147484000; it is cut to 2147483647, which leaves 647 columns.
    int64_t const right = int64_t(x) + width;
    int64_t const bottom = int64_t(y) + height;
    return pixman_box32_t { x, y, int32_t(right > INT32_MAX ? INT32_MAX : right), int32_t(bottom > INT32_MAX ? INT32_MAX : bottom) };
}

} // namespace

namespace {

// pixman's queries take non-const regions although they only read them.
pixman_region32_t* Native(unsigned char const* storage)
{
    return reinterpret_cast<pixman_region32_t*>(const_cast<unsigned char*>(storage));
}

} // namespace

Region::Region()
{
    // The storage starts as raw bytes; this creates the pixman object in it and makes it an empty
    // region.
    pixman_region32_init(new (m_storage) pixman_region32_t);
}

Region::~Region()
{
    pixman_region32_fini(Native(m_storage));
}

void Region::SetEmpty()
{
    pixman_region32_clear(Native(m_storage));
}

bool Region::IsEmpty() const
{
    return !pixman_region32_not_empty(Native(m_storage));
}

bool Region::UnionRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (IsEmptyRect(width, height))
        return true;
    pixman_box32_t const box = ToBox(x, y, width, height);
    // The cut can leave nothing: at x = INT32_MAX both edges are equal.
    if (box.x2 <= box.x1 || box.y2 <= box.y1)
        return true;
    // The extents come from the box and not from the arguments, since the cut may have shortened
    // it.
    return pixman_region32_union_rect(Native(m_storage), Native(m_storage), box.x1, box.y1, unsigned(int64_t(box.x2) - box.x1), unsigned(int64_t(box.y2) - box.y1));
}

bool Region::IntersectRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Nothing intersected with an empty rectangle survives, so here the region is emptied, while
    // the other operations leave it as it was.
    if (IsEmptyRect(width, height)) {
        SetEmpty();
        return true;
    }
    pixman_box32_t const box = ToBox(x, y, width, height);
    if (box.x2 <= box.x1 || box.y2 <= box.y1) {
        SetEmpty();
        return true;
    }
    return pixman_region32_intersect_rect(Native(m_storage), Native(m_storage), box.x1, box.y1, unsigned(int64_t(box.x2) - box.x1), unsigned(int64_t(box.y2) - box.y1));
}

bool Region::SubtractRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (IsEmptyRect(width, height))
        return true;
    pixman_box32_t const box = ToBox(x, y, width, height);
    pixman_region32_t other;
    pixman_region32_init_with_extents(&other, &box);
    bool const ok = pixman_region32_subtract(Native(m_storage), Native(m_storage), &other);
    // The temporary region is released whether or not the subtraction worked, which is why the
    // result is held in `ok`.
    pixman_region32_fini(&other);
    return ok;
}

bool Region::XorRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (IsEmptyRect(width, height))
        return true;
    pixman_box32_t const box = ToBox(x, y, width, height);
    pixman_region32_t rect;
    pixman_region32_t common;
    pixman_region32_init_with_extents(&rect, &box);
    // The common part must be taken first, because the union overwrites the region. With columns 0
    // to 10 and a rectangle from 5 to 15, common is 5 to 10, the union 0 to 15, and the result 0
    // to 5 and 10 to 15.
    pixman_region32_init(&common);
    // (A ∪ B) − (A ∩ B)
    bool ok = pixman_region32_intersect(&common, Native(m_storage), &rect);
    ok = ok && pixman_region32_union(Native(m_storage), Native(m_storage), &rect);
    ok = ok && pixman_region32_subtract(Native(m_storage), Native(m_storage), &common);
    // A failed step skips the later ones, but both temporaries are still released.
    pixman_region32_fini(&common);
    pixman_region32_fini(&rect);
    return ok;
}

bool Region::Intersect(Region const& other)
{
    return pixman_region32_intersect(Native(m_storage), Native(m_storage), Native(other.m_storage));
}

bool Region::Overlaps(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if (IsEmptyRect(width, height))
        return false;
    pixman_box32_t const box = ToBox(x, y, width, height);
    // A partial overlap counts as well as a full one.
    return pixman_region32_contains_rectangle(Native(m_storage), &box) != PIXMAN_REGION_OUT;
}

RegionBox const* Region::Boxes(int& count) const
{
    int n = 0;
    pixman_box32_t const* boxes = pixman_region32_rectangles(Native(m_storage), &n);
    count = n;
    // Points into pixman's data and copies nothing. For an empty region the count is 0 and no box
    // may be read.
    return reinterpret_cast<RegionBox const*>(boxes);
}

} // namespace platform
