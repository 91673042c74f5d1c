#pragma once

#include "groundwork/render/rectangle.h"
#include "groundwork/render/rgba.h"

class Bitmap;

// A rectangle of a bitmap: what controls, templates and animations hold.
// Clips are made by the bitmap manager, by a bitmap (its own clip) and by
// composite clips; the source is not owned.
class BitmapClip {
public:
    virtual bool Resize(int width, int height) const;
    virtual ~BitmapClip() = default;

    [[nodiscard]] Bitmap const* GetSource() const { return m_source; }
    [[nodiscard]] int GetX() const { return m_rect.x; }
    [[nodiscard]] int GetY() const { return m_rect.y; }
    [[nodiscard]] int GetWidth() const { return m_rect.width; }
    [[nodiscard]] int GetHeight() const { return m_rect.height; }
    [[nodiscard]] render::Rectangle<int> const& GetRect() const { return m_rect; }

    // Reads the source pixel at (clip x + x, clip y + y); false without a source
    // or outside the source. The clip's own size is not checked.
    bool GetPixel(int x, int y, Rgba& colour) const;

protected:
    BitmapClip() = default;
    BitmapClip(Bitmap const* source, render::Rectangle<int> const& rect)
        : m_source(source)
        , m_rect(rect)
    {
    }
    BitmapClip(BitmapClip const&) = default;
    BitmapClip& operator=(BitmapClip const&) = default;

    void Set(Bitmap const* source, render::Rectangle<int> const& rect)
    {
        m_source = source;
        m_rect = rect;
    }
    void Set(BitmapClip const& other) { *this = other; }

private:
    friend class Bitmap;
    friend class BitmapManager;

    Bitmap const* m_source { nullptr };
    render::Rectangle<int> m_rect;
};
