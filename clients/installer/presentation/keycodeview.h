#pragma once

#include "installer/presentation/setupview.h"

#include "common/task/statemachine.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

namespace installer {

// Asks for the campaign code (window 9000: edit 9001, OK 9020, CANCEL
// 9021) and hands it to the campaign code store. An accepted code plays
// "GUI_CONFIRM" and hands next over; a refused one shows the error box and
// lets the player correct it once the box is closed. An empty field goes on
// without a code unless the configuration makes the code mandatory; then
// the box says that a code is needed ("CONST_KEYCODE_MISSING_MESSAGE", or
// the refusal's text when there is none). Clicks only set pending flags,
// which the steps take on the presentation's ticks.
class KeyCodeView : public SetupView {
public:
    static constexpr int32_t kWindow = 9000;
    static constexpr int32_t kEdit = 9001;
    static constexpr int32_t kOk = 9020;
    static constexpr int32_t kCancel = 9021;
    static constexpr char const* kFile = "xrs/gui_installer_keycode.xrs";

    explicit KeyCodeView(ViewServices& services);
    ~KeyCodeView() override;

    bool Init() override;
    void Exit() override;
    bool Show(bool show);
    // The current step; true when none is set.
    bool Tick() override;
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }

    static void DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t value, void* user);

    bool Showing();
    bool Idle() { return true; }
    bool WaitErrorClosed();

private:
    ox2::common::StateMachine<KeyCodeView> m_machine;
    CResData m_resources;
    CDialog m_dialog;
    bool m_pendingOk { false };
    bool m_pendingCancel { false };
};

} // namespace installer
