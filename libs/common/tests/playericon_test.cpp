/*
 * Checks CPlayerIcon, which draws a seat's avatar into a canvas and shows or hides the controls
 * around it. The fixture makes the controls and a picture whose colours tell the column and row of
 * each avatar. A test writes the configuration before Init, since Init reads it, and then looks at
 * pixels and control states after each call. Bubbles also depend on a switch shared by all icons,
 * so one object can change what another shows.
 */
#include "common/widgets/playericon.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/gui/static.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/tests/resourcefixture.h"
#include "platform/file/filesystem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Avatar i of row r is a 10 x 20 block of red 10 i + 100 r, with alpha 200.
Rgba Avatar(int column, int row) { return Rgba(uint8_t(10 * column + 100 * row), 50, 60, 200); }

class PlayerIcon : public GuiResources {
protected:
    void SetUp() override
    {
        GuiResources::SetUp();
        // A skip in the base class ends only its own SetUp, so this one has to stop by itself.
        if (IsSkipped())
            return;
        ASSERT_TRUE(platform::CreateFolder(m_folder.Path() + "/xrs"));
        // Five columns and two rows of 10 x 20 blocks. Pixel (23, 25) gives 23 / 10 = 2 and 25 /
        // 20 = 1, so its red is 20 + 100 = 120.
        Put("avatars.png", Png(50, 40, [](int x, int y) { return Avatar(x / 10, y / 20); }));
        ASSERT_EQ(m_icon.Create(0, 0, 30, 30), 1);
        for (CStatic* control : { &m_bubble, &m_second, &m_name, &m_status, &m_join })
            ASSERT_EQ(control->Create("", 0, 0, 10, 10, 0), 1);
    }
    void Config(std::string const& items) { Put("xrs/config_common_main.xrs", "{ = Config\n" + items + "}\n"); }
    int Init(CPlayerIcon& player, int showStatus = 1)
    {
        return player.Init(&m_bubble, &m_icon, &m_second, &m_name, &m_status, &m_join, showStatus);
    }
    // The 30 is the width of the canvas. Before a successful SetIcon there is no bitmap to read.
    Rgba Pixel(int x, int y) const { return m_icon.GetBitmap()->GetImage()[y * 30 + x]; }

    Canvas m_icon;
    CStatic m_bubble, m_second, m_name, m_status, m_join;
};

char const kFive[] = "AVATAR_COUNT = 5\nAVATAR_FILENAME = avatars.png\n";

} // namespace

TEST_F(PlayerIcon, SetIconTakesItsPictureAndASecondarySeatShowsItHalfTransparent)
{
    Config(kFive);
    CPlayerIcon player;
    ASSERT_EQ(Init(player), 1);
    // The width follows from the count: 50 pixels for 5 avatars. The height is half of 40, as the
    // picture has two rows.
    EXPECT_EQ(player.GetAvatarWidth(), 10);
    EXPECT_EQ(player.GetAvatarHeight(), 20);

    // Seat 1 of the first row, at the bottom centre of the 30 x 30 canvas.
    ASSERT_EQ(player.SetIcon(0, 1, 0), 1);
    EXPECT_FALSE(player.IsSecondary());
    EXPECT_EQ(m_icon.GetBitmap(), player.GetIconBitmap());
    // The picture is 10 wide and 20 high, so centred at the bottom it covers x from (30 - 10) / 2
    // = 10 to 19 and y from 30 - 20 = 10 to 29. The checks take both corners and the pixels just
    // outside.
    EXPECT_EQ(Pixel(10, 10), Avatar(1, 0));
    EXPECT_EQ(Pixel(19, 29), Avatar(1, 0));
    EXPECT_EQ(Pixel(9, 29).a, 0) << "left of the picture";
    EXPECT_EQ(Pixel(10, 9).a, 0) << "above it";
    EXPECT_NE(m_status.GetState(), XGUI_HIDDEN);

    // 7 of 5: column 2 of the second row; the flag 4 makes the seat secondary.
    ASSERT_EQ(player.SetIcon(4 | 1, 7, 0), 1);
    EXPECT_TRUE(player.IsSecondary());
    // The 4 is taken out of the flags and kept as IsSecondary, while the number stays 7 as given
    // and is not reduced to 2.
    EXPECT_EQ(player.GetIconFlags(), 1u);
    EXPECT_EQ(player.GetIconNumber(), 7u);
    Rgba expected = Avatar(2, 1);
    // Only the alpha drops, from 200 to 73; the colours stay.
    expected.a = 200 - 127;
    EXPECT_EQ(Pixel(15, 20), expected);
    EXPECT_EQ(m_status.GetState(), XGUI_HIDDEN) << "a secondary seat hides its status";
    EXPECT_EQ(m_icon.GetBitmap(), player.GetIconBitmap());

    // Without the status shown, a playing mode hides the status too.
    CPlayerIcon quiet;
    ASSERT_EQ(Init(quiet, 0), 1);
    // The secondary seat above left the shared status control hidden, so it is shown first;
    // otherwise the check below would prove nothing.
    m_status.SetState(XGUI_RELEASED);
    ASSERT_EQ(quiet.SetIcon(0, 0, 1), 1);
    EXPECT_EQ(m_status.GetState(), XGUI_HIDDEN);
    EXPECT_EQ(Pixel(10, 10), Avatar(0, 0)) << "a primary seat keeps its alpha";
}

TEST_F(PlayerIcon, ConfigurationAndControlFaultsAreReported)
{
    struct Case {
        char const* title;
        char const* config; // null: no file
        int init;
        char const* logged;
    };
    Case const cases[] = {
        { "no file", nullptr, 0, "CPlayerIcon::Init: Failed to load (xrs/config_common_main.xrs)" },
        { "no count", "AVATAR_FILENAME = avatars.png\n", 0, "CPlayerIcon::Init: Unable to retrieve item(AVATAR_COUNT)" },
        { "a count of 0", "AVATAR_COUNT = 0\nAVATAR_FILENAME = avatars.png\n", 0, "AVATAR_COUNT 0" },
        { "no picture named", "AVATAR_COUNT = 5\n", 1, "CPlayerIcon::Init: Unable to retrieve item(AVATAR_FILENAME)" },
        { "a missing picture", "AVATAR_COUNT = 5\nAVATAR_FILENAME = none.png\n", 1, nullptr },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        platform::RemoveFile(m_folder.Path() + "/xrs/config_common_main.xrs");
        if (c.config)
            Config(c.config);
        CPlayerIcon player;
        // A new sink for each case, so a line from an earlier case cannot satisfy the check.
        ox::log::CaptureSink sink;
        // A missing or zero count fails Init, but a missing picture does not. In both situations
        // SetIcon then fails and leaves the canvas without a bitmap.
        EXPECT_EQ(Init(player), c.init);
        if (c.logged) {
            EXPECT_TRUE(sink.Contains(c.logged)) << ::testing::PrintToString(sink.Lines());
        }
        EXPECT_EQ(player.SetIcon(0, 0, 0), 0);
        EXPECT_TRUE(sink.Contains("CPlayerIcon::SetIcon: No icon pictures."));
        EXPECT_EQ(m_icon.GetBitmap(), nullptr);
    }

    Config(kFive);
    CPlayerIcon bare;
    // Init accepts null controls; each method later reports the one it lacks and returns 0.
    ASSERT_EQ(bare.Init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1), 1);
    ox::log::CaptureSink sink;
    EXPECT_EQ(bare.SetIcon(0, 0, 0), 0);
    EXPECT_EQ(bare.SetPlayMode(1), 0);
    EXPECT_EQ(bare.SetBubble(1), 0);
    EXPECT_EQ(bare.ShowJoinButton(0), 0);
    EXPECT_EQ(bare.HideJoinButton(), 0);
    for (char const* line : { "CPlayerIcon::SetIcon: No icon control.", "CPlayerIcon::SetPlayMode: Missing ctrl.",
             "CPlayerIcon::SetBubble: No control assigned.", "CPlayerIcon::ShowJoinButton: No ctl.",
             "CPlayerIcon::HideJoinButton: No ctl." })
        EXPECT_TRUE(sink.Contains(line)) << line;
    // Null is accepted here too, and a button assigned afterwards works without another Init.
    bare.SetJoinButton(nullptr);
    bare.SetJoinButton(&m_join);
    EXPECT_EQ(bare.HideJoinButton(), 1);
    EXPECT_EQ(m_join.GetState(), XGUI_HIDDEN);
    EXPECT_EQ(bare.ShowJoinButton(0), 1);
    EXPECT_EQ(m_join.GetState(), XGUI_RELEASED);
}

TEST_F(PlayerIcon, PlayModesNamesAndBubblesWithTheClassWideSwitch)
{
    Config(kFive);
    CPlayerIcon player;
    ASSERT_EQ(Init(player), 1);
    player.SetName("Ann");
    EXPECT_EQ(m_name.GetText(), "Ann");

    // Mode 0 hides the canvas and the labels, and mode 1 brings the labels back.
    ASSERT_EQ(player.SetPlayMode(0), 1);
    for (CStatic const* control : { &m_status, &m_second, &m_name })
        EXPECT_EQ(control->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(m_icon.GetState(), XGUI_HIDDEN);
    ASSERT_EQ(player.SetPlayMode(1), 1);
    for (CStatic const* control : { &m_status, &m_second, &m_name })
        EXPECT_EQ(control->GetState(), XGUI_RELEASED);
    ASSERT_EQ(player.SetPlayMode(-1), 1);
    EXPECT_EQ(m_name.GetState(), XGUI_RELEASED) << "a negative mode does nothing";
    // Flag 4 makes the seat secondary, and that outweighs mode 1 for the status control.
    ASSERT_EQ(player.SetIcon(4, 0, 0), 1);
    ASSERT_EQ(player.SetPlayMode(1), 1);
    EXPECT_EQ(m_status.GetState(), XGUI_HIDDEN) << "a secondary seat has no status";

    ASSERT_EQ(player.SetBubble(3), 1);
    EXPECT_EQ(m_bubble.GetState(), XGUI_RELEASED);
    CPlayerIcon::SetGlobalBubbleVisible(0);
    // With the switch off, SetBubble stores the value and leaves the control alone, so the bubble
    // shown before stays visible until UpdateBubbleFromGlobal.
    ASSERT_EQ(player.SetBubble(0), 1);
    EXPECT_EQ(m_bubble.GetState(), XGUI_RELEASED) << "only kept";
    // Replaces the stored 0, so that switching on again has a bubble to show.
    ASSERT_EQ(player.SetBubble(3), 1);
    player.UpdateBubbleFromGlobal();
    EXPECT_EQ(m_bubble.GetState(), XGUI_HIDDEN);
    CPlayerIcon::SetGlobalBubbleVisible(1);
    player.UpdateBubbleFromGlobal();
    EXPECT_EQ(m_bubble.GetState(), XGUI_RELEASED) << "the kept 3";
    CPlayerIcon::SetGlobalBubbleVisible(0);
    // Creating an icon while the switch is off turns it back on for all icons, so code that hides
    // bubbles has to switch them off again after making a new one.
    CPlayerIcon another;
    EXPECT_EQ(CPlayerIcon::m_bGlobalShowBubbles, 1) << "every constructor switches bubbles on";
}
