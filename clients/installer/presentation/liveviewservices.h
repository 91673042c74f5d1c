#pragma once

#include "installer/presentation/viewservices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace installer {

// The views' services in the installer program: the process's player
// session, campaign code store, language and country tables, main
// configuration, and the lobby's message dialog, sound player and
// downloader. A hook given replaces the lobby service it names (for
// programs and tests that run without one).
class LiveViewServices : public ViewServices {
public:
    struct Hooks {
        std::function<std::unique_ptr<MessageBox>()> makeMessageBox;
        std::function<void(std::string const&)> playSound;
        std::function<bool()> downloaderIsActive;
        std::function<bool(std::vector<std::string> const&, bool)> installAndUpdateModules;
    };

    explicit LiveViewServices(Hooks hooks = {});

    std::unique_ptr<MessageBox> MakeMessageBox() override;
    ViewSettings const& Settings() override;
    void PlaySound(std::string const& name) override;

    std::vector<std::string> Languages() override;
    std::string LanguageName(std::string const& code) override;
    std::string LanguageCode(std::string const& name) override;
    std::string CurrentLanguage() override;
    void ApplyLanguage(std::string const& code) override;

    bool DownloaderIsActive() override;
    bool InstallAndUpdateModules(std::vector<std::string> const& modules, bool flag) override;

    bool SetKeyCode(std::string const& code) override;
    bool GetKeyCode(std::string& code) override;
    bool GetCampaignCode(std::string& code) override;

    std::vector<std::string> CountryNames() override;
    bool CountryIsoCode(std::string const& name, std::string& iso) override;

    void SetLogin(std::string const& username, std::string const& password) override;
    void SetDetails(AccountDetails const& details) override;
    void SetCampaign(std::string const& campaign) override;
    std::string Login() override;
    std::string Password() override;
    std::string Nickname() override;
    uint32_t Cin() override;
    bool IsLoggedIn() override;
    bool CheckUsernamePassword() override;
    bool CreatePlayer() override;
    bool RequestLicenseUrl() override;
    std::string LicenseUrl() override;
    bool StoreUsername(std::string const& name) override;
    std::string ErrorMessage(int code, std::string const& name, uint32_t deviceId) override;

private:
    Hooks m_hooks;
    ViewSettings m_settings;
};

} // namespace installer
