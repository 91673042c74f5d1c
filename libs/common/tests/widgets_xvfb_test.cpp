// The table widgets drawn into a real window on a virtual X display of
// their own; the screen is read back as a PNG and checked at known spots.
#include "common/widgets/animationcontrol.h"
#include "common/widgets/clienthistoryled.h"
#include "common/widgets/controlsprite.h"
#include "common/widgets/playericon.h"
#include "groundwork/core/globals.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/testing/screenscene.h"
#include "groundwork/tests/testpng.h"
#include "platform/file/filesystem.h"
#include "wirelink/node/commnode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// SDL's X11 start-up leaves libdbus's own global state, which only
// dbus_shutdown() frees and SDL leaves to the program; it lies wholly inside
// libdbus, so nothing of ours is hidden by this.
extern "C" char const* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int kWidth = ScreenScene::kWidth;
constexpr int kHeight = ScreenScene::kHeight;

Rgba const kGrey(40, 40, 40, 255);
// Symbol s of the history is a 10 x 10 square of kSymbols[s]; 4 is the empty mark.
Rgba const kSymbols[] = { Rgba(220, 30, 30, 255), Rgba(30, 200, 30, 255), Rgba(30, 30, 220, 255),
    Rgba(220, 220, 30, 255), Rgba(200, 0, 200, 255) };
// Frame k of the sprite sheet and of the animation.
Rgba Frame(int k) { return Rgba(uint8_t(60 + 30 * k), 120, uint8_t(250 - 30 * k), 255); }
// Avatar column c of row r, alpha 200.
Rgba Avatar(int c, int r) { return Rgba(uint8_t(20 + 40 * c), uint8_t(100 + 100 * r), 240, 200); }

void Put(std::string const& path, std::string const& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A "HistoryLed" chunk of one column for the canvas `id`.
std::string Led(int layout, int id)
{
    return "{ = HistoryLed\nLayout = " + std::to_string(layout) + "\nSymbolsBitmap = Symbols\nCanvasId = "
        + std::to_string(id)
        + "\nNumHistory = 3\nNumSymbolPositions = 1\nNumSymbols = 5\nNumPlayerPositions = 1\n"
          "SymbolSpaces = 2, 2\n{ = SymbolPositions\nP = 0, 0\nP = 10, 0\nP = 20, 0\nP = 30, 0\nP = 40, 0\n}\n"
          "{ = SymbolSizes\nS = 10, 10\nS = 10, 10\nS = 10, 10\nS = 10, 10\nS = 10, 10\n}\n"
          "{ = PlayerPositions\nP = 0, 0\n}\n}\n";
}

Rgba At(std::vector<uint32_t> const& shot, int x, int y) { return ScreenScene::At(shot, x, y); }

void ExpectNear(Rgba got, Rgba expected, int tolerance, std::string const& what)
{
    EXPECT_NEAR(got.r, expected.r, tolerance) << what;
    EXPECT_NEAR(got.g, expected.g, tolerance) << what;
    EXPECT_NEAR(got.b, expected.b, tolerance) << what;
}

} // namespace

TEST(WidgetsOnScreen, HistoryLedsSpriteAnimationAndASecondarySeatsIcon)
{
    ScreenScene scene;
    if (!scene.Unavailable().empty())
        GTEST_SKIP() << scene.Unavailable();
    ScratchFolder const& folder = scene.Folder();
    std::string previous;
    ASSERT_TRUE(platform::GetCurrentFolder(previous));
    ASSERT_TRUE(platform::SetCurrentFolder(folder.Path()));

    Put("backdrop.png", Png(kWidth, kHeight, [](int, int) { return kGrey; }));
    Put("symbols.png", Png(50, 10, [](int x, int) { return kSymbols[x / 10]; }));
    Put("frames.png", Png(30, 20, [](int x, int y) { return Frame(y / 10 * 3 + x / 10); }));
    Put("avatars.png", Png(50, 40, [](int x, int y) { return Avatar(x / 10, y / 20); }));
    ASSERT_TRUE(platform::CreateFolder(folder.Path() + "/xrs"));
    Put("xrs/config_common_main.xrs", "{ = Config\nAVATAR_COUNT = 5\nAVATAR_FILENAME = avatars.png\n}\n");
    std::string const bitmaps = "{ = Bitmaps\nBackdrop = backdrop.png, 0, 0, -1, -1\n"
                                "Symbols = symbols.png, 0, 0, -1, -1\nFrames = frames.png, 0, 0, -1, -1\n}\n";
    // The vertical LED at (100, 100), the horizontal one at (200, 100), the
    // icon's canvas at (500, 100); the animation comes at (400, 100).
    Put("table.xrs",
        "{ = Defines\nIDD_TABLE = 10\nIDC_LEDV = 40\nIDC_LEDH = 41\nIDC_ICON = 42\n}\n" + bitmaps
            + "{ = Window, IDD_TABLE\nCreate = 0, 0, 0, 800, 600, 0\nFrameFlags = CNTRL_HASBITMAP\nFrameBitmap = Backdrop\n"
              "{ = Canvas, IDC_LEDV\nCreate = 100, 100, 20, 40\n}\n"
              "{ = Canvas, IDC_LEDH\nCreate = 200, 100, 40, 20\n}\n"
              "{ = Canvas, IDC_ICON\nCreate = 500, 100, 30, 30\n}\n}\n"
              "{ = Data\n"
            + Led(0, 40) + "Spin = Frames, 400, 100, 10, 10, 6, 100, 0, 0, 0\n}\n");
    Put("horizontal.xrs", bitmaps + "{ = Data\n" + Led(1, 41) + "}\n");

    ASSERT_TRUE(scene.Start("WidgetsScene"));
    {
        {
            CResData res;
            CResData horizontalRes;
            ASSERT_EQ(res.Load("table.xrs"), 1);
            ASSERT_EQ(horizontalRes.Load("horizontal.xrs"), 1);
            CDialog dialog;
            ox::log::CaptureSink sink;
            ASSERT_EQ(dialog.Create(&res, 10, nullptr, 0, nullptr), 1) << ::testing::PrintToString(sink.Lines());
            ManagedBitmap backdrop(BitmapManager::Instance().Load("backdrop.png", true));
            ASSERT_NE(backdrop, nullptr);

            // History 3, 1, 0 (newest first) in both layouts.
            CClientHistoryLed vertical;
            CClientHistoryLed horizontal;
            ASSERT_EQ(vertical.Create(&dialog, &res, backdrop.get()), 1);
            ASSERT_EQ(horizontal.Create(&dialog, &horizontalRes, backdrop.get()), 1);
            CCommNode node(false, "history");
            ASSERT_EQ(node.recvKCBL.Import("WinHistoryArray = {3, 1, 0}\n", -1), 1);
            for (CClientHistoryLed* led : { &vertical, &horizontal }) {
                ASSERT_EQ(led->ProcessIncomingData(&node), 1);
                led->ShowHistory();
            }

            // A sprite of five 20 x 20 frames at (300, 100), on frame 2.
            ManagedBitmap sheet(BitmapManager::Instance().Create(100, 20));
            for (int k = 0; k < 5; ++k)
                sheet->FillRect({ 20 * k, 0, 20, 20 }, Frame(k));
            CControlSprite sprite;
            ASSERT_EQ(sprite.Create(sheet.get(), nullptr, 20, 20, 300, 100, 0, 0, 0), 1);
            dialog.AddCntrl(&sprite, 0);
            sprite.SetCurrentFrame(2);

            // An animation run, then stopped on frame 3.
            CAnimationControl animation;
            ASSERT_EQ(animation.Create(&res, "Spin", &dialog, 1, nullptr, nullptr, 1), 1);
            animation.Start(1, 1, -1);
            animation.StopAndShowFrame(3);

            // A secondary seat's icon: avatar 7 of 5, column 2 of the second row.
            CPlayerIcon icon;
            ASSERT_EQ(icon.Init(nullptr, dialog.GetCtrl(42), nullptr, nullptr, nullptr, nullptr, 1), 1);
            ASSERT_EQ(icon.SetIcon(4, 7, 0), 1);

            std::string reason;
            std::vector<uint32_t> const shot = scene.Shoot("widgets.png", reason);
            ASSERT_EQ(shot.size(), size_t(kWidth) * kHeight) << reason;

            ExpectNear(At(shot, 50, 50), kGrey, 0, "the backdrop");
            // Vertical: entry i at y = 12 i; horizontal: entry i at x = 12 i.
            int const entries[] = { 3, 1, 0 };
            for (int i = 0; i < 3; ++i) {
                ExpectNear(At(shot, 105, 105 + 12 * i), kSymbols[entries[i]], 0, "vertical cell " + std::to_string(i));
                ExpectNear(At(shot, 205 + 12 * i, 105), kSymbols[entries[i]], 0, "horizontal cell " + std::to_string(i));
            }
            ExpectNear(At(shot, 105, 111), kGrey, 0, "the gap between vertical cells");
            ExpectNear(At(shot, 211, 105), kGrey, 0, "the gap between horizontal cells");
            ExpectNear(At(shot, 310, 110), Frame(2), 0, "the sprite's frame 2");
            ExpectNear(At(shot, 405, 105), Frame(3), 0, "the animation's frame 3");
            // The picture stands at the bottom centre of the 30 x 30 canvas:
            // x 10 to 19, y 10 to 29; its alpha 200 became 73.
            Rgba expected = kGrey;
            Rgba const avatar = Avatar(2, 1);
            expected.Blend(avatar.r, avatar.g, avatar.b, 200 - 127);
            ExpectNear(At(shot, 515, 120), expected, 1, "the secondary seat's icon");
            ExpectNear(At(shot, 505, 120), kGrey, 0, "beside the icon's picture");

            dialog.RemoveCntrl(&sprite);
            animation.Destroy();
        }
    }
    platform::SetCurrentFolder(previous);
}
