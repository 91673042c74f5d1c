/*
 * Holds FINISH back until the downloader's messages prove that the installation is complete. The
 * message handlers only set flags; the WaitingForDownload step, run by Tick, evaluates them and
 * moves once to Idle, with either m_done or m_failed set. DialogCallback then lets FINISH through
 * only when m_done is set.
 */
#include "installer/presentation/finishview.h"

#include "common/business/downloader/downloadermessages.h"
#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/subscriptionhookup.h"

namespace installer {

namespace {
ox::log::Log const log("installer.finishview");
} // namespace

FinishView::FinishView(ViewServices& services)
    : SetupView(services)
{
}

FinishView::~FinishView()
{
    FinishView::Exit();
    m_hookup.reset();
}

bool FinishView::Init()
{
    if (!SetupView::Init())
        return false;
    m_machine.SetOwner(this);
    // The steps are registered, and the owner set, before SetStep selects one below.
    m_machine.AddStep(&FinishView::WaitingForDownload);
    m_machine.AddStep(&FinishView::Idle);
    m_hookup = std::make_unique<msgcoord::SubscriptionHookup<FinishView>>(this);
    m_hookup->Subscribe(common::messages::kDownloaderDownloadStarted, &FinishView::OnDownloadBegan);
    // Progress counts as a beginning too, so a download is noticed even if its start message came
    // before this subscription.
    m_hookup->Subscribe(common::messages::kDownloaderDownloadProgress, &FinishView::OnDownloadBegan);
    m_hookup->Subscribe(common::messages::kDownloaderDownloadFinished, &FinishView::OnDownloadFinished);
    m_hookup->Subscribe(common::messages::kDownloaderValidatingEnded, &FinishView::OnValidatingEnded);
    m_hookup->Subscribe(common::messages::kDownloaderDownloadError, &FinishView::OnDownloadError);
    m_downloadBegan = m_downloadFinished = m_validatingEnded = m_error = m_done = m_failed = false;
    m_idleTicks = 0;
    if (!BuildDialog(m_resources, m_dialog, kFile, kWindow, &DialogCallback, this, "Init: Couldn't create dialog.", log))
        return false;
    // Whatever the resource file says: FINISH must not look usable before the end.
    m_dialog.SetCtrlState(kFinish, kDisabled);
    m_machine.SetStep(&FinishView::WaitingForDownload);
    return true;
}

void FinishView::Exit() { m_dialog.Destroy(); }

bool FinishView::Show(bool show)
{
    if (show)
        m_dialog.ShowWindow();
    else
        m_dialog.HideWindow();
    return true;
}

bool FinishView::Tick() { return m_machine.Tick(); }

void FinishView::OnDownloadBegan(std::list<std::string> const&) { m_downloadBegan = true; }
void FinishView::OnDownloadFinished(std::list<std::string> const&) { m_downloadFinished = true; }
void FinishView::OnValidatingEnded(std::list<std::string> const&) { m_validatingEnded = true; }
void FinishView::OnDownloadError(std::list<std::string> const&) { m_error = true; }

bool FinishView::WaitingForDownload()
{
    // When glb->validate is set, the whole wait is skipped, errors included, and the view goes
    // straight to done. A null glb counts as not set.
    bool const validationOff = glb && glb->validate;
    if (!validationOff) {
        if (m_error) {
            // The presentation shows the error and ends the run; FINISH stays off.
            m_failed = true;
            m_machine.SetStep(&FinishView::Idle);
            return true;
        }
        // With nothing to fetch, ValidatingEnded alone is enough. Once a download began,
        // DownloadFinished is needed as well, in whichever order the two arrive.
        bool const ended = m_validatingEnded && (m_downloadFinished || !m_downloadBegan);
        if (!ended) {
            if (m_services.DownloaderIsActive()) {
                // Any active tick restarts the count, so only an unbroken idle stretch leads to
                // failure.
                m_idleTicks = 0;
                return true;
            }
            // Idle ticks 1 to 25 are tolerated, about 500 ms at 20 ms a pass; the 26th is the
            // failure.
            if (++m_idleTicks <= kIdleTicksBeforeFailure)
                return true;
            log.Error("WaitingForDownload: The downloader stopped without finishing");
            m_failed = true;
            // Leaving this step first means the error below is sent once and not on every tick.
            // The view subscribes to that message itself, but Idle no longer looks at m_error.
            m_machine.SetStep(&FinishView::Idle);
            msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(common::messages::kDownloaderDownloadError));
            return true;
        }
    }
    // The step changes before ShowDone runs, so a missing control is reported once and not
    // retried.
    m_machine.SetStep(&FinishView::Idle);
    return ShowDone();
}

bool FinishView::ShowDone()
{
    // All three controls are checked before one is changed, so a failure leaves the dialog as it
    // was, with FINISH disabled.
    for (int32_t id : { kStatus, kFinish, kCancel })
        if (!m_dialog.GetCtrl(id))
            return log.Error("WaitingForDownload: Error getting control %lu", static_cast<unsigned long>(id));
    m_dialog.SetText(kStatus, Text("CONST_FINISH_DONE"));
    m_dialog.SetCtrlState(kFinish, kEnabled);
    // Once everything is installed there is nothing left to cancel.
    m_dialog.SetCtrlState(kCancel, kDisabled);
    m_done = true;
    return true;
}

void FinishView::DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t, void* user)
{
    if (windowId != kWindow || type != kClick || !user)
        return;
    auto* view = static_cast<FinishView*>(user);
    // FINISH starts the updater: never before the installation is complete.
    if (control == kFinish && view->m_done) {
        log.Info("FINISH");
        view->m_nextRequested = true;
    } else if (control == kCancel) {
        view->m_cancelRequested = true;
        log.Info("CANCEL");
    }
}

} // namespace installer
