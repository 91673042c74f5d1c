#pragma once

#include "guifixture.h"

#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/testing/systemfont.h"

#include <fstream>
#include <memory>

// One window (id 1) at the origin, 400 x 300, whose callback records every
// notification, with DejaVu Sans 14 as the manager's default font when the
// system has it, and a clock the test moves.
class ControlFixture : public GuiFixture {
protected:
    using OwnedBitmap = ManagedBitmap;

    void SetUp() override
    {
        GuiFixture::SetUp();
        m_font = LoadSystemFont("DejaVuSans.ttf", 14);
        manager().SetDefaultFont(m_font.get());
        m_window.Create("test.xrs", 1, 0, 0, 400, 300, 0);
        manager().AddWindow(&m_window, &Record, nullptr);
        Frames(1);
        s_delivered.clear();
    }
    void TearDown() override
    {
        manager().RemoveAll();
        m_window.RemoveAllCntrl();
        manager().SetDefaultFont(nullptr);
        GuiFixture::TearDown();
        m_font.reset();
    }
    // The notifications of control `id` in order, without enter and leave
    // (24, 25) and pointer-over (1) unless asked; clears the record.
    static std::vector<int32_t> Notes(intptr_t id, bool withOver = false)
    {
        std::vector<int32_t> notes;
        for (auto const& d : s_delivered) {
            int32_t const msg = std::get<0>(d);
            if (std::get<2>(d) == id && msg != 24 && msg != 25 && (withOver || msg != 1))
                notes.push_back(msg);
        }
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
    void Write(std::string const& name, std::string const& text) const
    {
        std::ofstream(m_runtime / name, std::ios::binary) << text;
    }
    static OwnedBitmap Solid(int w, int h, Rgba colour)
    {
        OwnedBitmap bitmap(BitmapManager::Instance().Create(w, h));
        bitmap->FillRect({ 0, 0, w, h }, colour);
        return bitmap;
    }

    FakeClock m_clock;
    Tick m_frameTick { true };
    CWindow m_window;
    std::unique_ptr<TrueTypeFont> m_font;
};
