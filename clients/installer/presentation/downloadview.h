#pragma once

#include "installer/presentation/setupview.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

#include <list>
#include <memory>
#include <string>

namespace installer {

// The download's progress strip (window 2000): progress bar 2001, moved by
// the downloader's "Downloader.DownloadProgress" (module, 0..1) and filled
// by "Downloader.ValidatingEnded", with the whole percentage as its caption;
// the optional text 2002 says "CONST_DOWNLOAD_RUNNING" while the games come
// (the layout's own text when that has none) and "CONST_DOWNLOAD_DONE" once
// the downloader reports the end (nothing when that has none). The strip
// stays out of sight, even when shown, until a download has begun
// ("Downloader.DownloadStarted" or the first progress): a run that finds
// nothing to fetch never shows it.
class DownloadView : public SetupView {
public:
    static constexpr int32_t kWindow = 2000;
    static constexpr int32_t kProgress = 2001;
    static constexpr int32_t kStatus = 2002;
    static constexpr char const* kFile = "xrs/gui_installer_download.xrs";

    explicit DownloadView(ViewServices& services);
    ~DownloadView() override;

    bool Init() override;
    void Exit() override;
    bool Show(bool show);
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }

    void OnDownloadStarted(std::list<std::string> const& arguments);
    void OnDownloadProgress(std::list<std::string> const& arguments);
    void OnValidatingEnded(std::list<std::string> const& arguments);

    // The caption of a progress value: "0 %" to "100 %", rounded down so
    // that 100 % means done.
    [[nodiscard]] static std::string Percent(double value);

private:
    void Begin();
    void SetProgress(double value);
    void SetStatus(char const* key);
    // Shows the dialog when it is wanted and a download has begun.
    void Apply();

    CResData m_resources;
    CDialog m_dialog;
    std::unique_ptr<msgcoord::SubscriptionHookup<DownloadView>> m_hookup;
    bool m_wanted { false };
    bool m_began { false };
    bool m_ended { false };
    double m_value { 0.0 };
};

} // namespace installer
