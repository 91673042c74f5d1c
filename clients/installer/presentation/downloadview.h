#pragma once

#include "installer/presentation/setupview.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

#include <list>
#include <memory>
#include <string>

namespace installer {

// The download's progress bar (window 2000, progress bar 2001), moved by
// the downloader's "Downloader.DownloadProgress" (module, 0..1) and filled
// by "Downloader.ValidatingEnded".
class DownloadView : public SetupView {
public:
    static constexpr int32_t kWindow = 2000;
    static constexpr int32_t kProgress = 2001;
    static constexpr char const* kFile = "xrs/gui_installer_download.xrs";

    explicit DownloadView(ViewServices& services);
    ~DownloadView() override;

    bool Init() override;
    void Exit() override;
    bool Show(bool show);
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }

    void OnDownloadProgress(std::list<std::string> const& arguments);
    void OnValidatingEnded(std::list<std::string> const& arguments);

private:
    void SetProgress(double value);

    CResData m_resources;
    CDialog m_dialog;
    std::unique_ptr<msgcoord::SubscriptionHookup<DownloadView>> m_hookup;
};

} // namespace installer
