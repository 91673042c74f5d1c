#pragma once

#include "installer/presentation/gamepackages.h"
#include "installer/presentation/setupview.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

namespace installer {

// The choice of the game package to install (window 3000: group 3001 with
// up to eight radio buttons 3003..3010, NEXT 3020, CANCEL 3021). NEXT hands
// the package's modules with the mandatory ones to the downloader; a
// download that cannot start is shown to the player and the view stays.
class GamePackageView : public SetupView {
public:
    static constexpr int32_t kWindow = 3000;
    static constexpr int32_t kGroup = 3001;
    static constexpr int32_t kFirstButton = 3003;
    static constexpr int32_t kMaxPackages = 8;
    static constexpr int32_t kNext = 3020;
    static constexpr int32_t kCancel = 3021;
    static constexpr char const* kFile = "xrs/gui_installer_gamepackage.xrs";
    static constexpr char const* kPackagesFile = "xrs/config_installer_gamepackages.xrs";

    explicit GamePackageView(ViewServices& services);
    ~GamePackageView() override;

    bool Init() override;
    void Exit() override;
    bool Show(bool show);
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }
    [[nodiscard]] GamePackages& GetPackages() { return m_packages; }

    static void DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t value, void* user);

private:
    bool SetupPackages();
    bool InitiatePackageDownload();
    void OnNext();

    CResData m_resources;
    CDialog m_dialog;
    GamePackages m_packages;
};

} // namespace installer
