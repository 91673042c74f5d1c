#pragma once

#include "installer/presentation/setupview.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

namespace installer {

// Asks whether the player already has an account (window 4000: group 4001
// with 4002 "yes" and 4003 "no, register", NEXT 4020, CANCEL 4021). NEXT
// with nothing chosen hands nothing over and tells the player to choose.
class ExistingPlayerView : public SetupView {
public:
    static constexpr int32_t kWindow = 4000;
    static constexpr int32_t kGroup = 4001;
    static constexpr int32_t kHasAccount = 4002;
    static constexpr int32_t kRegister = 4003;
    static constexpr int32_t kNext = 4020;
    static constexpr int32_t kCancel = 4021;
    static constexpr char const* kFile = "xrs/gui_installer_existingplayer.xrs";

    explicit ExistingPlayerView(ViewServices& services);
    ~ExistingPlayerView() override;

    bool Init() override;
    void Exit() override;
    bool Show(bool show);
    // 2 when the player has an account, 1 to register one, 0 for no choice.
    [[nodiscard]] int32_t GetChoice();
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }

    static void DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t value, void* user);

private:
    void OnClick(int32_t control);

    CResData m_resources;
    CDialog m_dialog;
};

} // namespace installer
