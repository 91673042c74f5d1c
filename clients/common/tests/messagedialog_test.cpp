// The message box on SDL's dummy video driver, with the demo installation's
// resource file: how it answers its buttons and the button messages, what it
// posts and what it does to the quit switch.
#include "messagedialogfixture.h"
#include "messagerecorder.h"

#include "groundwork/fontsystem/font.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/process/quitrequest.h"
#include "groundwork/render/rgba.h"
#include "groundwork/testing/dummygui.h"
#include "platform/window/window.h"
#include "platform/window/windowinput.h"
#include "platform/window/windowsurface.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using common::MessageDialog;

namespace {

// Puts a message box through every step a host would: loading its resource file, showing it,
// answering it and taking it down, on a GUI without a real screen. The fixture draws the pictures
// into a scratch folder, makes that the current folder and starts the GUI, and a test then calls
// Init before Show. An answer comes from a posted button message, from the callback the box
// registered, or from pushed keys and mouse events that need frames to be handled. What a box
// posts waits in the coordinator's queue, so a test runs the queue before it reads the recorder.
// The quit switch is global: SetUp turns it on, and tests that change it turn it on again.
class MessageDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion leaves SetUp at once, yet GoogleTest still calls TearDown;
        // m_started is then false and nothing is stopped that was not started.
        if (!InstallMessageDialogResources(m_folder.Path()))
            GTEST_SKIP() << "ImageMagick's convert or fonts-dejavu-core is missing: the pictures cannot be drawn";
        // The box loads its resource by the relative path xrs/..., so without this folder as the
        // current one Init would fail in every test.
        ASSERT_TRUE(m_current.Changed());
        ASSERT_TRUE(StartDummyGui("MessageDialogTest", m_runtime.Path()));
        glb->windowManager->Create();
        m_started = true;
        xEnableUserWantToQuit(1);
    }
    void TearDown() override
    {
        if (!m_started)
            return;
        StopDummyGui();
        // Fonts cached while the box was drawn would otherwise last into the next test, which
        // starts a GUI of its own.
        TrueTypeFontCache::Clear();
    }

    // SendAsync only queues a message; subscribers and the recorder get it when the queue is
    // processed here.
    static void Deliver() { msgcoord::Coordinator::Instance().ProcessQueue(); }
    static void Post(char const* name)
    {
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name));
        Deliver();
    }
    static void Frames(int count = 2)
    {
        for (int i = 0; i < count; ++i)
            xHandler();
    }
    // False has three causes: no box, no such control, or a hidden one. A test that expects false
    // therefore first makes sure that the dialog exists.
    static bool Visible(int32_t id)
    {
        CDialog* dialog = ShownMessageDialog();
        CControlBase* control = dialog ? dialog->GetCtrl(id) : nullptr;
        return control && control->GetState() != XGUI_HIDDEN;
    }
    // What the box posted: without the toolkit's notices ("Gui ...") and the
    // button messages the test posts.
    static std::vector<std::string> Posted(MessageRecorder const& recorder)
    {
        std::vector<std::string> posted;
        // rfind with position 0 matches only at the start, so it works as a prefix test:
        // "MessageDialog.Button.Ok" is dropped, while "MessageDialog.OnShow" stays.
        for (std::string const& message : recorder.Messages())
            if (message.rfind("Gui ", 0) != 0 && message.rfind("MessageDialog.Button.", 0) != 0)
                posted.push_back(message);
        return posted;
    }
    // What the window manager hands the box when one of its controls is pressed.
    static void Press(int32_t id)
    {
        WindowCallback callback = nullptr;
        void* user = nullptr;
        // A failed ASSERT leaves only this helper, before the null callback could be called; the
        // calling test runs on and reports its own mismatches as well.
        ASSERT_NE(glb->windowManager->GetWindowCallback(MessageDialog::kDialogId, callback, user), 0);
        callback(2, MessageDialog::kDialogId, id, 0, user);
    }

    GuiJoin m_join;
    // The folders must come before m_current, which is built from m_folder's path. Members go in
    // reverse order, so the previous current folder is back before the scratch folder's object is
    // destroyed.
    ScratchFolder m_folder;
    ScratchFolder m_runtime;
    CurrentFolder m_current { m_folder.Path() };
    HostGlobals m_globals;
    bool m_started { false };
};

} // namespace

TEST_F(MessageDialogTest, InitNeedsTheResourceFile)
{
    MessageDialog missing;
    {
        // The runtime folder has no xrs folder, so the relative path leads nowhere until this
        // scope ends and the old current folder returns.
        CurrentFolder elsewhere(m_runtime.Path());
        ox::log::CaptureSink sink;
        EXPECT_FALSE(missing.Init("Closed", ""));
        EXPECT_TRUE(sink.Contains("common.messagedialog: Init: Failed to load xrs/gui_common_messagedialog.xrs"));
    }
    ox::log::CaptureSink sink;
    // The resource is within reach again here, but Show does not make up for the failed Init: it
    // has nothing loaded and returns false.
    EXPECT_FALSE(missing.Show("Caption", "Text", 0, 0, true, false)) << "nothing to build the box from";
    EXPECT_TRUE(sink.Contains("Show: Couldn't create dlg."));
    EXPECT_FALSE(missing.IsShowing());
    EXPECT_EQ(xIsEnableUserWantToQuit(), 1) << "a failed Show leaves the quit switch";
}

TEST_F(MessageDialogTest, EachTypeShowsItsButtonsAndTheTextsAsGiven)
{
    MessageDialog box;
    ASSERT_TRUE(box.Init("Box.Closed", ""));
    struct Row {
        MessageDialog::DIALOG_TYPE type;
        bool ok, yes, no, cancel, okCancelOk;
    };
    // Type 2 has an OK button of its own, kOkCancelOkId, beside the kOkId of type 0; that is why
    // the table keeps two OK columns.
    Row const rows[] = {
        { MessageDialog::DIALOG_TYPE_OK, true, false, false, false, false },
        { MessageDialog::DIALOG_TYPE_YES_NO, false, true, true, false, false },
        { MessageDialog::DIALOG_TYPE_OK_CANCEL, false, false, false, true, true },
        // Another type leaves the buttons as the resource file has them.
        { 7, true, true, true, true, true },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.type);
        // A caller's text reaches the screen as it is, format directives and all.
        ASSERT_TRUE(box.Show("50% off %s", "Take %n%d of %s", 0, row.type, false, true));
        // Destroy at the end of a row is no answer, so each row finds the result still at NONE.
        EXPECT_EQ(box.GetResult(), MessageDialog::DIALOG_RESULT_NONE);
        CDialog* dialog = ShownMessageDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetText(MessageDialog::kCaptionId), "50% off %s");
        EXPECT_EQ(dialog->GetText(MessageDialog::kTextId), "Take %n%d of %s");
        EXPECT_EQ(Visible(MessageDialog::kOkId), row.ok);
        EXPECT_EQ(Visible(MessageDialog::kYesId), row.yes);
        EXPECT_EQ(Visible(MessageDialog::kNoId), row.no);
        EXPECT_EQ(Visible(MessageDialog::kCancelId), row.cancel);
        EXPECT_EQ(Visible(MessageDialog::kOkCancelOkId), row.okCancelOk);
        EXPECT_FALSE(Visible(MessageDialog::kCloseId));
        // The same object serves all rows, and a Show is refused while a box is up, so each row
        // has to take its box down.
        box.Destroy();
        EXPECT_EQ(ShownMessageDialog(), nullptr);
    }
    // The arguments after the texts are icon, type, close button and restore. The rows above
    // passed false for the close button and expected it hidden; here it is asked for, together
    // with an icon.
    ASSERT_TRUE(box.Show("Caption", "Text", 4, 0, true, true));
    EXPECT_TRUE(Visible(MessageDialog::kCloseId));
    CDialog* dialog = ShownMessageDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->GetCtrl(MessageDialog::kIconId)->GetStateBitmap(0), nullptr);
    box.Destroy();
}

// Each row: a box shown (or none), then a button message or a pressed
// control, and what follows.
TEST_F(MessageDialogTest, ClosingTable)
{
    struct Row {
        char const* what;
        bool show;
        MessageDialog::DIALOG_TYPE type;
        // With true, closing brings back the switch as it was before Show; with false, it sets the
        // switch to 1 whatever it was. From 0, the restoring YES row ends at 0 and the forcing NO
        // row at 1.
        bool restore;
        uint8_t quitBefore;
        char const* message; // posted; null: `pressed` is pressed instead
        int32_t pressed;
        MessageDialog::DIALOG_RESULT result;
        char const* closed;
        uint8_t quitAfter;
    };
    Row const rows[] = {
        { "OK of type 0", true, 0, false, 1, nullptr, MessageDialog::kOkId, MessageDialog::DIALOG_RESULT_OK,
            "Box.Closed OK", 1 },
        { "YES", true, 1, false, 1, nullptr, MessageDialog::kYesId, MessageDialog::DIALOG_RESULT_YES, "Box.Closed YES",
            1 },
        { "NO", true, 1, false, 1, nullptr, MessageDialog::kNoId, MessageDialog::DIALOG_RESULT_NO, "Box.Closed NO", 1 },
        { "OK of type 2", true, 2, false, 1, nullptr, MessageDialog::kOkCancelOkId, MessageDialog::DIALOG_RESULT_OK,
            "Box.Closed OK", 1 },
        { "CANCEL of type 2", true, 2, false, 1, nullptr, MessageDialog::kCancelId, MessageDialog::DIALOG_RESULT_CANCEL,
            "Box.Closed CANCEL", 1 },
        { "close button of type 2", true, 2, false, 1, nullptr, MessageDialog::kCloseId,
            MessageDialog::DIALOG_RESULT_CANCEL, "Box.Closed CANCEL", 1 },
        { "any other control", true, 0, false, 1, nullptr, MessageDialog::kTextId, MessageDialog::DIALOG_RESULT_CANCEL,
            "Box.Closed CANCEL", 1 },
        { "restore false forces the quit request on", true, 1, false, 0, "MessageDialog.Button.No", 0,
            MessageDialog::DIALOG_RESULT_NO, "Box.Closed NO", 1 },
        { "restore true brings back off", true, 1, true, 0, "MessageDialog.Button.Yes", 0,
            MessageDialog::DIALOG_RESULT_YES, "Box.Closed YES", 0 },
        { "restore true brings back on", true, 2, true, 1, "MessageDialog.Button.Cancel", 0,
            MessageDialog::DIALOG_RESULT_CANCEL, "Box.Closed CANCEL", 1 },
        { "Ok without a box", false, 0, false, 0, "MessageDialog.Button.Ok", 0, MessageDialog::DIALOG_RESULT_OK,
            "Box.Closed OK", 1 },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        // A new box for each row, gone at the row's end: every initialised box answers the button
        // messages, so one left over would add its own closed message to the next row.
        MessageDialog box;
        ASSERT_TRUE(box.Init("Box.Closed", "Box.Shown"));
        MessageRecorder recorder;
        // Must come before Show, which remembers this value and then turns the switch off.
        xEnableUserWantToQuit(row.quitBefore);
        if (row.show) {
            ASSERT_TRUE(box.Show("Caption", "Text", 0, row.type, true, row.restore));
            EXPECT_TRUE(box.IsShowing());
            EXPECT_EQ(xIsEnableUserWantToQuit(), 0) << "no quitting behind a shown box";
            Deliver();
            EXPECT_EQ(Posted(recorder), std::vector<std::string> { "Box.Shown" });
            // Drops the shown message, so that the last comparison of the row holds the closed
            // message alone.
            recorder.Clear();
        }
        // The last row has no box up, yet the Ok message still sets the result, posts "Box.Closed
        // OK" and moves the quit switch from 0 to 1.
        if (row.message)
            Post(row.message);
        else
            Press(row.pressed);
        // Press does not run the queue, so the closed message of a pressed control is delivered
        // only here.
        Deliver();
        EXPECT_EQ(box.GetResult(), row.result);
        EXPECT_FALSE(box.IsShowing());
        EXPECT_EQ(ShownMessageDialog(), nullptr);
        EXPECT_EQ(xIsEnableUserWantToQuit(), row.quitAfter);
        EXPECT_EQ(Posted(recorder), std::vector<std::string> { row.closed });
    }
    xEnableUserWantToQuit(1);
}

TEST_F(MessageDialogTest, ASecondShowIsRefusedAndTheFirstBoxKeepsItsRestoreChoice)
{
    MessageDialog box;
    ASSERT_TRUE(box.Init("", ""));
    MessageRecorder recorder;
    // Off on purpose: the first box restores and ends at 0, while the refused second Show passes
    // restore false, which would end at 1 if it had overwritten the choice.
    xEnableUserWantToQuit(0);
    ASSERT_TRUE(box.Show("First", "Kept", 0, 0, false, true));
    Deliver();
    EXPECT_TRUE(recorder.Has("MessageDialog.OnShow")) << "an empty shown-message name posts the default";
    {
        ox::log::CaptureSink sink;
        EXPECT_FALSE(box.Show("Second", "Refused", 0, 1, true, false));
        EXPECT_TRUE(sink.Contains("common.messagedialog: Show: Message box is already showing."));
    }
    ASSERT_NE(ShownMessageDialog(), nullptr);
    EXPECT_EQ(ShownMessageDialog()->GetText(MessageDialog::kCaptionId), "First");
    // The second call asked for type 1, which has YES and NO instead; a visible OK shows that the
    // buttons were not switched before the refusal.
    EXPECT_TRUE(Visible(MessageDialog::kOkId));

    recorder.Clear();
    Post("MessageDialog.Button.Ok");
    Deliver();
    EXPECT_EQ(box.GetResult(), MessageDialog::DIALOG_RESULT_OK);
    EXPECT_EQ(xIsEnableUserWantToQuit(), 0) << "the first box's restore choice held";
    EXPECT_TRUE(Posted(recorder).empty()) << "no closed-message name, nothing posted";
    xEnableUserWantToQuit(1);
}

TEST_F(MessageDialogTest, EveryBoxAnswersTheButtonMessages)
{
    MessageDialog first;
    MessageDialog second;
    ASSERT_TRUE(first.Init("First.Closed", ""));
    ASSERT_TRUE(second.Init("Second.Closed", ""));
    MessageRecorder recorder;
    // Neither box was shown, and the message names no box: Init alone makes both answer, each with
    // its own closed-message name.
    Post("MessageDialog.Button.Yes");
    Deliver();
    EXPECT_EQ(first.GetResult(), MessageDialog::DIALOG_RESULT_YES);
    EXPECT_EQ(second.GetResult(), MessageDialog::DIALOG_RESULT_YES);
    EXPECT_TRUE(recorder.Has("First.Closed YES"));
    EXPECT_TRUE(recorder.Has("Second.Closed YES"));
}

TEST_F(MessageDialogTest, EnterPressesThePrimaryButtonAndEscapeTheCloseButton)
{
    constexpr uint32_t kEnter = 0x0D;
    constexpr uint32_t kEscape = 0x1B;
    struct Row {
        MessageDialog::DIALOG_TYPE type;
        bool close;
        uint32_t key;
        char const* closed; // null: the box stays
    };
    // Enter takes OK or YES, depending on the type. Escape works through the close button, so it
    // gives CANCEL even for YES_NO, which has no cancel button, and does nothing when the close
    // button is absent.
    Row const rows[] = {
        { 0, false, kEnter, "Box.Closed OK" },
        { 1, true, kEnter, "Box.Closed YES" },
        { 2, true, kEnter, "Box.Closed OK" },
        { 1, true, kEscape, "Box.Closed CANCEL" },
        { 0, false, kEscape, nullptr },
    };
    auto* window = static_cast<platform::WindowHandle>(sglb->mainWindow);
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " " + std::to_string(row.key));
        MessageDialog box;
        ASSERT_TRUE(box.Init("Box.Closed", ""));
        MessageRecorder recorder;
        ASSERT_TRUE(box.Show("Caption", "Text", 0, row.type, row.close, false));
        Frames();
        // A key stroke is a press and a release; both are queued before the next frames run.
        platform::windowinput::PushKey(window, row.key, true);
        platform::windowinput::PushKey(window, row.key, false);
        Frames();
        Deliver();
        if (row.closed) {
            EXPECT_FALSE(box.IsShowing());
            EXPECT_TRUE(recorder.Has(row.closed));
        } else {
            EXPECT_TRUE(box.IsShowing());
            // Escape left this box up, so the test takes it down itself.
            box.Destroy();
        }
    }
}

TEST_F(MessageDialogTest, AClickOnTheCloseButtonClosesTheBox)
{
    MessageDialog box;
    ASSERT_TRUE(box.Init("Box.Closed", ""));
    MessageRecorder recorder;
    ASSERT_TRUE(box.Show("Caption", "Text", 4, 2, true, false));
    Frames();
    // Centred on the 800 x 600 screen: the 480 x 236 box starts at (160, 182).
    CDialog* dialog = ShownMessageDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetX(), 160);
    EXPECT_EQ(dialog->GetY(), 182);
    auto* window = static_cast<platform::WindowHandle>(sglb->mainWindow);
    // The close button lies 444 right and 10 down in the box and measures 26 x 26, so adding 13
    // hits its middle: (617, 205) on the screen.
    int const x = 160 + 444 + 13;
    int const y = 182 + 10 + 13;
    // Motion, press and release each get frames of their own, so the pointer is over the button
    // before it goes down.
    platform::windowinput::PushMouseMotion(window, x, y);
    Frames();
    platform::windowinput::PushMouseButton(window, 1, true, x, y);
    Frames();
    platform::windowinput::PushMouseButton(window, 1, false, x, y);
    Frames();
    Deliver();
    EXPECT_FALSE(box.IsShowing());
    EXPECT_EQ(box.GetResult(), MessageDialog::DIALOG_RESULT_CANCEL);
    EXPECT_TRUE(recorder.Has("Box.Closed CANCEL"));
}

TEST_F(MessageDialogTest, WrappedLinesOfTheTextKeepTheBackgroundBetweenThem)
{
    // Descenders at the foot of every line, capitals and ascenders at the top.
    std::string const text = "Your campaign code is not valid: type it again, keeping the groups apart. "
                             "Typing quickly, people skip a group; Jürgen's typed key was wrong. "
                             "Please check the code of your campaign and try again.";
    MessageDialog box;
    ASSERT_TRUE(box.Init("Box.Closed", ""));
    ASSERT_TRUE(box.Show("Caption", text, 0, 0, true, false));
    Frames();
    CDialog* dialog = ShownMessageDialog();
    ASSERT_NE(dialog, nullptr);
    CControlBase* control = dialog->GetCtrl(MessageDialog::kTextId);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->GetFont(), nullptr);
    int32_t width = 0;
    int32_t height = 0;
    control->GetSize(width, height);
    std::string copy = text;
    std::vector<std::string> lines;
    // The control's own font breaks a copy of the text at the control's width, which gives the
    // number of lines the drawing must show.
    control->GetFont()->DoLineBreak(copy, lines, int16_t(width));
    ASSERT_GE(lines.size(), 3u) << "the text wraps";

    // The rows of the text area that hold ink, as bands of touching rows.
    Render& render = Render::Instance();
    Rgba const* screen = render.GetBackBuffer();
    ASSERT_NE(screen, nullptr);
    int const left = dialog->GetX() + control->GetX();
    int const top = dialog->GetY() + control->GetY();
    std::vector<std::pair<int, int>> bands; // first and last row
    for (int row = 0; row < height; ++row) {
        bool ink = false;
        for (int column = 0; column < width && !ink; ++column) {
            Rgba const p = screen[(top + row) * render.GetWidthOld() + left + column];
            // The background is close to white, so a single channel below 250 counts as ink. Soft
            // edges of letters count too, which keeps the measured gaps free of them.
            ink = p.r < 250 || p.g < 250 || p.b < 250;
        }
        if (!ink)
            continue;
        // Rows 4, 5, 6, 10 and 11 with ink become the bands (4, 6) and (10, 11). Lines that touch
        // would merge into one band and fail the count below.
        if (!bands.empty() && bands.back().second == row - 1)
            bands.back().second = row;
        else
            bands.emplace_back(row, row);
    }
    ASSERT_EQ(bands.size(), lines.size()) << "each line its own band of rows, all inside the text area";
    for (size_t i = 1; i < bands.size(); ++i)
        EXPECT_GE(bands[i].first - bands[i - 1].second - 1, 3) << "background rows above line " << i + 1;
    box.Destroy();
}
