#include "groundwork/render/blendspan.h"
#include "groundwork/render/render.h"

#include <algorithm>
#include <cstring>

namespace {

// The pixel (x, y) of a buffer with rows of `width` pixels.
template<typename P>
P* At(P* pixels, int width, int x, int y)
{
    return pixels + size_t(y) * size_t(width) + size_t(x);
}

void MoveRow(Rgba* target, Rgba const* source, int n, int opacity, bool blend)
{
    if (blend)
        BlendSpan(target, source, n, opacity);
    else
        std::memcpy(target, source, size_t(n) * sizeof(Rgba));
}

// Cuts (sx, sy, w, h) to the source bitmap and moves (dx, dy) by what was cut
// on the left and top; false when nothing is left.
bool CutToSource(Bitmap const* source, int& dx, int& dy, int& sx, int& sy, int& w, int& h)
{
    auto const area = render::Rectangle<int>(sx, sy, w, h).Intersect({ 0, 0, source->GetWidth(), source->GetHeight() });
    if (area.IsEmpty())
        return false;
    dx = int(int64_t(dx) + area.x - sx);
    dy = int(int64_t(dy) + area.y - sy);
    sx = area.x;
    sy = area.y;
    w = area.width;
    h = area.height;
    return true;
}

// Calls move(to, from, n) for each row of the part of (dx, dy, w, h) that lies
// in the dirty region and in the layer; `source` is the pixel drawn at (dx, dy),
// in rows of `pitch` pixels.
template<typename Move>
void ToLayer(ClipRegion& dirty, Render::RenderingLayer const& layer, Rgba const* source, int pitch, int dx, int dy,
    int w, int h, Move const& move)
{
    int count = 0;
    auto const& rects = dirty.Intersection({ dx, dy, w, h }, count);
    render::Rectangle<int> const bounds(layer.x, layer.y, layer.width, layer.height);
    for (int i = 0; i < count; ++i) {
        // A rectangle that misses the layer must not end the loop: later
        // rectangles may still lie inside it.
        auto const area = rects[size_t(i)].Intersect(bounds);
        if (area.IsEmpty())
            continue;
        Rgba const* from = At(source, pitch, area.x - dx, area.y - dy);
        Rgba* to = At(layer.pixels, layer.width, area.x - layer.x, area.y - layer.y);
        for (int row = 0; row < area.height; ++row, from += pitch, to += layer.width)
            move(to, from, area.width);
    }
}

} // namespace

void Render::BitmapToBitmap(
    Bitmap const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h, int opacity, Transfer transfer)
{
    if (!source || !target)
        return;
    int const sw = source->GetWidth();
    int const sh = source->GetHeight();
    // The source rectangle must lie wholly inside the source, left and top included.
    if (w < 1 || w > sw || h < 1 || h > sh || sx < 0 || sy < 0 || sx > sw - w || sy > sh - h)
        return;
    if (transfer == Transfer::Blend && opacity < 1)
        return;
    auto const area = render::Rectangle<int>(dx, dy, w, h).Intersect({ 0, 0, target->GetWidth(), target->GetHeight() });
    if (area.IsEmpty())
        return;
    int const fromX = int(int64_t(area.x) - dx + sx);
    int const fromY = int(int64_t(area.y) - dy + sy);
    int const tw = target->GetWidth();
    Rgba const* from = At(source->GetImage(), sw, fromX, fromY);
    Rgba* to = At(target->GetImage(), tw, area.x, area.y);
    if (transfer == Transfer::Block && area.width == sw && area.width == tw && from != to) {
        std::memmove(to, from, size_t(area.width) * size_t(area.height) * sizeof(Rgba));
        return;
    }
    bool const blend = transfer == Transfer::Blend;
    if (source == target) {
        // Overlapping rows of one bitmap: move whole rows in the safe order.
        for (int row = 0; row < area.height; ++row) {
            int const r = to > from ? area.height - 1 - row : row;
            Rgba* t = to + size_t(r) * size_t(tw);
            Rgba const* f = from + size_t(r) * size_t(sw);
            if (blend) {
                std::vector<Rgba> copy(f, f + area.width);
                BlendSpan(t, copy.data(), area.width, opacity);
            } else {
                std::memmove(t, f, size_t(area.width) * sizeof(Rgba));
            }
        }
        return;
    }
    for (int row = 0; row < area.height; ++row, from += sw, to += tw)
        MoveRow(to, from, area.width, opacity, blend);
}

void Render::Copy(Bitmap const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h)
{
    BitmapToBitmap(source, target, dx, dy, sx, sy, w, h, 255, Transfer::Copy);
}

void Render::Copy(Bitmap const* source, Bitmap* target, int dx, int dy)
{
    if (source)
        Copy(source, target, dx, dy, 0, 0, source->GetWidth(), source->GetHeight());
}

void Render::Blit(Bitmap const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h, int opacity)
{
    BitmapToBitmap(source, target, dx, dy, sx, sy, w, h, opacity, Transfer::Blend);
}

void Render::Blit(Bitmap const* source, Bitmap* target, int dx, int dy, int opacity)
{
    if (source)
        Blit(source, target, dx, dy, 0, 0, source->GetWidth(), source->GetHeight(), opacity);
}

void Render::CopyForced(Bitmap const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h)
{
    BitmapToBitmap(source, target, dx, dy, sx, sy, w, h, 255, Transfer::Block);
}

void Render::Copy(Bitmap const* source, int dx, int dy, int sx, int sy, int w, int h)
{
    if (!source || !m_backBuffer || !m_flipEnabled)
        return;
    if (w < 1 || w > source->GetWidth() || h < 1 || h > source->GetHeight())
        return;
    if (!CutToSource(source, dx, dy, sx, sy, w, h))
        return;
    int count = 0;
    auto const& rects = m_dirty.Intersection({ dx, dy, w, h }, count);
    int const sw = source->GetWidth();
    for (int i = 0; i < count; ++i) {
        auto const& rect = rects[size_t(i)];
        Rgba const* from = At(source->GetImage(), sw, rect.x - dx + sx, rect.y - dy + sy);
        Rgba* to = At(m_backBuffer.get(), m_width, rect.x, rect.y);
        for (int row = 0; row < rect.height; ++row, from += sw, to += m_width)
            std::memcpy(to, from, size_t(rect.width) * sizeof(Rgba));
    }
}

void Render::Copy(Bitmap const* source, int dx, int dy)
{
    if (source)
        Copy(source, dx, dy, 0, 0, source->GetWidth(), source->GetHeight());
}

void Render::BitmapToLayer(Bitmap const* source, int dx, int dy, int sx, int sy, int w, int h, int opacity, Transfer transfer)
{
    RenderingLayer const* layer = TopLayer();
    if (!source || !layer)
        return;
    if (w < 1 || w > source->GetWidth() || h < 1 || h > source->GetHeight() || sx < 0 || sy < 0)
        return;
    if (transfer == Transfer::Blend && opacity < 1)
        return;
    if (!CutToSource(source, dx, dy, sx, sy, w, h))
        return;
    int const sw = source->GetWidth();
    bool const blend = transfer == Transfer::Blend;
    ToLayer(m_dirty, *layer, At(source->GetImage(), sw, sx, sy), sw, dx, dy, w, h,
        [&](Rgba* to, Rgba const* from, int n) { MoveRow(to, from, n, opacity, blend); });
}

Rgba* Render::ClearedScratchLayer(int width, int height)
{
    // Without the bottom layer a pushed layer could never be popped again.
    if (m_layers.empty() || width < 1 || height < 1 || !IsBitmapSizeValid(width, height))
        return nullptr;
    size_t const depth = m_layers.size();
    if (m_scratchLayers.size() <= depth)
        m_scratchLayers.resize(depth + 1);
    std::vector<Rgba>& pixels = m_scratchLayers[depth];
    size_t const count = size_t(width) * size_t(height);
    if (pixels.size() < count)
        pixels.resize(count);
    std::fill_n(pixels.data(), count, Rgba());
    return pixels.data();
}

void Render::BlitFaded(RenderingLayer const& layer, int opacity)
{
    RenderingLayer const* top = TopLayer();
    if (!top || !layer.pixels || layer.width < 1 || layer.height < 1 || opacity < 1)
        return;
    ToLayer(m_dirty, *top, layer.pixels, layer.width, layer.x, layer.y, layer.width, layer.height,
        [&](Rgba* to, Rgba const* from, int n) { BlendSpan(to, from, n, opacity, AlphaScale::Divide); });
}

void Render::Blit(Bitmap const* source, int dx, int dy, int sx, int sy, int w, int h, int opacity)
{
    BitmapToLayer(source, dx, dy, sx, sy, w, h, opacity, Transfer::Blend);
}

void Render::Blit(Bitmap const* source, int dx, int dy, int opacity)
{
    if (source)
        Blit(source, dx, dy, 0, 0, source->GetWidth(), source->GetHeight(), opacity);
}

void Render::BlitForced(Bitmap const* source, int dx, int dy, int sx, int sy, int w, int h)
{
    BitmapToLayer(source, dx, dy, sx, sy, w, h, 255, Transfer::Block);
}

namespace {

// The clip's rectangle (sx, sy, w, h) cut to the clip and moved into its source.
bool ToSourceRect(BitmapClip const* clip, int& sx, int& sy, int& w, int& h)
{
    if (!clip || !clip->GetSource())
        return false;
    auto const area = render::Rectangle<int>(sx, sy, w, h).Intersect({ 0, 0, clip->GetWidth(), clip->GetHeight() });
    if (area.IsEmpty())
        return false;
    int64_t const x = int64_t(clip->GetX()) + area.x;
    int64_t const y = int64_t(clip->GetY()) + area.y;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return false;
    sx = int(x);
    sy = int(y);
    w = area.width;
    h = area.height;
    return true;
}

} // namespace

void Render::Copy(BitmapClip const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h)
{
    if (ToSourceRect(source, sx, sy, w, h))
        Copy(source->GetSource(), target, dx, dy, sx, sy, w, h);
}

void Render::Copy(BitmapClip const* source, Bitmap* target, int dx, int dy)
{
    if (source)
        Copy(source, target, dx, dy, 0, 0, source->GetWidth(), source->GetHeight());
}

void Render::Blit(BitmapClip const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h, int opacity)
{
    if (ToSourceRect(source, sx, sy, w, h))
        Blit(source->GetSource(), target, dx, dy, sx, sy, w, h, opacity);
}

void Render::Blit(BitmapClip const* source, Bitmap* target, int dx, int dy, int opacity)
{
    if (source)
        Blit(source, target, dx, dy, 0, 0, source->GetWidth(), source->GetHeight(), opacity);
}

void Render::CopyForced(BitmapClip const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h)
{
    if (ToSourceRect(source, sx, sy, w, h))
        CopyForced(source->GetSource(), target, dx, dy, sx, sy, w, h);
}

void Render::Copy(BitmapClip const* source, int dx, int dy, int sx, int sy, int w, int h)
{
    if (ToSourceRect(source, sx, sy, w, h))
        Copy(source->GetSource(), dx, dy, sx, sy, w, h);
}

void Render::Copy(BitmapClip const* source, int dx, int dy)
{
    if (source)
        Copy(source, dx, dy, 0, 0, source->GetWidth(), source->GetHeight());
}

void Render::Blit(BitmapClip const* source, int dx, int dy, int sx, int sy, int w, int h, int opacity)
{
    if (ToSourceRect(source, sx, sy, w, h))
        Blit(source->GetSource(), dx, dy, sx, sy, w, h, opacity);
}

void Render::Blit(BitmapClip const* source, int dx, int dy, int opacity)
{
    if (source)
        Blit(source, dx, dy, 0, 0, source->GetWidth(), source->GetHeight(), opacity);
}

void Render::BlendRect(RenderingLayer const& layer, render::Rectangle<int> const& rect, Rgba const& colour)
{
    if (rect.IsEmpty())
        return;
    auto const fill = [&](render::Rectangle<int> const& area) {
        Rgba* to = At(layer.pixels, layer.width, area.x - layer.x, area.y - layer.y);
        for (int row = 0; row < area.height; ++row, to += layer.width)
            BlendFill(to, area.width, colour);
    };
    // Outside the draw pass nothing else of the frame is drawn: a host's own
    // fill lands whole, dirty or not.
    if (!m_inDrawPass) {
        fill(rect);
        return;
    }
    // In the pass only inside the dirty area, as the blits: a fill that reached
    // past it covered in the back buffer what the blits of the same pass left
    // out there (a window's texts and pictures), so the back buffer lost them
    // while the screen, flipped only where dirty, still showed them.
    int count = 0;
    auto const& rects = m_dirty.Intersection(rect, count);
    for (int i = 0; i < count; ++i)
        fill(rects[size_t(i)]);
}

void Render::FillRect(int x, int y, int w, int h, Rgba const& colour)
{
    RenderingLayer const* layer = TopLayer();
    if (!layer)
        return;
    BlendRect(*layer, render::Rectangle<int>(x, y, w, h).Intersect({ layer->x, layer->y, layer->width, layer->height }), colour);
}

void Render::FrameRect(int x, int y, int w, int h, Rgba const& colour, int thickness)
{
    RenderingLayer const* layer = TopLayer();
    if (!layer || thickness < 1 || colour.a == 0)
        return;
    if (thickness > w / 2 || thickness > h / 2) {
        FillRect(x, y, w, h, colour);
        return;
    }
    auto const area = render::Rectangle<int>(x, y, w, h).Intersect({ layer->x, layer->y, layer->width, layer->height });
    if (area.IsEmpty())
        return;
    // The edges are cut by the layer's rectangle, so a frame reaching past the
    // layer is drawn along the cut; each edge is also cut to the area so that
    // a cut area thinner than the frame never reaches outside it.
    BlendRect(*layer, render::Rectangle<int>(area.x, area.y, area.width, thickness).Intersect(area), colour);
    if (area.height > thickness) {
        int const bottom = std::max(area.y + area.height - thickness, area.y + thickness);
        BlendRect(*layer, render::Rectangle<int>(area.x, bottom, area.width, area.y + area.height - bottom), colour);
    }
    int const inner = area.height - 2 * thickness;
    if (inner > 0) {
        BlendRect(*layer, render::Rectangle<int>(area.x, area.y + thickness, thickness, inner).Intersect(area), colour);
        int const right = std::max(area.x + area.width - thickness, area.x + thickness);
        BlendRect(*layer, render::Rectangle<int>(right, area.y + thickness, area.x + area.width - right, inner), colour);
    }
}

void Render::CopyTiled(BitmapClip const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h)
{
    if (!source || !target || w < 1 || h < 1)
        return;
    int const cw = source->GetWidth();
    int const ch = source->GetHeight();
    if (cw < 1 || ch < 1)
        return;
    int const nx = w / cw;
    int const ny = h / ch;
    int const rx = w % cw;
    int const ry = h % ch;
    // Tiles wholly outside the target are skipped: a large area over a small
    // target costs no more than the target.
    auto const visible = [&](int64_t x, int64_t y, int64_t tw, int64_t th) {
        return x < target->GetWidth() && y < target->GetHeight() && x + tw > 0 && y + th > 0 && x <= INT32_MAX && y <= INT32_MAX;
    };
    for (int j = 0; j < ny; ++j) {
        int64_t const y = int64_t(dy) + int64_t(j) * ch;
        for (int i = 0; i < nx; ++i) {
            int64_t const x = int64_t(dx) + int64_t(i) * cw;
            if (visible(x, y, cw, ch))
                Copy(source, target, int(x), int(y), sx, sy, cw, ch);
        }
        if (rx >= 1 && visible(int64_t(dx) + int64_t(nx) * cw, y, rx, ch))
            Copy(source, target, int(int64_t(dx) + int64_t(nx) * cw), int(y), sx, sy, rx, ch);
    }
    int64_t const lastY = int64_t(dy) + int64_t(ny) * ch;
    if (ry >= 1) {
        for (int i = 0; i < nx; ++i) {
            int64_t const x = int64_t(dx) + int64_t(i) * cw;
            if (visible(x, lastY, cw, ry))
                Copy(source, target, int(x), int(lastY), sx, sy, cw, ry);
        }
        if (rx >= 1 && visible(int64_t(dx) + int64_t(nx) * cw, lastY, rx, ry))
            Copy(source, target, int(int64_t(dx) + int64_t(nx) * cw), int(lastY), sx, sy, rx, ry);
    }
}

void Render::VerticalFlip(BitmapClip const* source, Bitmap* target)
{
    if (!source || !target || !source->GetSource())
        return;
    int const width = target->GetWidth();
    int const height = target->GetHeight();
    if (width == 0 || height == 0 || width != source->GetWidth() || height != source->GetHeight())
        return;
    Bitmap const* from = source->GetSource();
    // Rows of the clip's width from the source's first pixel: never more than
    // the source holds.
    if (int64_t(width) * height > int64_t(from->GetWidth()) * from->GetHeight())
        return;
    for (int row = 0; row < height; ++row)
        std::memcpy(At(target->GetImage(), width, 0, height - 1 - row), from->GetImage() + size_t(row) * size_t(width),
            size_t(width) * sizeof(Rgba));
}
