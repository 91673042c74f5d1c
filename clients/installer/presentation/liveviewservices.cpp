/*
 * Carries out the views' service calls on the process-wide singletons for configuration,
 * languages, key code, player and downloader. The object itself keeps only the hooks and a copy of
 * the settings; the account data goes into the shared player session. The account views therefore
 * work in two stages: they first write login, details and campaign into the session and then start
 * the check or the creation, which take no arguments. Results of those requests reach the views as
 * messages, not through the return values here.
 */
#include "installer/presentation/liveviewservices.h"

#include "installer/presentation/lobbymessagebox.h"

#include "common/business/downloader/downloader.h"
#include "common/clientupdate/countrylist.h"
#include "common/config/configmainxrs.h"
#include "common/config/languagesxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/format/dberrormessage.h"
#include "common/player/keycode.h"
#include "common/player/player.h"
#include "common/sound/soundplayer.h"
#include "groundwork/lang/languagehandler.h"

namespace installer {

// The hooks are moved in and fixed from then on. Each may be empty on its own, and calling an
// empty std::function would throw, so each is tested before use.
LiveViewServices::LiveViewServices(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

// The caller owns the new box and has to call Init on it with its message names, as PlayerInfoView
// does for its two boxes.
std::unique_ptr<MessageBox> LiveViewServices::MakeMessageBox()
{
    if (m_hooks.makeMessageBox)
        return m_hooks.makeMessageBox();
    return std::make_unique<LobbyMessageBox>();
}

// Reads the configuration afresh on every call into one member and returns a reference to it. A
// reference kept by a caller thus shows the values of the latest call; a caller that needs a fixed
// state has to copy it.
ViewSettings const& LiveViewServices::Settings()
{
    auto& config = common::ConfigMainXrs::Instance();
    m_settings.enableLanguageSelection = config.GetEnableLanguageSelection();
    m_settings.keyCodeMandatory = config.IsKeyCodeMandatory();
    m_settings.showPromoInfoCheckBox = config.ShowPromoInfoCheckBox();
    m_settings.showEmail3rdPartyText = config.ShowEmail3rdPartyText();
    m_settings.showGenderInPersonalDetails = config.ShowGenderInPersonalDetails();
    m_settings.plxClient = config.IsPLXClient();
    m_settings.integrationCustomer = config.IntegrationCustomer();
    m_settings.showAndCheckLicense = config.ShowAndCheckLicense();
    m_settings.showAvatarInRegistration = config.ShowAvatarInRegistration();
    m_settings.showPromotionalCodeField = config.ShowPromotionalCodeField();
    m_settings.useLoginSaveUsername = config.UseLoginSaveUsername();
    m_settings.useLoginSavePassword = config.UseLoginSavePassword();
    m_settings.useGizmoForLicenseText = config.UseGizmoForLicenseText();
    m_settings.avatarFilename = config.GetAvatarFilename();
    m_settings.avatarCount = config.GetAvatarCount();
    return m_settings;
}

// The hook gets only the name; the sound player's further arguments are fixed here.
void LiveViewServices::PlaySound(std::string const& name)
{
    if (m_hooks.playSound)
        m_hooks.playSound(name);
    else
        common::SoundPlayer::Instance().Play(name, true, false, false);
}

std::vector<std::string> LiveViewServices::Languages() { return common::LanguagesXrs::Instance().GetLanguages(); }

// Code to display name; LanguageCode is the way back, which the language view uses for the entry
// chosen in its list.
std::string LiveViewServices::LanguageName(std::string const& code)
{
    return common::LanguagesXrs::Instance().GetLanguage(code);
}

std::string LiveViewServices::LanguageCode(std::string const& name)
{
    return common::LanguagesXrs::Instance().GetIsoLanguage(name);
}

std::string LiveViewServices::CurrentLanguage() { return common::LanguageIsoXrs::Instance().GetLanguageIso(); }

void LiveViewServices::ApplyLanguage(std::string const& code)
{
    // The language store is set first and then read back, so the language handler gets the code
    // the store really holds, even if that differs from the one passed in. The product id is
    // reloaded last, after both have changed.
    auto& iso = common::LanguageIsoXrs::Instance();
    iso.SetLanguageIso(code, true);
    LanguageHandler::Instance().SetCurrentLanguage(iso.GetLanguageIso());
    common::ProductIdXrs::Instance().Reload();
}

bool LiveViewServices::DownloaderIsActive()
{
    if (m_hooks.downloaderIsActive)
        return m_hooks.downloaderIsActive();
    return common::Downloader::Instance().IsActive();
}

bool LiveViewServices::InstallAndUpdateModules(std::vector<std::string> const& modules, bool flag)
{
    if (m_hooks.installAndUpdateModules)
        return m_hooks.installAndUpdateModules(modules, flag);
    return common::Downloader::Instance().InstallAndUpdateModules(modules, flag);
}

// The result tells whether the store took the code; KeyCodeView treats false as a refusal and
// shows its error box.
bool LiveViewServices::SetKeyCode(std::string const& code) { return common::KeyCode::Instance().SetKeyCode(code); }
bool LiveViewServices::GetKeyCode(std::string& code) { return common::KeyCode::Instance().GetKeyCode(code); }

bool LiveViewServices::GetCampaignCode(std::string& code)
{
    return common::KeyCode::Instance().GetCampaignCode(code);
}

// Copies the names out of the shared country list and leaves out entries with a set flag or
// without data.
std::vector<std::string> LiveViewServices::CountryNames()
{
    std::vector<std::string> names;
    CLList& list = CCountryList::GetCountryList();
    // The list keeps its own current position, which First and Next move and Get reads. Nothing
    // inside the loop may therefore walk the same list.
    for (bool more = list.First() != 0; more; more = list.Next() != 0) {
        auto const* country = static_cast<SCountry const*>(list.Get());
        if (country && !country->flag)
            names.emplace_back(country->name);
    }
    return names;
}

bool LiveViewServices::CountryIsoCode(std::string const& name, std::string& iso)
{
    // Room for two letters and the closing zero; the array starts zeroed.
    char code[3] {};
    if (!CCountryList::GetISOCode(name.c_str(), code))
        return false;
    // The output is written only on success, so after a false the caller's string is unchanged.
    iso = code;
    return true;
}

// Only fills the session. NewPlayerView calls this before CheckUsernamePassword, which takes its
// data from there.
void LiveViewServices::SetLogin(std::string const& username, std::string const& password)
{
    auto& player = common::Player::Instance();
    player.SetUsername(username);
    player.SetPassword(password);
}

// Copies every field into the session, empty ones included, so values of an earlier attempt do not
// survive a corrected form. CreatePlayer has to come after it.
void LiveViewServices::SetDetails(AccountDetails const& d)
{
    auto& player = common::Player::Instance();
    player.SetFirstName(d.name);
    player.SetMiddleName(d.middleName);
    player.SetLastName(d.lastName);
    player.SetBirthDate(d.birthDate);
    // Exactly 1 selects SEX_1; 0 and any other number select SEX_0.
    player.SetSex(d.sex == 1 ? common::Player::SEX_1 : common::Player::SEX_0);
    player.SetAddress1(d.address1);
    player.SetAddress2(d.address2);
    player.SetAddress3(d.address3);
    player.SetTown(d.town);
    player.SetZip(d.zip);
    player.SetState(d.state);
    player.SetRegion(d.region);
    player.SetCountryIsoCode(d.country);
    player.SetPhone(d.phone);
    player.SetEmail(d.email);
    player.SetSendInfoByEmail(d.sendInfoByEmail);
    player.SetNickname(d.nickname);
    player.SetAge(d.age);
    player.SetPictureIndex(d.picture);
    player.SetAbout(d.about);
}

void LiveViewServices::SetCampaign(std::string const& campaign) { common::Player::Instance().SetCampaign(campaign); }
std::string LiveViewServices::Login() { return common::Player::Instance().GetUsername(); }
std::string LiveViewServices::Password() { return common::Player::Instance().GetPassword(); }
std::string LiveViewServices::Nickname() { return common::Player::Instance().GetNickname(); }
uint32_t LiveViewServices::Cin() { return common::Player::Instance().GetCIN(); }
bool LiveViewServices::IsLoggedIn() { return common::Player::Instance().IsLoggedIn(); }
bool LiveViewServices::CheckUsernamePassword() { return common::Player::Instance().CheckUsernamePassword(); }
// True means only that the request was started; the outcome comes later as a success or failure
// message.
bool LiveViewServices::CreatePlayer() { return common::Player::Instance().Create(); }
bool LiveViewServices::RequestLicenseUrl() { return common::Player::Instance().RequestLicenseUrl(); }
std::string LiveViewServices::LicenseUrl() { return common::Player::Instance().GetLicenseUrl(); }

// Goes to the stored user name, which is separate from the session's user name set by SetLogin.
bool LiveViewServices::StoreUsername(std::string const& name)
{
    return common::Player::Instance().SetStoredUsername(name);
}

// The name is passed by address and is needed only for texts that mention it. The views fall back
// to a general text when the result is empty.
std::string LiveViewServices::ErrorMessage(int code, std::string const& name, uint32_t deviceId)
{
    return common::GetDBErrorMessage(code, &name, nullptr, deviceId);
}

} // namespace installer
