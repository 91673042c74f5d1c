// The controls of a dialog drawn into a real window on a virtual X display
// of their own; the screen is read back as a PNG with xwd and convert and
// decoded to check known spots.
#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/gui/comboboxex.h"
#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/edit.h"
#include "groundwork/gui/groupbox.h"
#include "groundwork/gui/progressex.h"
#include "groundwork/gui/radiobutton.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/gui/timeout.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/window.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/render/templatemanager.h"
#include "groundwork/testing/bmpfile.h"
#include "groundwork/testing/screenscene.h"
#include "groundwork/testing/solidbitmap.h"
#include "platform/file/fonts.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = ScreenScene::kWidth;
constexpr int kHeight = ScreenScene::kHeight;

ManagedBitmap Solid(int w, int h, Rgba colour) { return SolidBitmap(w, h, colour); }

// AddWindow wants a callback, but both tests judge by pixels alone, so the messages are dropped.
void Callback(int32_t, int32_t, intptr_t, intptr_t, void*) { }

Rgba At(std::vector<uint32_t> const& shot, int x, int y) { return ScreenScene::At(shot, x, y); }

// Compares red, green and blue one by one and leaves alpha out. A tolerance of 0 asks for the
// exact colour, and `what` names the spot in a failure.
void ExpectNear(Rgba got, Rgba expected, int tolerance, char const* what)
{
    EXPECT_NEAR(got.r, expected.r, tolerance) << what;
    EXPECT_NEAR(got.g, expected.g, tolerance) << what;
    EXPECT_NEAR(got.b, expected.b, tolerance) << what;
}

} // namespace

// Builds one dialog by hand with an edit, a pie, a progress bar and two radio buttons in a group
// box, takes one shot and reads a few pixels chosen from each control's geometry.
TEST(ControlsOnScreen, EditPieBarAndRadioGroup)
{
    ScreenScene scene;
    if (!scene.Unavailable().empty())
        GTEST_SKIP() << scene.Unavailable();
    std::string const fontPath = platform::FindSystemFont("DejaVuSans.ttf");
    if (fontPath.empty())
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    ScratchFolder const& folder = scene.Folder();
    ASSERT_TRUE(scene.Start("ControlsScene"));
    {
        // The block ends before `scene` is destroyed, so the font, bitmaps and controls are gone
        // while the scene they were drawn in still stands.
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
        // The pie sits at (300, 20) and its centre is given relative to that as (52, 52), which
        // makes the screen position 300 + 52 = 352 and 20 + 52 = 72 used by the checks.
        pie.Create(3, 300, 20, 100, 100, 52, 52, 48, 0);
        pie.SetBitmap(pieBackground.get(), nullptr, nullptr, nullptr);
        pie.SetRange(0, 100);
        pie.SetValue(75);

        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk when SetPart reads it.
        std::ofstream(folder / "bar.bmp", std::ios::binary) << SolidBmpFile(8, 8, 220, 30, 30);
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
        // Half of the 200 pixel bar covers x 20 to 119 on the screen. The red check at 20 + 50
        // falls inside that and the blue one at 20 + 150 beyond it.
        progress.SetValue(0.5);

        auto unchecked = Solid(16, 16, yellow);
        auto checked = Solid(16, 16, green);
        CGroupbox group;
        group.Create(5, "", 20, 300, 200, 60, 0);
        CRadiobutton first, second;
        for (CRadiobutton* button : { &first, &second }) {
            int const index = button == &first ? 0 : 1;
            // Positions are relative to the group box at (20, 300). Button 7 starts at y 300 + 25
            // = 325, and half its size of 16 gives the checked spot (28, 333); button 6 gives (28,
            // 308).
            button->Create(6 + index, "", 0, index * 25, 16, 16, 0, XKEY_NONE, CNTRL_HASBITMAP);
            button->SetBitmap(unchecked.get(), checked.get(), nullptr, nullptr);
            group.Add(button);
        }
        // The argument is a control id, not an index: 7 is the second button.
        group.SetSelected(7);

        for (CControlBase* control : std::initializer_list<CControlBase*> { &edit, &pie, &progress, &group })
            dialog.AddCntrl(control, 0);
        group.SetParent(1, &dialog);
        glb->windowManager->AddWindow(&dialog, &Callback, nullptr);

        std::string reason;
        std::vector<uint32_t> const shot = scene.Shoot("controls.png", reason);
        // The pixel checks below index into the shot, so a failed or partial one ends the test
        // here with the scene's reason.
        ASSERT_EQ(shot.size(), size_t(kWidth) * kHeight) << reason;
        // Pie centre (352, 72): at 75 the black quarter runs from twelve to three o'clock.
        ExpectNear(At(shot, 352 + 20, 72 - 20), Rgba(0, 0, 0, 255), 0, "the pie's upper right quadrant");
        ExpectNear(At(shot, 352 - 20, 72 + 20), blue, 0, "background in the pie's lower left");
        ExpectNear(At(shot, 20 + 50, 210), red, 0, "the bar at a quarter of it");
        ExpectNear(At(shot, 20 + 150, 210), blue, 0, "background at three quarters");
        ExpectNear(At(shot, 28, 333), green, 0, "the checked radio button");
        ExpectNear(At(shot, 28, 308), yellow, 0, "the unchecked one");
        // Glyph edges may be blended, so the scan looks for a red value above 150 in place of pure
        // white; the backdrop's is 40. Both loops stop at the first hit.
        bool text = false;
        for (int y = 20; y < 44 && !text; ++y)
            for (int x = 20; x < 80 && !text; ++x)
                text = At(shot, x, y).r > 150;
        EXPECT_TRUE(text) << "the edit's text is drawn";

        // The manager and the dialog were given addresses of locals of this block, so both are
        // emptied before those go. The template manager is a singleton and would otherwise carry
        // "screenbar" into a later test.
        glb->windowManager->RemoveAll();
        dialog.RemoveAllCntrl();
        TemplateManager::Instance().Clear();
    }
}

// A drop-down list of 31 entries opened with the mouse: the list over the
// backdrop with the box's background and border, its rows from the selected
// entry on, and a plain slider whose thumb stands where the rows are.
TEST(ControlsOnScreen, OpenDropDownListOfThirtyOneEntries)
{
    ScreenScene scene;
    if (!scene.Unavailable().empty())
        GTEST_SKIP() << scene.Unavailable();
    std::string const fontPath = platform::FindSystemFont("DejaVuSans.ttf");
    if (fontPath.empty())
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    ASSERT_TRUE(scene.Start("DropDownScene"));
    {
        TrueTypeFont font(16);
        ASSERT_EQ(font.Load(fontPath.c_str(), 0), 1);
        glb->windowManager->SetDefaultFont(&font);
        Rgba const grey(40, 40, 40, 255), white(255, 255, 255, 255), frame(60, 60, 60, 255);
        auto backdrop = Solid(kWidth, kHeight, grey);
        CWindow dialog;
        dialog.Create("dropdown.xrs", 1, 0, 0, kWidth, kHeight, 0);
        dialog.SetBitmap(backdrop.get());
        dialog.SetFrameFlag(4);

        CComboboxEx box;
        // The closed box covers y 100 to 129 and the list opens below it at 130. Of the requested
        // list height 196 only whole rows of 30 are kept: 196 / 30 = 6 rows, 6 * 30 = 180, so its
        // last line is y 309.
        ASSERT_EQ(box.Create(2, 100, 100, 120, 30, 196, 28, 12, 20, XKEY_NONE, 0), 1);
        box.SetTextColor(TRGBA { 0, 0, 0, 255 });
        box.SetBackgroundColor(white);
        box.SetBorderWidth(1);
        box.SetBorderColor(frame);
        box.SetSelItemTextArea(8, 0, -1, -1);
        box.SetListItemTextArea(8, 0, -1, -1);
        std::vector<std::string> entries;
        for (int i = 1; i <= 31; ++i)
            entries.push_back(std::to_string(i));
        box.Add(entries);
        // Indices start at 0 while the texts start at 1, so index 14 is "15". With 31 entries and
        // six rows the last possible top is 25, so the list can start at 14 itself.
        box.SetSelected(14);
        dialog.AddCntrl(&box, 0);
        glb->windowManager->AddWindow(&dialog, &Callback, nullptr);
        box.GuiMsgHandler(8, 150, 115, 1, nullptr);
        box.GuiMsgHandler(8, 150, 115, 0, nullptr);
        ASSERT_TRUE(box.IsOpen());
        ASSERT_EQ(box.GetListHeight(), 180);
        EXPECT_EQ(box.FirstDrawnIndex(), 14);

        std::string reason;
        std::vector<uint32_t> const shot = scene.Shoot("dropdown.png", reason);
        ASSERT_EQ(shot.size(), size_t(kWidth) * kHeight) << reason;
        ExpectNear(At(shot, 100, 220), frame, 0, "the list's left border");
        ExpectNear(At(shot, 160, 309), frame, 0, "its bottom border under six rows of 30");
        ExpectNear(At(shot, 160, 320), grey, 0, "the backdrop below the list");
        ExpectNear(At(shot, 190, 220), white, 0, "the list's background right of the texts");
        bool text = false;
        for (int y = 130; y < 160 && !text; ++y)
            for (int x = 108; x < 130 && !text; ++x)
                text = At(shot, x, y).r < 100;
        EXPECT_TRUE(text) << "the first row's text, \"15\"";
        SliderEx const* slider = box.GetSlider();
        // The thumb's place follows from the scroll position, so it is read from the slider's
        // button and not written down as a number.
        int const thumbY = slider->GetDragButton()->GetY() + slider->GetDragButton()->GetHeight() / 2;
        EXPECT_LT(At(shot, 214, thumbY).r + 40, At(shot, 214, 155).r) << "the thumb darker than the track above it";

        glb->windowManager->RemoveAll();
        dialog.RemoveAllCntrl();
    }
}
