/*
 * Plays a sprite sheet on a static control by moving the control's clip rectangle from frame to
 * frame. Create reads the resource item, works out each frame's corner in the sheet and adds the
 * control to the dialog; until it succeeds there is no control and the other calls have nothing to
 * show. Start sets the first frame and the timer, and each tick moves the control, draws the
 * current frame and then picks the next one. A run that ends by itself stops, hides the control if
 * it is not to stay, and calls back, in that order.
 */
#include "common/widgets/animationcontrol.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/gui/static.h"
#include "groundwork/log/log.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/xstring.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

static ox::log::Log const log("common.animationcontrol");

// Sizes, steps and positions come from resource files: their sums and
// products are taken in 64 bits and held to the 32-bit range.
static int32_t Clamped(int64_t value)
{
    // Clamping comes before the cast: 2147483647 + 1 stays 2147483647 instead of turning negative.
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

CAnimationControl::~CAnimationControl() { Destroy(); }

int CAnimationControl::Create(CResData* res, char const* name, CDialog* dialog, int stayVisible,
    AnimationCallback callback, void* user, int inDataChunk)
{
    if (!res || !name || !dialog)
        return log.Error("CAnimationControl::Create(): Unable to get animation.");
    // Lets Create be called again: the old control leaves its window and the frame list starts
    // empty. Bad arguments return earlier and leave the old animation alone.
    Destroy();
    m_name = name;
    m_callback = callback;
    m_user = user;
    m_stayVisible = stayVisible;
    if (inDataChunk && !res->EnterDataChunk())
        return log.Error("CAnimationControl::Create(): Unable to enter data chunk.");
    res->FirstItem();
    uint32_t values[9] {};
    bool found = res->FindItem(name) != 0 && res->GetString(0) && std::strlen(res->GetString(0)) <= 260;
    for (int32_t i = 0; found && i < 9; ++i)
        found = res->GetULong(i + 1, &values[i]) != 0;
    std::string const bitmapName = found ? res->GetString(0) : "";
    std::string const front = found && res->GetString(10) ? res->GetString(10) : "";
    // Comes before the check of found, so that a failed lookup leaves the chunk too. The texts
    // were copied above and no longer depend on the current item.
    if (inDataChunk && !res->ExitDataChunk())
        return log.Error("CAnimationControl::Create(): Unable to exit data chunk.");
    if (!found)
        return log.Error("CAnimationControl::Create(): Unable to get animation.");
    // Read as unsigned, so 4294967295 becomes -1 here; a negative step moves the control left or
    // up.
    m_startX = int32_t(values[0]);
    m_startY = int32_t(values[1]);
    m_frameWidth = int32_t(values[2]);
    m_frameHeight = int32_t(values[3]);
    m_frameCount = int32_t(values[4]);
    m_frameDelay = values[5];
    m_stepX = int32_t(values[6]);
    m_stepY = int32_t(values[7]);
    // The frame width divides the bitmap into columns; a count past what a
    // document can mean would only allocate.
    if (m_frameWidth < 1 || m_frameHeight < 1 || m_frameCount < 1 || m_frameCount > 65536) {
        log.Error("CAnimationControl::Create(): Frames of %d x %d pixels, %d of them, in \"%s\"", m_frameWidth,
            m_frameHeight, m_frameCount, name);
        // With a count of 0, StopAndShowFrame turns down every frame.
        m_frameCount = 0;
        return 0;
    }
    m_source = res->GetBm(bitmapName.c_str());
    if (!m_source) {
        m_frameCount = 0;
        return log.Error("CAnimationControl::Create(): Unable to get source bitmap.");
    }
    int32_t const columns = m_source->GetWidth() / m_frameWidth;
    // The loop below divides by columns. With frames of 40 x 40 on a bitmap 120 wide there are 3
    // columns, and frame 4 starts at (40, 40).
    if (columns == 0) {
        m_frameCount = 0;
        return log.Error("CAnimationControl::Create(): The bitmap of \"%s\" is narrower than a frame", name);
    }
    for (int32_t i = 0; i < m_frameCount; ++i)
        m_frames.emplace_back(
            Clamped(int64_t(m_frameWidth) * (i % columns)), Clamped(int64_t(m_frameHeight) * (i / columns)));
    // Kept local until it is created, so a failure leaves m_control null, which the other methods
    // test for.
    auto control = std::make_unique<CStatic>();
    if (!control->Create("", m_startX, m_startY, m_frameWidth, m_frameHeight, 4)) {
        m_frames.clear();
        m_frameCount = 0;
        return log.Error("CAnimationControl::Create(): Unable to create Static control for animation");
    }
    m_control = std::move(control);
    dialog->AddCntrl(m_control.get(), XWIN_ZORDERLAST);
    int32_t frontId = 0;
    if (!front.empty() && res->GetResId(front.c_str(), &frontId))
        if (CControlBase* inFront = dialog->GetCtrl(frontId)) {
            // Taking the control out and adding it again puts it behind the animation in the
            // dialog's order, and so in front on screen.
            dialog->RemoveCntrl(inFront);
            dialog->AddCntrl(inFront, XWIN_ZORDERLAST);
        }
    m_control->SetBitmap(m_source, m_source, m_source, m_source);
    if (!m_stayVisible)
        m_control->SetState(XGUI_HIDDEN);
    else
        Draw();
    return 1;
}

int CAnimationControl::Destroy()
{
    RemoveAllTimers();
    m_animating = 0;
    m_frames.clear();
    // Asked of the control: a dialog that went first let it go.
    if (CWindowBase* window = m_control ? m_control->GetParentWindow() : nullptr)
        window->RemoveCntrl(m_control.get());
    m_control.reset();
    return 1;
}

void CAnimationControl::Draw()
{
    if (!m_control || m_frames.empty())
        return;
    // Brings back a control hidden at the end of a run, but not one hidden by Hide, which sets
    // m_hidden.
    if (m_control->GetState() == XGUI_HIDDEN && !m_hidden)
        m_control->SetState(XGUI_RELEASED);
    // Only frames of the sheet are ever shown.
    size_t const frame = std::min(size_t(std::max(m_currentFrame, 0)), m_frames.size() - 1);
    m_frameRect.SetXYWH(m_frames[frame].first, m_frames[frame].second, Clamped(int64_t(m_frameWidth) + 1),
        Clamped(int64_t(m_frameHeight) + 1));
    m_control->SetBkgClip(&m_frameRect);
    m_control->Invalidate();
    // A moving control has left its last place, which must be repainted or the old picture would
    // remain. That place is relative to the parent window, whose position is added.
    if (m_stepX || m_stepY) {
        int32_t x = m_lastX;
        int32_t y = m_lastY;
        if (CWindowBase const* window = m_control->GetParentWindow()) {
            x = Clamped(int64_t(x) + window->GetX());
            y = Clamped(int64_t(y) + window->GetY());
        }
        Render::Instance().InvalidateArea(x, y, m_frameWidth, m_frameHeight);
    }
}

void CAnimationControl::HideUnlessStaying()
{
    if (!m_stayVisible && m_control)
        m_control->SetState(XGUI_HIDDEN);
}

void CAnimationControl::Ended(ANIMSTATE state)
{
    // Callers do this last, so a callback that calls Start does not have its new state
    // overwritten.
    if (m_callback)
        m_callback(m_user, this, state);
}

void CAnimationControl::Start(ANIMSTYLE style, int animate, int32_t frame)
{
    if (!m_control)
        return;
    if (style != 5)
        m_style = style;
    m_backwards = 0;
    RemoveAllTimers();
    // Style 3 has no final picture and so runs even without animate. Nothing is drawn yet: the
    // first frame appears with the first tick, one delay later.
    if (animate || m_style == 3) {
        m_currentFrame = style == 2 ? m_frameCount - 1 : 0;
        if (frame != -1)
            m_currentFrame = frame;
        m_animating = 1;
        AddTimer(m_frameDelay);
        return;
    }
    // The timers are gone: a run that was going has ended with them.
    m_animating = 0;
    // Style 1 finishes on its last frame, the others on frame 0. Unlike after a timed run, the
    // control then stays visible.
    m_currentFrame = m_style == 1 ? m_frameCount - 1 : 0;
    Draw();
    Ended(0);
}

void CAnimationControl::TimerHandler(uint32_t, uint32_t, bool)
{
    if (!m_control || !m_animating)
        return;
    if (m_stepX || m_stepY) {
        m_lastX = m_control->GetX();
        m_lastY = m_control->GetY();
        m_control->SetPos(Clamped(int64_t(m_lastX) + m_stepX), Clamped(int64_t(m_lastY) + m_stepY));
    }
    Draw();
    // Tested after drawing and before stepping, so the stop frame is the last one seen. The
    // setting is not cleared and holds for later runs.
    if (m_currentFrame == m_stopFrame) {
        Stop();
        HideUnlessStaying();
        Ended(0);
        return;
    }
    if (m_style == 0 || m_style == 1 || m_style == 3)
        m_currentFrame += m_backwards ? -1 : 1;
    // The last frame is drawn again on the turn: with 3 frames, style 0 shows 0, 1, 2, 2, 1, 0 and
    // style 3 goes on from there with 1. Style 2 counts down below instead.
    if (m_currentFrame >= m_frameCount && m_style != 2) {
        m_currentFrame = m_frameCount - 1;
        if (m_style == 0 || m_style == 3)
            m_backwards = 1;
        if (m_style == 1 || m_style == 4) {
            Stop();
            HideUnlessStaying();
            Ended(0);
            return;
        }
    }
    if (m_style == 2) {
        if (m_currentFrame > 0) {
            --m_currentFrame;
        } else {
            Stop();
            m_currentFrame = 0;
            HideUnlessStaying();
            Ended(0);
            return;
        }
    }
    if (m_currentFrame == 0 && m_backwards) {
        if (m_style == 3) {
            m_backwards = 0;
        } else if (m_style == 0) {
            // Stop draws frame 0 first; the last frame set after it is only what GetCurrentFrame
            // reports and a later Draw would show.
            Stop();
            m_currentFrame = m_frameCount - 1;
            HideUnlessStaying();
            Ended(0);
            return;
        }
    }
    if (m_style == 4) {
        // With 3 frames, 2 wraps to 0 and the loop is reported while the timer runs on. A control
        // hidden here reappears with the next tick.
        m_currentFrame = (m_currentFrame + 1) % m_frameCount;
        if (m_currentFrame == 0) {
            HideUnlessStaying();
            Ended(1);
        }
    }
}

void CAnimationControl::Stop()
{
    if (m_animating)
        RemoveAllTimers();
    m_animating = 0;
    // This can show a hidden control again, which is why the endings above hide it only after
    // Stop.
    Draw();
}

void CAnimationControl::StopAndShowFrame(uint32_t frame)
{
    if (frame >= uint32_t(m_frameCount))
        return;
    m_currentFrame = int32_t(frame);
    Stop();
}

void CAnimationControl::StopAndHide()
{
    RemoveAllTimers();
    m_animating = 0;
    // Leaves m_hidden alone, so the next Start shows the control again.
    if (m_control)
        m_control->SetState(XGUI_HIDDEN);
}

void CAnimationControl::Show()
{
    if (!m_control)
        return;
    m_hidden = 0;
    m_control->SetState(XGUI_RELEASED);
    m_control->Invalidate();
}

void CAnimationControl::Hide()
{
    if (!m_control)
        return;
    // Keeps Draw from showing the control while a run goes on; the timer and the callbacks
    // continue until Show or a stop.
    m_hidden = 1;
    m_control->SetState(XGUI_HIDDEN);
    m_control->Invalidate();
}

void CAnimationControl::SetPos(int32_t x, int32_t y)
{
    if (!m_control)
        return;
    m_control->SetPos(x == -1 ? m_control->GetX() : x, y == -1 ? m_control->GetY() : y);
    m_control->Invalidate();
}

void CAnimationControl::GetPos(int32_t& x, int32_t& y) const
{
    if (!m_control)
        return;
    x = m_control->GetX();
    y = m_control->GetY();
}

void CAnimationControl::SetAnimationCtrlFlags(int32_t flags)
{
    if (m_control)
        m_control->SetFlag(flags);
}

void CAnimationControl::ClearAnimationCtrlFlags(int32_t flags)
{
    if (m_control)
        m_control->RemoveFlag(flags);
}

int CAnimationControl::Is(char const* name) const { return name && xStricmp(name, m_name.c_str()) == 0 ? 1 : 0; }
