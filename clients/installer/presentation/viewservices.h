#pragma once

#include "groundwork/value/date.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace installer {

// A modal message box as the views use it: set up once with the name of the
// message it posts when the player closes it (the pressed button's word as
// argument), then shown as often as needed. The views own one per box.
class MessageBox {
public:
    // The answers a closed box reports.
    enum Result : int32_t { ResultNone = -1, ResultOk = 0, ResultCancel = 1, ResultYes = 2, ResultNo = 3 };
    // Which buttons show: one OK, YES and NO, OK and CANCEL.
    enum Type : int32_t { TypeOk = 0, TypeYesNo = 1, TypeOkCancel = 2 };
    // The icon: the picture of that number in the box's picture sheet.
    enum Icon : int32_t { IconInformation = 0, IconQuestion = 1, IconWarning = 2, IconSuccess = 3, IconError = 4 };

    virtual ~MessageBox() = default;
    virtual bool Init(std::string const& closedMessage, std::string const& shownMessage) = 0;
    virtual bool Show(
        std::string caption, std::string text, int32_t icon, int32_t type, bool closeButton, bool restoreQuit)
        = 0;
    [[nodiscard]] virtual bool IsShowing() const = 0;
    [[nodiscard]] virtual int32_t GetResult() const = 0;
    virtual void Destroy() = 0;
};

// The switches of the main configuration that the views read.
struct ViewSettings {
    bool enableLanguageSelection { false };
    // Whether the player must give a campaign code; without it an empty
    // code field goes on and the campaign code store keeps its default.
    bool keyCodeMandatory { false };
    bool showPromoInfoCheckBox { false };
    bool showEmail3rdPartyText { false };
    bool showGenderInPersonalDetails { false };
    bool plxClient { false };
    bool integrationCustomer { false };
    bool showAndCheckLicense { false };
    bool showAvatarInRegistration { true };
    bool showPromotionalCodeField { false };
    bool useLoginSaveUsername { false };
    bool useLoginSavePassword { false };
    bool useGizmoForLicenseText { false };
    std::string avatarFilename;
    int32_t avatarCount { 0 };
};

// What the registration form writes into the player session.
struct AccountDetails {
    std::string name;
    std::string middleName;
    std::string lastName;
    TDate birthDate {};
    int32_t sex { 0 }; // 1 female, 0 otherwise
    std::string address1;
    std::string address2;
    std::string address3;
    std::string town;
    std::string zip;
    std::string state;
    std::string region;
    std::string country; // ISO code
    std::string phone;
    std::string email;
    bool sendInfoByEmail { false };
    std::string nickname;
    int32_t age { 0 };
    int32_t picture { 0 };
    std::string about;
};

// Everything outside the GUI toolkit, the message bus and the resource
// strings that the installer's views use: the player session, the campaign
// code store, the downloader, the sound player, the languages and countries
// and the main configuration. The presentation hands one object to every
// view; it must outlive them. Main thread only.
class ViewServices {
public:
    virtual ~ViewServices() = default;

    [[nodiscard]] virtual std::unique_ptr<MessageBox> MakeMessageBox() = 0;
    [[nodiscard]] virtual ViewSettings const& Settings() = 0;

    // Plays a sound of the sound player once, restarting it when it plays.
    virtual void PlaySound(std::string const& name) = 0;

    // ---- languages ----
    [[nodiscard]] virtual std::vector<std::string> Languages() = 0;
    [[nodiscard]] virtual std::string LanguageName(std::string const& code) = 0;
    [[nodiscard]] virtual std::string LanguageCode(std::string const& name) = 0;
    [[nodiscard]] virtual std::string CurrentLanguage() = 0;
    // Makes the code the saved, current language of the process.
    virtual void ApplyLanguage(std::string const& code) = 0;

    // ---- downloader ----
    [[nodiscard]] virtual bool DownloaderIsActive() = 0;
    virtual bool InstallAndUpdateModules(std::vector<std::string> const& modules, bool flag) = 0;

    // ---- campaign code store ----
    virtual bool SetKeyCode(std::string const& code) = 0;
    virtual bool GetKeyCode(std::string& code) = 0;
    virtual bool GetCampaignCode(std::string& code) = 0;

    // ---- countries ----
    // The names the registration offers, in list order, without the hidden ones.
    [[nodiscard]] virtual std::vector<std::string> CountryNames() = 0;
    virtual bool CountryIsoCode(std::string const& name, std::string& iso) = 0;

    // ---- player session ----
    virtual void SetLogin(std::string const& username, std::string const& password) = 0;
    virtual void SetDetails(AccountDetails const& details) = 0;
    virtual void SetCampaign(std::string const& campaign) = 0;
    [[nodiscard]] virtual std::string Login() = 0;
    [[nodiscard]] virtual std::string Password() = 0;
    [[nodiscard]] virtual std::string Nickname() = 0;
    [[nodiscard]] virtual uint32_t Cin() = 0;
    [[nodiscard]] virtual bool IsLoggedIn() = 0;
    // Requests whose answers arrive as "Player." messages; false when
    // nothing could be sent.
    virtual bool CheckUsernamePassword() = 0;
    virtual bool CreatePlayer() = 0;
    virtual bool RequestLicenseUrl() = 0;
    [[nodiscard]] virtual std::string LicenseUrl() = 0;
    // Keeps the user name for the next login form.
    virtual bool StoreUsername(std::string const& name) = 0;
    // The player's text of a server error code (empty when there is none).
    [[nodiscard]] virtual std::string ErrorMessage(int code, std::string const& name, uint32_t deviceId) = 0;
};

} // namespace installer
