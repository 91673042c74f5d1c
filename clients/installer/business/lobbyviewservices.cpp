/*
 * Gives the installer's views one interface to the configuration, languages, country list, player
 * session and downloader. The calls go to process-wide instances, and the state kept here is the
 * settings copy that Settings refills. A registration needs the login and details stored in the
 * player session first, since CreatePlayer itself passes nothing on. CountryNames and
 * CountryIsoCode belong together: a name from the first is turned by the second into the code that
 * SetDetails expects.
 */
#include "installer/business/lobbyviewservices.h"

#include "installer/business/clientservices.h"

#include "common/clientupdate/countrylist.h"
#include "common/config/configmainxrs.h"
#include "common/config/languagesxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/format/dberrormessage.h"
#include "common/messagedialog/messagedialog.h"
#include "common/player/keycode.h"
#include "common/player/player.h"
#include "common/sound/soundplayer.h"
#include "groundwork/container/llist.h"
#include "groundwork/container/node.h"
#include "groundwork/lang/languagehandler.h"

namespace installer {

namespace {

    // The views' message box over the lobby's message dialog.
    class LobbyMessageBox : public MessageBox {
    public:
        bool Init(std::string const& closedMessage, std::string const& shownMessage) override
        {
            return m_dialog.Init(closedMessage, shownMessage);
        }
        bool Show(std::string caption, std::string text, int32_t icon, int32_t type, bool closeButton,
            bool restoreQuit) override
        {
            return m_dialog.Show(std::move(caption), std::move(text), icon, type, closeButton, restoreQuit);
        }
        [[nodiscard]] bool IsShowing() const override { return m_dialog.IsShowing(); }
        [[nodiscard]] int32_t GetResult() const override { return m_dialog.GetResult(); }
        void Destroy() override { m_dialog.Destroy(); }

    private:
        common::MessageDialog m_dialog;
    };

} // namespace

// Each call makes a separate box with its own dialog, owned by the caller.
std::unique_ptr<MessageBox> LobbyViewServices::MakeMessageBox() { return std::make_unique<LobbyMessageBox>(); }

// Reads the configuration afresh at each call into m_settings and returns a reference to that
// member. A caller that keeps the reference sees the values change at the next call and must not
// use it after this object is gone.
ViewSettings const& LobbyViewServices::Settings()
{
    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    m_settings.enableLanguageSelection = config.GetEnableLanguageSelection();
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
    m_settings.avatarCount = static_cast<int32_t>(config.GetAvatarCount());
    return m_settings;
}

void LobbyViewServices::PlaySound(std::string const& name)
{
    common::SoundPlayer::Instance().Play(name, true, false, false);
}

std::vector<std::string> LobbyViewServices::Languages() { return common::LanguagesXrs::Instance().GetLanguages(); }

// LanguageName and LanguageCode look up the same table in opposite directions, from code to name
// and back.
std::string LobbyViewServices::LanguageName(std::string const& code)
{
    return common::LanguagesXrs::Instance().GetLanguage(code);
}

std::string LobbyViewServices::LanguageCode(std::string const& name)
{
    return common::LanguagesXrs::Instance().GetIsoLanguage(name);
}

std::string LobbyViewServices::CurrentLanguage() { return common::LanguageIsoXrs::Instance().GetLanguageIso(); }

// The code is stored first, then read back so that LanguageHandler gets the value actually held,
// and the product id is reloaded last. No message is sent from here; the player session's language
// and the character table follow in InstallerBusiness::OnLanguageChanged, which runs on the
// language message.
void LobbyViewServices::ApplyLanguage(std::string const& code)
{
    common::LanguageIsoXrs& language = common::LanguageIsoXrs::Instance();
    language.SetLanguageIso(code, true);
    LanguageHandler::Instance().SetCurrentLanguage(language.GetLanguageIso());
    common::ProductIdXrs::Instance().Reload();
}

bool LobbyViewServices::DownloaderIsActive() { return clientservices::DownloaderIsActive(); }

bool LobbyViewServices::InstallAndUpdateModules(std::vector<std::string> const& modules, bool flag)
{
    return clientservices::InstallAndUpdateModules(modules, flag);
}

bool LobbyViewServices::SetKeyCode(std::string const& code) { return common::KeyCode::Instance().SetKeyCode(code); }

bool LobbyViewServices::GetKeyCode(std::string& code) { return common::KeyCode::Instance().GetKeyCode(code); }

bool LobbyViewServices::GetCampaignCode(std::string& code) { return common::KeyCode::Instance().GetCampaignCode(code); }

// Keeps the list's order but leaves out empty nodes and countries with flag set. Of three
// countries with the second flagged, the first and third are returned, so an index into the result
// is not a position in the list and a choice has to be passed on by name. An empty list gives an
// empty vector.
std::vector<std::string> LobbyViewServices::CountryNames()
{
    std::vector<std::string> names;
    for (CNode const* node = CCountryList::GetCountryList().GetHeadNode(); node; node = node->next) {
        auto const* country = static_cast<SCountry const*>(node->item);
        if (country && !country->flag)
            names.emplace_back(country->name);
    }
    return names;
}

// iso is written on success alone and keeps its old value when the name is not found.
bool LobbyViewServices::CountryIsoCode(std::string const& name, std::string& iso)
{
    // Room for a two-letter code and its terminator.
    char code[3] {};
    if (!CCountryList::GetISOCode(name.c_str(), code))
        return false;
    iso = code;
    return true;
}

// Just stores the pair; CheckUsernamePassword and CreatePlayer take no arguments, so this has to
// come before them.
void LobbyViewServices::SetLogin(std::string const& username, std::string const& password)
{
    common::Player& player = common::Player::Instance();
    player.SetUsername(username);
    player.SetPassword(password);
}

// Hands over the whole record, empty fields included. details.country must already be an ISO code,
// as CountryIsoCode gives it, and not a country name.
void LobbyViewServices::SetDetails(AccountDetails const& details)
{
    common::Player& player = common::Player::Instance();
    player.SetFirstName(details.name);
    player.SetMiddleName(details.middleName);
    player.SetLastName(details.lastName);
    player.SetBirthDate(details.birthDate);
    // Just 1 selects SEX_1; 0, 2 or a negative value would give SEX_0.
    player.SetSex(details.sex == 1 ? common::Player::SEX_1 : common::Player::SEX_0);
    player.SetAddress1(details.address1);
    player.SetAddress2(details.address2);
    player.SetAddress3(details.address3);
    player.SetTown(details.town);
    player.SetZip(details.zip);
    player.SetState(details.state);
    player.SetRegion(details.region);
    player.SetCountryIsoCode(details.country);
    player.SetPhone(details.phone);
    player.SetEmail(details.email);
    player.SetSendInfoByEmail(details.sendInfoByEmail);
    player.SetNickname(details.nickname);
    player.SetAge(details.age);
    player.SetPictureIndex(details.picture);
    player.SetAbout(details.about);
}

void LobbyViewServices::SetCampaign(std::string const& campaign) { common::Player::Instance().SetCampaign(campaign); }

std::string LobbyViewServices::Login() { return common::Player::Instance().GetUsername(); }

std::string LobbyViewServices::Password() { return common::Player::Instance().GetPassword(); }

std::string LobbyViewServices::Nickname() { return common::Player::Instance().GetNickname(); }

// The cast wraps modulo 2^32, so an id of -1 would come out as 4294967295.
uint32_t LobbyViewServices::Cin() { return static_cast<uint32_t>(common::Player::Instance().GetId()); }

bool LobbyViewServices::IsLoggedIn() { return common::Player::Instance().IsLoggedIn(); }

bool LobbyViewServices::CheckUsernamePassword() { return common::Player::Instance().CheckUsernamePassword(); }

bool LobbyViewServices::CreatePlayer() { return common::Player::Instance().Create(); }

// Asking and reading are separate calls: the result here tells about the request, and the address
// itself is read through LicenseUrl.
bool LobbyViewServices::RequestLicenseUrl() { return common::Player::Instance().RequestLicenseUrl(); }

std::string LobbyViewServices::LicenseUrl() { return common::Player::Instance().GetLicenseUrl(); }

bool LobbyViewServices::StoreUsername(std::string const& name)
{
    return common::Player::Instance().SetStoredUsername(name);
}

std::string LobbyViewServices::ErrorMessage(int code, std::string const& name, uint32_t deviceId)
{
    // The name is passed by address, so an empty one still arrives as a string and not as null;
    // the third argument is null in each call.
    return common::GetDBErrorMessage(code, &name, nullptr, deviceId);
}

} // namespace installer
