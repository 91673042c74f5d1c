// Draws a scene into a real window on a virtual X display of its own and
// checks the screenshot against the back buffer.
#include "groundwork/core/globals.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/msgsys.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/render/screenbase.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/testing/virtualdisplay.h"
#include "platform/window/windowsurface.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// SDL's X11 start-up opens a D-Bus connection; closing it at SDL_Quit leaves libdbus's own global
// state, which only dbus_shutdown() frees, and SDL leaves that call to the program on purpose
// (another user of D-Bus in the process may still need it). The leak check would report that
// block at exit. It lies wholly inside libdbus: nothing of ours is hidden by this.
extern "C" char const* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The scene, drawn in the draw pass: fills, frames, a blended bitmap and a
// textured quad in each rasteriser mode.
class Scene : public CMsgSys {
public:
    Scene()
    {
        auto& manager = BitmapManager::Instance();
        m_sprite = manager.Create(40, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                Rgba pixel(uint8_t(x * 6), 0, uint8_t(255 - y * 6), uint8_t(x < 20 ? 255 : 128));
                m_sprite->PutPixel(x, y, pixel);
            }
        m_texture = manager.Create(2, 2);
        Rgba texels[4] = { Rgba(255, 255, 0, 255), Rgba(0, 255, 255, 255), Rgba(255, 0, 255, 255), Rgba(255, 255, 255, 255) };
        for (int i = 0; i < 4; ++i)
            m_texture->PutPixel(i % 2, i / 2, texels[i]);
        RegisterMsg(this, 2, 100);
    }
    ~Scene() override
    {
        BitmapManager::Instance().Destroy(m_sprite);
        BitmapManager::Instance().Destroy(m_texture);
    }
    int32_t MsgHandler(uint32_t, int32_t, int32_t) override
    {
        auto& render = Render::Instance();
        Rgb grey(40, 40, 40);
        Rgba* back = render.GetBackBuffer();
        for (int i = 0; i < kWidth * kHeight; ++i)
            back[i] = Rgba(grey.r, grey.g, grey.b, 255);
        render.FillRect(10, 10, 100, 60, Rgba(220, 30, 30, 255));
        render.FillRect(60, 40, 100, 60, Rgba(30, 220, 30, 128));
        render.FrameRect(180, 10, 120, 80, Rgba(240, 240, 240, 255), 4);
        render.Blit(m_sprite, 200, 30, 255);
        CScreenBase* screen = glb->screenBase;
        screen->SetTexture(m_texture);
        unsigned char* pixels = reinterpret_cast<unsigned char*>(back);
        for (int mode = 0; mode < 2; ++mode) {
            int const left = 2 * (20 + mode * 150);
            screen->SetPolygonMode(0, mode);
            screen->SetPolygon(left + 40, 240, 0.f, left + 200, 260, 0.f, left + 180, 420, 0.f, left, 400, 0.f);
            screen->SetTextureCoords(0, 0, 2 << 16, 0, 2 << 16, 2 << 16, 0, 2 << 16);
            CRect clip(0, 0, kWidth, kHeight);
            CRect drawn;
            CRect* none = nullptr;
            screen->DrawPolygonSoftware(pixels, &clip, kWidth * 4, kHeight, 4, &drawn, none);
        }
        return 0;
    }

private:
    Bitmap* m_sprite { nullptr };
    Bitmap* m_texture { nullptr };
};

TEST(RenderOnScreen, ScreenshotEqualsTheBackBuffer)
{
    if (!VirtualDisplay::HasProgram("Xvfb") || !VirtualDisplay::HasProgram("xwd")
        || !VirtualDisplay::HasProgram("convert"))
        GTEST_SKIP() << "Xvfb, xwd or convert is not installed (packages xvfb, x11-apps, imagemagick)";
    VirtualDisplay display;
    if (display.Name().empty())
        GTEST_SKIP() << "Xvfb could not start a display";
    ScratchFolder folder;
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);

    HostGlobals globals;
    SetApplicationName("RenderScene");
    Render::JoinFrame();
    auto& render = Render::Instance();
    ASSERT_TRUE(InitClientGUI(kWidth, kHeight));
    render.SetScreenWindowProperties(false, false, false);
    {
        Scene scene;
        render.InvalidateScreen();
        for (int i = 0; i < 10; ++i)
            xHandler();
        render.InvalidateScreen();
        render.Flip();

        std::string const png = folder / "scene.png";
        std::string const raw = folder / "scene.rgb";
        std::string const command = "xwd -root -silent -display " + display.Name() + " | convert xwd:- " + png
            + " && convert " + png + " -crop " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+"
            + std::to_string((1024 - kWidth) / 2) + "+" + std::to_string((768 - kHeight) / 2) + " rgb:" + raw;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        if (char const* keep = std::getenv("CASINO_RENDER_SCREENSHOT"))
            std::system(("cp " + png + " " + keep).c_str());
        std::ifstream in(raw, std::ios::binary);
        std::vector<unsigned char> shot((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(shot.size(), size_t(kWidth) * kHeight * 3);
        Rgba const* back = render.GetBackBuffer();
        struct Spot {
            int x, y;
        };
        // The fills, their overlap, the frame, both halves of the sprite and both quads.
        Spot const spots[] = { { 20, 20 }, { 100, 60 }, { 150, 90 }, { 181, 50 }, { 210, 50 }, { 230, 50 }, { 60, 160 },
            { 210, 160 }, { 5, 5 }, { 319, 239 } };
        for (auto const& spot : spots) {
            Rgba const expected = back[spot.y * kWidth + spot.x];
            unsigned char const* got = &shot[(size_t(spot.y) * kWidth + size_t(spot.x)) * 3];
            EXPECT_EQ(got[0], expected.r) << spot.x << "," << spot.y;
            EXPECT_EQ(got[1], expected.g) << spot.x << "," << spot.y;
            EXPECT_EQ(got[2], expected.b) << spot.x << "," << spot.y;
        }
        EXPECT_NE(back[20 * kWidth + 20], back[5 * kWidth + 5]);
    }
    xExit();
    Render::LeaveFrame();
}

} // namespace
