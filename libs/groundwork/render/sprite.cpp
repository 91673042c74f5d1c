/*
 * Animates a sprite sheet: each matching timer tick blits the current frame into the sprite's own
 * bitmap, invalidates the canvas that shows it, and lets Step choose the frame for the next tick.
 * Create prepares the frame list, bitmap, canvas and timer, and may be called again because it
 * releases the earlier set first. The status decides whether Step runs, and the flags decide how
 * it moves.
 */
#include "groundwork/render/sprite.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"

#include <algorithm>

CSprite::~CSprite()
{
    // Timers go first, so that no tick draws into the bitmap that Free destroys.
    RemoveAllTimers();
    Free();
}

int32_t CSprite::Create(CDialog* dialog, Bitmap* sheet, TPoint const* frames, int32_t width, int32_t height, int32_t x,
    int32_t y, int32_t flags, int32_t delay, int32_t extra)
{
    if (!sheet)
        return 0;
    RemoveAllTimers();
    Free();
    if (width < 1)
        width = sheet->GetWidth();
    if (height < 1)
        height = sheet->GetHeight();
    m_sheet = sheet;
    m_width = m_blitWidth = width;
    m_height = m_blitHeight = height;
    m_x = x;
    m_y = y;
    // Bit 128 lies above the play mode bits, so it does not affect Step.
    m_flags = flags | 128;
    m_extra = extra;
    m_delay = delay;
    m_status = 1;
    m_current = 0;
    AddTimer(uint32_t(delay), false, false);
    if (!frames) {
        for (int32_t i = 0; i < sheet->GetWidth() / width; ++i)
            m_frames.push_back({ i * width, 0 });
    } else {
        // No length is passed, so the array has to contain the ending point.
        for (TPoint const* point = frames; point->x != -1 && point->y != -1; ++point)
            m_frames.push_back(*point);
    }
    m_canvas.Create(x, y, width, height);
    m_frame = BitmapManager::Instance().Create(width, height);
    m_canvas.SetBitmap(m_frame);
    if (dialog)
        dialog->AddCntrl(&m_canvas, XWIN_ZORDERLAST);
    return 1;
}

void CSprite::Free()
{
    // Asked of the canvas: a dialog that went first let it go, and one it
    // was moved to lists it now.
    if (CWindowBase* window = m_canvas.GetParentWindow())
        window->RemoveCntrl(&m_canvas);
    // The canvas lets go of the bitmap before it is destroyed.
    m_canvas.SetBitmap(nullptr);
    BitmapManager::Instance().Destroy(m_frame);
    m_frames.clear();
}

void CSprite::TimerHandler(uint32_t interval, uint32_t, bool)
{
    if (m_delay < 1 || interval != uint32_t(m_delay))
        return;
    auto const count = static_cast<int32_t>(m_frames.size());
    if (m_current > count)
        return;
    // An empty frame list draws nothing, and Step then keeps the index at 0.
    if (m_current < count && m_sheet && m_frame) {
        TPoint const& at = m_frames[size_t(m_current)];
        Render::Instance().Blit(m_sheet, m_frame, 0, 0, at.x, at.y, m_blitWidth, m_blitHeight, 255);
        m_canvas.Invalidate();
    }
    // Stepping after drawing lets frame 0 show on the first tick. A stopped sprite still redraws
    // its current frame, which is how mode 4 shows frame 0 after stopping.
    if (m_status != 0)
        Step();
}

// With three frames, mode 8 shows 0, 1, 2, 1, 0, 1 and so on, and mode 16 stops at the second 0.
// The turn goes straight to the neighbouring frame, so an end frame is not shown twice. A mode
// with no bit or several bits set matches no case and holds the frame.
void CSprite::Step()
{
    int32_t const last = static_cast<int32_t>(m_frames.size()) - 1;
    int32_t const mode = m_flags & 63;
    switch (mode) {
    case 1:
        m_current = m_current >= last ? 0 : m_current + 1;
        break;
    case 2:
        if (m_current >= last)
            m_status = 0;
        else
            ++m_current;
        break;
    case 4:
        if (m_current >= last) {
            m_status = 0;
            m_current = 0;
        } else {
            ++m_current;
        }
        break;
    case 8:
    case 16:
        // Never past either end: one frame stays on frame 0.
        if (m_status == 1) {
            if (m_current >= last) {
                m_status = 2;
                m_current = std::max(last - 1, 0);
            } else {
                ++m_current;
            }
        } else if (m_current <= 0) {
            if (mode == 16) {
                m_status = 0;
            } else {
                m_status = 1;
                m_current = std::min(1, std::max(last, 0));
            }
        } else {
            --m_current;
        }
        break;
    default:
        break;
    }
}

void CSprite::SetAnimationStatus(int32_t status)
{
    if (status >= 0 && status <= 2)
        m_status = status;
}

void CSprite::SetCurrentFrame(int32_t frame)
{
    if (frame >= 0 && frame < static_cast<int32_t>(m_frames.size()))
        m_current = frame;
}

void CSprite::SetFrameDelay(int32_t delay)
{
    if (delay <= 0)
        return;
    // The old delay names the timer to remove, so this comes before m_delay changes.
    if (m_delay > 0)
        RemoveTimer(uint32_t(m_delay));
    m_delay = delay;
    AddTimer(uint32_t(delay), false, false);
}

void CSprite::SetPosition(int32_t x, int32_t y)
{
    m_x = x;
    m_y = y;
    m_canvas.SetPos(x, y);
}

void CSprite::SetRelativePosition(int32_t dx, int32_t dy) { SetPosition(m_x + dx, m_y + dy); }

// The frame bitmap, m_width and m_height keep the size given to Create.
void CSprite::SetSize(int32_t width, int32_t height)
{
    m_blitWidth = width;
    m_blitHeight = height;
    m_canvas.SetSize(width, height);
}

void CSprite::SetBaseFlag(int32_t flags)
{
    // Bits are only added: mode 2 on top of mode 1 gives 3, which Step does not play, so clear the
    // old mode first.
    m_flags |= flags;
    m_canvas.Invalidate();
}

void CSprite::ClearBaseFlag(int32_t flags)
{
    m_flags &= ~flags;
    m_canvas.Invalidate();
}
