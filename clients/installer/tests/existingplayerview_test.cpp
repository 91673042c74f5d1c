/*
 * Tests the page on which a player chooses between two account options, and through it the
 * behaviour that the installer's pages share. Clicks are fed to the static dialog callback, which
 * only notes them; the test then takes the presses and reads the choice. Error boxes are fakes
 * that record what they were asked to show, and their answers arrive only when the message queue
 * is pumped.
 */
#include "installer/presentation/existingplayerview.h"

#include "viewfixture.h"

#include "groundwork/gui/groupbox.h"
#include "groundwork/log/capturesink.h"

using namespace viewtest;
using installer::ExistingPlayerView;

namespace {

// Writes a layout with window 4000, a group 4001 of two radio buttons, and the buttons 4020 and
// 4021. Click sends its events to s_view, so each test must point that at its current view before
// the first click.
class AccountChoice : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Put(ExistingPlayerView::kFile,
            Window(4000, RadioGroup(4001, { 4002, 4003 }) + Button(4020, "Next") + Button(4021, "Cancel")));
    }
    static void Click(int control) { ExistingPlayerView::DialogCallback(2, 4000, control, 0, s_view); }
    static inline ExistingPlayerView* s_view = nullptr;
};

} // namespace

TEST_F(AccountChoice, TheBaseHandsEachPressOverOnceAndShowsKeysWithoutText)
{
    ExistingPlayerView view(m_services);
    s_view = &view;
    ASSERT_TRUE(view.Init());
    EXPECT_FALSE(view.GetDialog().IsShowing()) << "built hidden";
    // NEXT is handed over only with a choice made, so one is selected before the clicks.
    view.GetDialog().GetCtrl(4001)->SetSelected(4003);

    Click(4020);
    Click(4020);
    EXPECT_TRUE(view.IsNextPressed());
    EXPECT_TRUE(view.TakeNextPressed());
    EXPECT_FALSE(view.TakeNextPressed()) << "two clicks, one handover";
    Click(4021);
    EXPECT_TRUE(view.TakeCancelPressed());
    EXPECT_FALSE(view.IsCancelPressed());

    // A key with a text shows the text, one without shows the key itself.
    SetString("TITLE", "Oops");
    // Only TITLE was given a text, so one call shows both outcomes: the caption is translated, and
    // the message appears as its bare key.
    view.ShowError("TITLE", "NO_SUCH_KEY");
    FakeMessageBox& box = m_services.Box();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].caption, "Oops");
    EXPECT_EQ(box.shown[0].text, "NO_SUCH_KEY");
    EXPECT_EQ(box.shown[0].icon, 4);
    EXPECT_EQ(box.shown[0].type, 0);
    EXPECT_TRUE(box.shown[0].closeButton);
    EXPECT_TRUE(view.IsErrorBoxOpen());
    // Closing alone does not clear the flag. The view learns of it through a message, which needs
    // the queue to run.
    box.Close(installer::MessageBox::ResultOk);
    Pump();
    EXPECT_FALSE(view.IsErrorBoxOpen()) << "\"ErrorMessageDialog.Done\" clears the flag";

    // Clicks of another window or of other kinds do nothing.
    ExistingPlayerView::DialogCallback(2, 4100, 4021, 0, &view);
    ExistingPlayerView::DialogCallback(1, 4000, 4021, 0, &view);
    EXPECT_FALSE(view.IsCancelPressed());
}

TEST_F(AccountChoice, TheChoiceAndNextWithoutOne)
{
    struct Case {
        int selected; // 0: none (the group checks its first button on its own)
        int choice;
        bool handedOver;
        int nextState;
    };
    // The choice does not follow the order of the buttons: the first, 4002, stands for 2 and the
    // second, 4003, for 1. A 0 means that nothing is chosen.
    Case const cases[] = { { 4002, 2, true, 4 }, { 4003, 1, true, 4 }, { 0, 0, false, 2 } };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.selected);
        // Boxes of the previous case are dropped, so the count at the end of the loop covers this
        // case alone.
        m_services.boxes.clear();
        ExistingPlayerView view(m_services);
        s_view = &view;
        ASSERT_TRUE(view.Init());
        // The group checks its first button by itself, so having no choice must be forced with -1.
        view.GetDialog().GetCtrl(4001)->SetSelected(c.selected ? c.selected : -1);
        EXPECT_EQ(view.GetChoice(), c.choice);
        Click(4020);
        EXPECT_EQ(view.TakeNextPressed(), c.handedOver);
        EXPECT_EQ(view.GetDialog().GetCtrl(4020)->GetState(), c.nextState) << "NEXT stays usable without a choice";
        EXPECT_EQ(m_services.Box().shown.size(), c.handedOver ? 0u : 1u) << "the player is told to choose";
    }
}

TEST_F(AccountChoice, MissingFileWindowOrGroupFailWithTheirLines)
{
    {
        ExistingPlayerView view(m_services);
        // The layout from SetUp is still intact here, so the error box is the only thing that can
        // make Init fail.
        m_services.Box().initResult = false;
        ox::log::CaptureSink sink;
        EXPECT_FALSE(view.Init());
        EXPECT_TRUE(sink.Contains("installer.setupview: Init(): Failed to initialize error dialog"));
    }
    Put(ExistingPlayerView::kFile, Window(4001, Button(4020)));
    {
        ExistingPlayerView view(m_services);
        ox::log::CaptureSink sink;
        EXPECT_FALSE(view.Init());
        EXPECT_TRUE(sink.Contains("installer.existingplayerview: Init: Couldn't create dlg."));
    }
    // The window exists but its group does not. Init still succeeds, and the gap shows only when
    // the choice is read: it gives 0 and a log line.
    Put(ExistingPlayerView::kFile, Window(4000, Button(4020)));
    {
        ExistingPlayerView view(m_services);
        ASSERT_TRUE(view.Init());
        ox::log::CaptureSink sink;
        EXPECT_EQ(view.GetChoice(), 0);
        EXPECT_TRUE(sink.Contains("GetChoice: Could not find group box with id = 4001"));
    }
    // The file goes last, because the blocks above need one that loads.
    std::filesystem::remove(m_folder / ExistingPlayerView::kFile);
    ExistingPlayerView view(m_services);
    ox::log::CaptureSink sink;
    EXPECT_FALSE(view.Init());
    EXPECT_TRUE(sink.Contains("Init: Failed to load xrs/gui_installer_existingplayer.xrs"));
}
