// The registration-complete, finish and exit views.
#include "installer/presentation/exitinstallerview.h"
#include "installer/presentation/finishview.h"
#include "installer/presentation/registrationcompleteview.h"

#include "viewfixture.h"

#include "groundwork/log/capturesink.h"

using namespace viewtest;

using RegistrationComplete = ViewFixture;

TEST_F(RegistrationComplete, ShowsTheLoginAndAMaskedPassword)
{
    Put(installer::RegistrationCompleteView::kFile,
        Window(7000, Static(7001) + Static(7002) + Button(7020) + Button(7021)));
    m_services.username = "anna";
    // The password has 13 characters but the page shows eight asterisks, so the mask does not give
    // away its length.
    m_services.password = "correct horse";
    installer::RegistrationCompleteView view(m_services);
    ASSERT_TRUE(view.Init());
    view.Show(true);
    EXPECT_TRUE(view.GetDialog().IsShowing());
    EXPECT_EQ(view.GetDialog().GetText(7001), "anna");
    EXPECT_EQ(view.GetDialog().GetText(7002), "********");
    installer::RegistrationCompleteView::DialogCallback(2, 7000, 7020, 0, &view);
    installer::RegistrationCompleteView::DialogCallback(2, 7000, 7021, 0, &view);
    EXPECT_TRUE(view.IsNextPressed());
    EXPECT_TRUE(view.IsCancelPressed());
}

namespace {

// Supplies the finish page with a text field and two buttons. The tests switch glb->validate,
// which is global, so TearDown sets it back to 0 even when a test stopped early.
class Finish : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Put(installer::FinishView::kFile, Window(8000, Static(8001) + Button(8020) + Button(8021)));
        SetString("CONST_FINISH_DONE", "All done.");
    }
    void TearDown() override
    {
        glb->validate = 0;
        ViewFixture::TearDown();
    }
};

} // namespace

TEST_F(Finish, DoneOnlyAfterTheDownloadEnded)
{
    struct Case {
        char const* title;
        std::vector<std::string> messages; // posted while the downloader works
        bool active; // the downloader afterwards
        uint8_t validateOff;
        bool done;
        bool failed;
    };
    // The page is done when validating has ended and the downloader is idle, or at once when
    // validation is switched off. Progress or finish messages do not count while the downloader is
    // still active, and a download error makes the page failed, not done.
    Case const cases[] = {
        { "a download to its end", { "Downloader.DownloadStarted", "Downloader.DownloadFinished",
                                       "Downloader.ValidatingEnded" }, false, 0, true, false },
        { "progress without the finish message is not done",
            { "Downloader.DownloadProgress", "Downloader.ValidatingEnded" }, true, 0, false, false },
        { "the finish message alone is not done", { "Downloader.DownloadStarted", "Downloader.DownloadFinished" },
            true, 0, false, false },
        { "nothing to download", { "Downloader.ValidatingEnded" }, false, 0, true, false },
        { "a download error", { "Downloader.DownloadStarted", "Downloader.DownloadError" }, false, 0, false, true },
        { "still working", {}, true, 0, false, false },
        { "validation switched off ends at once", {}, true, 1, true, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        glb->validate = c.validateOff;
        // The downloader counts as active while the view is built and the messages arrive. It
        // takes the state of the case only just before the Tick that judges it.
        m_services.downloaderActive = true;
        installer::FinishView view(m_services);
        ASSERT_TRUE(view.Init());
        for (std::string const& message : c.messages)
            Post(message);
        m_services.downloaderActive = c.active;
        // Created after the case's own messages, so an error that the case itself posted is not
        // counted. The check at the end is about errors sent by the view.
        Messages posted;
        EXPECT_TRUE(view.Tick());
        Pump();
        EXPECT_EQ(view.IsDone(), c.done);
        EXPECT_EQ(view.IsFailed(), c.failed);
        EXPECT_EQ(view.GetDialog().GetText(8001), c.done ? "All done." : "");
        // State 2 is the usable button and 4 the disabled one, so the two buttons change over at
        // the moment the page is done.
        EXPECT_EQ(view.GetDialog().GetCtrl(8020)->GetState() == 2, c.done);
        EXPECT_EQ(view.GetDialog().GetCtrl(8021)->GetState() == 4, c.done) << "CANCEL off once done";
        installer::FinishView::DialogCallback(2, 8000, 8020, 0, &view);
        EXPECT_EQ(view.IsNextPressed(), c.done) << "FINISH starts the updater only when done";
        EXPECT_EQ(posted.Count("Downloader.DownloadError"), 0u);
    }
}

TEST_F(Finish, ADownloaderThatNeverRanIsAFailure)
{
    installer::FinishView view(m_services);
    ASSERT_TRUE(view.Init());
    Messages posted;
    ox::log::CaptureSink sink;
    // This many idle ticks are still tolerated, and the failure comes with the next one. That
    // leaves time for messages that were queued when the downloader stopped.
    for (int i = 0; i < installer::FinishView::kIdleTicksBeforeFailure; ++i)
        EXPECT_TRUE(view.Tick());
    Pump();
    EXPECT_FALSE(view.IsFailed()) << "the last messages may still be queued";
    EXPECT_TRUE(view.Tick());
    Pump();
    EXPECT_TRUE(view.IsFailed());
    EXPECT_FALSE(view.IsDone());
    EXPECT_EQ(posted.Count("Downloader.DownloadError"), 1u) << "the presentation's error path";
    // A further tick must not report the failure again, so the count stays at one.
    EXPECT_TRUE(view.Tick());
    Pump();
    EXPECT_EQ(posted.Count("Downloader.DownloadError"), 1u);

    Put(installer::FinishView::kFile, Window(8000, Static(8001) + Button(8020)));
    installer::FinishView partial(m_services);
    ASSERT_TRUE(partial.Init());
    // The end of validating leads Tick to the step that switches both buttons. Button 8021 is not
    // in this layout, so Tick returns false and logs the missing control.
    Post("Downloader.ValidatingEnded");
    EXPECT_FALSE(partial.Tick());
    EXPECT_TRUE(sink.Contains("WaitingForDownload: Error getting control 8021"));
}

using ExitQuestion = ViewFixture;

TEST_F(ExitQuestion, AnswersAreTakenOnePerTick)
{
    Put(installer::ExitInstallerView::kFile, Window(13000, Button(13001, "Yes") + Button(13002, "No")));
    installer::ExitInstallerView view(m_services);
    ASSERT_TRUE(view.Init());
    ASSERT_TRUE(view.Show());
    // The alert sounds when the question is shown, not when the view is built, and just once for
    // this call.
    EXPECT_EQ(m_services.sounds, std::vector<std::string> { "GUI_ALERT" });
    EXPECT_TRUE(view.GetDialog().IsShowing());
    // No is clicked before yes, and both wait when Tick runs. Yes is still taken first, so the
    // order of the clicks does not decide; the no stays pending for the following tick.
    installer::ExitInstallerView::DialogCallback(2, 13000, 13002, 0, &view);
    installer::ExitInstallerView::DialogCallback(2, 13000, 13001, 0, &view);
    view.Tick();
    EXPECT_TRUE(view.IsYesChosen());
    EXPECT_FALSE(view.IsNoChosen());
    EXPECT_EQ(view.GetDialog().GetID(), 0) << "the box is gone";
    view.Tick();
    EXPECT_TRUE(view.IsNoChosen()) << "the pending no at the next tick";

    // The first answer removed the dialog, so Show has to build it again and clear both answers.
    // Otherwise an old yes would count for the new question.
    ASSERT_TRUE(view.Show()) << "shown again with fresh answers";
    EXPECT_FALSE(view.IsYesChosen());
    EXPECT_FALSE(view.IsNoChosen());

    // The file is removed only now, as the view above needed it. A view whose Init failed must
    // also refuse to show itself.
    std::filesystem::remove(m_folder / installer::ExitInstallerView::kFile);
    installer::ExitInstallerView missing(m_services);
    ox::log::CaptureSink sink;
    EXPECT_FALSE(missing.Init());
    EXPECT_TRUE(sink.Contains("ExitInstallerView::Init(): Failed to load xrs/gui_installer_exit.xrs"));
    EXPECT_FALSE(missing.Show());
}
