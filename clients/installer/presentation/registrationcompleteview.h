#pragma once

#include "installer/presentation/setupview.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

namespace installer {

// Confirms the new account (window 7000: 7001 user name, 7002 password,
// NEXT 7020, CANCEL 7021). The password is shown masked: the screen may be
// seen or shot by others.
class RegistrationCompleteView : public SetupView {
public:
    static constexpr int32_t kWindow = 7000;
    static constexpr int32_t kUsername = 7001;
    static constexpr int32_t kPassword = 7002;
    static constexpr int32_t kNext = 7020;
    static constexpr int32_t kCancel = 7021;
    static constexpr char const* kFile = "xrs/gui_installer_registrationcomplete.xrs";
    // Always this many, whatever the password's length.
    static constexpr char const* kMask = "********";

    explicit RegistrationCompleteView(ViewServices& services);
    ~RegistrationCompleteView() override;

    bool Init() override;
    void Exit() override;
    bool Show(bool show);
    bool Tick() override { return true; }
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }

    static void DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t value, void* user);

private:
    CResData m_resources;
    CDialog m_dialog;
};

} // namespace installer
