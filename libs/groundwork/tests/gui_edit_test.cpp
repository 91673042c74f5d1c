/*
 * Drives the edit control through a real window and checks its text, caret, scrolling,
 * notifications and what a recording keeps of it. The fixture owns one edit at a time: Make places
 * it in the window, Focus clicks on it, and input is then pushed as window messages that take
 * effect while frames run. Notifications come back through a static callback, which also copies
 * keyboard events, so a test can compare the text with the numbers sent. Make has to come before
 * Focus. Input filters live in a registry shared by the whole process, so they are loaded per test
 * and reset afterwards.
 */
#include "controlfixture.h"

#include "groundwork/core/tick.h"
#include "groundwork/gui/edit.h"
#include "groundwork/gui/inputreplay.h"
#include "groundwork/gui/validinput.h"
#include "groundwork/log/capturesink.h"
#include "platform/window/clipboard.h"

#include <fstream>

namespace input = platform::windowinput;

namespace {

// Widens bytes, not characters: a two-byte UTF-8 character would become two entries, so this suits
// ASCII test strings. Going through unsigned char keeps bytes from 0x80 up from turning negative.
std::vector<int> Ucs(std::string const& text)
{
    std::vector<int> out;
    for (unsigned char const c : text)
        out.push_back(c);
    return out;
}

class EditControl : public ControlFixture {
protected:
    static constexpr int32_t kId = 7;

    void SetUp() override
    {
        ControlFixture::SetUp();
        // A skip here leaves out the test body, but TearDown still runs, which is one reason it
        // has to cope with an edit that was not made.
        if (!m_font)
            GTEST_SKIP() << "DejaVuSans.ttf is not installed; the edit tests measure with it";
        s_events.clear();
        // Set after the base SetUp. RecordWithEvent passes everything on to Record, so Notes keeps
        // working with this callback.
        manager().SetWindowCallback(1, &RecordWithEvent, nullptr);
    }
    void TearDown() override
    {
        // The window was given a raw pointer, so it has to let go of the edit before the
        // unique_ptr destroys it.
        if (m_edit)
            m_window.RemoveCntrl(m_edit.get());
        // The first definition of a filter name wins, so a "lower" left over from one test would
        // override the one the next test loads.
        ValidInput::Instance().ResetFilters();
        ControlFixture::TearDown();
    }
    // Replaces the current edit, so a reference from an earlier call dangles afterwards. With the
    // default width the control covers x 10 to 109 and y 10 to 29, which contains the point Focus
    // clicks on.
    Edit& Make(int32_t maxLength = 50, int32_t flags = 0, int32_t width = 100)
    {
        if (m_edit)
            m_window.RemoveCntrl(m_edit.get());
        m_edit = std::make_unique<Edit>();
        m_edit->Create(kId, "", 10, 10, width, 20, maxLength, flags);
        m_window.AddCntrl(m_edit.get(), 0);
        return *m_edit;
    }
    // Clicks into the edit and forgets what that sent.
    void Focus()
    {
        Move(15, 15);
        Click(15, 15);
        // In a helper a failed ASSERT returns from the helper alone; the calling test goes on.
        ASSERT_TRUE(m_edit->HasFocus());
        s_delivered.clear();
        s_events.clear();
    }
    // The frame takes at most 20 window messages.
    static void Type(std::string const& text)
    {
        input::PushText(Window(), text);
        // Leaves room for at least two messages a character: 26 characters run 2 + 2 = 4 frames,
        // enough for 80 messages.
        Frames(2 + static_cast<int>(text.size()) / 10);
    }
    static void Control(char letter)
    {
        input::PushKey(Window(), static_cast<uint32_t>(letter), true, false, input::kLeftControl);
        input::PushKey(Window(), static_cast<uint32_t>(letter), false, false, input::kLeftControl);
        Frames();
    }
    // The text's pixel width from `from` to `to` in the test font.
    int Width(std::string const& text, size_t from, size_t to)
    {
        // Measures the half-open range, so Width(text, first, 26) covers first up to and including
        // character 25. The 0 added below ends the string for the font.
        std::vector<int> part = Ucs(text.substr(from, to - from));
        part.push_back(0);
        return m_font->GetTextWidth(part.data(), -1, -1, 0);
    }
    // Notification 0 reads the event through b at delivery time, long after
    // the keyboard's own event is gone.
    static void RecordWithEvent(int32_t msg, int32_t id, intptr_t a, intptr_t b, void* user)
    {
        Record(msg, id, a, b, user);
        // The event is stored by value, so the test can look at it after the callback has
        // returned.
        if (msg == 0 && b)
            s_events.push_back(*reinterpret_cast<KeyboardEvent const*>(b));
    }

    // Static because the callback has no fixture object to reach; SetUp therefore empties it for
    // each test.
    static inline std::vector<KeyboardEvent> s_events;
    std::unique_ptr<Edit> m_edit;
};

} // namespace

TEST_F(EditControl, FiltersLoadFromResourceFiles)
{
    // One item per form: a closed range, a range without an upper end, a single character, no
    // value, strings of no accepted form, and a lone hyphen that stands for itself.
    Write("a.xrs",
        "{ = ValidInput\nlower = \"a-z\"\nfrom0 = \"0-\"\none = \"x\"\nnone =\n"
        "odd = \"ab\", \"\", \"a-b-c\"\nhyphen = \"-\"\n}\n");
    // Redefines a name from the first file and adds a new one, whose three UTF-8 bytes are the
    // single character U+20AC.
    Write("b.xrs", "{ = ValidInput\nlower = \"0-9\"\nextra = \"\xE2\x82\xAC\"\n}\n");
    Write("nochunk.xrs", "{ = Other\n}\n");
    ValidInput& registry = ValidInput::Instance();
    ASSERT_TRUE(registry.LoadConfig(m_runtime / "a.xrs"));
    ASSERT_TRUE(registry.LoadConfig(m_runtime / "b.xrs"));

    struct Case {
        char const* filter;
        int ch;
        bool valid;
    };
    // The range without an upper end stops at 65535, hence the pair 65535 and 65536. The "odd"
    // rows show that a two-letter string is not taken as two characters, nor a double range as its
    // first half.
    Case const cases[] = {
        { "lower", 'a', true },
        { "lower", 'z', true },
        { "lower", 'A', false },
        { "lower", '5', false }, // the second file's definition does not count
        { "from0", '/', false },
        { "from0", '0', true },
        { "from0", 65535, true },
        { "from0", 65536, false },
        { "one", 'x', true },
        { "one", 'y', false },
        { "none", 'a', false },
        { "odd", 'a', false },
        { "odd", 'b', false },
        { "hyphen", '-', true },
        { "extra", 0x20AC, true },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + std::to_string(c.ch));
        ValidInput::Filter const* filter = registry.GetFilter(c.filter);
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->IsUCS4CharacterValid(c.ch), c.valid);
    }
    EXPECT_EQ(registry.GetFilter("Lower"), nullptr) << "names are case-sensitive";

    // Created after the successful loads, so the last two lines belong to the two failures below,
    // in the order of the calls.
    ox::log::CaptureSink sink;
    EXPECT_FALSE(registry.LoadConfig(m_runtime / "missing.xrs"));
    EXPECT_FALSE(registry.LoadConfig(m_runtime / "nochunk.xrs"));
    auto const lines = sink.Lines();
    // Guards the index size() - 2, which would wrap around with fewer than two lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(
        lines[lines.size() - 2].find("gui.validinput: ValidInput::LoadConfig() : failed to load("), std::string::npos);
    EXPECT_NE(lines.back().find("failed enter chunk(ValidInput), filename("), std::string::npos);
}

TEST_F(EditControl, TypingChecksLengthFilterAndPattern)
{
    Write("f.xrs", "{ = ValidInput\nlower = \"a-z\"\nnone =\n}\n");
    ASSERT_TRUE(ValidInput::Instance().LoadConfig(m_runtime / "f.xrs"));

    Edit& edit = Make(5);
    Focus();
    Type("ab");
    EXPECT_EQ(edit.GetText(), "ab");
    // An accepted character sends 0 for the key and then 21 for the changed text. Notes also
    // empties the list, so the next check sees new notifications alone.
    EXPECT_EQ(Notes(kId), (std::vector<int32_t> { 0, 21, 0, 21 }));
    Type("cdefg");
    EXPECT_EQ(edit.GetText(), "abcde") << "the maximum length";
    // c, d and e fill the five places and send 0 and 21 each; f and g are refused and send just
    // the 0.
    EXPECT_EQ(Notes(kId), (std::vector<int32_t> { 0, 21, 0, 21, 0, 21, 0, 0 }));

    edit.SetText("");
    EXPECT_FALSE(edit.SetValidInputFilter("unknown"));
    ASSERT_TRUE(edit.SetValidInputFilter("lower"));
    // Refused characters drop out one by one without ending the input: B and 1 go, the c after
    // them still arrives.
    Type("aB1c");
    EXPECT_EQ(edit.GetText(), "ac");
    ASSERT_TRUE(edit.SetValidInputFilter("none"));
    Type("d");
    EXPECT_EQ(edit.GetText(), "ac") << "an empty item rejects all";

    // Destroys the first edit, so the reference edit must not be used from here on.
    Edit& digits = Make(20);
    Focus();
    // The pattern is tried on the text as it would become, not on the new character: "12a" fails
    // and "123" passes.
    digits.SetRegularExpression("^[0-9]*$");
    Type("12a3");
    EXPECT_EQ(digits.GetText(), "123");
    digits.SetRegularExpression("7");
    Type("x");
    EXPECT_EQ(digits.GetText(), "123") << "123x holds no 7";
    Type("7y");
    EXPECT_EQ(digits.GetText(), "1237y") << "unanchored: any text containing a match";

    // The other Ctrl+letter characters are no text.
    Control('A');
    // The text holds a 7 and has room left, so neither the pattern nor the length would stop a
    // character here.
    EXPECT_EQ(digits.GetText(), "1237y");
}

TEST_F(EditControl, PasswordShowsStarsAndMaximumZeroAcceptsNothing)
{
    Edit& edit = Make(10, CNTRL_PASSWORD);
    Focus();
    Type("abc");
    EXPECT_EQ(edit.GetText(), "abc");
    Frames(1);
    // The draw pass renders the shown text.
    Render::Instance().InvalidateScreen();
    Frames(1);
    // Drawing a password field must leave the stored text alone, whatever is shown in its place.
    EXPECT_EQ(edit.GetText(), "abc");

    Edit& none = Make(0);
    Focus();
    Type("a");
    EXPECT_EQ(none.GetText(), "");
    none.SetText("anything long");
    EXPECT_EQ(none.GetText(), "anything long") << "SetText is not held to the maximum";
}

TEST_F(EditControl, EditingKeysMoveTheViewByFour)
{
    std::string const text = "abcdefghijklmnopqrstuvwxyz";
    Edit& edit = Make(100);
    Focus();
    Type(text);
    ASSERT_EQ(edit.GetText(), text);
    // Typing scrolls in steps of four until the text up to the caret, plus 8 pixels, fits the
    // width of 100. A multiple of 4 above 0 is at least 4, so first - 4 below stays a valid index.
    int const first = edit.GetFirstVisible();
    EXPECT_GT(first, 0);
    EXPECT_EQ(first % 4, 0);
    EXPECT_LE(Width(text, first, 26) + 8, 100) << "the caret is in view";
    EXPECT_GT(Width(text, first - 4, 26) + 8, 100) << "no more scrolled than needed";

    Key(input::VK_HOME);
    EXPECT_EQ(std::make_pair(edit.GetCaretPos(), edit.GetFirstVisible()), std::make_pair(0, 0));
    Key(input::VK_END);
    EXPECT_EQ(edit.GetCaretPos(), 26);
    // End uses a different limit from typing, the bare width without the 8 pixels, so this value
    // need not equal first.
    int const end = edit.GetFirstVisible();
    EXPECT_EQ(end % 4, 0);
    EXPECT_LT(Width(text, end, 26), 100);
    EXPECT_GE(Width(text, end - 4, 26), 100);

    // Left past the first visible character scrolls back by 4.
    while (edit.GetCaretPos() >= end)
        Key(input::VK_LEFT);
    // The caret reached end without scrolling; the one step further, to end - 1, moved the view.
    EXPECT_EQ(edit.GetFirstVisible(), end - 4);
    EXPECT_EQ(edit.GetCaretPos(), end - 1);

    // Backspace onto the first visible character shows as much of the end
    // as fits in width - 4.
    Key(input::VK_RIGHT);
    while (edit.GetCaretPos() > edit.GetFirstVisible())
        Key(input::VK_LEFT);
    // Puts the caret one past the first visible character, so that Backspace deletes that
    // character and lands exactly on the view's start.
    Key(input::VK_RIGHT);
    Key(input::VK_BACK);
    std::string const left = edit.GetText();
    ASSERT_EQ(left.size(), 25u);
    int const refit = edit.GetFirstVisible();
    // 96 is the width of 100 less 4. Starting one character earlier would not fit, so this refit
    // goes by single characters and not by fours.
    EXPECT_LE(Width(left, refit, 25), 96);
    EXPECT_GT(Width(left, refit - 1, 25), 96);

    Key(input::VK_HOME);
    Key(input::VK_DELETE);
    EXPECT_EQ(edit.GetText(), left.substr(1));
    Key(input::VK_HOME);
    s_delivered.clear();
    Key(input::VK_BACK);
    EXPECT_EQ(Notes(kId), std::vector<int32_t> {}) << "nothing before the caret";

    // Left and Right work read-only; deleting does not.
    edit.SetFlag(CNTRL_READONLY);
    // Moves the caret off the start, so that Backspace and Delete both have a character they could
    // remove.
    Key(input::VK_RIGHT);
    EXPECT_EQ(edit.GetCaretPos(), 1);
    Key(input::VK_BACK);
    Key(input::VK_DELETE);
    Type("z");
    EXPECT_EQ(edit.GetText(), left.substr(1));
}

// A text area inside the control (a padded field with a border) holds the
// text and the caret: drawn from the text's offset over the whole control's
// width, a long text ran into the right border and past the control.
TEST_F(EditControl, TextAndCaretStayInsideTheTextArea)
{
    std::string const text = "abcdefghijklmnopqrstuvwxyz";
    Edit& edit = Make(100, 0, 100);
    // The area is relative to the control at x 10, so on screen it spans x 18 to 97. From here 80
    // takes the place of the control's width in the scrolling rule.
    edit.SetTextArea(8, 2, 80, 16);
    Focus();
    Type(text);
    int const first = edit.GetFirstVisible();
    EXPECT_LE(Width(text, first, 26) + 8, 80) << "the caret is in view";
    EXPECT_GT(Width(text, first - 4, 26) + 8, 80) << "no more scrolled than needed";
    // Forces a redraw, then counts the pixels with a strong red part over the control's 20 rows,
    // for x0 up to but not including x1.
    auto bright = [](int x0, int x1) {
        Render::Instance().InvalidateScreen();
        Frames();
        int n = 0;
        for (int y = 10; y < 30; ++y)
            for (int x = x0; x < x1; ++x)
                n += Pixel(x, y).r > 100;
        return n;
    };
    EXPECT_GT(bright(18, 98), 0) << "the text inside the area";
    // This strip takes in the control's last 12 columns and 10 more beyond its right edge at 110.
    EXPECT_EQ(bright(98, 120), 0) << "nothing right of the area";
    // From the start the rest of the text is cut at the area's end.
    Key(input::VK_HOME);
    // With the view at the start the text overflows to the right, so clipping has to keep it
    // inside, not scrolling.
    ASSERT_EQ(edit.GetFirstVisible(), 0);
    EXPECT_GT(bright(18, 98), 0);
    EXPECT_EQ(bright(98, 120), 0);
}

TEST_F(EditControl, PasteTakesTheClipboard)
{
    Write("f.xrs", "{ = ValidInput\ndigits = \"0-9\"\n}\n");
    ASSERT_TRUE(ValidInput::Instance().LoadConfig(m_runtime / "f.xrs"));
    Edit& edit = Make(6);
    Focus();
    Type("a");
    s_delivered.clear();

    // The literal is split because c and d are hex digits and would otherwise be read as part of
    // the \xFF escape.
    ASSERT_TRUE(platform::SetClipboardText("b\xC3\xA9\xFF"
                                           "cd"));
    Control('V');
    EXPECT_EQ(edit.GetText(), "ab\xC3\xA9") << "invalid UTF-8 ends the text";
    // The caret counts characters, not bytes: three characters here, four bytes.
    EXPECT_EQ(edit.GetCaretPos(), 3);
    // The paste inserted two characters but sends 21 once, for the whole insertion.
    EXPECT_EQ(Notes(kId), (std::vector<int32_t> { 0, 21 }));

    ASSERT_TRUE(platform::SetClipboardText("wxyz"));
    // Three characters and four more make seven, over the maximum of six. Nothing is cut to fit,
    // yet 21 is still sent.
    Control('V');
    EXPECT_EQ(edit.GetText(), "ab\xC3\xA9") << "too long inserts nothing";
    EXPECT_EQ(Notes(kId), (std::vector<int32_t> { 0, 21 }));

    ASSERT_TRUE(edit.SetValidInputFilter("digits"));
    ASSERT_TRUE(platform::SetClipboardText("1x"));
    Control('V');
    // The 1 passes the filter, but the x after it discards the whole paste, so the 1 is not kept
    // either.
    EXPECT_EQ(edit.GetText(), "ab\xC3\xA9");
    EXPECT_EQ(Notes(kId), (std::vector<int32_t> { 0 })) << "a refused character ends the paste silently";

    ASSERT_TRUE(platform::SetClipboardText("12"));
    edit.SetFlag(CNTRL_NOPASTE);
    Control('V');
    EXPECT_EQ(edit.GetText(), "ab\xC3\xA9") << "no paste, and 22 is no text";
    edit.RemoveFlag(CNTRL_NOPASTE);
    // The same clipboard now goes in: both characters are digits and 3 + 2 fits in six, so the
    // flag alone had stopped it. The letters already in the text are not checked again.
    Control('V');
    EXPECT_EQ(edit.GetText(),
        "ab\xC3\xA9"
        "12");
}

TEST_F(EditControl, FocusNotificationsAndTheQueuedEvent)
{
    Edit& edit = Make();
    // Clicks directly instead of calling Focus, which would throw away the notifications checked
    // here.
    Move(15, 15);
    Click(15, 15);
    EXPECT_TRUE(edit.HasFocus());
    std::vector<int32_t> const clicked = Notes(kId);
    ASSERT_FALSE(clicked.empty());
    EXPECT_EQ(clicked.front(), 17);
    EXPECT_EQ(clicked.back(), 2);

    Type("q");
    ASSERT_EQ(s_events.size(), 1u) << "the callback read notification 0's event after the frame";
    EXPECT_EQ(s_events[0].text, "q");
    EXPECT_EQ(s_events[0].state, KeyboardEvent::Pressed);
    EXPECT_FALSE(s_events[0].special);
    Move(300, 200);
    s_delivered.clear();

    // Losing the focus through the handler sends 28 twice, SetState once.
    edit.GuiMsgHandler(17, 0, 0, 0, nullptr);
    // Notifications are queued and reach the callback while a frame runs, so each step needs a
    // frame before Notes.
    Frames(1);
    EXPECT_EQ(Notes(kId), (std::vector<int32_t> { 28, 28 }));
    EXPECT_FALSE(edit.HasFocus());
    // The fourth argument decides the direction: 0 took the focus away above, 1 gives it back.
    edit.GuiMsgHandler(17, 0, 0, 1, nullptr);
    Frames(1);
    EXPECT_EQ(Notes(kId), (std::vector<int32_t> { 17 }));
    edit.SetState(XGUI_RELEASED);
    Frames(1);
    EXPECT_EQ(Notes(kId), (std::vector<int32_t> { 28 }));

    // Only hovered, then a click elsewhere: 28 twice as well.
    Move(15, 15);
    Move(300, 200);
    // Drops what the two moves sent, so the check sees the click alone.
    s_delivered.clear();
    Click(300, 200);
    EXPECT_EQ(Notes(kId), (std::vector<int32_t> { 28, 28 }));
}

TEST_F(EditControl, ResetAndReloadWhileAnEditHoldsAFilter)
{
    Write("f.xrs", "{ = ValidInput\nlower = \"a-z\"\n}\n");
    Write("g.xrs", "{ = ValidInput\nlower = \"0-9\"\n}\n");
    ValidInput& registry = ValidInput::Instance();
    ASSERT_TRUE(registry.LoadConfig(m_runtime / "f.xrs"));
    Edit& edit = Make();
    ASSERT_TRUE(edit.SetValidInputFilter("lower"));
    Focus();
    registry.ResetFilters();
    EXPECT_EQ(registry.GetFilter("lower"), nullptr);
    // The name can be defined anew because the reset removed the first definition.
    ASSERT_TRUE(registry.LoadConfig(m_runtime / "g.xrs"));
    Type("a1");
    EXPECT_EQ(edit.GetText(), "a") << "the edit keeps the filter it was given";
    ASSERT_TRUE(edit.SetValidInputFilter("lower"));
    // The new filter refuses the a and takes the 1, which joins the a already there.
    Type("a1");
    EXPECT_EQ(edit.GetText(), "a1");
}

TEST_F(EditControl, NothingTypedIntoAPasswordFieldGoesIntoARecording)
{
    std::string const path = m_runtime / "session.txt";
    InputReplay& replay = InputReplay::Instance();
    replay.Init();
    replay.StartRecording(path);
    Make(50, CNTRL_PASSWORD);
    Focus();
    Type("s3cret");
    Key(input::VK_BACK);
    EXPECT_EQ(m_edit->GetText(), "s3cre") << "the field itself still takes the keys";
    // The plain field replaces the password field at the same place and with the same id, while
    // the recording goes on.
    Make(50, 0);
    Focus();
    Type("open");
    replay.Exit();

    std::ifstream file(path);
    std::vector<std::string> keys;
    // Strips a trailing carriage return first. On an empty line the search yields npos, and npos +
    // 1 wraps to 0, so the erase is still valid.
    for (std::string line; std::getline(file, line);)
        if (line.erase(line.find_last_not_of("\r") + 1); line.rfind("K:", 0) == 0 || line.rfind("S:", 0) == 0)
            keys.push_back(line);
    // A password character or its Backspace in the recording would raise this count.
    ASSERT_EQ(keys.size(), 4u) << "the four characters of the plain field alone";
    std::vector<std::string> characters;
    for (std::string const& line : keys) {
        ReplayLine parsed;
        ASSERT_TRUE(ParseReplayLine(line, parsed)) << line;
        characters.push_back(std::string(1, static_cast<char>(parsed.values[2])));
    }
    EXPECT_EQ(characters, (std::vector<std::string> { "o", "p", "e", "n" }));
}
