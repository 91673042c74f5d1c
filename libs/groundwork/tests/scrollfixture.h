#pragma once

#include "guifixture.h"

#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/testing/systemfont.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <memory>
#include <vector>

// A 400 x 300 window at the origin whose callback records the
// notifications, a clock the test moves, and helpers for the scrolling
// controls' tests.
class ScrollFixture : public GuiFixture {
protected:
    using OwnedBitmap = ManagedBitmap;

    void SetUp() override
    {
        GuiFixture::SetUp();
        // The frame pacer's sleeps would move the clock between frames.
        m_sleep = platform::SetSleepForTesting(+[](uint32_t) {});
        m_window.Create("test.xrs", 1, 0, 0, 400, 300, 0);
        manager().AddWindow(&m_window, &Record, nullptr);
        Frames(1);
        s_delivered.clear();
    }
    void TearDown() override
    {
        manager().RemoveAll();
        m_window.RemoveAllCntrl();
        manager().SetDefaultArrowUp(nullptr, nullptr, nullptr, nullptr);
        manager().SetDefaultArrowDown(nullptr, nullptr, nullptr, nullptr);
        manager().SetDefaultFont(nullptr);
        m_font.reset();
        m_arrow.reset();
        platform::SetSleepForTesting(m_sleep);
        GuiFixture::TearDown();
    }

    static OwnedBitmap Solid(int w, int h, Rgba colour)
    {
        OwnedBitmap bitmap(BitmapManager::Instance().Create(w, h));
        bitmap->FillRect({ 0, 0, w, h }, colour);
        return bitmap;
    }
    // Opaque default arrows, so that the arrows of vertical bars take clicks.
    void UseDefaultArrows()
    {
        m_arrow = Solid(20, 20, Rgba(90, 90, 90, 255));
        BitmapClip const* clip = m_arrow->ToBitmapClip();
        manager().SetDefaultArrowUp(clip, clip, clip, clip);
        manager().SetDefaultArrowDown(clip, clip, clip, clip);
    }
    // The notifications sent by control `id` (without 24 and 25), in order;
    // forgets everything delivered so far.
    static std::vector<int32_t> Notes(intptr_t id)
    {
        manager().DispatchGUIMessages();
        std::vector<int32_t> notes;
        for (auto const& d : s_delivered)
            if (std::get<2>(d) == id && std::get<0>(d) != 24 && std::get<0>(d) != 25)
                notes.push_back(std::get<0>(d));
        s_delivered.clear();
        return notes;
    }
    // Moves the clock and runs a frame whose timers see it.
    void Advance(uint32_t ms)
    {
        m_clock.Advance(ms);
        m_frameTick.Update();
        Frames(1);
    }
    // Stops the clock and starts counting time for At.
    void StartClock()
    {
        m_clock.Freeze();
        m_frameTick.Update();
        m_now = 0;
    }
    // Runs frames 2 ms apart until the clock stands `ms` after StartClock,
    // as a program's frames would.
    void At(uint32_t ms)
    {
        while (m_now < ms) {
            uint32_t const step = std::min<uint32_t>(2, ms - m_now);
            m_clock.Advance(step);
            m_now += step;
            m_frameTick.Update();
            Frames(1);
        }
    }
    static void Wheel(int notches)
    {
        platform::windowinput::PushMouseWheel(Window(), notches);
        Frames();
    }
    CFont* Font()
    {
        if (!m_font)
            m_font = LoadSystemFont("DejaVuSans.ttf", 14);
        return m_font.get();
    }

    FakeClock m_clock;
    Tick m_frameTick { true };
    uint32_t m_now { 0 };
    platform::SleepFunction m_sleep { nullptr };
    CWindow m_window;
    std::unique_ptr<TrueTypeFont> m_font;
    OwnedBitmap m_arrow;
};
