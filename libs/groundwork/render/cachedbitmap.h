#pragma once

#include "groundwork/render/bitmap.h"

#include <cstdint>

// A bitmap shared through the bitmap manager's cache, with the count of the
// holders that still use it.
class CachedBitmap : public Bitmap {
public:
    [[nodiscard]] uint32_t GetReferenceCount() const { return m_references; }

private:
    friend class BitmapManager;

    CachedBitmap(int width, int height, Rgba* pixels)
        : Bitmap(width, height, pixels)
    {
    }
    ~CachedBitmap() override = default;

    uint32_t m_references { 0 };
};
