// The demo installation's own files with the real views and the client's
// campaign code store: what a person meets on the code and account pages.
#include "installer/business/clientservices.h"
#include "installer/presentation/keycodeview.h"
#include "installer/presentation/liveviewservices.h"
#include "installer/presentation/newplayerview.h"
#include "installer/presentation/playerinfoview.h"

#include "clientstate.h"
#include "viewfixture.h"

#include "casino_test_paths.h"
#include "common/forms/rulesetvalidator.h"
#include "groundwork/gui/comboboxex.h"
#include "groundwork/gui/edit.h"
#include "groundwork/gui/validinput.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/strings/stringlistmanager.h"

#include "platform/file/relocation.h"
#include "platform/window/windowinput.h"
#include <algorithm>
#include <fstream>

using namespace viewtest;

namespace {

// The code the demo's pages name; the README names it too.
char const kDemoCode[] = "WNUX-Z6AF-32TH-LZL";

// tests/data of this library, four folders below the clone's root.
std::filesystem::path const kSeed
    = std::filesystem::path(CASINO_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path() / "demo/seed";

// Runs the real views on a copy of the demo's configuration, languages and generated graphics,
// with input sent through the window's queue. The singletons for strings, filters, language and
// campaign code are shared by the whole process, so SetUp loads them afresh and TearDown clears
// what would reach the next test.
class DemoSeed : public ViewFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the steps below copy into its temporary folder.
        ViewFixture::SetUp();
        ResetClientState();
        // The campaign code store writes "cam.cas" there.
        platform::SetRelocationRootForTesting((m_folder / "relocated").c_str());
        platform::SetRelocationEnabledForTesting(true);
        for (char const* folder : { "xrs", "language" })
            std::filesystem::copy(kSeed / folder, std::filesystem::path(m_folder.Path()) / folder,
                std::filesystem::copy_options::recursive);
        // The script writes the graphics into the temporary folder and must exit with 0. A failed
        // ASSERT in SetUp makes the test framework skip the test body, while TearDown still runs.
        ASSERT_EQ(
            std::system(((kSeed / "gfx/make-installer-gfx.sh").string() + " " + m_folder.Path() + "/gfx").c_str()), 0);
        ASSERT_TRUE(installer::clientservices::LoadStringFile("xrs/string_gui.xrs"));
        // Filters from an earlier test are dropped before loading, so the fields are checked
        // against the demo's own filter file alone.
        ValidInput::Instance().ResetFilters();
        ASSERT_TRUE(ValidInput::Instance().LoadConfig("xrs/config_common_validinput.xrs"));
        ASSERT_TRUE(common::KeyCode::Instance().Init());
    }
    void TearDown() override
    {
        // The German test changes the current language, which would otherwise stay in force for
        // later tests.
        LanguageHandler::Instance().SetCurrentLanguage("");
        ValidInput::Instance().ResetFilters();
        ResetClientState();
        platform::SetRelocationRootForTesting(nullptr);
        ViewFixture::TearDown();
    }
    installer::LiveViewServices::Hooks Hooks()
    {
        installer::LiveViewServices::Hooks hooks;
        // The services own each box, and m_boxes keeps plain pointers to look into them. The hook
        // also captures this fixture, so the services must not outlive it.
        hooks.makeMessageBox = [this] {
            auto box = std::make_unique<FakeMessageBox>();
            m_boxes.push_back(box.get());
            return box;
        };
        hooks.playSound = [](std::string const&) {};
        return hooks;
    }
    static void Type(CDialog& dialog, Edit& edit, std::string const& text)
    {
        // Typed text goes to the focused control, so the focus is set first. The text then takes
        // the path of real input, which SetText would bypass, and the passes of xHandler let the
        // dialog work through the queue.
        dialog.SetFocus(&edit);
        auto* window = static_cast<platform::WindowHandle>(sglb->mainWindow);
        platform::windowinput::PushText(window, text);
        for (int i = 0; i < 4; ++i)
            xHandler();
    }
    static void Key(uint32_t key)
    {
        auto* window = static_cast<platform::WindowHandle>(sglb->mainWindow);
        // A press needs its release as well, or the key would still count as held when the next
        // one is sent.
        platform::windowinput::PushKey(window, key, true);
        platform::windowinput::PushKey(window, key, false);
        for (int i = 0; i < 4; ++i)
            xHandler();
    }

    // Boxes in the order in which the views asked for them. The pointers are valid only as long as
    // the services that own the boxes.
    std::vector<FakeMessageBox*> m_boxes;
};

// The key of a line "    KEY = ..., "text"" whose key names a text (CONST_,
// PACKAGE_ or IDS_) and whose text is not empty; empty for any other line.
std::string TextKey(std::string const& line)
{
    // A line that starts in the first column is no entry, and a line of blanks has no start at
    // all. For example, "    CONST_OK = 1, "OK"" gives the key "CONST_OK".
    size_t const start = line.find_first_not_of(' ');
    if (start == 0 || start == std::string::npos)
        return {};
    size_t const end = line.find(" = ", start);
    // The quote must come after the equals sign. A pair of quotes with nothing between them
    // anywhere in the line makes it count as having no text.
    if (end == std::string::npos || line.find('"', end) == std::string::npos || line.find("\"\"") != std::string::npos)
        return {};
    std::string const key = line.substr(start, end - start);
    // rfind with position 0 matches only at the start of the key. A single character outside
    // capitals, digits and underscore rules the whole key out.
    for (char const* prefix : { "CONST_", "PACKAGE_", "IDS_" })
        if (key.rfind(prefix, 0) == 0
            && key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos)
            return key;
    return {};
}

} // namespace

TEST_F(DemoSeed, TheCodePageNeedsACodeRefusesMadeUpOnesAndTakesTheDemoCode)
{
    installer::LiveViewServices services(Hooks());
    installer::KeyCodeView view(services);
    ASSERT_TRUE(view.Init());
    view.Show(true);
    EXPECT_NE(view.GetDialog().GetText(9085).find(kDemoCode), std::string::npos) << "the page names the code";
    struct Step {
        char const* typed;
        bool accepted;
        char const* box; // a part of the box's text
    };
    // The accepted code must stay last, because the loop ends there. Its null box text is then
    // never passed to find.
    Step const steps[] = {
        { "", false, "needs a campaign code" },
        { "ABC", false, "not valid" },
        { "WNUX-Z6AF-32TH-LZX", false, "not valid" }, // a wrong check character
        { kDemoCode, true, nullptr },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.typed);
        view.GetDialog().SetText(9001, step.typed);
        // Calls the view's callback directly, as a click on button 9020 of window 9000 would. The
        // callback only notes the press, and the Tick that follows checks the code.
        installer::KeyCodeView::DialogCallback(2, 9000, 9020, 0, &view);
        EXPECT_TRUE(view.Tick());
        EXPECT_EQ(view.IsNextPressed(), step.accepted);
        if (step.accepted)
            break;
        // The view uses one box for all its messages, so the newest text is the last entry of the
        // first box.
        ASSERT_FALSE(m_boxes.empty());
        ASSERT_FALSE(m_boxes[0]->shown.empty());
        EXPECT_NE(m_boxes[0]->shown.back().text.find(step.box), std::string::npos) << m_boxes[0]->shown.back().text;
        // The answer reaches the view as a message, so the queue has to run before the next Tick
        // can return to the code field.
        m_boxes[0]->Close(installer::MessageBox::ResultOk);
        Pump();
        EXPECT_TRUE(view.Tick()) << "back to the code";
    }
    std::string stored;
    ASSERT_TRUE(common::KeyCode::Instance().GetKeyCode(stored));
    EXPECT_EQ(stored, kDemoCode);
}

TEST_F(DemoSeed, TheAccountFieldsTakeWhatTheRulesAllow)
{
    installer::LiveViewServices services(Hooks());
    installer::NewPlayerView view(services);
    ASSERT_TRUE(view.Init());
    view.Show(true);
    // The cast gives null both for a missing control and for one that is no edit field, so the
    // checks below cover either case before the pointers are used.
    auto* username = dynamic_cast<Edit*>(view.GetDialog().GetCtrl(5001));
    auto* password = dynamic_cast<Edit*>(view.GetDialog().GetCtrl(5002));
    ASSERT_NE(username, nullptr);
    ASSERT_NE(password, nullptr);

    common::RulesetValidator rules;
    ASSERT_TRUE(rules.Init("xrs/config_playerinfovalidator.xrs", false));
    // The two bytes C3 BC are one character in UTF-8. Without it 22 characters remain, of which
    // the field keeps the first 16.
    Type(view.GetDialog(), *username, "J\xC3\xBCrgen_Example.Player-2");
    EXPECT_EQ(username->GetText(), "Jrgen_Example.Pl") << "no 'ü', and no more than the rule's 16 characters";
    // The field's filter and the validator read different files. This check shows that they agree:
    // what the field lets through, the rule accepts as well.
    EXPECT_TRUE(rules.Validate("Username", username->GetText(), true));

    Type(view.GetDialog(), *password, "p\xC3\xA4ss word!~");
    EXPECT_EQ(password->GetText(), "pssword!~") << "printable ASCII without the blank";
    EXPECT_TRUE(rules.Validate("Password", password->GetText(), true));
}

TEST_F(DemoSeed, TabGoesThroughTheRegistrationFormsFieldsAndDropDownBoxes)
{
    using installer::PlayerInfoView;
    installer::LiveViewServices services(Hooks());
    PlayerInfoView view(services);
    ASSERT_TRUE(view.Init());
    view.Show(true);
    CDialog& dialog = view.GetDialog();
    ASSERT_NE(dialog.GetFocus(), nullptr);
    ASSERT_EQ(dialog.GetFocus()->GetID(), PlayerInfoView::kFirstName);

    std::vector<int32_t> order;
    std::string shown;
    // Stops when the focus is back on the first field, or after 40 presses if it never returns, so
    // a broken tab order cannot hang the test. A press that leaves nothing focused is recorded as
    // -1.
    for (int i = 0; i < 40 && (order.empty() || order.back() != PlayerInfoView::kFirstName); ++i) {
        Key(platform::windowinput::VK_TAB);
        order.push_back(dialog.GetFocus() ? dialog.GetFocus()->GetID() : -1);
        shown += ' ';
        shown += std::to_string(order.back());
    }
    int32_t const around[] = { PlayerInfoView::kState, PlayerInfoView::kCountry, PlayerInfoView::kBirthDay,
        PlayerInfoView::kBirthMonth, PlayerInfoView::kBirthYear };
    // Looks for the five fields as an unbroken run, so a field slipping in between fails the test
    // while the order of the other fields stays free.
    EXPECT_NE(std::search(order.begin(), order.end(), std::begin(around), std::end(around)), order.end()) << shown;

    // A box reached by Tab takes the keys: a typed digit, then Down.
    dialog.SetFocus(dialog.GetCtrl(PlayerInfoView::kState));
    // Two presses lead from the state over the country to the day of birth, the same order as in
    // the run checked above.
    Key(platform::windowinput::VK_TAB);
    Key(platform::windowinput::VK_TAB);
    auto* day = dynamic_cast<CComboboxEx*>(dialog.GetCtrl(PlayerInfoView::kBirthDay));
    ASSERT_NE(day, nullptr);
    ASSERT_EQ(dialog.GetFocus(), day);
    auto* window = static_cast<platform::WindowHandle>(sglb->mainWindow);
    // The digit selects its entry and Down moves one further, so the index checked below depends
    // on both keys reaching the box.
    platform::windowinput::PushText(window, "2");
    Key(platform::windowinput::VK_DOWN);
    EXPECT_EQ(day->GetSelectedIndex(), 2) << "\"2\", then the entry after it";
}

TEST_F(DemoSeed, GermanHasATextForEveryTextOfThePagesAndTheLobby)
{
    LanguageHandler::Instance().SetCurrentLanguage("de");
    std::string const german = LanguageHandler::Instance().GetLanguageFilename("xrs/string_gui.xrs");
    // Without a file for the language the given name comes back unchanged, and the test would then
    // compare English with itself.
    ASSERT_NE(german, "xrs/string_gui.xrs") << "the seed holds German texts";
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    // SetUp has loaded the English texts. Left in place, they would hide every key that the German
    // file lacks.
    strings.Clear();
    ASSERT_TRUE(installer::clientservices::LoadStringFile(german));

    // The keys of the English string file and of every layout's own texts.
    std::vector<std::string> keys;
    for (auto const& entry : std::filesystem::directory_iterator(kSeed / "xrs")) {
        std::string const name = entry.path().filename().string();
        if (name != "string_gui.xrs" && name.rfind("gui_", 0) != 0)
            continue;
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);)
            if (std::string const key = TextKey(line); !key.empty())
                keys.push_back(name + ": " + key);
    }
    // Guards against a check that passes because nothing was collected, for instance after a
    // change to the layout of the files.
    ASSERT_GT(keys.size(), 100u);
    // Cuts the file name off again: in "string_gui.xrs: CONST_OK" the separator stands at 14, so
    // the key begins at 16.
    for (std::string const& key : keys)
        EXPECT_TRUE(strings.HasDefaultString(key.substr(key.find(": ") + 2))) << key;

    // A page built now speaks German, its own texts and the code's alike.
    installer::LiveViewServices services(Hooks());
    installer::KeyCodeView view(services);
    ASSERT_TRUE(view.Init());
    view.Show(true);
    EXPECT_EQ(view.GetDialog().GetText(9083), "Kampagnencode");
    EXPECT_EQ(view.GetDialog().GetText(9020), "OK");
    EXPECT_EQ(view.GetDialog().GetText(9021), "Abbrechen");
    // No code was entered, so OK brings up the box for a missing code, whose caption comes from
    // the code rather than from the layout.
    installer::KeyCodeView::DialogCallback(2, 9000, 9020, 0, &view);
    EXPECT_TRUE(view.Tick());
    ASSERT_FALSE(m_boxes.empty());
    ASSERT_FALSE(m_boxes[0]->shown.empty());
    EXPECT_EQ(m_boxes[0]->shown[0].caption, "KAMPAGNENCODE");
}
