#pragma once

#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/fontdrawingcache.h"

#include <cstdint>
#include <string>

class Bitmap;
class BitmapClip;

// A small text box that belongs to another control (its owner): Start when
// the pointer comes over the owner shows it after the show delay (500 ms) for
// the time-out (5000 ms); Stop hides it; Show shows a given text at once for
// its own time-out; a fade moves its alpha one step per frame. It is drawn
// last, over all windows, at its anchor next to the owner.
class CTooltip : public CControlBase {
public:
    using CControlBase::Create;
    using CControlBase::SetBitmap;
    static constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;

    CTooltip() = default;
    ~CTooltip() override;

    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;
    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    [[nodiscard]] std::string GetText() const override { return m_displayed; }
    bool SetText(char const* text) override;
    bool SetText(std::string const& text) override;
    // Stores the four margins (left, top, right, bottom) unchecked in the
    // text area's fields, which the base applies again on every resize.
    int32_t SetTextArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    CControlBase* Clone() override;

    // The anchor is (owner x + x, owner y + y); created hidden.
    int32_t Create(int32_t id, char const* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);
    void Start();
    void Stop(bool reset);
    // Shown at the next frame with `timeout` ms (-1: until stopped by a
    // click or hidden); Stop does not end it.
    void Show(std::string const& text, int32_t timeout);
    // From `alpha` towards 255 (direction +1) or 0 (-1), `steps` steps, one per
    // frame or, with perFrame false, after the show delay. Nothing for another
    // direction or fewer than one step.
    void StartFade(int alpha, int direction, bool perFrame, int steps);
    void StopFading();
    void EstimateFadeStep();
    void SetFadeStep(int32_t step);
    void Enable(bool on);
    // Null is ignored.
    void SetBitmap(BitmapClip const* clip);
    void SetDelay(uint32_t ms) { m_delay = ms; }
    // The time-out of this and of later Starts.
    void SetTimeout(uint32_t ms);
    void SetMirrored(bool on) { m_mirrored = on; }
    void SetDownward(bool on) { m_downward = on; }
    // Not owned; the owner outlives its tooltip.
    void SetButtonParent(CControlBase* owner) { m_owner = owner; }
    [[nodiscard]] bool IsVisable() const { return m_visible; }
    [[nodiscard]] int32_t GetFadeStep() const { return m_fadeStep; }
    [[nodiscard]] bool IsFading() const { return m_fading != 0; }

private:
    void ShowNow();
    void Hide();
    void RecreateDownwardBitmap();
    void Place(int32_t width, int32_t height);
    [[nodiscard]] int32_t TextFlags() const;

    uint32_t m_delay { 500 };
    uint32_t m_normalTimeout { 5000 };
    bool m_mirrored { false };
    bool m_downward { false };
    uint32_t m_currentDelay { 0 };
    uint32_t m_currentTimeout { 0 };
    bool m_visible { false };
    bool m_waiting { false };
    bool m_shownOnce { false };
    bool m_explicit { false };
    bool m_pressedInside { false };
    int32_t m_anchorX { 0 };
    int32_t m_anchorY { 0 };
    std::string m_pending;
    std::string m_displayed;
    CControlBase* m_owner { nullptr };
    BitmapClip const* m_clip { nullptr };
    Bitmap* m_downBitmap { nullptr };
    FontDrawingCache m_cache;
    Bitmap* m_fadeBitmap { nullptr };
    int32_t m_fadeStep { 0 };
    int32_t m_fadeCount { 0 };
    int32_t m_fadeDirection { 0 };
    int32_t m_fading { 0 };
};
