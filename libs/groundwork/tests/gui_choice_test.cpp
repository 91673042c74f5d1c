/*
 * Drives a group of radio buttons with simulated mouse and key input and checks both the selection
 * and the exact order of the notifications. The fixture builds the group in a window, runs a frame
 * and clears the recorded messages, so each test starts from silence. One more test covers a
 * single button's label, bitmaps and copy.
 */
#include "controlfixture.h"

#include "groundwork/gui/groupbox.h"
#include "groundwork/gui/radiobutton.h"
#include "groundwork/gui/static.h"

namespace input = platform::windowinput;

namespace {

class Choices : public ControlFixture {
protected:
    // A group at (100, 100) with three buttons 20 px high, ids 11..13, the
    // second with F5 as its hotkey.
    void SetUp() override
    {
        // The base fixture comes first, since the group is put into its window.
        ControlFixture::SetUp();
        m_group.Create(10, "", 100, 100, 150, 80, 0);
        m_group.SetParent(1, &m_window);
        for (int i = 0; i < 3; ++i) {
            // The buttons lie 25 px apart, at 0, 25 and 50 within the group, which puts the third
            // at 100 + 50 = 150 in the window.
            m_buttons[i].Create(11 + i, "", 0, i * 25, 100, 20, 0, i == 1 ? XKEY_F5 : XKEY_NONE, 0);
            m_group.Add(&m_buttons[i]);
        }
        m_window.AddCntrl(&m_group, 0);
        Frames(1);
        s_delivered.clear();
    }
    // Every notification of the three buttons, in order, as (id, msg).
    static std::vector<std::pair<intptr_t, int32_t>> Sent()
    {
        std::vector<std::pair<intptr_t, int32_t>> sent;
        // Keeps the messages of the three buttons except 24 and 25, and empties the record, so
        // each call reports only what came since the last one.
        for (auto const& d : s_delivered)
            if (std::get<2>(d) >= 11 && std::get<2>(d) <= 13 && std::get<0>(d) != 24 && std::get<0>(d) != 25)
                sent.emplace_back(std::get<2>(d), std::get<0>(d));
        s_delivered.clear();
        return sent;
    }

    CGroupbox m_group;
    CRadiobutton m_buttons[3];
};

using Sequence = std::vector<std::pair<intptr_t, int32_t>>;

} // namespace

TEST_F(Choices, ClickAndHotkeyCheckOneAndUncheckTheOthersTwice)
{
    EXPECT_EQ(m_group.GetSelected(), 11) << "the first member starts checked";
    EXPECT_EQ(m_buttons[2].GetY(), 150) << "positions are relative to the group";

    Move(110, 155);
    Click(110, 155);
    EXPECT_EQ(m_group.GetSelected(), 13);
    EXPECT_EQ(m_buttons[0].GetState(), XGUI_UNCHECKED);
    // Message 7 reports an unchecked button and 6 a checked one. The others are told twice, even
    // button 12, which was not checked before, and the new choice comes last.
    EXPECT_EQ(Sent(), (Sequence { { 11, 7 }, { 12, 7 }, { 11, 7 }, { 12, 7 }, { 13, 6 } }));

    Click(110, 155);
    EXPECT_EQ(Sent(), Sequence {}) << "a checked button stays checked";

    Key(input::VK_F5);
    EXPECT_EQ(m_group.GetSelected(), 12);
    EXPECT_EQ(Sent(), (Sequence { { 11, 7 }, { 13, 7 }, { 11, 7 }, { 13, 7 }, { 12, 6 } }));
}

TEST_F(Choices, SetSelectedAndHoldingTheButton)
{
    EXPECT_EQ(m_group.SetSelected(99), 0);
    EXPECT_EQ(m_group.GetSelected(), -1) << "an unknown id unchecks all";
    EXPECT_EQ(m_group.SetSelected(12), 1);
    EXPECT_EQ(m_group.GetSelected(), 12);
    // The frame lets messages still under way arrive before the record is cleared.
    Frames(1);
    s_delivered.clear();

    // Held down: checked once; moving off and back while holding does nothing more.
    Move(110, 105);
    // The second press without a release stands for a button held down. The point (300, 250) lies
    // outside the group, which ends at x 250 and y 180.
    Button(true, 110, 105);
    Button(true, 110, 105);
    Move(300, 250);
    Move(110, 105);
    Button(false, 110, 105);
    Sequence const sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::make_pair(intptr_t { 11 }, 6)), 1);
    EXPECT_EQ(m_group.GetSelected(), 11);

    // Disabled for good: input does nothing.
    m_buttons[2].SetState(XGUI_DISABLED);
    // A disabled button reports itself as unchecked, not as disabled.
    EXPECT_EQ(m_buttons[2].GetState(), XGUI_UNCHECKED);
    Click(110, 155);
    EXPECT_EQ(m_group.GetSelected(), 11);
}

TEST_F(Choices, LabelFollowsTheBoxAndTheCheckedBitmapIsDrawn)
{
    CRadiobutton labelled;
    labelled.Create(20, "Label", 10, 10, 100, 20, 16, XKEY_NONE, CNTRL_HASBITMAP);
    ASSERT_NE(labelled.GetLabel(), nullptr);
    // The label starts after the box: 10 + 16 = 26.
    EXPECT_EQ(labelled.GetLabel()->GetX(), 26);
    labelled.SetPos(10, 10);
    EXPECT_EQ(labelled.GetLabel()->GetX(), 27) << "one pixel further right after SetPos";

    auto normal = Solid(16, 16, Rgba(0, 0, 255, 255));
    auto checked = Solid(16, 16, Rgba(0, 255, 0, 255));
    labelled.SetBitmap(normal.get(), checked.get(), nullptr, nullptr);
    Rgb black { 0, 0, 0 };
    // Clearing first makes sure that the blue pixel comes from this drawing.
    Render::Instance().ClearScreen(black);
    labelled.Draw(0, 0);
    EXPECT_EQ(Pixel(12, 12), Rgba(0, 0, 255, 255));
    labelled.SetState(XGUI_CHECKED);
    labelled.Draw(0, 0);
    EXPECT_EQ(Pixel(12, 12), Rgba(0, 255, 0, 255));

    // The caller owns the clone. It must have a label of its own, not share the one of the
    // original.
    std::unique_ptr<CControlBase> copy(labelled.Clone());
    ASSERT_NE(dynamic_cast<CRadiobutton*>(copy.get()), nullptr);
    EXPECT_NE(dynamic_cast<CRadiobutton*>(copy.get())->GetLabel(), labelled.GetLabel());
}
