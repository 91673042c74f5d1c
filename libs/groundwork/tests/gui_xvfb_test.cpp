// Windows and controls drawn into a real window on a virtual X display of
// their own; the screen is read back with xwd and convert.
#include "casino_test_paths.h"
#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/gui/button.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/checkbox.h"
#include "groundwork/gui/controlcontainer.h"
#include "groundwork/gui/cursormanager.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/imagecursor.h"
#include "groundwork/gui/languagetool.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/static.h"
#include "groundwork/gui/tooltip.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/window.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/testing/screenscene.h"
#include "groundwork/testing/solidbitmap.h"
#include "platform/file/filesystem.h"
#include "platform/file/fonts.h"
#include "platform/system/clock.h"
#include "platform/window/windowinput.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "testpng.h"

// SDL's X11 start-up leaves libdbus's global state behind; the renderer's
// screen test, in this same program, tells the leak check so.

namespace {

// Taken from ScreenScene so that the black background bitmap, the size checks and the pixel
// lookups all agree with the screenshot's dimensions.
constexpr int kWidth = ScreenScene::kWidth;
constexpr int kHeight = ScreenScene::kHeight;

ManagedBitmap Solid(int w, int h, Rgba colour) { return SolidBitmap(w, h, colour); }

// Runs `scene` on a GUI of its own under Xvfb and hands it the screenshot
// of the main window (ScreenScene::Shoot), or an empty one with a failure.
void OnScreen(std::function<void(std::function<std::vector<uint32_t>()> const& shoot)> const& scene)
{
    // The screen is a local of this function, so the GUI is still there for the whole of the scene
    // and goes away only after the scene has returned.
    ScreenScene screen;
    // A non-empty text is the reason why no screen can be had. The skip returns from this function
    // only, so the code after OnScreen in a test still runs.
    if (!screen.Unavailable().empty())
        GTEST_SKIP() << screen.Unavailable();
    ASSERT_TRUE(screen.Start("GuiScene"));
    scene([&] {
        std::string reason;
        std::vector<uint32_t> shot = screen.Shoot("scene.png", reason);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
        // return the shot. An empty shot therefore reaches the scene, which must check the size
        // before it looks up a pixel.
        EXPECT_FALSE(shot.empty()) << reason;
        return shot;
    });
}

Rgba At(std::vector<uint32_t> const& shot, int x, int y) { return ScreenScene::At(shot, x, y); }

// Compares red, green and blue but not alpha. Flat colours are checked with tolerance 0, blended
// ones with 1 or 2 to leave room for rounding.
void ExpectNear(Rgba got, Rgba expected, int tolerance, char const* what)
{
    EXPECT_NEAR(got.r, expected.r, tolerance) << what;
    EXPECT_NEAR(got.g, expected.g, tolerance) << what;
    EXPECT_NEAR(got.b, expected.b, tolerance) << what;
}

// Does nothing: the scenes are judged by their pixels, so what the windows report is dropped.
void Callback(int32_t, int32_t, intptr_t, intptr_t, void*) { }

} // namespace

TEST(GuiOnScreen, WindowsOverlapBlendHideAndShowATooltip)
{
    OnScreen([](auto const& shoot) {
        Rgba const red(220, 30, 30, 255), green(30, 220, 30, 255), blue(30, 30, 220, 255), yellow(220, 220, 30, 255),
            magenta(200, 40, 200, 255);
        // The windows get raw pointers while these objects keep the bitmaps. They are declared
        // before the windows, so they are destroyed after them. Each bitmap has the size of its
        // window and fills it completely.
        auto redFrame = Solid(200, 150, red);
        auto greenFrame = Solid(200, 150, green);
        auto blueFrame = Solid(100, 50, blue);
        auto yellowFrame = Solid(100, 100, yellow);
        // The back buffer keeps what was drawn: a screen always has a
        // background window under the others.
        auto blackFrame = Solid(kWidth, kHeight, Rgba(0, 0, 0, 255));
        CWindow background;
        background.Create("scene.xrs", 9, 0, 0, kWidth, kHeight, 0);
        background.SetBitmap(blackFrame.get());
        background.SetFrameFlag(4);
        // Added before the others, which puts it beneath them. Wherever no other window draws, the
        // screenshot must show its black.
        glb->windowManager->AddWindow(&background, &Callback, nullptr);
        CWindow plain, translucent, modal, hidden;
        // On the screen the plain window covers x 50 to 249 and y 50 to 199, the translucent one x
        // 150 to 349 and y 120 to 269, the modal one x 220 to 319 and y 60 to 109. The pixels
        // checked below are chosen from these overlaps.
        plain.Create("scene.xrs", 1, 50, 50, 200, 150, 0);
        translucent.Create("scene.xrs", 2, 150, 120, 200, 150, 0);
        modal.Create("scene.xrs", 3, 220, 60, 100, 50, XWIN_MODAL);
        hidden.Create("scene.xrs", 4, 600, 300, 100, 100, XWIN_ISHIDDEN);
        plain.SetBitmap(redFrame.get());
        translucent.SetBitmap(greenFrame.get());
        modal.SetBitmap(blueFrame.get());
        hidden.SetBitmap(yellowFrame.get());
        for (CWindow* window : { &plain, &translucent, &modal, &hidden })
            window->SetFrameFlag(4);
        // The expected colours below are blended with this same 128, so the two have to change
        // together.
        translucent.SetOpacity(128);

        // A static control of the plain window with its tooltip shown:
        // anchored at (20, 0) from the control, extending upwards.
        CStatic label;
        label.Create("", 10, 10, 80, 20, 0);
        label.SetTooltip(7, "", 20, 0, 0, 0, 0);
        CTooltip* tip = label.GetTooltip();
        tip->SetTextArea(10, 4, 10, 4);
        tip->SetBackgroundColor(magenta);
        plain.AddCntrl(&label, 0);
        // The order of adding is the stacking order that the checks rely on: the translucent
        // window comes after the plain one and so blends over its red.
        for (CWindow* window : { &plain, &translucent, &modal, &hidden })
            glb->windowManager->AddWindow(window, &Callback, nullptr);
        tip->Show("", -1);
        // Runs a few frames with a little time between them, so that the tooltip can come up
        // before its visibility is asserted.
        for (int i = 0; i < 3; ++i) {
            platform::SleepMilliseconds(5);
            xHandler();
        }
        ASSERT_TRUE(tip->IsVisable());

        std::vector<uint32_t> const shot = shoot();
        // Stops the scene on an empty or wrongly sized shot, since the lookups below index into
        // it.
        ASSERT_EQ(shot.size(), size_t(kWidth) * kHeight);
        // (60, 90) lies left of the translucent window and below the label, which ends at y 79, so
        // nothing but the red frame may show.
        ExpectNear(At(shot, 60, 60 + 30), red, 0, "plain alone");
        // (230, 80) is inside both the plain and the modal window but above the translucent one,
        // which starts at y 120. Pure blue shows that the modal window is on top and opaque.
        ExpectNear(At(shot, 230, 80), blue, 0, "modal in front of the plain one");
        Rgba blended = red;
        // Blend changes the object it is called on, so the expected colour starts as a copy of
        // what lies beneath, here red and further down black.
        blended.Blend(green.r, green.g, green.b, 128);
        ExpectNear(At(shot, 170, 150), blended, 1, "translucent over plain");
        Rgba onBlack(0, 0, 0, 255);
        onBlack.Blend(green.r, green.g, green.b, 128);
        // x 300 is past the plain window's right edge at 249, so the green blends with the black
        // background alone.
        ExpectNear(At(shot, 300, 250), onBlack, 1, "translucent over the background");
        ExpectNear(At(shot, 650, 350), Rgba(0, 0, 0, 255), 0, "the hidden window leaves the background");
        // Anchor: window (50, 50) + control (10, 10) + (20, 0); the box is
        // 22 x 14 above it.
        ExpectNear(At(shot, 80 + 5, 60 - 7), magenta, 0, "tooltip above its anchor");
        ExpectNear(At(shot, 80 + 5, 60 + 2), red, 0, "nothing of the tooltip below its anchor");
        // The manager was given pointers to windows that are locals of this scene, so it has to
        // let go of them before they are destroyed.
        glb->windowManager->RemoveAll();
    });
}

TEST(GuiOnScreen, ControlStatesCheckCaptionAndImageCursor)
{
    // Looked up before OnScreen, so that a machine without the font skips the test without
    // starting a display.
    std::string const fontPath = platform::FindSystemFont("DejaVuSans.ttf");
    if (fontPath.empty())
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    OnScreen([&](auto const& shoot) {
        auto blackFrame = Solid(kWidth, kHeight, Rgba(0, 0, 0, 255));
        CWindow background;
        background.Create("scene.xrs", 9, 0, 0, kWidth, kHeight, 0);
        background.SetBitmap(blackFrame.get());
        background.SetFrameFlag(4);
        glb->windowManager->AddWindow(&background, &Callback, nullptr);
        TrueTypeFont font(16);
        ASSERT_EQ(font.Load(fontPath.c_str(), 0), 1);
        Rgba const normal(90, 90, 90, 255), pressed(20, 20, 140, 255), highlight(200, 200, 60, 255),
            check(30, 200, 30, 255), cursorColour(250, 0, 250, 255);
        auto normalBitmap = Solid(60, 30, normal);
        auto pressedBitmap = Solid(60, 30, pressed);
        auto highlightBitmap = Solid(60, 30, highlight);
        auto checkBitmap = Solid(16, 16, check);
        auto cursorBitmap = Solid(12, 12, cursorColour);
        // The caption is given no font of its own and the checkbox no check picture, so both
        // depend on these defaults. They point to locals and are taken back at the end of the
        // scene.
        glb->windowManager->SetDefaultFont(&font);
        glb->windowManager->SetDefaultCheck(checkBitmap->ToBitmapClip());

        // The controls' window takes no mouse, so the states set here stay.
        CWindow controls;
        controls.Create("scene.xrs", 1, 0, 0, 400, 300, 0);
        controls.StaticWindowCntrls(1);
        CButton buttons[3];
        // The order here is released, highlight, pressed, whereas SetBitmap takes normal, pressed,
        // highlight. With a colour for each state, a mixed-up picture shows as a wrong pixel.
        int32_t const states[3] = { XGUI_RELEASED, XGUI_HIGHLIGHT, XGUI_PRESSED };
        for (int i = 0; i < 3; ++i) {
            // The buttons start at x 20, 100 and 180. The pixels checked later, x 30, 110 and 190
            // at y 30, are each 10 inside a button's corner.
            buttons[i].Create(10 + i, "", 20 + i * 80, 20, 60, 30, XKEY_NONE, CNTRL_HASBITMAP);
            buttons[i].SetBitmap(
                normalBitmap->ToBitmapClip(), pressedBitmap->ToBitmapClip(), highlightBitmap->ToBitmapClip(), nullptr);
            buttons[i].SetState(states[i]);
            controls.AddCntrl(&buttons[i], 0);
        }
        CCheckbox box;
        box.Create(20, "Agree", 20, 80, 150, 20, 16, XKEY_NONE, CNTRL_HASBITMAP);
        // Ticks the box by a command instead of a click, so that the check picture is drawn.
        box.OnGuiMsg({ "check" });
        controls.AddCntrl(&box, 0);
        CControlContainer container;
        container.Create(30, 20, 150, 200, 40, XKEY_NONE, CNTRL_CENTERH | CNTRL_CENTERV);
        container.SetText("Caption");
        container.SetTextColor(TRGBA(255, 255, 255, 255));
        controls.AddCntrl(&container, 0);

        // A canvas of another window shows an image cursor with hot spot (3, 3).
        CursorManager::CursorResource resource { std::make_unique<ImageCursor>(cursorBitmap->ToBitmapClip(), 3, 3, 0) };
        CursorManager::Instance().AddCursorResource("square", resource);
        CWindow pointer;
        pointer.Create("scene.xrs", 2, 300, 200, 500, 400, 0);
        Canvas area;
        // Fills its window, so on the screen it covers x 300 to 799 and y 200 to 599. The square
        // cursor belongs to this area, away from the controls and the caption.
        area.Create(0, 0, 500, 400);
        area.SetCursor("square");
        pointer.AddCntrl(&area, 0);
        glb->windowManager->AddWindow(&controls, &Callback, nullptr);
        glb->windowManager->AddWindow(&pointer, &Callback, nullptr);
        auto* window = static_cast<platform::WindowHandle>(sglb->mainWindow);
        platform::windowinput::PushMouseMotion(window, 400, 300);
        for (int i = 0; i < 3; ++i)
            xHandler();
        // The real pointer of the virtual display is elsewhere: the display
        // never tells the window that it entered, so the test does.
        glb->mouse->OnSetCursor(true);
        // One more frame, so that the cursor is drawn now that the mouse knows the pointer is
        // inside.
        xHandler();
        // Under X the display reports its own pointer, which stands in the
        // middle of the screen.
        int32_t mx = 0;
        int32_t my = 0;
        glb->mouse->GetPosition(mx, my);
        // The cursor checks are taken relative to the reported position. These limits make sure
        // that it lies on the canvas, with room for the pixels up to 4 to the left and above.
        ASSERT_GE(mx, 310);
        ASSERT_GE(my, 210);

        std::vector<uint32_t> const shot = shoot();
        ASSERT_EQ(shot.size(), size_t(kWidth) * kHeight);
        ExpectNear(At(shot, 30, 30), normal, 0, "released");
        ExpectNear(At(shot, 110, 30), highlight, 0, "highlighted");
        ExpectNear(At(shot, 190, 30), pressed, 0, "pressed");
        ExpectNear(At(shot, 25, 85), check, 0, "the default check bitmap");
        // With hot spot (3, 3) the 12 x 12 picture runs from mx - 3 to mx + 8. For a pointer at x
        // 400 that is 397 to 408, so 396 must still be black.
        ExpectNear(At(shot, mx - 3, my - 3), cursorColour, 0, "cursor at the pointer minus its hot spot");
        ExpectNear(At(shot, mx + 8, my + 8), cursorColour, 0, "cursor's far corner");
        ExpectNear(At(shot, mx - 4, my - 4), Rgba(0, 0, 0, 255), 0, "nothing of the cursor before its corner");

        // Caption pixels lie only inside the container's rectangle.
        int inside = 0;
        int outside = 0;
        // Scans a margin of 10 pixels around the container, which covers x 20 to 219 and y 150 to
        // 189, so that text drawn past any of its edges is counted as outside.
        for (int y = 140; y < 200; ++y)
            for (int x = 10; x < 230; ++x) {
                Rgba const pixel = At(shot, x, y);
                // The caption is white on black. Dark pixels are background or the faint edges of
                // letters and are not counted.
                if (pixel.r < 128)
                    continue;
                bool const within = x >= 20 && x < 220 && y >= 150 && y < 190;
                (within ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 20);
        EXPECT_EQ(outside, 0);

        glb->windowManager->RemoveAll();
        // The mouse, the default font and the default check still refer to the cursor bitmap, font
        // and check bitmap of this scene. They are reset while those objects exist, so that
        // nothing later uses them after their end.
        glb->mouse->SetCursor(CMouse::CURSOR_ARROW);
        glb->windowManager->SetDefaultFont(nullptr);
        glb->windowManager->SetDefaultCheck(nullptr);
    });
}

TEST(GuiOnScreen, ADialogOfAResourceFile)
{
    if (platform::FindSystemFont("DejaVuSans.ttf").empty())
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    if (!HaveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/packages.d/images.txt)";
    // The fixture's pictures: a blue frame, and four button states whose
    // normal one is green.
    ScratchFolder files;
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the dialog reads it.
    std::ofstream(files.Path() + "/frame.png", std::ios::binary)
        << Png(300, 200, [](int, int) { return Rgba(0, 0, 255, 255); });
    std::ofstream(files.Path() + "/button.png", std::ios::binary)
        << Png(160, 20, [](int x, int) { return Rgba(uint8_t(x / 40 * 60), 200, 0, 255); });
    std::filesystem::copy_file(std::string(CASINO_TEST_DATA_DIR) + "/dialog/screen.xrs", files.Path() + "/screen.xrs");
    std::string previous;
    ASSERT_TRUE(platform::GetCurrentFolder(previous));
    // The resource file is loaded by its bare name, so the scratch folder has to be the current
    // one while the scene runs.
    ASSERT_TRUE(platform::SetCurrentFolder(files.Path()));
    OnScreen([&](auto const& shoot) {
        auto blackFrame = Solid(kWidth, kHeight, Rgba(0, 0, 0, 255));
        CWindow background;
        background.Create("scene.xrs", 9, 0, 0, kWidth, kHeight, 0);
        background.SetBitmap(blackFrame.get());
        background.SetFrameFlag(4);
        glb->windowManager->AddWindow(&background, &Callback, nullptr);
        CResData res;
        ASSERT_EQ(res.Load("screen.xrs"), 1);
        CDialog dialog;
        ASSERT_EQ(dialog.Create(&res, 100, &Callback, 0, nullptr), 1);
        auto const shot = shoot();
        ASSERT_EQ(shot.size(), size_t(kWidth) * kHeight);
        // The window (at 50, 40) is blended once at opacity 200 over black.
        Rgba const black(0, 0, 0, 255);
        // The frame is 300 x 200 at (50, 40), so (340, 230) is close to its lower right corner and
        // shows that the whole picture was drawn. Black is copied because Blend changes its
        // object.
        ExpectNear(At(shot, 340, 230), Rgba(black).Blend(0, 0, 255, 200), 2, "the frame bitmap");
        ExpectNear(At(shot, 75, 110), Rgba(black).Blend(0, 200, 0, 200), 2, "the button's normal bitmap");
        bool text = false;
        // Looks for a single yellow pixel and stops at the first. The blue frame has no red or
        // green, so it cannot pass for text. The limit of 100 leaves room for the dimming by
        // opacity 200.
        for (int y = 70; y < 94 && !text; ++y)
            for (int x = 60; x < 260 && !text; ++x)
                text = At(shot, x, y).r > 100 && At(shot, x, y).g > 100 && At(shot, x, y).b < 100;
        EXPECT_TRUE(text) << "yellow text in the static";
        // The dialog goes before the font cache is cleared, so that no font is taken from a dialog
        // still in use, and both happen while the GUI is running.
        dialog.Destroy();
        TrueTypeFontCache::Clear();
    });
    // Reached even when the scene was skipped or an assertion in it failed, since those return
    // only from the inner functions. Later tests thus find their old folder again.
    platform::SetCurrentFolder(previous);
}
