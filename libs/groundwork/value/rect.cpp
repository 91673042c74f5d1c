#include "groundwork/value/rect.h"

#include <algorithm>
#include <utility>

namespace {
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
int32_t Distance(int32_t a, int32_t b) { return Wrapped(b > a ? int64_t { b } - a : int64_t { a } - b); }
} // namespace

void CRect::Set(int32_t l, int32_t t, int32_t r, int32_t b)
{
    left = l;
    top = t;
    right = r;
    bottom = b;
}

void CRect::SetXYWH(int32_t x, int32_t y, int32_t w, int32_t h)
{
    Set(x, y, Wrapped(int64_t { x } + w), Wrapped(int64_t { y } + h));
}

void CRect::Copy(CRect const* other)
{
    if (other != nullptr)
        Set(other->left, other->top, other->right, other->bottom);
}

int32_t CRect::Width() const { return Distance(left, right); }
int32_t CRect::Height() const { return Distance(top, bottom); }

int CRect::IsEqual(CRect const* other) const
{
    return other != nullptr && left == other->left && top == other->top && right == other->right
            && bottom == other->bottom
        ? 1
        : 0;
}

void CRect::Inflate(int32_t dx, int32_t dy)
{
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
    a->Normalize();
    b->Normalize();
    Set(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
        std::max(a->bottom, b->bottom));
}
