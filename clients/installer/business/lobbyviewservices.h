/*
 * Declares the concrete service object that the installer's views use through the abstract
 * ViewServices, so a view depends on the interface and not on the lobby library behind it. Calls
 * fall into groups: message box and sound, languages, downloader, stored codes, countries, and the
 * player's account. Text answers come back by value or through a caller's string, with a bool
 * beside the latter for the outcome.
 */
#pragma once

#include "installer/presentation/viewservices.h"

namespace installer {

// The views' services over the lobby library: the player session, the
// campaign code store, the downloader, the message dialog, the sound player,
// the language and country tables and the main configuration.
class LobbyViewServices : public ViewServices {
public:
    LobbyViewServices() = default;

    [[nodiscard]] std::unique_ptr<MessageBox> MakeMessageBox() override;
    // Returns a const reference and not a copy, so a caller that keeps it depends on the lifetime
    // of the settings behind it.
    [[nodiscard]] ViewSettings const& Settings() override;
    void PlaySound(std::string const& name) override;

    [[nodiscard]] std::vector<std::string> Languages() override;
    [[nodiscard]] std::string LanguageName(std::string const& code) override;
    [[nodiscard]] std::string LanguageCode(std::string const& name) override;
    [[nodiscard]] std::string CurrentLanguage() override;
    void ApplyLanguage(std::string const& code) override;

    [[nodiscard]] bool DownloaderIsActive() override;
    bool InstallAndUpdateModules(std::vector<std::string> const& modules, bool flag) override;

    bool SetKeyCode(std::string const& code) override;
    // The outcome is the return value and the text goes into the caller's string, so an empty code
    // can be told apart from a failed call.
    bool GetKeyCode(std::string& code) override;
    bool GetCampaignCode(std::string& code) override;

    [[nodiscard]] std::vector<std::string> CountryNames() override;
    bool CountryIsoCode(std::string const& name, std::string& iso) override;

    void SetLogin(std::string const& username, std::string const& password) override;
    void SetDetails(AccountDetails const& details) override;
    void SetCampaign(std::string const& campaign) override;
    [[nodiscard]] std::string Login() override;
    [[nodiscard]] std::string Password() override;
    [[nodiscard]] std::string Nickname() override;
    [[nodiscard]] uint32_t Cin() override;
    [[nodiscard]] bool IsLoggedIn() override;
    bool CheckUsernamePassword() override;
    bool CreatePlayer() override;
    bool RequestLicenseUrl() override;
    [[nodiscard]] std::string LicenseUrl() override;
    bool StoreUsername(std::string const& name) override;
    [[nodiscard]] std::string ErrorMessage(int code, std::string const& name, uint32_t deviceId) override;

private:
    // The only data member: whatever else the overrides report has to come from outside this
    // object.
    ViewSettings m_settings;
};

} // namespace installer
