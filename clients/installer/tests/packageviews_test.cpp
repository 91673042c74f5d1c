// The language, download and game-package views.
#include "installer/presentation/downloadview.h"
#include "installer/presentation/gamepackageview.h"
#include "installer/presentation/languageselectionview.h"

#include "viewfixture.h"

#include "groundwork/gui/comboboxex.h"
#include "groundwork/gui/progressex.h"
#include "groundwork/gui/radiobutton.h"
#include "groundwork/gui/static.h"
#include "groundwork/log/capturesink.h"

using namespace viewtest;

namespace {

// The drop-down shows names while the services work with codes: Selected gives a name such as
// "Deutsch", applied holds a code such as "de".
class LanguageView : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Put(installer::LanguageSelectionView::kFile,
            Window(4100, DropDown(4101) + Static(4103) + Button(4120) + Button(4121)));
        // The order matters: index 0 is Deutsch and index 1 English, the entry that an unknown
        // current language falls back to.
        m_services.languages = { { "Deutsch", "de" }, { "English", "en" }, { "Suomi", "fi" } };
        SetString("CONST_STR_LANGUAGESELECTION_INFO_TEXT1", "Choose your language");
    }
    // A missing control, one of another type and an empty selection give "", so a wrong set-up
    // fails the comparison instead of crashing.
    static std::string Selected(installer::LanguageSelectionView& view)
    {
        auto* list = dynamic_cast<CComboboxEx*>(view.GetDialog().GetCtrl(4101));
        return list && list->GetSelectedControl() ? list->GetSelectedControl()->GetText() : "";
    }
};

} // namespace

TEST_F(LanguageView, SelectsTheCurrentLanguageAndPostsAChangeOnlyForAnotherOne)
{
    struct Case {
        char const* title;
        bool selectionEnabled;
        char const* current;
        char const* selectedAtStart;
        int choose; // index chosen before NEXT, -1 keeps the selection
        char const* info;
        std::vector<std::string> applied;
    };
    // NEXT compares the selected code with the current language, not with the selection at the
    // start: "xx" preselects English, and keeping it still applies "en". The info text is expected
    // just where enableLanguageSelection is false.
    Case const cases[] = {
        { "the current language, kept", false, "fi", "Suomi", -1, "Choose your language", {} },
        { "an unknown current language selects the second entry", true, "xx", "English", -1, "", { "en" } },
        { "another language chosen", true, "en", "English", 0, "", { "de" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        m_services.settings.enableLanguageSelection = c.selectionEnabled;
        m_services.language = c.current;
        m_services.applied.clear();
        installer::LanguageSelectionView view(m_services);
        ASSERT_TRUE(view.Init());
        EXPECT_EQ(view.GetDialog().GetText(4103), c.info);
        EXPECT_EQ(Selected(view), c.selectedAtStart);
        if (c.choose >= 0)
            view.GetDialog().GetCtrl(4101)->SetSelected(c.choose);
        // The recorder starts after Init, so it counts what NEXT of this row sends. Pump delivers
        // queued messages before the count is read.
        Messages messages;
        installer::LanguageSelectionView::DialogCallback(2, 4100, 4120, 0, &view);
        Pump();
        EXPECT_TRUE(view.IsNextPressed());
        EXPECT_EQ(view.GetDialog().GetCtrl(4120)->GetState(), 4) << "NEXT disabled";
        EXPECT_EQ(m_services.applied, c.applied);
        EXPECT_EQ(messages.Count("Language.Changed"), c.applied.size());
    }
}

using DownloadView = ViewFixture;

// The suite name is an alias of the plain fixture, so the view class itself has to be written with
// its namespace.
TEST_F(DownloadView, ProgressMessagesMoveTheBar)
{
    // The second argument carries the progress from 0 to 1, and a third is ignored. With fewer
    // than two the bar keeps its 0.25; text that is no number counts as 0.0, and 7 is limited to
    // 1.0.
    struct Case {
        std::vector<std::string> arguments;
        double value;
    };
    // Each row starts from 0.25.
    Case const cases[] = {
        { { "Poker", "0.5" }, 0.5 },
        { { "Poker", "0.75", "extra" }, 0.75 },
        { { "Poker" }, 0.25 },
        { {}, 0.25 },
        { { "Poker", "half" }, 0.0 },
        { { "Poker", "7" }, 1.0 },
    };
    Put(installer::DownloadView::kFile,
        Window(2000,
            "    { = ProgressEx, IDC_2001\n        Create = \"\", 10, 10, 300, 20, 0\n        { = Bar\n        }\n    "
            "}\n"));
    installer::DownloadView view(m_services);
    ASSERT_TRUE(view.Init());
    auto* bar = dynamic_cast<CProgressEx*>(view.GetDialog().GetCtrl(2001));
    ASSERT_NE(bar, nullptr);
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // The rows share one bar, so without this reset a row that expects no change would see the
        // value of the row before it.
        bar->SetValue(0.25);
        Post("Downloader.DownloadProgress", c.arguments);
        EXPECT_DOUBLE_EQ(bar->GetValue(), c.value);
    }
    Post("Downloader.ValidatingEnded", { "0" });
    EXPECT_DOUBLE_EQ(bar->GetValue(), 1.0);
}

// Visibility has two conditions: a download that has begun and a presentation that wants the view
// shown. Start or progress messages meet the first; the end of a validation alone does not,
// although it sets the caption to 100 %.
TEST_F(DownloadView, TheStripAppearsWithTheDownloadAndSaysHowFarAndWhenItEnded)
{
    SetString("CONST_DOWNLOAD_RUNNING", "Downloading");
    Put(installer::DownloadView::kFile,
        Window(2000,
            "    { = Static, IDC_2002\n        Create = \"Download\", 10, 40, 300, 20\n    }\n"
            "    { = ProgressEx, IDC_2001\n        Create = \"\", 10, 10, 300, 20, 0\n        { = Bar\n        }\n    "
            "}\n"));
    struct Case {
        char const* name;
        std::vector<std::string> messages; // "Name" or "Name:argument"
        bool visible;
        std::string caption;
        std::string status;
    };
    // Percentages are cut, not rounded: 0.4567 gives 45 % and 0.999 gives 99 %, so 100 % is left
    // for the end.
    Case const cases[] = {
        { "nothing yet", {}, false, "", "Download" },
        // A validation that found nothing to fetch leaves it out of sight.
        { "nothing to fetch", { "Downloader.ValidatingEnded:0" }, false, "100 %", "Download" },
        { "started", { "Downloader.DownloadStarted" }, true, "0 %", "Downloading" },
        { "progress alone", { "Downloader.DownloadProgress:0.4567" }, true, "45 %", "Downloading" },
        { "almost", { "Downloader.DownloadStarted", "Downloader.DownloadProgress:0.999" }, true, "99 %",
            "Downloading" },
        { "ended", { "Downloader.DownloadStarted", "Downloader.DownloadProgress:0.5", "Downloader.ValidatingEnded:0" },
            true, "100 %", "Installed" },
    };
    // Without a text for the end the status goes blank instead of saying "Downloading".
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    SetString("CONST_DOWNLOAD_RUNNING", "Downloading");
    installer::DownloadView plain(m_services);
    ASSERT_TRUE(plain.Init());
    Post("Downloader.DownloadStarted");
    Post("Downloader.ValidatingEnded", { "0" });
    EXPECT_EQ(plain.GetDialog().GetText(2002), "");
    SetString("CONST_DOWNLOAD_DONE", "Installed");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        installer::DownloadView view(m_services);
        ASSERT_TRUE(view.Init());
        view.Show(true);
        for (std::string const& text : c.messages) {
            // An entry with a colon is split at the first one, and the rest becomes the second
            // argument: "Downloader.DownloadProgress:0.4567" posts "Poker" and "0.4567". An entry
            // without one is posted with no arguments.
            size_t const colon = text.find(':');
            if (colon == std::string::npos)
                Post(text);
            else
                Post(text.substr(0, colon), { "Poker", text.substr(colon + 1) });
        }
        EXPECT_EQ(!view.GetDialog().IsHidden(), c.visible);
        EXPECT_EQ(view.GetDialog().GetCtrl(2001)->GetText(), c.caption);
        EXPECT_EQ(view.GetDialog().GetText(2002), c.status);
        // Hidden by the presentation stays hidden; shown again comes back.
        view.Show(false);
        EXPECT_TRUE(view.GetDialog().IsHidden());
        view.Show(true);
        EXPECT_EQ(!view.GetDialog().IsHidden(), c.visible);
    }
}

namespace {

// Sets up a window with eight radio buttons, 3003 to 3010, in group 3001. The packages file is
// left to the tests, since Init reads it and they vary its contents.
class PackageView : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        std::vector<int> buttons;
        for (int id = 3003; id <= 3010; ++id)
            buttons.push_back(id);
        Put(installer::GamePackageView::kFile, Window(3000, RadioGroup(3001, buttons) + Button(3020) + Button(3021)));
        SetString("PKG_CARDS", "Card games");
        SetString("PKG_SLOTS", "Slot machines");
        m_services.language = "fi";
    }
    // Writes a file with the mandatory module Lobby and count packages. Number 1, counted from 0,
    // is the slots package with Reels; the others are card packages that also name Lobby, which
    // lets a test look for duplicates.
    void Packages(int count)
    {
        std::string file = "{ = GamePackages\n{ = Mandatory\nModule = Lobby\n}\n";
        for (int i = 0; i < count; ++i)
            file += i == 1 ? "{ = GamePackage, PKG_SLOTS\nModule = Reels\n}\n"
                           : "{ = GamePackage, PKG_CARDS\nModule = Poker\nModule = Lobby\n}\n";
        Put(installer::GamePackageView::kPackagesFile, file + "}\n");
    }
    static std::string Label(installer::GamePackageView& view, int id)
    {
        auto* button = dynamic_cast<CRadiobutton*>(view.GetDialog().GetCtrl(id));
        return button ? button->GetLabel()->GetText() : "?";
    }
};

} // namespace

TEST_F(PackageView, OneButtonPerPackageAndTheRestHidden)
{
    struct Case {
        int packages;
        bool init;
        int hiddenFrom; // first hidden button
        char const* logged;
    };
    // hiddenFrom is 3003 plus the number of packages: two leave 3005 to 3010 hidden, and eight
    // give 3011, which is past the last button, so none is hidden. The -1 row writes a file with
    // another root chunk to make Init fail.
    Case const cases[] = {
        { 2, true, 3005, nullptr },
        { 0, true, 3003, nullptr },
        { 8, true, 3011, nullptr },
        { 9, false, 0, "SetupPackages: Found more than the 8 maximum allowed packages" },
        { -1, false, 0, "Init: Could not enter chunk \"GamePackages\"" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.packages);
        if (c.packages >= 0)
            Packages(c.packages);
        else
            Put(installer::GamePackageView::kPackagesFile, "{ = Packages\n}\n");
        installer::GamePackageView view(m_services);
        ox::log::CaptureSink sink;
        ASSERT_EQ(view.Init(), c.init);
        if (!c.init) {
            EXPECT_TRUE(sink.Contains(c.logged)) << ::testing::PrintToString(sink.Lines());
            continue;
        }
        // Both directions are checked: a hidden button below hiddenFrom fails as much as a visible
        // one from there on.
        for (int id = 3003; id <= 3010; ++id)
            EXPECT_EQ(view.GetDialog().GetCtrl(id)->GetState() == 5, id >= c.hiddenFrom) << id;
        if (c.packages >= 2) {
            EXPECT_EQ(Label(view, 3003), "Card games");
            EXPECT_EQ(Label(view, 3004), "Slot machines");
        }
    }
}

TEST_F(PackageView, NextStartsTheDownloadOrStaysWithTheError)
{
    struct Case {
        char const* title;
        int select; // -1: nothing
        bool installResult;
        uint8_t validateOff;
        std::vector<std::vector<std::string>> installs;
        bool next;
    };
    // The expected list is the package's modules, then the mandatory ones not yet in it, then
    // Lang_ with the current language. For package 3003, Lobby is named in both places and still
    // appears once. A failed start is recorded as an attempt too, so installs is filled while next
    // stays false.
    Case const cases[] = {
        { "the second package", 3004, true, 0, { { "Reels", "Lobby", "Lang_fi" } }, true },
        { "the mandatory module the package lists stays in place", 3003, true, 0, { { "Poker", "Lobby", "Lang_fi" } },
            true },
        { "a download that does not start", 3003, false, 0, { { "Poker", "Lobby", "Lang_fi" } }, false },
        { "nothing selected", -1, true, 0, {}, false },
        { "validation switched off starts nothing", 3003, true, 1, {}, true },
    };
    Packages(2);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        m_services.installs.clear();
        m_services.installResult = c.installResult;
        m_services.boxes.clear();
        // validate is a global, not part of the services, so each row sets it; 1 makes NEXT
        // succeed without asking for an install.
        glb->validate = c.validateOff;
        installer::GamePackageView view(m_services);
        ASSERT_TRUE(view.Init());
        // The selection is set through the group, by button id rather than by index; -1 leaves
        // nothing selected.
        view.GetDialog().GetCtrl(3001)->SetSelected(c.select);
        installer::GamePackageView::DialogCallback(2, 3000, 3020, 0, &view);
        EXPECT_EQ(m_services.installs, c.installs);
        EXPECT_EQ(view.IsNextPressed(), c.next);
        if (!c.next) {
            EXPECT_EQ(m_services.Box().shown.size(), 1u) << "the player sees why";
            EXPECT_EQ(view.GetDialog().GetCtrl(3020)->GetState(), 2) << "and may try again";
        }
        // CANCEL is accepted after NEXT in each row, and unlike in the new player view it is
        // reported without a Tick.
        installer::GamePackageView::DialogCallback(2, 3000, 3021, 0, &view);
        EXPECT_TRUE(view.IsCancelPressed());
    }
    // The last row left the shared value at 1; later users of glb should find 0 again.
    glb->validate = 0;
}
