/*
 * Shows one frame of a sprite sheet on a canvas. Create makes the canvas, hands it the whole sheet
 * and lists the top left corner of each frame; SetCurrentFrame then moves the canvas's clip to one
 * of these corners and repaints.
 */
#include "common/widgets/controlsprite.h"

#include "groundwork/gui/guivocabulary.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/log/log.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/value/rect.h"

static ox::log::Log const log("common.controlsprite");

CControlSprite::~CControlSprite()
{
    if (CWindowBase* window = GetParentWindow())
        window->RemoveCntrl(this);
}

int32_t CControlSprite::Create(
    Bitmap* bitmap, TPoint const* frames, int32_t w, int32_t h, int32_t x, int32_t y, int32_t, int32_t, int32_t)
{
    // The frame count divides by the width.
    if (w < 1 || h < 1)
        return log.Error("CControlSprite::Create: A frame of %d x %d pixels", w, h);
    if (!Canvas::Create(x, y, w, h))
        return 0;
    SetBitmap(bitmap);
    m_frames.clear();
    if (frames) {
        for (TPoint const* frame = frames; frame->x != -1 && frame->y != -1; ++frame)
            m_frames.push_back(*frame);
    } else if (bitmap) {
        // Only whole frames count: a sheet 130 wide with frames of 32 gives 4, at x 0, 32, 64 and
        // 96.
        for (int32_t i = 0; i < bitmap->GetWidth() / w; ++i)
            m_frames.push_back({ i * w, 0 });
    }
    return 1;
}

void CControlSprite::SetCurrentFrame(int32_t frame)
{
    // This also covers a sprite without frames, where no index is valid.
    if (frame < 0 || static_cast<size_t>(frame) >= m_frames.size())
        return;
    CRect clip;
    clip.SetXYWH(m_frames[size_t(frame)].x, m_frames[size_t(frame)].y, GetWidth() + 1, GetHeight() + 1);
    SetBkgClip(&clip);
    Invalidate();
}

void CControlSprite::Show() { SetState(XGUI_RELEASED); }

void CControlSprite::Hide() { SetState(XGUI_HIDDEN); }

void CControlSprite::SetPosition(int32_t x, int32_t y) { SetPos(x, y); }
