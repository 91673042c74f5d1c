/*
 * Implements the rectangle operations that change, combine or compare whole sets of edges. Sums
 * are taken in 64 bits and brought back by Wrapped, since signed 32-bit overflow would be
 * undefined.
 */
#include "groundwork/value/rect.h"

#include <algorithm>
#include <utility>

void CRect::Copy(CRect const* other)
{
    if (other != nullptr)
        Set(other->left, other->top, other->right, other->bottom);
}

int CRect::IsEqual(CRect const* other) const
{
    return other != nullptr && left == other->left && top == other->top && right == other->right
            && bottom == other->bottom
        ? 1
        : 0;
}

void CRect::Inflate(int32_t dx, int32_t dy)
{
    // Both sides move outwards by the full amount: 10 to 20 inflated by 2 becomes 8 to 22.
    // Negative amounts shrink.
    Set(Wrapped(int64_t { left } - dx), Wrapped(int64_t { top } - dy), Wrapped(int64_t { right } + dx),
        Wrapped(int64_t { bottom } + dy));
}

void CRect::Move(int32_t dx, int32_t dy)
{
    Set(Wrapped(int64_t { left } + dx), Wrapped(int64_t { top } + dy), Wrapped(int64_t { right } + dx),
        Wrapped(int64_t { bottom } + dy));
}

void CRect::Normalize()
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}

int CRect::Intersect(CRect const* a, CRect const* b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    if (a->right < b->left || a->bottom < b->top || a->left > b->right || a->top > b->bottom)
        return 0;
    // Worked out in locals first, because this rectangle may itself be a or b.
    int32_t const l = std::max(a->left, b->left);
    int32_t const t = std::max(a->top, b->top);
    int32_t const r = std::min(a->right, b->right);
    int32_t const btm = std::min(a->bottom, b->bottom);
    left = l;
    top = t;
    if (l > r || t > btm)
        return 0;
    right = r;
    bottom = btm;
    return 1;
}

void CRect::Union(CRect* a, CRect* b)
{
    if (a == nullptr || b == nullptr)
        return;
    // Minimum and maximum give the enclosing rectangle only when the edges are in order.
    a->Normalize();
    b->Normalize();
    Set(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
        std::max(a->bottom, b->bottom));
}
