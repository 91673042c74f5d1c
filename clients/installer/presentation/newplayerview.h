#pragma once

#include "installer/presentation/setupview.h"

#include "common/forms/rulesetvalidator.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

#include <list>
#include <memory>
#include <string>

namespace installer {

// The user name and password of a new account (window 5000: edits 5001
// user name, 5002 password, 5003 password again, NEXT 5020, CANCEL 5021).
// NEXT checks the fields against the form rules, then asks the server
// whether the name is free; only its agreement hands next over.
class NewPlayerView : public SetupView {
public:
    static constexpr int32_t kWindow = 5000;
    static constexpr int32_t kUsername = 5001;
    static constexpr int32_t kPassword = 5002;
    static constexpr int32_t kPasswordAgain = 5003;
    static constexpr int32_t kNext = 5020;
    static constexpr int32_t kCancel = 5021;
    static constexpr char const* kFile = "xrs/gui_installer_newplayer.xrs";
    static constexpr char const* kRulesFile = "xrs/config_playerinfovalidator.xrs";

    explicit NewPlayerView(ViewServices& services);
    ~NewPlayerView() override;

    bool Init() override;
    void Exit() override;
    bool Show(bool show);
    // The checks of a pending NEXT, then a pending CANCEL; always true.
    bool Tick() override;
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }

    static void DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t value, void* user);

    void OnUsernameCheckSuccess(std::list<std::string> const& arguments);
    void OnUsernameCheckFailed(std::list<std::string> const& arguments);

private:
    void CheckFields();

    CResData m_resources;
    CDialog m_dialog;
    bool m_pendingNext { false };
    bool m_pendingCancel { false };
    common::RulesetValidator m_validator;
    std::unique_ptr<msgcoord::SubscriptionHookup<NewPlayerView>> m_hookup;
};

// The text of a control without the blanks, tabs and line ends around it;
// empty for a missing control.
[[nodiscard]] std::string TrimmedText(CDialog& dialog, int32_t id);
// A leading decimal number of the first argument; 0 when there is none.
[[nodiscard]] int ErrorCodeOf(std::list<std::string> const& arguments);

} // namespace installer
