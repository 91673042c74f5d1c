// Drives the drawing operations and the polygon rasteriser with rectangles,
// layers, polygons and texture coordinates taken from the input.
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/render/screenbase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Reads the input as a small drawing program: two bitmaps are set up, then each round takes an
// operation number and its arguments and calls Render or CScreenBase. Input hands out bytes in
// order and returns 0 once they run out, so an operation cut short still gets all its arguments
// and the loop ends. Render and BitmapManager are shared between calls, so layers, clips and the
// clip region are undone before returning.
class Input {
public:
    Input(uint8_t const* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Mostly small values around the bitmaps, now and then extreme ones.
    int32_t Coordinate()
    {
        // Kinds 0 to 7, 8 of 256, take four bytes with the highest first and can reach the limits
        // of int32_t: 0x80, 0, 0, 0 is the smallest value. The shift is done unsigned to avoid
        // signed overflow.
        uint8_t const kind = Byte();
        if (kind < 8) {
            int32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value = int32_t(uint32_t(value) << 8 | Byte());
            return value;
        }
        // The remainder keeps the sign, so results lie between -299 and 299: 1000 becomes 100 and
        // -1000 becomes -100.
        return int32_t(int16_t(uint16_t(Byte()) << 8 | Byte())) % 300;
    }

private:
    uint8_t const* m_data;
    size_t m_size;
    size_t m_at { 0 };
};

// Lets unique_ptr give a bitmap back to the manager that created it instead of deleting it.
struct Deleter {
    void operator()(Bitmap* bitmap) const { BitmapManager::Instance().Destroy(bitmap); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Input in(data, size);
    auto& render = Render::Instance();
    auto& manager = BitmapManager::Instance();
    // The back buffer stays for later inputs, so it is created only when there is none.
    if (!render.GetBackBuffer())
        render.CreateBackBuffer(96, 64);
    // This bitmap is at least 1 x 1, whereas b below may be asked for with a width or height of 0.
    std::unique_ptr<Bitmap, Deleter> a(manager.Create(1 + in.Byte() % 64, 1 + in.Byte() % 64));
    std::unique_ptr<Bitmap, Deleter> b(manager.Create(in.Byte() % 64, in.Byte() % 64));
    for (int i = 0; i < a->GetWidth() * a->GetHeight(); ++i)
        a->GetImage()[i] = Rgba(in.Byte(), uint8_t(i), uint8_t(i * 3), in.Byte());
    // Render draws into this memory while a layer is pushed, so it must outlive all pushed layers.
    std::vector<Rgba> layer(32 * 32);
    int pushed = 0;
    CScreenBase screen;
    screen.SetTexture(in.Byte() & 1 ? a.get() : b.get());
    while (!in.Empty()) {
        uint8_t const op = in.Byte() % 16;
        // Braces evaluate from left to right, so the values follow input order. They are read
        // before the switch, even for operations that use few of them.
        int32_t const c[8] = { in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate(),
            in.Coordinate(), in.Coordinate(), in.Coordinate() };
        int const opacity = in.Byte();
        Rgba const colour(in.Byte(), in.Byte(), in.Byte(), in.Byte());
        // Made afresh in each round and destroyed at its end, while the bitmap it refers to is
        // still alive.
        BitmapClip* clip = manager.CreateClip(a.get(), { c[4], c[5], c[6], c[7] });
        switch (op) {
        case 0:
            render.Copy(a.get(), b.get(), c[0], c[1], c[2], c[3], c[4], c[5]);
            break;
        case 1:
            render.Blit(a.get(), b.get(), c[0], c[1], c[2], c[3], c[4], c[5], opacity);
            break;
        case 2:
            // Source and target are the same bitmap, so the two areas may overlap.
            render.CopyForced(a.get(), a.get(), c[0], c[1], c[2], c[3], c[4], c[5]);
            break;
        case 3:
            render.InvalidateArea(c[0], c[1], c[2], c[3]);
            render.Copy(a.get(), c[4], c[5], c[6], c[7], c[2], c[3]);
            break;
        case 4:
            render.Blit(a.get(), c[0], c[1], c[2], c[3], c[4], c[5], opacity);
            // Width and height, and likewise the last two coordinates, change places for the
            // second call.
            render.BlitForced(a.get(), c[0], c[1], c[3], c[2], c[5], c[4]);
            break;
        case 5:
            render.FillRect(c[0], c[1], c[2], c[3], colour);
            render.FrameRect(c[4], c[5], c[6], c[7], colour, c[0] % 40);
            break;
        case 6:
            render.CopyTiled(clip, b.get(), c[0], c[1], c[2], c[3], c[6] % 2000, c[7] % 2000);
            render.VerticalFlip(clip, b.get());
            break;
        case 7:
            render.Blit(clip, b.get(), c[0], c[1], c[2], c[3], c[4], c[5], opacity);
            render.Copy(clip, c[0], c[1], c[2], c[3], c[6], c[7]);
            break;
        case 8:
            // Both sides come out as 1 to 32, so the layer fits its 32 x 32 pixels. Only
            // successful pushes are counted.
            if (render.PushRenderingLayer(layer.data(), c[0], c[1], 1 + opacity % 32, 1 + colour.a % 32))
                ++pushed;
            break;
        case 9:
            if (render.PopRenderingLayer())
                --pushed;
            break;
        case 10:
            screen.SetTextureCoords(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
            break;
        case 11:
        case 12: {
            int32_t const p[8] = { in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate(),
                in.Coordinate(), in.Coordinate(), in.Coordinate() };
            screen.SetPolygon(p[0], p[1], 0.f, p[2], p[3], 0.f, p[4], p[5], 0.f, p[6], p[7], 0.f);
            // Operations 11 and 12 differ only in this flag.
            screen.SetPolygonMode(0, op == 12);
            CRect bounds;
            CRect* out = &bounds;
            screen.DrawPolygonBitmap(b.get(), out);
            break;
        }
        case 13: {
            CRect box(c[0], c[1], c[2], c[3]);
            CRect drawn;
            CRect* none = nullptr;
            // The corners form an upright rectangle from two opposite points, possibly mirrored or
            // empty.
            screen.SetPolygon(c[4], c[5], 0.f, c[6], c[5], 0.f, c[6], c[7], 0.f, c[4], c[7], 0.f);
            screen.SetPolygonMode(0, opacity & 1);
            screen.DrawPolygonSoftware(reinterpret_cast<unsigned char*>(render.GetBackBuffer()), &box,
                render.GetWidthOld() * 4, render.GetHeightOld(), 4, &drawn, none);
            break;
        }
        case 14:
            screen.IsPointInsidePolygon(c[0], c[1]);
            // The bounding box is handed over to the caller, which has to delete it.
            delete screen.GetPolygonBoundingBox();
            break;
        default:
            render.GetClipRegion().Exclude({ c[0], c[1], c[2], c[3] });
            render.GetClipRegion().Xor({ c[4], c[5], c[6], c[7] });
            break;
        }
        manager.DestroyClip(clip);
    }
    // Layers still pushed point into the local vector, so they have to go before it is freed.
    while (pushed-- > 0)
        render.PopRenderingLayer();
    // The region belongs to the shared Render; areas left in it would change how the next input
    // draws.
    render.GetClipRegion().Clear();
    return 0;
}
