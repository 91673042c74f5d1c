#pragma once

#include "installer/presentation/setupview.h"

#include "common/forms/rulesetvalidator.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/resource/resdata.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace installer {

// The registration form of a new account (window 6000; the control ids
// below). NEXT only marks the form; the next Tick checks the fields in a
// fixed order, writes them into the player session, settles the
// promotional code and asks the server to create the account, whose answer
// hands next over or shows the server's refusal.
class PlayerInfoView : public SetupView {
public:
    static constexpr int32_t kWindow = 6000;
    static constexpr int32_t kFirstName = 6002;
    static constexpr int32_t kMiddleName = 6003;
    static constexpr int32_t kLastName = 6004;
    static constexpr int32_t kBirthDay = 6005;
    static constexpr int32_t kBirthMonth = 6007;
    static constexpr int32_t kBirthYear = 6010;
    static constexpr int32_t kGender = 6011;
    static constexpr int32_t kMale = 6012;
    static constexpr int32_t kFemale = 6013;
    static constexpr int32_t kAddress1 = 6014;
    static constexpr int32_t kAddress2 = 6015;
    static constexpr int32_t kAddress3 = 6016;
    static constexpr int32_t kTown = 6017;
    static constexpr int32_t kZip = 6018;
    static constexpr int32_t kState = 6019;
    static constexpr int32_t kCountry = 6020;
    static constexpr int32_t kPhone = 6022;
    static constexpr int32_t kEmail = 6023;
    static constexpr int32_t kSendInfo = 6024;
    static constexpr int32_t kNickname = 6025;
    static constexpr int32_t kEmailNotice = 6027;
    static constexpr int32_t kGenderLabel = 6028;
    static constexpr int32_t kAvatar = 6030;
    static constexpr int32_t kAvatarPrevious = 6031;
    static constexpr int32_t kAvatarNext = 6032;
    static constexpr int32_t kPromoArea = 6033;
    static constexpr int32_t kPromo1 = 6034;
    static constexpr int32_t kPromo2 = 6035;
    static constexpr int32_t kPromo3 = 6036;
    static constexpr int32_t kAgreement = 6040;
    static constexpr int32_t kShowAgreement = 6041;
    static constexpr int32_t kAvatarLabel1 = 6043;
    static constexpr int32_t kAvatarLabel2 = 6044;
    static constexpr int32_t kNext = 6100;
    static constexpr int32_t kCancel = 6101;
    static constexpr char const* kFile = "xrs/gui_installer_playerinfo_create.xrs";
    static constexpr char const* kRulesFile = "xrs/config_playerinfovalidator.xrs";

    explicit PlayerInfoView(ViewServices& services);
    ~PlayerInfoView() override;

    bool Init() override;
    void Exit() override;
    bool Show(bool show);
    // The submission of a pending NEXT, then a pending CANCEL; false only
    // for a partial set of birth-date controls.
    bool Tick() override;
    [[nodiscard]] CDialog& GetDialog() { return m_dialog; }
    [[nodiscard]] int GetAvatarIndex() const { return m_avatarIndex; }
    [[nodiscard]] size_t GetAvatarCount() const { return m_avatars.size(); }
    [[nodiscard]] MessageBox& GetQuestionBox() { return *m_questionBox; }
    [[nodiscard]] MessageBox& GetLicenseBox() { return *m_licenseBox; }

    static void DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t value, void* user);

    void OnCreateSuccess(std::list<std::string> const& arguments);
    void OnCreateFailed(std::list<std::string> const& arguments);
    void OnPromoCodeDialogClosed(std::list<std::string> const& arguments);
    void OnLicenseUrlSuccess(std::list<std::string> const& arguments);
    void OnLicenseUrlFailed(std::list<std::string> const& arguments);

private:
    void OnEvent(int32_t type, int32_t control);
    bool Submit();
    bool PromoCodeValidation();
    [[nodiscard]] bool PromoCodeApplies();
    bool LoadAvatars();
    void SetAvatarImage();
    void StepAvatar(int delta);
    void GenderJump(int32_t control);
    void MoveFocusWhenFull(int32_t control);
    void Hide(int32_t id);
    [[nodiscard]] std::string Field(int32_t id) { return TrimmedText(id); }
    [[nodiscard]] std::string TrimmedText(int32_t id);

    CResData m_resources;
    CDialog m_dialog;
    std::unique_ptr<MessageBox> m_questionBox;
    std::unique_ptr<MessageBox> m_licenseBox;
    bool m_pendingNext { false };
    bool m_pendingCancel { false };
    bool m_countryListFilled { false };
    bool m_promoCodeDeclined { false };
    common::RulesetValidator m_validator;
    std::vector<ManagedClip> m_avatars;
    int m_avatarIndex { 0 };
    std::unique_ptr<msgcoord::SubscriptionHookup<PlayerInfoView>> m_hookup;
};

// The key of the first check the form's values fail, in the form's order;
// null when they pass. `countryChosen`: an entry of the country list is
// selected (its code is in `details`).
[[nodiscard]] char const* FirstRefusal(AccountDetails const& details, bool countryChosen, bool loggedIn,
    std::string const& password, common::RulesetValidator& validator);

// The maximum length the resource file gives the edit field `controlId`
// (the fifth value of its "Create"); 0 when there is none.
[[nodiscard]] int32_t EditMaxLength(CResData& resources, int32_t controlId);

} // namespace installer
