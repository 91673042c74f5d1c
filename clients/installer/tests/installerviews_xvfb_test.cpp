// Every installer view built from the demo installation's resource files and
// drawn at 800 x 600 on a virtual X display of its own, with the download
// strip below it; each screen is shot and checked at known spots.
#include "installer/presentation/downloadview.h"
#include "installer/presentation/existingplayerview.h"
#include "installer/presentation/exitinstallerview.h"
#include "installer/presentation/finishview.h"
#include "installer/presentation/gamepackageview.h"
#include "installer/presentation/keycodeview.h"
#include "installer/presentation/languageselectionview.h"
#include "installer/presentation/newplayerview.h"
#include "installer/presentation/playerinfoview.h"
#include "installer/presentation/registrationcompleteview.h"

#include "viewfixture.h"

#include "casino_test_paths.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/screenscene.h"
#include "platform/file/fonts.h"

#include <filesystem>
#include <functional>

using namespace viewtest;

// SDL's X11 start-up leaves libdbus's own global state, which only
// dbus_shutdown() frees and SDL leaves to the program; it lies wholly inside
// libdbus, so nothing of ours is hidden by this.
extern "C" char const* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// tests/data of this library, four folders below the clone's root.
std::string const kDemo
    = (std::filesystem::path(CASINO_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path()
        / "demo/seed")
          .string();

// The colours looked for at the probed spots. Near compares red, green and blue but not alpha.
Rgba const kAccent(30, 111, 217, 255);
Rgba const kPage(244, 246, 249, 255);
Rgba const kCard(255, 255, 255, 255);

// Each channel may differ by the tolerance on its own: with 24, the accent's red of 30 matches
// anything from 6 to 54.
bool Near(Rgba a, Rgba b, int tolerance = 24)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Pixels of the rectangle darker than the light backgrounds: drawn text.
int Ink(std::vector<uint32_t> const& shot, int x, int y, int w, int h)
{
    int count = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            Rgba const p = ScreenScene::At(shot, i, j);
            // A mean channel value below 140. White sums to 765 and stays out, but the accent sums
            // to 30 + 111 + 217 = 358 and counts as ink, so a rectangle meant for text alone has
            // to keep clear of accent-coloured parts.
            count += p.r + p.g + p.b < 3 * 140;
        }
    return count;
}

// Pixels of the rectangle lighter than the accent: the label on a button.
int Light(std::vector<uint32_t> const& shot, int x, int y, int w, int h)
{
    int count = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            Rgba const p = ScreenScene::At(shot, i, j);
            // Blue is left out because it tells nothing here: the accent's own blue is 217. Its
            // red of 30 and green of 111 keep the button's face from being counted.
            count += p.r > 200 && p.g > 200;
        }
    return count;
}

// Builds an installation in the scene's own folder, makes that the current folder and keeps one
// download strip shown for the whole test, so that each shot holds a page and the strip together.
// The tests then create their pages on top of this with the same fake services.
class InstallerScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Unavailable gives the reason as text and is empty when the display can be used. Skipping
        // here comes before anything has been changed.
        if (!m_scene.Unavailable().empty())
            GTEST_SKIP() << m_scene.Unavailable();
        // The ink counts and the places where text ends depend on the glyphs, so other fonts would
        // make the numbers below meaningless.
        if (platform::FindSystemFont("DejaVuSans.ttf").empty()
            || platform::FindSystemFont("DejaVuSans-Bold.ttf").empty())
            GTEST_SKIP() << "the DejaVu fonts are not installed (fonts-dejavu-core)";
        std::string const folder = m_scene.Folder().Path();
        std::filesystem::create_directories(folder + "/xrs");
        for (auto const& entry : std::filesystem::directory_iterator(kDemo + "/xrs"))
            if (entry.path().filename().string().rfind("gui_installer_", 0) == 0)
                std::filesystem::copy_file(entry.path(), folder + "/xrs/" + entry.path().filename().string());
        // The script has to end with status 0; otherwise the set-up stops here, while the current
        // folder is still the old one.
        ASSERT_EQ(std::system((kDemo + "/gfx/make-installer-gfx.sh " + folder + "/gfx").c_str()), 0);
        ASSERT_TRUE(platform::GetCurrentFolder(m_previous));
        ASSERT_TRUE(platform::SetCurrentFolder(folder));
        // Set only once the change has succeeded, so TearDown never tries to go back to a folder
        // that was not left.
        m_moved = true;
        ASSERT_TRUE(m_scene.Start("InstallerScreens"));
        // Three packages, which the gamepackage page depends on: its checks look for a third name
        // and for blank space below it. The names shown come from the PKG_ strings set below.
        Put("xrs/config_installer_gamepackages.xrs",
            "{ = GamePackages\n{ = Mandatory\nModule = Lobby\n}\n{ = GamePackage, PKG_CARDS\nModule = Poker\n}\n"
            "{ = GamePackage, PKG_SLOTS\nModule = Reels\n}\n{ = GamePackage, PKG_ALL\nModule = Poker\nModule = "
            "Reels\n}\n}\n");
        Put("xrs/config_playerinfovalidator.xrs", "{ = Rulesets\n{ = String, PromoCode\nMaxLength = 30\n}\n}\n");
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        strings.SetString("PKG_CARDS", "Card games: poker and blackjack", "");
        strings.SetString("PKG_SLOTS", "Slot machines", "");
        strings.SetString("PKG_ALL", "Everything", "");
        strings.SetString(
            "CONST_STR_LANGUAGESELECTION_INFO_TEXT1", "The installer and the games will use this language.", "");
        strings.SetString("CONST_FINISH_DONE", "All games are installed. Press Finish to start playing.", "");
        strings.SetString("CONST_DOWNLOAD_DONE", "All games are installed.", "");
        m_services.languages = { { "Deutsch", "de" }, { "English", "en" }, { "Suomi", "fi" } };
        m_services.countries = { { "Finland", "FI" }, { "United States", "US" } };
        // The playerinfo checks depend on these settings: they expect both the promotional code
        // and the gender choice to be on the page.
        m_services.settings.showAvatarInRegistration = false;
        m_services.settings.showPromotionalCodeField = true;
        m_services.settings.showPromoInfoCheckBox = true;
        m_services.settings.showEmail3rdPartyText = true;
        m_services.settings.showGenderInPersonalDetails = true;
        m_services.username = "anna.berg";
        m_services.password = "correct horse";
        // Comes after the folder, the strings and the services have been filled, and stays for the
        // whole test.
        m_download = std::make_unique<installer::DownloadView>(m_services);
        ASSERT_TRUE(m_download->Init());
        m_download->Show(true);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp skipped or failed, so each step must bear a
        // half-built fixture: the pointer may still be null and the folder unchanged. The view
        // goes first, while the strings and the folder it was built with are still in place.
        m_download.reset();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        if (m_moved)
            platform::SetCurrentFolder(m_previous);
    }
    void Put(std::string const& name, std::string const& text)
    {
        // The stream is a temporary, so the file is written and closed when the statement ends. It
        // creates no folders; xrs has to exist already.
        std::ofstream(m_scene.Folder() / name, std::ios::binary) << text;
    }
    // Sends the progress as the downloader's message would carry it, as text: 0.3 goes out as
    // "Poker" and "0.300000". SendAsync only queues, so the queue is run at once and the strip has
    // the value before the next shot.
    static void Progress(double value)
    {
        msgcoord::Message message("Downloader.DownloadProgress");
        message.AddArgument("Poker");
        message.AddArgument(std::to_string(value));
        msgcoord::Coordinator::Instance().SendAsync(message);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // A failed shot is recorded by the size check but does not end the test, so callers must look
    // for an empty result before they read pixels.
    std::vector<uint32_t> Shoot(std::string const& name)
    {
        std::string reason;
        std::vector<uint32_t> shot = m_scene.Shoot(name + ".png", reason);
        EXPECT_EQ(shot.size(), size_t(ScreenScene::kWidth) * ScreenScene::kHeight) << reason;
        // Names a folder in which the pictures are kept after the run, replacing those of an
        // earlier one. The copy creates no folder, so it must exist.
        if (char const* keep = std::getenv("CASINO_INSTALLER_SHOTS"))
            std::filesystem::copy_file(m_scene.Folder() / (name + ".png"), std::string(keep) + "/" + name + ".png",
                std::filesystem::copy_options::overwrite_existing);
        return shot;
    }
    // What every page shares: the page and card, ink in the title, the
    // accent rule under it, and NEXT (accent, light label) beside CANCEL
    // (light, dark label) inside the card, at the same height.
    void CheckPage(std::vector<uint32_t> const& shot, int titleY, int buttonsY, bool downloaded, bool cancelEnabled = true)
    {
        // The probes hang on two anchors. With titleY 44 the card is read at y 104 and the accent
        // rule at y 88; playerinfo, with 36, moves both up by 8. The strip's probes near y 560 are
        // fixed, as it lies in the same place under each page.
        EXPECT_TRUE(Near(ScreenScene::At(shot, 8, 8), kPage)) << "the page";
        EXPECT_TRUE(Near(ScreenScene::At(shot, 40, titleY + 60), kCard)) << "the card";
        EXPECT_GT(Ink(shot, 56, titleY, 560, 34), 150) << "the title";
        // The title was counted in x 56 to 615; these are the last 16 columns of that box. Ink
        // here would mean a title that runs up to its edge or is cut off by it.
        EXPECT_EQ(Ink(shot, 600, titleY, 16, 34), 0) << "the title ends well inside its box";
        EXPECT_TRUE(Near(ScreenScene::At(shot, 70, titleY + 44), kAccent)) << "the accent rule";
        EXPECT_TRUE(Near(ScreenScene::At(shot, 626, buttonsY + 6), kAccent)) << "NEXT";
        EXPECT_GT(Light(shot, 630, buttonsY + 8, 100, 24), 20) << "NEXT's label";
        EXPECT_TRUE(Near(ScreenScene::At(shot, 490, buttonsY + 6), kCard)) << "CANCEL";
        if (cancelEnabled) {
            EXPECT_GT(Ink(shot, 490, buttonsY + 8, 108, 24), 20) << "CANCEL's label";
        } else {
            // A disabled button's label is drawn faded: grey, never ink.
            EXPECT_EQ(Ink(shot, 490, buttonsY + 8, 108, 24), 0) << "a disabled CANCEL's label";
            int faded = 0;
            for (int j = buttonsY + 8; j < buttonsY + 32; ++j)
                for (int i = 490; i < 598; ++i) {
                    Rgba const p = ScreenScene::At(shot, i, j);
                    // A mean below 220 instead of Ink's 140. As Ink has just found nothing here,
                    // what this counts are the greys between the two limits; the white card stays
                    // out.
                    faded += p.r + p.g + p.b < 3 * 220;
                }
            EXPECT_GT(faded, 20) << "a disabled CANCEL's label, faded";
        }
        EXPECT_EQ(Ink(shot, 480, buttonsY - 6, 264, 4), 0) << "nothing above the buttons' row";
        EXPECT_TRUE(Near(ScreenScene::At(shot, 100, 563), kAccent)) << "the progress bar's filled part";
        // Compared with the flag, not just expected to be true, so it works both ways: at 0.3 the
        // far end must not be filled, at 1.0 it must be.
        EXPECT_EQ(Near(ScreenScene::At(shot, 660, 563), kAccent), downloaded) << "its end";
        EXPECT_GT(Ink(shot, 690, 556, 54, 16), 10) << "the percentage at its right";
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // download view goes before the services it was given, and the scene goes last.
    ScreenScene m_scene;
    std::string m_previous;
    bool m_moved { false };
    FakeServices m_services;
    std::unique_ptr<installer::DownloadView> m_download;
};

} // namespace

TEST_F(InstallerScreens, EveryViewFromTheDemoFiles)
{
    // The strip stays from page to page, so this one message serves all pages before finish. That
    // page has to remain last: it moves the bar to its end and nothing moves it back.
    Progress(0.3);
    struct Page {
        char const* name;
        // Returns the view already shown, or null if it could not be built, which ends the test
        // with the log lines caught so far.
        std::function<std::unique_ptr<installer::SetupView>(FakeServices&)> make;
        int titleY;
        int buttonsY;
        // What is special to one page; left empty where CheckPage is enough, and then not called.
        std::function<void(std::vector<uint32_t> const&)> check {};
    };
    // Takes a view of any of the page types and hands it back as a SetupView. When Init fails the
    // view is destroyed and null is returned.
    auto show = [](auto view) -> std::unique_ptr<installer::SetupView> {
        if (!view->Init())
            return nullptr;
        view->Show(true);
        return view;
    };
    Page const pages[] = {
        { "languageselection",
            [&](FakeServices& s) { return show(std::make_unique<installer::LanguageSelectionView>(s)); }, 44, 440,
            [](auto const& shot) { EXPECT_GT(Ink(shot, 64, 200, 200, 34), 30) << "the chosen language"; } },
        { "keycode",
            [&](FakeServices& s) {
                // Goes through the steps of show by itself in order to add one: the code is put
                // into control 9001 before the shot is taken.
                auto view = std::make_unique<installer::KeyCodeView>(s);
                if (view->Init()) {
                    view->Show(true);
                    view->GetDialog().SetText(9001, "7K2Q-W9M4");
                }
                return std::unique_ptr<installer::SetupView>(std::move(view));
            },
            44, 440, [](auto const& shot) { EXPECT_GT(Ink(shot, 60, 204, 200, 26), 30) << "the typed code"; } },
        { "gamepackage", [&](FakeServices& s) { return show(std::make_unique<installer::GamePackageView>(s)); }, 44,
            440,
            [](auto const& shot) {
                // Nothing has been clicked, so the choice of the first package is the view's own.
                EXPECT_TRUE(Near(ScreenScene::At(shot, 70, 182), kAccent)) << "the first package chosen";
                EXPECT_GT(Ink(shot, 92, 236, 300, 28), 30) << "the third package's name";
                // With three packages the rows from y 268 down have nothing to show and must be
                // blank.
                EXPECT_EQ(Ink(shot, 56, 268, 300, 28), 0) << "the unused buttons hidden";
            } },
        { "existingplayer", [&](FakeServices& s) { return show(std::make_unique<installer::ExistingPlayerView>(s)); },
            44, 440 },
        { "newplayer", [&](FakeServices& s) { return show(std::make_unique<installer::NewPlayerView>(s)); }, 44, 440,
            [](auto const& shot) {
                // White differs from this grey by 58, 50 and 39, each more than the tolerance of
                // 30, so a bare card without a border would not pass.
                EXPECT_TRUE(Near(ScreenScene::At(shot, 56, 200), Rgba(197, 205, 216, 255), 30)) << "a field's border";
            } },
        { "playerinfo", [&](FakeServices& s) { return show(std::make_unique<installer::PlayerInfoView>(s)); }, 36, 440,
            [](auto const& shot) {
                EXPECT_GT(Ink(shot, 56, 96, 200, 18), 20) << "a field's label";
                EXPECT_GT(Ink(shot, 56, 204, 200, 18), 20) << "the second address line's label";
                EXPECT_GT(Ink(shot, 56, 258, 200, 18), 20) << "the third address line's label";
                EXPECT_GT(Ink(shot, 172, 366, 120, 18), 10) << "the date's day / month / year hint";
                EXPECT_GT(Ink(shot, 312, 386, 200, 28), 10) << "the gender choice";
                // The three parts of the promotional code sit under their label.
                EXPECT_GT(Ink(shot, 528, 366, 216, 18), 20) << "the promotional code's label";
                EXPECT_TRUE(Near(ScreenScene::At(shot, 528, 400), Rgba(197, 205, 216, 255), 30))
                    << "its first part's border";
            } },
        { "playerinfo-campaign",
            [&](FakeServices& s) {
                // A campaign code that holds: no promotional code to ask for.
                s.campaignCode = "7K2Q-W9M4";
                auto view = show(std::make_unique<installer::PlayerInfoView>(s));
                // The services are shared with the pages that follow, so the code must not stay.
                // The check still expects the hidden field, which means the view has made its
                // choice by the time it is shown.
                s.campaignCode.clear();
                return view;
            },
            36, 440,
            [](auto const& shot) {
                EXPECT_EQ(Ink(shot, 528, 366, 216, 50), 0) << "the promotional code's label and parts hidden";
                // Ink would not notice a border left behind: its grey sums to 197 + 205 + 216 =
                // 618, well above the limit of 420. Hence this second look at the spot where the
                // row before found one.
                EXPECT_TRUE(Near(ScreenScene::At(shot, 528, 400), kCard)) << "no part's border";
            } },
        { "registrationcomplete",
            [&](FakeServices& s) { return show(std::make_unique<installer::RegistrationCompleteView>(s)); }, 44, 440,
            [](auto const& shot) {
                EXPECT_GT(Ink(shot, 56, 198, 200, 30), 30) << "the login";
                EXPECT_GT(Ink(shot, 56, 264, 120, 30), 10) << "the masked password";
            } },
        { "finish",
            [&](FakeServices& s) {
                auto view = std::make_unique<installer::FinishView>(s);
                if (view->Init()) {
                    view->Show(true);
                    // The message is queued, then delivered, and the tick comes last so that the
                    // view can act on it before the shot.
                    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Downloader.ValidatingEnded"));
                    msgcoord::Coordinator::Instance().ProcessQueue();
                    view->Tick();
                }
                return std::unique_ptr<installer::SetupView>(std::move(view));
            },
            44, 440 },
    };
    for (Page const& page : pages) {
        SCOPED_TRACE(page.name);
        // A new sink for each page, so a failure prints the lines of that page alone.
        ox::log::CaptureSink sink;
        std::unique_ptr<installer::SetupView> view = page.make(m_services);
        ASSERT_NE(view, nullptr) << ::testing::PrintToString(sink.Lines());
        // Sent once the finish page exists, so that page and strip are both there when the
        // download reaches its end.
        if (std::string(page.name) == "finish")
            Progress(1.0);
        std::vector<uint32_t> const shot = Shoot(page.name);
        // Shoot has already recorded the failure; the remaining pages are still worth checking.
        if (shot.empty())
            continue;
        bool const finish = std::string(page.name) == "finish";
        // Once the games are in, leaving is no longer offered.
        CheckPage(shot, page.titleY, page.buttonsY, finish, !finish);
        if (page.check)
            page.check(shot);
    }
}

TEST_F(InstallerScreens, TheBarMovesAndTheExitQuestionSitsOnTop)
{
    installer::KeyCodeView page(m_services);
    ASSERT_TRUE(page.Init());
    page.Show(true);
    // The spot at x 400 lies between the ends of a bar filled to a quarter and to three quarters,
    // so the accent must be missing from the first shot and present in the second.
    Progress(0.25);
    std::vector<uint32_t> const quarter = Shoot("progress-quarter");
    Progress(0.75);
    std::vector<uint32_t> const most = Shoot("progress-most");
    ASSERT_FALSE(quarter.empty());
    ASSERT_FALSE(most.empty());
    EXPECT_FALSE(Near(ScreenScene::At(quarter, 400, 563), kAccent));
    EXPECT_TRUE(Near(ScreenScene::At(most, 400, 563), kAccent)) << "the bar moved on";

    installer::ExitInstallerView exit(m_services);
    ASSERT_TRUE(exit.Init());
    // The key-code page stays shown underneath, so the question has to be drawn over it.
    ASSERT_TRUE(exit.Show());
    std::vector<uint32_t> const shot = Shoot("exit");
    ASSERT_FALSE(shot.empty());
    EXPECT_TRUE(Near(ScreenScene::At(shot, 230, 222), kAccent)) << "the box's accent rule";
    EXPECT_TRUE(Near(ScreenScene::At(shot, 190, 190), kCard)) << "the box covers the page";
    EXPECT_GT(Ink(shot, 212, 184, 376, 30), 100) << "its question";
    EXPECT_TRUE(Near(ScreenScene::At(shot, 466, 302), kAccent)) << "Stay, the safe answer, in the accent";
}
