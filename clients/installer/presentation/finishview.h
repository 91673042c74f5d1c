#pragma once

#include "installer/presentation/setupview.h"

#include "common/task/statemachine.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

#include <list>
#include <memory>
#include <string>

namespace installer {

// The last screen (window 8000: status 8001, FINISH 8020, CANCEL 8021):
// waits until the download has really ended, then lets the player finish,
// which starts the updater. The download counts as ended when
// "Downloader.ValidatingEnded" arrived, after "Downloader.DownloadFinished"
// once a download began. "Downloader.DownloadError", or a downloader that
// sits idle without either message, is a failure: FINISH stays off and the
// presentation's error dialog ends the run.
class FinishView : public SetupView {
public:
    static constexpr int32_t kWindow = 8000;
    static constexpr int32_t kStatus = 8001;
    static constexpr int32_t kFinish = 8020;
    static constexpr int32_t kCancel = 8021;
    static constexpr char const* kFile = "xrs/gui_installer_finish.xrs";
    // Ticks an idle downloader may show without an end message (a pass is
    // 20 ms), for the messages of its last tick still in the queue.
    static constexpr int kIdleTicksBeforeFailure = 25;

    explicit FinishView(ViewServices& services);
    ~FinishView() override;

    bool Init() override;
    void Exit() override;
    bool Show(bool show);
    // The current step; true when none is set.
    bool Tick() override;
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }
    [[nodiscard]] bool IsDone() const { return m_done; }
    [[nodiscard]] bool IsFailed() const { return m_failed; }

    static void DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t value, void* user);

    bool WaitingForDownload();
    bool Idle() { return true; }

    void OnDownloadBegan(std::list<std::string> const& arguments);
    void OnDownloadFinished(std::list<std::string> const& arguments);
    void OnValidatingEnded(std::list<std::string> const& arguments);
    void OnDownloadError(std::list<std::string> const& arguments);

private:
    bool ShowDone();

    CResData m_resources;
    CDialog m_dialog;
    ox2::common::StateMachine<FinishView> m_machine;
    std::unique_ptr<msgcoord::SubscriptionHookup<FinishView>> m_hookup;
    bool m_downloadBegan { false };
    bool m_downloadFinished { false };
    bool m_validatingEnded { false };
    bool m_error { false };
    bool m_done { false };
    bool m_failed { false };
    int m_idleTicks { 0 };
};

} // namespace installer
