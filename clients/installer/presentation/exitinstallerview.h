#pragma once

#include "installer/presentation/viewservices.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

namespace installer {

// The question whether to leave the installer (window 13000: 13001 yes,
// 13002 no). The presentation shows it, ticks it and reads the answer; a
// click only marks the answer, the tick takes it and closes the box.
class ExitInstallerView {
public:
    static constexpr int32_t kWindow = 13000;
    static constexpr int32_t kYes = 13001;
    static constexpr int32_t kNo = 13002;
    static constexpr char const* kFile = "xrs/gui_installer_exit.xrs";

    // `services` must outlive the view.
    explicit ExitInstallerView(ViewServices& services);
    virtual ~ExitInstallerView();
    ExitInstallerView(ExitInstallerView const&) = delete;
    ExitInstallerView& operator=(ExitInstallerView const&) = delete;

    bool Init();
    // Clears the answers and opens the box with an alert sound.
    bool Show();
    bool Tick();
    [[nodiscard]] bool IsYesChosen() const { return m_yesChosen; }
    [[nodiscard]] bool IsNoChosen() const { return m_noChosen; }
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }

    static void DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t value, void* user);

private:
    ViewServices& m_services;
    CDialog m_dialog;
    CResData m_resources;
    bool m_yesPending { false };
    bool m_noPending { false };
    bool m_yesChosen { false };
    bool m_noChosen { false };
};

} // namespace installer
