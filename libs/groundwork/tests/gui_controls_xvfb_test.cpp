// The controls of a dialog drawn into a real window on a virtual X display
// of their own; the screen is read back as a PNG with xwd and convert and
// decoded to check known spots.
#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/edit.h"
#include "groundwork/gui/groupbox.h"
#include "groundwork/gui/languagetool.h"
#include "groundwork/gui/progressex.h"
#include "groundwork/gui/radiobutton.h"
#include "groundwork/gui/timeout.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/window.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/render/templatemanager.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/testing/virtualdisplay.h"
#include "platform/fonts.h"
#include "platform/image.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The main window stands centred on the 1024 x 768 display.
constexpr int kLeft = (1024 - kWidth) / 2;
constexpr int kTop = (768 - kHeight) / 2;

struct Deleter {
    void operator()(Bitmap* bitmap) const { BitmapManager::Instance().Destroy(bitmap); }
};
using OwnedBitmap = std::unique_ptr<Bitmap, Deleter>;

OwnedBitmap Solid(int w, int h, Rgba colour)
{
    OwnedBitmap bitmap(BitmapManager::Instance().Create(w, h));
    bitmap->FillRect({ 0, 0, w, h }, colour);
    return bitmap;
}

std::string SolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    int const row = (width * 3 + 3) & ~3;
    auto le32 = [](uint32_t v) { return std::string { char(v), char(v >> 8), char(v >> 16), char(v >> 24) }; };
    std::string bmp = "BM" + le32(uint32_t(54 + row * height)) + le32(0) + le32(54);
    bmp += le32(40) + le32(uint32_t(width)) + le32(uint32_t(height)) + std::string { 1, 0, 24, 0 } + le32(0)
        + le32(uint32_t(row * height)) + le32(2835) + le32(2835) + le32(0) + le32(0);
    std::string line;
    for (int x = 0; x < width; ++x)
        line += std::string { char(b), char(g), char(r) };
    line.resize(size_t(row), '\0');
    for (int y = 0; y < height; ++y)
        bmp += line;
    return bmp;
}

void Callback(int32_t, int32_t, intptr_t, intptr_t, void*) { }

// The main window's pixels (0xAARRGGBB) decoded from the screenshot PNG.
std::vector<uint32_t> Shoot(std::string const& display, ScratchFolder const& folder)
{
    Render::Instance().InvalidateScreen();
    for (int i = 0; i < 3; ++i)
        xHandler();
    std::string const png = folder / "controls.png";
    std::string const command = "xwd -root -silent -display " + display + " | convert xwd:- -crop "
        + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+" + std::to_string(kLeft) + "+"
        + std::to_string(kTop) + " +repage " + png;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    if (char const* keep = std::getenv("CASINO_GUI_SCREENSHOT"))
        std::system(("cp " + png + " " + keep).c_str());
    std::ifstream in(png, std::ios::binary);
    std::vector<uint8_t> const bytes((std::istreambuf_iterator<char>(in)), {});
    platform::DecodedImage image;
    std::string reason;
    if (image.Decode(bytes.data(), bytes.size(), static_cast<int>(platform::ImageFormat::Png), reason)
        != platform::ImageStatus::Ok) {
        ADD_FAILURE() << "the screenshot does not decode: " << reason;
        return {};
    }
    if (image.GetSize().width != kWidth || image.GetSize().height != kHeight) {
        ADD_FAILURE() << "the screenshot is not " << kWidth << " x " << kHeight;
        return {};
    }
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    EXPECT_TRUE(image.CopyPixels(pixels.data(), reason)) << reason;
    return pixels;
}

Rgba At(std::vector<uint32_t> const& shot, int x, int y)
{
    uint32_t const p = shot[size_t(y) * kWidth + size_t(x)];
    return Rgba(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255);
}

void ExpectNear(Rgba got, Rgba expected, int tolerance, char const* what)
{
    EXPECT_NEAR(got.r, expected.r, tolerance) << what;
    EXPECT_NEAR(got.g, expected.g, tolerance) << what;
    EXPECT_NEAR(got.b, expected.b, tolerance) << what;
}

} // namespace

TEST(ControlsOnScreen, EditPieBarAndRadioGroup)
{
    if (!VirtualDisplay::HasProgram("Xvfb") || !VirtualDisplay::HasProgram("xwd")
        || !VirtualDisplay::HasProgram("convert"))
        GTEST_SKIP() << "Xvfb, xwd or convert is not installed (packages xvfb, x11-apps, imagemagick)";
    std::string const fontPath = platform::FindSystemFont("DejaVuSans.ttf");
    if (fontPath.empty())
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    VirtualDisplay display;
    if (display.Name().empty())
        GTEST_SKIP() << "Xvfb could not start a display";
    ScratchFolder folder;
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
    CWinCtrl::JoinGlobals();
    Render::JoinFrame();
    {
        HostGlobals globals;
        SetApplicationName("ControlsScene");
        LanguageTool::Get()->ParseDebugOptions("showtextframes", "no");
        ASSERT_TRUE(InitClientGUI(kWidth, kHeight));
        Render::Instance().SetScreenWindowProperties(false, false, false);
        glb->windowManager->Create();
        TrueTypeFont font(16);
        ASSERT_EQ(font.Load(fontPath.c_str(), 0), 1);
        glb->windowManager->SetDefaultFont(&font);

        Rgba const grey(40, 40, 40, 255), blue(30, 30, 220, 255), red(220, 30, 30, 255), green(30, 200, 30, 255),
            yellow(220, 220, 30, 255);
        auto backdrop = Solid(kWidth, kHeight, grey);
        CWindow dialog;
        dialog.Create("controls.xrs", 1, 0, 0, kWidth, kHeight, 0);
        dialog.SetBitmap(backdrop.get());
        dialog.SetFrameFlag(4);

        Edit edit;
        edit.Create(2, "Hello", 20, 20, 200, 24, 40, 0);
        TRGBA white { 255, 255, 255, 255 };
        edit.SetTextColor(white);

        auto pieBackground = Solid(104, 104, blue);
        CTimeout pie;
        pie.Create(3, 300, 20, 100, 100, 52, 52, 48, 0);
        pie.SetBitmap(pieBackground.get(), nullptr, nullptr, nullptr);
        pie.SetRange(0, 100);
        pie.SetValue(75);

        std::ofstream(folder / "bar.bmp", std::ios::binary) << SolidBmp(8, 8, 220, 30, 30);
        TemplateManager::Template bar;
        bar.name = "screenbar";
        ASSERT_TRUE(bar.SetPart(TemplateManager::Center, folder / "bar.bmp", 0, 0, -1, -1));
        ASSERT_TRUE(TemplateManager::Instance().AddTemplate(bar));
        auto barBackground = Solid(200, 20, blue);
        CProgressEx progress;
        progress.Create(4, 20, 200, 200, 20, CNTRL_HASBITMAP);
        progress.SetBitmap(barBackground.get(), nullptr, nullptr, nullptr);
        progress.SetBarBitmap("screenbar", 0);
        progress.Init(0, 0, 200, 20);
        progress.SetValue(0.5);

        auto unchecked = Solid(16, 16, yellow);
        auto checked = Solid(16, 16, green);
        CGroupbox group;
        group.Create(5, "", 20, 300, 200, 60, 0);
        CRadiobutton first, second;
        for (CRadiobutton* button : { &first, &second }) {
            int const index = button == &first ? 0 : 1;
            button->Create(6 + index, "", 0, index * 25, 16, 16, 0, XKEY_NONE, CNTRL_HASBITMAP);
            button->SetBitmap(unchecked.get(), checked.get(), nullptr, nullptr);
            group.Add(button);
        }
        group.SetSelected(7);

        for (CControlBase* control : std::initializer_list<CControlBase*> { &edit, &pie, &progress, &group })
            dialog.AddCntrl(control, 0);
        group.SetParent(1, &dialog);
        glb->windowManager->AddWindow(&dialog, &Callback, nullptr);

        std::vector<uint32_t> const shot = Shoot(display.Name(), folder);
        ASSERT_EQ(shot.size(), size_t(kWidth) * kHeight);
        // Pie centre (352, 72): at 75 the black quarter runs from twelve to three o'clock.
        ExpectNear(At(shot, 352 + 20, 72 - 20), Rgba(0, 0, 0, 255), 0, "the pie's upper right quadrant");
        ExpectNear(At(shot, 352 - 20, 72 + 20), blue, 0, "background in the pie's lower left");
        ExpectNear(At(shot, 20 + 50, 210), red, 0, "the bar at a quarter of it");
        ExpectNear(At(shot, 20 + 150, 210), blue, 0, "background at three quarters");
        ExpectNear(At(shot, 28, 333), green, 0, "the checked radio button");
        ExpectNear(At(shot, 28, 308), yellow, 0, "the unchecked one");
        bool text = false;
        for (int y = 20; y < 44 && !text; ++y)
            for (int x = 20; x < 80 && !text; ++x)
                text = At(shot, x, y).r > 150;
        EXPECT_TRUE(text) << "the edit's text is drawn";

        glb->windowManager->RemoveAll();
        dialog.RemoveAllCntrl();
        glb->windowManager->SetDefaultFont(nullptr);
        TemplateManager::Instance().Clear();
        xExit();
    }
    Render::LeaveFrame();
    CWinCtrl::LeaveGlobals();
}
