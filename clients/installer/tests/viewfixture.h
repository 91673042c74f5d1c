/*
 * Lets a test drive installer views on a dummy GUI and read back what they did. The fixture starts
 * the GUI in a scratch folder, the fake services answer the views' questions from plain fields and
 * log the calls, and the message recorder keeps what the coordinator delivers. A test builds
 * resource text with the functions at the end, writes it with Put, then posts messages and checks
 * the fields. Messages are queued first and reach their handlers when the queue is pumped.
 */
#pragma once

#include "installer/presentation/viewservices.h"

#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/languagetool.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/render/render.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/dummygui.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/filesystem.h"
#include "platform/window/window.h"
#include "platform/window/windowsurface.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace viewtest {

// A message box that records what it was asked to show and is closed by the
// test, posting its closed message as the real one does.
class FakeMessageBox : public installer::MessageBox {
public:
    struct Shown {
        std::string caption;
        std::string text;
        int32_t icon;
        int32_t type;
        bool closeButton;
    };

    // The name is kept even when initResult is false, which lets a test play a box that fails to
    // start.
    bool Init(std::string const& closed, std::string const&) override
    {
        closedMessage = closed;
        return initResult;
    }
    // Returns at once instead of waiting for an answer. The result of an earlier Close stays
    // readable until the next one.
    bool Show(std::string caption, std::string text, int32_t icon, int32_t type, bool closeButton, bool) override
    {
        shown.push_back({ std::move(caption), std::move(text), icon, type, closeButton });
        showing = true;
        return true;
    }
    bool IsShowing() const override { return showing; }
    int32_t GetResult() const override { return result; }
    void Destroy() override { showing = false; }

    // The player presses a button of the box.
    void Close(int32_t answer)
    {
        // Indexed by the answer: 2 sends the closed message with "YES", while an answer outside 0
        // to 3 sends it with no argument.
        static char const* const words[] = { "OK", "CANCEL", "YES", "NO" };
        // State is updated before the message goes out, so a handler that asks IsShowing or
        // GetResult sees the closed box and the new answer. The queue is not run here; the test
        // pumps it afterwards.
        showing = false;
        result = answer;
        msgcoord::Message message(closedMessage);
        if (answer >= 0 && answer < 4)
            message.AddArgument(words[answer]);
        // A box that was given no message name closes silently.
        if (!closedMessage.empty())
            msgcoord::Coordinator::Instance().SendAsync(message);
    }

    std::string closedMessage;
    std::vector<Shown> shown;
    bool showing { false };
    int32_t result { ResultNone };
    bool initResult { true };
};

// Everything outside the GUI as plain fields the tests set and read.
class FakeServices : public installer::ViewServices {
public:
    // The caller owns the box and this class keeps a plain pointer to it, so a test may look at a
    // box only as long as the view holding it has not let it go.
    std::unique_ptr<installer::MessageBox> MakeMessageBox() override
    {
        auto box = std::make_unique<FakeMessageBox>();
        boxes.push_back(box.get());
        return box;
    }
    installer::ViewSettings const& Settings() override { return settings; }
    void PlaySound(std::string const& name) override { sounds.push_back(name); }

    std::vector<std::string> Languages() override
    {
        // The map yields the names sorted, whatever order the test added them in.
        std::vector<std::string> names;
        for (auto const& [name, code] : languages)
            names.push_back(name);
        return names;
    }
    std::string LanguageName(std::string const& code) override
    {
        // Searches by value because the map is keyed by name. If two names share a code, the
        // alphabetically first one is returned; an unknown code gives an empty string.
        for (auto const& [name, c] : languages)
            if (c == code)
                return name;
        return {};
    }
    std::string LanguageCode(std::string const& name) override
    {
        // Uses find because operator[] would add the unknown name to the list of languages.
        auto const found = languages.find(name);
        return found == languages.end() ? std::string() : found->second;
    }
    std::string CurrentLanguage() override { return language; }
    void ApplyLanguage(std::string const& code) override
    {
        language = code;
        applied.push_back(code);
    }

    bool DownloaderIsActive() override { return downloaderActive; }
    bool InstallAndUpdateModules(std::vector<std::string> const& modules, bool) override
    {
        // Logged before the result is returned, so a refused install can be checked as well.
        installs.push_back(modules);
        return installResult;
    }

    bool SetKeyCode(std::string const& code) override
    {
        // Refused codes are logged too, while keyCode changes only after keyCodeAccepts has
        // agreed.
        keyCodesTried.push_back(code);
        if (!keyCodeAccepts(code))
            return false;
        keyCode = code;
        return true;
    }
    bool GetKeyCode(std::string& code) override
    {
        // An empty keyCode stands for no code at all: the result is false and the caller's string
        // is left as it was. GetCampaignCode follows the same rule.
        if (keyCode.empty())
            return false;
        code = keyCode;
        return true;
    }
    bool GetCampaignCode(std::string& code) override
    {
        if (campaignCode.empty())
            return false;
        code = campaignCode;
        return true;
    }

    std::vector<std::string> CountryNames() override
    {
        // Unlike the languages, countries come out in the order the test listed them.
        std::vector<std::string> names;
        for (auto const& [name, iso] : countries)
            names.push_back(name);
        return names;
    }
    bool CountryIsoCode(std::string const& name, std::string& iso) override
    {
        // The first entry with the name wins, and iso is written only on a match.
        for (auto const& [n, i] : countries)
            if (n == name) {
                iso = i;
                return true;
            }
        return false;
    }

    void SetLogin(std::string const& user, std::string const& password) override
    {
        username = user;
        // The parameter hides the field of the same name, so "this" is needed to reach the field.
        this->password = password;
    }
    void SetDetails(installer::AccountDetails const& d) override
    {
        details = d;
        // The counter tells details that were written empty from details that were not written at
        // all.
        ++detailsWritten;
    }
    void SetCampaign(std::string const& c) override { campaign = c; }
    std::string Login() override { return username; }
    std::string Password() override { return password; }
    std::string Nickname() override { return details.nickname; }
    uint32_t Cin() override { return 77; }
    bool IsLoggedIn() override { return loggedIn; }
    // Counts the call and returns requestResult without posting any message. A test that needs a
    // reply to follow sends it with Post. CreatePlayer and RequestLicenseUrl work the same way.
    bool CheckUsernamePassword() override
    {
        ++checks;
        return requestResult;
    }
    bool CreatePlayer() override
    {
        ++creates;
        return requestResult;
    }
    bool RequestLicenseUrl() override
    {
        ++licenseRequests;
        return requestResult;
    }
    std::string LicenseUrl() override { return licenseUrl; }
    bool StoreUsername(std::string const& name) override
    {
        storedUsername = name;
        return true;
    }
    std::string ErrorMessage(int code, std::string const& name, uint32_t device) override
    {
        // The name and device are appended so that a test can see they were passed on: text
        // "Taken" with name "bob" and device 3 gives "Taken:bob:3". A code without a text gives an
        // empty string.
        auto const found = errorTexts.find(code);
        if (found == errorTexts.end())
            return {};
        return found->second + ":" + name + ":" + std::to_string(device);
    }

    // Uses at, so asking for a box that was not made throws instead of reading past the end.
    FakeMessageBox& Box(size_t index = 0) { return *boxes.at(index); }

    std::vector<FakeMessageBox*> boxes;
    installer::ViewSettings settings;
    std::vector<std::string> sounds;
    std::map<std::string, std::string> languages; // name -> code
    std::string language { "en" };
    std::vector<std::string> applied;
    bool downloaderActive { false };
    bool installResult { true };
    std::vector<std::vector<std::string>> installs;
    // Accepts every code until a test puts in its own rule.
    std::function<bool(std::string const&)> keyCodeAccepts = [](std::string const&) { return true; };
    std::vector<std::string> keyCodesTried;
    std::string keyCode;
    std::string campaignCode;
    std::vector<std::pair<std::string, std::string>> countries; // name, iso
    std::string username;
    std::string password;
    installer::AccountDetails details;
    int detailsWritten { 0 };
    std::string campaign;
    bool loggedIn { false };
    // One switch for the login check, the player creation and the licence request together.
    bool requestResult { true };
    int checks { 0 };
    int creates { 0 };
    int licenseRequests { 0 };
    std::string licenseUrl;
    std::string storedUsername;
    std::map<int, std::string> errorTexts;
};

// Every coordinator message delivered while it lives, as "Name arg arg".
class Messages {
public:
    Messages() { m_hookup.Sniff(&Messages::Record); }
    std::vector<std::string> const& All() const { return m_all; }
    // Compares the whole text including arguments, so "View.Closed" does not match a recorded
    // "View.Closed YES".
    bool Has(std::string const& text) const { return std::find(m_all.begin(), m_all.end(), text) != m_all.end(); }
    size_t Count(std::string const& text) const { return size_t(std::count(m_all.begin(), m_all.end(), text)); }

private:
    void Record(msgcoord::Message const& message) { m_all.push_back(message.ToString()); }
    std::vector<std::string> m_all;
    // Declared after m_all so that it is destroyed first; the list then still exists for as long
    // as the hookup can call Record.
    msgcoord::SubscriptionHookup<Messages> m_hookup { this };
};

// The GUI on SDL's dummy video driver with a scratch folder as the current
// folder, where the tests write the views' resource files under "xrs/".
class ViewFixture : public ::testing::Test {
protected:
    // The old current folder is read first because TearDown returns to it. A failed assertion here
    // skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(platform::GetCurrentFolder(m_previous));
        ASSERT_TRUE(platform::SetCurrentFolder(m_folder.Path()));
        ASSERT_TRUE(StartDummyGui("InstallerViewTest", m_runtime.Path()));
        LanguageTool::Get()->ParseDebugOptions("showtextframes", "no");
        glb->windowManager->Create();
        // The string list is shared by the whole process, so it is emptied before and after each
        // test to keep one test's strings out of the next.
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
    }
    // The GUI stops before the strings and fonts it may use are cleared. The current folder is
    // restored here, ahead of the destruction of m_folder.
    void TearDown() override
    {
        StopDummyGui();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        TrueTypeFontCache::Clear();
        platform::SetCurrentFolder(m_previous);
    }

    void Put(std::string const& name, std::string const& text)
    {
        std::filesystem::path const path = std::filesystem::path(m_folder.Path()) / name;
        // Parent folders are made as needed, so a name such as "xrs/view.txt" works in an empty
        // scratch folder.
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete when
        // Put returns. Binary mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << text;
    }
    static void Pump() { msgcoord::Coordinator::Instance().ProcessQueue(); }
    static void Post(std::string const& name, std::vector<std::string> const& arguments = {})
    {
        msgcoord::Message message(name);
        for (std::string const& argument : arguments)
            message.AddArgument(argument);
        msgcoord::Coordinator::Instance().SendAsync(message);
        // Running the queue here means the handlers have finished when Post returns, along with
        // anything else that was waiting.
        Pump();
    }
    static void SetString(std::string const& key, std::string const& text)
    {
        ResourceStrings::StringListManager::GetSharedInstance().SetString(key, text, "");
    }

    // Members are destroyed in reverse order: the services go first and m_join last, after both
    // folders and the globals.
    GuiJoin m_join;
    ScratchFolder m_runtime;
    HostGlobals m_globals;
    ScratchFolder m_folder;
    std::string m_previous;
    FakeServices m_services;
};

// A window of the given id for a view's resource file; `controls` are the
// chunks inside it, naming their ids "IDC_<number>", which become defines.
inline std::string Window(int id, std::string const& controls)
{
    std::string defines = "    IDD_VIEW = " + std::to_string(id) + "\n";
    std::set<std::string> seen;
    // Collects the digits after each "IDC_". "IDC_12," yields "12", while a name with no digit
    // after the underscore yields an empty number and gets no define.
    for (size_t at = controls.find("IDC_"); at != std::string::npos; at = controls.find("IDC_", at + 4)) {
        size_t end = at + 4;
        while (end < controls.size() && controls[end] >= '0' && controls[end] <= '9')
            ++end;
        std::string const number = controls.substr(at + 4, end - at - 4);
        // The set keeps an id mentioned twice from being defined twice: two uses of IDC_7 give one
        // line "IDC_7 = 7".
        if (!number.empty() && seen.insert(number).second)
            defines += "    IDC_" + number + " = " + number + "\n";
    }
    // The defines come ahead of the window chunk that refers to them.
    return "{ = Defines\n" + defines + "}\n{ = Window, IDD_VIEW\n    Create = 0, 0, 0, 800, 600, 0\n" + controls
        + "}\n";
}
// Returns one chunk to be joined with others into the controls of Window. The text lands between
// quotes unchanged, so it must not contain a quote. The position is fixed, so two buttons cover
// the same spot and differ by id.
inline std::string Button(int id, char const* text = "B")
{
    return "    { = Button, IDC_" + std::to_string(id) + "\n        Create = \"" + text + "\", 10, 10, 80, 24\n    }\n";
}
inline std::string EditBox(int id, int maxLength = 40)
{
    return "    { = Edit, IDC_" + std::to_string(id) + "\n        Create = \"\", 10, 40, 200, 24, "
        + std::to_string(maxLength) + ", 0\n    }\n";
}
inline std::string Static(int id)
{
    return "    { = Static, IDC_" + std::to_string(id) + "\n        Create = \"\", 10, 70, 300, 24\n    }\n";
}
// A group box with radio buttons.
inline std::string RadioGroup(int id, std::vector<int> const& buttons)
{
    std::string text
        = "    { = Groupbox, IDC_" + std::to_string(id) + "\n        Create = \"\", 10, 100, 300, 300, 0\n";
    // Buttons are 20 high and placed 25 apart: three of them start at 0, 25 and 50.
    int y = 0;
    for (int button : buttons) {
        text += "        { = Radio, IDC_" + std::to_string(button) + "\n            Create = \"r\", 0, "
            + std::to_string(y) + ", 200, 20, 16, XKEY_NONE, 0\n        }\n";
        y += 25;
    }
    // The group's brace is closed after the loop, which nests the radio buttons inside it.
    return text + "    }\n";
}
inline std::string DropDown(int id)
{
    return "    { = ComboboxEx, IDC_" + std::to_string(id)
        + "\n        Create = 10, 10, 200, 20, 200, 20, 12, 20, XKEY_NONE, 0\n    }\n";
}
inline std::string Checkbox(int id)
{
    return "    { = Checkbox, IDC_" + std::to_string(id) + "\n        Create = \"c\", 10, 500, 150, 20, 0\n    }\n";
}

} // namespace viewtest
