#pragma once

#include <cstdint>

// An integer rectangle; right and bottom are exclusive for point tests.
// Arithmetic on the edges wraps at the 32-bit limits instead of overflowing.
class CRect {
public:
    CRect() = default;
    CRect(int32_t l, int32_t t, int32_t r, int32_t b)
        : left(l)
        , top(t)
        , right(r)
        , bottom(b)
    {
    }
    CRect(CRect const&) = default;
    CRect& operator=(CRect const&) = default;
    virtual ~CRect() = default;

    // Inline, as are the extents: controls compute rectangles on every change.
    void Set(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetXYWH(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        Set(x, y, Wrapped(int64_t { x } + w), Wrapped(int64_t { y } + h));
    }
    void SetEmpty() { Set(0, 0, 0, 0); }
    // Copies the four edges of `other` (nothing for null).
    void Copy(CRect const* other);

    [[nodiscard]] int32_t Width() const { return Distance(left, right); }
    [[nodiscard]] int32_t Height() const { return Distance(top, bottom); }
    // 1 when both extents are zero.
    [[nodiscard]] int IsEmpty() const { return right == left && bottom == top ? 1 : 0; }
    [[nodiscard]] int IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0 ? 1 : 0; }
    [[nodiscard]] int IsEqual(CRect const* other) const;
    [[nodiscard]] int IsPntInRect(int32_t x, int32_t y) const
    {
        return left <= x && x < right && top <= y && y < bottom ? 1 : 0;
    }

    void Inflate(int32_t dx, int32_t dy);
    void Move(int32_t dx, int32_t dy);
    // Swaps the edges of a side whose far edge lies before its near one.
    void Normalize();
    // The common part of a and b. Rectangles that only touch intersect in a
    // rectangle of zero width or height. 0 (unchanged) when they are apart;
    // for rectangles that are not normalised also 0, with left and top
    // already written.
    int Intersect(CRect const* a, CRect const* b);
    // Normalises a and b in place, then becomes the smallest rectangle that
    // holds both.
    void Union(CRect* a, CRect* b);

    int32_t left { 0 };
    int32_t top { 0 };
    int32_t right { 0 };
    int32_t bottom { 0 };

private:
    static int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
    static int32_t Distance(int32_t a, int32_t b) { return Wrapped(b > a ? int64_t { b } - a : int64_t { a } - b); }
};
