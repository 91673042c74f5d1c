#pragma once

#include "groundwork/gui/msgsys.h"
#include "groundwork/gui/winmsg.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/clipregion.h"
#include "groundwork/render/rectangle.h"
#include "groundwork/render/rgb.h"
#include "groundwork/render/rgba.h"
#include "groundwork/render/screenstate.h"
#include "platform/window/window.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {
struct SurfaceView;
}

// A position on the screen.
struct POINT {
    int32_t x;
    int32_t y;
};

// The software renderer: a 32-bit back buffer into which every screen is
// composed, a dirty region of what changed, the drawing operations, and the
// main window's surface to which each frame's dirty rectangles are copied.
// Main thread only. One per process (Instance).
class Render : private CWinMsg, private CMsgSys {
public:
    // A pixel buffer that screen drawing goes into while it is on top: its
    // pixels cover the screen rectangle (x, y, width, height), rows of width
    // pixels. The buffer is not owned and must outlive its place on the stack.
    struct RenderingLayer {
        Rgba* pixels { nullptr };
        int x { 0 };
        int y { 0 };
        int width { 0 };
        int height { 0 };
    };

    static Render& Instance();

    Render(Render const&) = delete;
    Render& operator=(Render const&) = delete;
    virtual ~Render();

    // Fills the frame's renderer and screen-base entries (before the GUI
    // starts) and clears them again.
    static void JoinFrame();
    static void LeaveFrame();

    // Binds the renderer to the main window: the back buffer at that size (or
    // 800 x 664, or 800 x 600, when the screen is smaller), the window sized,
    // styled and centred by the screen state. false when the window has no
    // surface or the screen is below 800 x 600.
    bool Init(platform::WindowHandle window, int width, int height);
    // Once per frame: when something is dirty, the draw pass (internal
    // message 2) and the copy of the dirty rectangles to the window.
    void Flip();

    // The back buffer, both regions and the bottom rendering layer at that
    // size, cleared to opaque black. Without a window the renderer draws into
    // memory only. false for a size below 1 or too large.
    bool CreateBackBuffer(int width, int height);
    // Undoes Init: registrations, full screen, the bitmap cache, the layers
    // and the buffers.
    void Exit();

    // Dirty region.
    void InvalidateArea(render::Rectangle<int> const& rect);
    void InvalidateArea(int x, int y, int width, int height) { InvalidateArea({ x, y, width, height }); }
    void InvalidateScreen();
    [[nodiscard]] bool IsInvalidated() const { return !m_dirty.IsEmpty(); }
    ClipRegion& GetClipRegion() { return m_dirty; }
    void AddExcludeArea(render::Rectangle<int> const& rect) { m_exclude.Union(rect); }
    void ClearExcludeArea() { m_exclude.Clear(); }
    ClipRegion& GetExcludeRegion() { return m_exclude; }

    // Always true; turning flipping on invalidates the whole screen.
    bool EnableFlipScreen(bool enable);
    [[nodiscard]] bool IsFlipEnabled() const { return m_flipEnabled; }

    void Activate();
    void DeActivate();
    [[nodiscard]] bool IsApplicationActive() const { return m_active; }
    // Always true; the third flag is maximize.
    bool SetScreenWindowProperties(bool titleBar, bool frame, bool maximize);
    bool FullScreen(bool on);
    [[nodiscard]] bool IsFullScreen() const { return m_screenState.IsFullScreen(); }
    void SetMaximized(bool maximized);
    [[nodiscard]] bool IsMaximized() const;
    [[nodiscard]] POINT GetScreenOffset() const;
    // An opaque handle of the window drawn into (null before Init).
    [[nodiscard]] void* GetWindowDC() const { return m_window; }
    [[nodiscard]] CScreenState& GetScreenState() { return m_screenState; }
    // Validates the exclude region in the window.
    void HandleValidating();

    int32_t WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    void SetActiveScreenSize(int width, int height);
    [[nodiscard]] int GetActiveWidth() const { return m_activeWidth; }
    [[nodiscard]] int GetActiveHeight() const { return m_activeHeight; }
    [[nodiscard]] int GetWidthOld() const { return m_width; }
    [[nodiscard]] int GetHeightOld() const { return m_height; }
    // The back buffer (null before CreateBackBuffer), rows of GetWidthOld pixels.
    [[nodiscard]] Rgba* GetBackBuffer() { return m_backBuffer.get(); }

    // Every back-buffer pixel the colour, opaque; then the whole screen is dirty.
    void ClearScreen(Rgb& colour);
    // Writes the back buffer as a PNG file when the name ends in ".png" (any
    // case), else as a top-down 32-bit BMP file.
    bool CaptureScreen(std::string const& fileName);

    // false (nothing pushed) for a null buffer or an extent below 1.
    bool PushRenderingLayer(RenderingLayer const& layer);
    bool PushRenderingLayer(Rgba* pixels, int x, int y, int width, int height)
    {
        return PushRenderingLayer(RenderingLayer { pixels, x, y, width, height });
    }
    // false when only the bottom layer is left.
    bool PopRenderingLayer();
    [[nodiscard]] size_t GetLayerCount() const { return m_layers.size(); }
    // A cleared buffer of width x height pixels for a layer about to be pushed
    // on the current ones. The renderer keeps one per layer count and reuses it
    // from frame to frame, so that a translucent window neither allocates nor
    // walks a buffer of its own each frame. Valid until the next call at the
    // same layer count or Exit; null before CreateBackBuffer, for an extent
    // below 1 or for a size too large for a bitmap.
    [[nodiscard]] Rgba* ClearedScratchLayer(int width, int height);
    // Blends a layer that is no longer on the stack onto the top layer at the
    // layer's place, clipped to the dirty region, each alpha first scaled to
    // alpha * opacity / 255 (truncated): the pixels of Bitmap::ApplyOpacity
    // followed by a Blit with opacity 255, in one pass, the layer left as it is.
    void BlitFaded(RenderingLayer const& layer, int opacity);

    // Bitmap to bitmap, clipped to the target: pixels replaced, blended, or
    // moved with block copies. The source rectangle must lie inside the source.
    void Copy(Bitmap const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h);
    void Copy(Bitmap const* source, Bitmap* target, int dx, int dy);
    void Blit(Bitmap const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h, int opacity);
    void Blit(Bitmap const* source, Bitmap* target, int dx, int dy, int opacity);
    void CopyForced(Bitmap const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h);

    // Onto the screen, clipped to the dirty region: Copy into the back buffer
    // (only while flipping is enabled), Blit and BlitForced into the top layer.
    // A source rectangle reaching outside the source is cut to it.
    void Copy(Bitmap const* source, int dx, int dy, int sx, int sy, int w, int h);
    void Copy(Bitmap const* source, int dx, int dy);
    void Blit(Bitmap const* source, int dx, int dy, int sx, int sy, int w, int h, int opacity);
    void Blit(Bitmap const* source, int dx, int dy, int opacity);
    void BlitForced(Bitmap const* source, int dx, int dy, int sx, int sy, int w, int h);

    // The clip forms: (sx, sy, w, h) is relative to the clip and first cut to it.
    void Copy(BitmapClip const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h);
    void Copy(BitmapClip const* source, Bitmap* target, int dx, int dy);
    void Blit(BitmapClip const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h, int opacity);
    void Blit(BitmapClip const* source, Bitmap* target, int dx, int dy, int opacity);
    void CopyForced(BitmapClip const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h);
    void Copy(BitmapClip const* source, int dx, int dy, int sx, int sy, int w, int h);
    void Copy(BitmapClip const* source, int dx, int dy);
    void Blit(BitmapClip const* source, int dx, int dy, int sx, int sy, int w, int h, int opacity);
    void Blit(BitmapClip const* source, int dx, int dy, int opacity);

    // Blends a colour into the top layer. Inside the draw pass only the
    // dirty region is touched, as with the blits; outside it (a host drawing
    // on its own) the whole rectangle is.
    void FillRect(int x, int y, int w, int h, Rgba const& colour);
    // A frame of that thickness inside the rectangle, cut by the top layer;
    // kept to the dirty region as FillRect is.
    void FrameRect(int x, int y, int w, int h, Rgba const& colour, int thickness);
    // True while Flip's draw pass runs.
    [[nodiscard]] bool IsInDrawPass() const { return m_inDrawPass; }

    // Fills (dx, dy, w, h) of the target with copies of the clip's (sx, sy) corner.
    void CopyTiled(BitmapClip const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h);
    // The clip's source upside down into a target of the clip's size.
    void VerticalFlip(BitmapClip const* source, Bitmap* target);

    // The bits per pixel of the window's surface (32 before there is one).
    [[nodiscard]] static int ScreenColorDepth();

protected:
    Render();

private:
    bool InitFrontBuffer();
    // Converts a back-buffer rectangle into the surface at the screen offset.
    void ToSurface(platform::SurfaceView const& surface, render::Rectangle<int> const& rect);
    void Paint();

    // The layer that screen drawing goes into, or null before CreateBackBuffer.
    RenderingLayer const* TopLayer() const { return m_layers.empty() ? nullptr : &m_layers.back(); }
    enum class Transfer { Copy, Blend, Block };
    void BitmapToBitmap(Bitmap const* source, Bitmap* target, int dx, int dy, int sx, int sy, int w, int h, int opacity, Transfer transfer);
    void BitmapToLayer(Bitmap const* source, int dx, int dy, int sx, int sy, int w, int h, int opacity, Transfer transfer);
    void BlendRect(RenderingLayer const& layer, render::Rectangle<int> const& rect, Rgba const& colour);

    static inline int s_surfaceDepth { 32 };

    platform::WindowHandle m_window { nullptr };
    int m_bitsPerPixel { 32 };
    bool m_flipping { false };
    bool m_inDrawPass { false };
    CScreenState m_screenState;
    std::unique_ptr<Rgba[]> m_backBuffer;
    int m_width { 0 };
    int m_height { 0 };
    int m_activeWidth { 0 };
    int m_activeHeight { 0 };
    bool m_flipEnabled { true };
    bool m_active { true };
    ClipRegion m_dirty;
    ClipRegion m_exclude;
    std::deque<RenderingLayer> m_layers;
    std::vector<std::vector<Rgba>> m_scratchLayers;
};
