/*
 * Collects the personal details of a new account, with avatar, promotional code and license link,
 * and creates the player. Clicks on NEXT and CANCEL become flags; Tick passes a pending NEXT to
 * Submit, which reads the controls, checks them, stores them in the session and starts the
 * creation. Server answers and closed message boxes return as messages to the handlers subscribed
 * in Init. An invalid promotional code interrupts this path with a question, and a yes runs Submit
 * again without the code. Avatar buttons, gender and the agreement box act at once in OnEvent.
 */
#include "installer/presentation/playerinfoview.h"

#include "common/player/playermessages.h"
#include "installer/presentation/newplayerview.h"

#include "common/format/dberrormessage.h"
#include "groundwork/gui/comboboxex.h"
#include "groundwork/gui/edit.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/text/stringhelpers.h"
#include "groundwork/text/unicode.h"
#include "groundwork/text/xstring.h"
#include "groundwork/value/date.h"

#include <charconv>
#include <cstring>

namespace installer {

namespace {

ox::log::Log const log("installer.playerinfoview");

char const kTitle[] = "CONST_PLAYERINFO_ERROR_TITLE";
// The boxes are given these names in Init and report their closing under them, so each box needs a
// name of its own.
char const kPromoClosed[] = "PlayerInfoView.PromoCodeDialogClosed";
char const kLicenseClosed[] = "PlayerInfoView.LicenseUrlErrorDialogClosed";

// The server refusals that have a text of their own for the player.
bool HasOwnText(int code)
{
    // Codes not listed here, including 0 for an unreadable one, get the general text in
    // OnCreateFailed.
    for (int known : { common::kDBErrorUserNameTaken, 24113, 24117, 24120, 24612, 24613, 24616, 24618, 24626 })
        if (code == known)
            return true;
    return false;
}

int ReadDecimal(std::string const& text)
{
    int value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits at the start are enough: "1985x" reads as 1985, while an empty text or one out of
    // int's range gives 0.
    return error == std::errc() && end != text.data() ? value : 0;
}

void Post(char const* name, std::vector<std::string> const& arguments)
{
    msgcoord::Message message(name);
    for (std::string const& argument : arguments)
        message.AddArgument(argument);
    // Sent asynchronously, so receivers do not run inside the caller.
    msgcoord::Coordinator::Instance().SendAsync(message);
}

} // namespace

namespace {

// Searches the current chunk and those inside it, at most `depth` deep.
int32_t FindEditMaxLength(CResData& resources, int32_t controlId, int depth)
{
    // The walk uses the resource's own current position; entering a chunk moves it inward and
    // leaving restores the level for NextItem.
    for (bool more = resources.FirstItem() != 0; more; more = resources.NextItem(0) != 0) {
        char const* keyword = resources.GetKeyword();
        if (!keyword || std::strcmp(keyword, "{") != 0)
            continue;
        char const* kind = resources.GetString(0);
        char const* name = resources.GetString(1);
        int32_t id = 0;
        bool const match = kind && xStricmp(kind, "Edit") == 0 && name && resources.GetResId(name, &id)
            && id == controlId;
        // With no depth left, other chunks are not entered, but a matching edit at this level
        // still is.
        if (!match && depth == 0)
            continue;
        if (!resources.EnterChunk())
            continue;
        int32_t length = 0;
        if (match) {
            if (!resources.FindItem("Create") || !resources.GetLong(5, &length))
                length = 0;
        } else {
            // Edits may sit inside other controls, so the search goes on inside this chunk with
            // one level less to spend.
            length = FindEditMaxLength(resources, controlId, depth - 1);
        }
        // Leaving comes before the return, so every entered chunk is also left when the search
        // ends early.
        resources.ExitChunk();
        // The matching edit ends the search even if it states no length; the result is then 0, as
        // for an edit that was not found.
        if (match || length > 0)
            return length;
    }
    return 0;
}

} // namespace

int32_t EditMaxLength(CResData& resources, int32_t controlId)
{
    // Starts from the top each time, as an earlier search may have left the position elsewhere.
    resources.MainChunk();
    return FindEditMaxLength(resources, controlId, CDialog::kMaxNesting);
}

// Returns the text key of the first rule the details break, or null when all hold. The keys are
// string literals, so the pointer stays valid. The order decides which error the player sees
// first.
char const* FirstRefusal(AccountDetails const& details, bool countryChosen, bool loggedIn, std::string const& password,
    common::RulesetValidator& validator)
{
    TDate const& date = details.birthDate;
    if (details.name.empty())
        return "CONST_PLAYERINFO_NO_FIRSTNAME";
    if (details.lastName.empty())
        return "CONST_PLAYERINFO_NO_LASTNAME";
    if (details.address1.empty())
        return "CONST_PLAYERINFO_NO_ADDRESS";
    if (details.town.empty())
        return "CONST_PLAYERINFO_NO_TOWN";
    if (details.zip.empty())
        return "CONST_PLAYERINFO_NO_ZIP";
    // The choice is passed separately, so the message does not depend on what the country code
    // holds.
    if (!countryChosen)
        return "CONST_PLAYERINFO_NO_COUNTRY";
    // The state is required for the United States only; elsewhere it may stay empty.
    if (details.country == "US" && details.state.empty())
        return "CONST_PLAYERINFO_NO_STATE";
    // A logged-in player's birth date is not checked. Otherwise a day, month or year of 0, which
    // Submit stores for unusable input, is refused before VerifyDate is asked.
    if (!loggedIn && (date.day == 0 || date.month == 0 || date.year < 1890 || !VerifyDate(&date)))
        return "CONST_PLAYERINFO_INVALID_BIRTHDATE";
    if (details.phone.empty())
        return "CONST_PLAYERINFO_NO_PHONE";
    if (details.email.empty())
        return "CONST_PLAYERINFO_NO_EMAIL";
    // The rule is asked only for a filled address, so an empty one gets its own message above.
    if (!validator.Validate("Email", details.email, true))
        return "CONST_PLAYERINFO_INVALID_FORMAT_EMAIL";
    if (details.nickname.empty())
        return "CONST_PLAYERINFO_NO_NICKNAME";
    if (GetStringUTF8Length(details.nickname) < 2)
        return "CONST_PLAYERINFO_NOT_LONG_ENOUGH_NICKNAME";
    if (StrICmp(details.nickname, password))
        return "CONST_PLAYERINFO_ERROR_SAME_NICKNAME_PASSWORD";
    return nullptr;
}

// Both boxes are made here but become usable only in Init. A service may return null, which Init
// reports as a failure.
PlayerInfoView::PlayerInfoView(ViewServices& services)
    : SetupView(services)
    , m_questionBox(services.MakeMessageBox())
    , m_licenseBox(services.MakeMessageBox())
{
}

PlayerInfoView::~PlayerInfoView()
{
    PlayerInfoView::Exit();
    // The subscriptions end before the boxes are destroyed, so no closing message can reach a
    // handler of this view afterwards.
    m_hookup.reset();
    for (MessageBox* box : { m_questionBox.get(), m_licenseBox.get() })
        if (box)
            box->Destroy();
}

bool PlayerInfoView::Init()
{
    if (!SetupView::Init())
        return false;
    m_hookup = std::make_unique<msgcoord::SubscriptionHookup<PlayerInfoView>>(this);
    m_hookup->Subscribe(common::messages::kPlayerCreateRealSuccess, &PlayerInfoView::OnCreateSuccess);
    m_hookup->Subscribe(common::messages::kPlayerCreateRealFailed, &PlayerInfoView::OnCreateFailed);
    m_hookup->Subscribe(kPromoClosed, &PlayerInfoView::OnPromoCodeDialogClosed);
    m_hookup->Subscribe(common::messages::kPlayerGetLicenseUrlSuccess, &PlayerInfoView::OnLicenseUrlSuccess);
    m_hookup->Subscribe(common::messages::kPlayerGetLicenseUrlFailed, &PlayerInfoView::OnLicenseUrlFailed);
    if (!BuildDialog(
            m_resources, m_dialog, kFile, kWindow, &DialogCallback, this, "Init: Couldn't create main dlg.", log))
        return false;
    // The box gets the same closed name that was subscribed above, which ties its answer to
    // OnPromoCodeDialogClosed.
    if (!m_questionBox || !m_questionBox->Init(kPromoClosed, ""))
        return log.Error("Init: Failed to init promocode question dialog.");
    if (!m_licenseBox || !m_licenseBox->Init(kLicenseClosed, ""))
        return log.Error("Init: Failed to init license url error dialog.");

    // A reference into the services' own settings, which later Settings calls in this method
    // refresh in place.
    ViewSettings const& settings = m_services.Settings();
    if (!settings.showPromoInfoCheckBox)
        Hide(kSendInfo);
    if (!settings.showEmail3rdPartyText)
        Hide(kEmailNotice);
    if (!settings.showGenderInPersonalDetails) {
        Hide(kGender);
        Hide(kGenderLabel);
    }
    // With the agreement box hidden nothing could enable NEXT by a tick in it, so NEXT is enabled
    // here.
    if (settings.plxClient || settings.integrationCustomer || !settings.showAndCheckLicense) {
        Hide(kShowAgreement);
        Hide(kAgreement);
        m_dialog.SetCtrlState(kNext, kEnabled);
    }
    if (!settings.showAvatarInRegistration)
        for (int32_t id : { kAvatar, kAvatarPrevious, kAvatarNext, kAvatarLabel1, kAvatarLabel2 })
            Hide(id);

    // Must precede PromoCodeApplies below, which puts a stored campaign code to this validator.
    if (!m_validator.Init(kRulesFile, false))
        return log.Error("Init: Failed to init RulesetValidator.");
    // Hidden avatars need no picture file.
    if (settings.showAvatarInRegistration) {
        if (!LoadAvatars())
            return log.Error("Init: Failed to load avatars.");
        SetAvatarImage();
    }
    m_dialog.SetCtrlState(kPromoArea, PromoCodeApplies() ? kEnabled : kHidden);
    Show(false);
    return true;
}

void PlayerInfoView::Exit()
{
    m_dialog.Destroy();
    m_avatars.clear();
}

// Layouts may leave out optional controls; a missing one is passed over.
void PlayerInfoView::Hide(int32_t id)
{
    if (m_dialog.GetCtrl(id))
        m_dialog.SetCtrlState(id, kHidden);
}

bool PlayerInfoView::Show(bool show)
{
    if (!show) {
        m_dialog.HideWindow();
        return true;
    }
    // The countries are filled in at the first real showing, not in Init, and only once, so a
    // selection survives hiding and showing again.
    if (!m_countryListFilled) {
        auto* list = dynamic_cast<CComboboxEx*>(m_dialog.GetCtrl(kCountry));
        if (!list)
            return log.Error("Show: Failed to fill country combobox.");
        list->RemoveAll();
        list->Add(m_services.CountryNames());
        m_countryListFilled = true;
    }
    m_dialog.ShowWindow();
    if (CControlBase* first = m_dialog.GetCtrl(kFirstName))
        m_dialog.SetFocus(first);
    return true;
}

std::string PlayerInfoView::TrimmedText(int32_t id) { return installer::TrimmedText(m_dialog, id); }

// Tells whether the promotional code fields are in use: the configuration must show them, and
// there must be no stored campaign code that passes the "PromoCode" rule. A valid stored code thus
// makes typing one unnecessary.
bool PlayerInfoView::PromoCodeApplies()
{
    if (!m_services.Settings().showPromotionalCodeField)
        return false;
    std::string code;
    return !m_services.GetCampaignCode(code) || !m_validator.Validate("PromoCode", code, true);
}

void PlayerInfoView::DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t, void* user)
{
    if (windowId == kWindow && user)
        static_cast<PlayerInfoView*>(user)->OnEvent(type, static_cast<int32_t>(control));
}

void PlayerInfoView::OnEvent(int32_t type, int32_t control)
{
    if (type == kChecked && (control == kMale || control == kFemale)) {
        GenderJump(control);
    } else if (type == 0 && (control == kPromo1 || control == kPromo2)) {
        // Only the first two code fields pass the focus on; the third has no successor.
        MoveFocusWhenFull(control);
    } else if ((type == kChecked || type == kUnchecked) && control == kAgreement) {
        // NEXT follows the agreement box directly: ticking it enables the button, clearing it
        // disables it.
        m_dialog.SetCtrlState(kNext, type == kChecked ? kEnabled : kDisabled);
    } else if (type == kClick) {
        switch (control) {
        case kAvatarPrevious:
            StepAvatar(-1);
            break;
        case kAvatarNext:
            StepAvatar(1);
            break;
        case kShowAgreement:
            // The address arrives later through OnLicenseUrlSuccess or OnLicenseUrlFailed.
            m_services.RequestLicenseUrl();
            break;
        case kNext:
            log.Info("NEXT");
            m_pendingNext = true;
            break;
        case kCancel:
            m_pendingCancel = true;
            log.Info("CANCEL");
            break;
        default:
            break;
        }
    }
}

void PlayerInfoView::MoveFocusWhenFull(int32_t control)
{
    auto* edit = dynamic_cast<Edit*>(m_dialog.GetCtrl(control));
    // The next field is found by id + 1, so the ids of the code fields have to be consecutive.
    auto* next = dynamic_cast<Edit*>(m_dialog.GetCtrl(control + 1));
    int32_t const maximum = EditMaxLength(m_resources, control);
    // With a maximum of 4, the focus stays at three characters and moves on at the fourth. A
    // maximum of 0 means no limit was found, and then the focus never moves.
    if (!edit || !next || maximum <= 0 || edit->GetTextLength() < maximum)
        return;
    m_dialog.SetFocus(next);
    next->SetCaretPos(next->GetTextLength());
}

bool PlayerInfoView::Tick()
{
    if (m_pendingNext) {
        m_pendingNext = false;
        // False comes only from a broken dialog, not from refused input, and ends this tick before
        // a pending cancel is taken.
        if (!Submit())
            return false;
    }
    if (m_pendingCancel) {
        m_pendingCancel = false;
        m_cancelRequested = true;
    }
    return true;
}

// Runs one attempt from reading the controls to starting the creation. Refused input shows an
// error and returns true, so the player can correct it and press NEXT again.
bool PlayerInfoView::Submit()
{
    AccountDetails details;
    // The three birth date controls must be all present or all absent. If the day exists and the
    // month does not, the month is reported; if only the day is missing, the day is.
    bool const hasDay = m_dialog.GetCtrl(kBirthDay) != nullptr;
    for (int32_t id : { kBirthDay, kBirthMonth, kBirthYear })
        if ((m_dialog.GetCtrl(id) != nullptr) != hasDay)
            return log.Error("Tick: Failed to find control (%d).", hasDay ? id : kBirthDay);
    if (hasDay) {
        // List positions start at 0, so the first entry gives day 1; a position of -1 would give
        // 0, which FirstRefusal refuses.
        details.birthDate.day = static_cast<int16_t>(m_dialog.GetCtrl(kBirthDay)->GetSelected() + 1);
        details.birthDate.month = static_cast<int16_t>(m_dialog.GetCtrl(kBirthMonth)->GetSelected() + 1);
        int const year = ReadDecimal(TrimmedText(kBirthYear));
        // The range is checked before narrowing to 16 bits: 67521 would otherwise wrap to 1985 and
        // pass as a year. Anything outside 1 to 9999 becomes 0.
        details.birthDate.year = static_cast<int16_t>(year > 0 && year < 10000 ? year : 0);
    }

    details.name = Field(kFirstName);
    details.middleName = Field(kMiddleName);
    details.lastName = Field(kLastName);
    details.address1 = Field(kAddress1);
    details.address2 = Field(kAddress2);
    details.address3 = Field(kAddress3);
    details.town = Field(kTown);
    details.zip = Field(kZip);
    // One field serves both state and region.
    details.state = details.region = Field(kState);
    details.phone = Field(kPhone);
    details.email = Field(kEmail);
    details.nickname = Field(kNickname);
    CControlBase* gender = m_dialog.GetCtrl(kGender);
    // The group reports the id of its selected button. Without the group, or with the other button
    // selected, the value is 0.
    details.sex = gender && gender->GetSelected() == kFemale ? 1 : 0;
    CControlBase* sendInfo = m_dialog.GetCtrl(kSendInfo);
    details.sendInfoByEmail = sendInfo && sendInfo->GetState() == kChecked;
    details.picture = m_avatarIndex;

    auto* countries = dynamic_cast<CComboboxEx*>(m_dialog.GetCtrl(kCountry));
    CControlBase const* country = countries ? countries->GetSelectedControl() : nullptr;
    // The blanks around the entry are cut off, because the lookup goes by name. Without a
    // selection the lookup is skipped and FirstRefusal reports the missing country.
    if (country) {
        std::string name = country->GetText();
        size_t const first = name.find_first_not_of(" \t\r\n");
        name = first == std::string::npos ? std::string()
                                          : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
        if (!m_services.CountryIsoCode(name, details.country)) {
            ShowError(kTitle, "CONST_PLAYERINFO_NO_COUNTRY");
            return true;
        }
    }

    char const* refusal
        = FirstRefusal(details, country != nullptr, m_services.IsLoggedIn(), m_services.Password(), m_validator);
    if (refusal) {
        ShowError(kTitle, refusal);
        return true;
    }

    // The session gets the details before the promotional code is judged; if the question
    // interrupts here, the next attempt reads the form and writes them again.
    m_services.SetDetails(details);
    if (!PromoCodeValidation())
        return true;
    // No answer follows a request that could not start, so NEXT is left as it is and the lost
    // connection is posted instead.
    if (!m_services.CreatePlayer()) {
        log.Error("Tick: Unable to create player.");
        Post("UnableToConnect", {});
        return true;
    }
    // Locked until the server answers, so the account is not requested twice; OnCreateFailed
    // unlocks it.
    m_dialog.SetCtrlState(kNext, kDisabled);
    return true;
}

// Chooses the campaign for the new account and returns whether the creation may go on. False means
// the question box is open and its answer decides.
bool PlayerInfoView::PromoCodeValidation()
{
    std::string keyCode;
    if (!PromoCodeApplies()) {
        // Without the code fields a stored key code becomes the campaign; when there is none, the
        // session's campaign is not touched.
        if (m_services.GetKeyCode(keyCode) && !keyCode.empty())
            m_services.SetCampaign(keyCode);
        return true;
    }
    // The parts are trimmed one by one and joined without a separator: "12 ", "34" and "56" give
    // "123456".
    std::string const code = TrimmedText(kPromo1) + TrimmedText(kPromo2) + TrimmedText(kPromo3);
    // Declined means the player agreed to go on without the invalid code, so the typed text is
    // ignored and the stored key code is used, even though the fields still hold the text.
    if (m_promoCodeDeclined || code.empty()) {
        m_services.GetKeyCode(keyCode);
        m_services.SetCampaign(keyCode);
        return true;
    }
    if (m_validator.Validate("PromoCodeValidation", code, true)) {
        m_services.SetCampaign(code);
        // An accepted code also goes into the key code store, not just into this session's
        // campaign.
        m_services.SetKeyCode(code);
        return true;
    }
    m_questionBox->Show(Text("CONST_PLAYERINFO_ERROR_INVALID_PROMOCODE_TITLE"),
        Text("CONST_PLAYERINFO_ERROR_INVALID_PROMOCODE_MESSAGE"), 5, MessageBox::TypeYesNo, false, false);
    return false;
}

void PlayerInfoView::OnCreateSuccess(std::list<std::string> const&)
{
    // Only the user name is kept: the installer never asked whether to keep the password.
    if (m_services.Settings().useLoginSaveUsername)
        m_services.StoreUsername(m_services.Login());
    m_nextRequested = true;
}

void PlayerInfoView::OnCreateFailed(std::list<std::string> const& arguments)
{
    // Cleared so that a code typed for the next attempt is judged again, not skipped because of an
    // earlier yes.
    m_promoCodeDeclined = false;
    int const code = ErrorCodeOf(arguments);
    std::string text;
    // The text for 24613 is given the nickname, those of the other listed codes the user name.
    if (HasOwnText(code))
        text = m_services.ErrorMessage(
            code, code == 24613 ? m_services.Nickname() : m_services.Login(), m_services.Cin());
    if (text.empty())
        text = Text("CONST_PLAYERINFO_UNABLE_TO_CREATE_PLAYER_UNKNOWN_ERROR");
    ShowError(kTitle, text);
    m_dialog.SetCtrlState(kNext, kEnabled);
}

void PlayerInfoView::OnPromoCodeDialogClosed(std::list<std::string> const&)
{
    // A yes repeats the whole submission on the next tick, this time past the code check. Any
    // other answer leaves the form open for correction.
    if (m_questionBox->GetResult() == MessageBox::ResultYes) {
        m_promoCodeDeclined = true;
        m_pendingNext = true;
    }
}

void PlayerInfoView::OnLicenseUrlSuccess(std::list<std::string> const& arguments)
{
    std::string const url = m_services.LicenseUrl();
    // A success without an address is handled as a failure, since there would be nothing to open.
    if (url.empty()) {
        OnLicenseUrlFailed(arguments);
        return;
    }
    if (m_services.Settings().useGizmoForLicenseText)
        Post("GIZMO", { url, "CONST_STR_GIZMO_LICENSE_UC" });
    else
        Post("URL", { url });
}

void PlayerInfoView::OnLicenseUrlFailed(std::list<std::string> const&)
{
    m_licenseBox->Show(Text("CONST_PLAYERINFO_ERROR_LICENSE_URL_TITLE"),
        Text("CONST_PLAYERINFO_ERROR_LICENSE_URL_MESSAGE"), MessageBox::IconInformation, MessageBox::TypeOk, false,
        false);
}

// Cuts the avatar picture into clips, two rows of avatarCount each. The first row gets indices 0
// to count - 1, the second count to 2 * count - 1, which GenderJump and StepAvatar rely on.
bool PlayerInfoView::LoadAvatars()
{
    ViewSettings const& settings = m_services.Settings();
    Bitmap* picture = BitmapManager::Instance().LoadShared(settings.avatarFilename);
    if (!picture)
        return log.Error("LoadAvatars: Failed to load %s", settings.avatarFilename.c_str());
    m_avatars.clear();
    m_avatarIndex = 0;
    int const count = settings.avatarCount;
    // Checked before the division below, which a count of 0 would break; the picture is given back
    // on this path as well.
    if (count < 1) {
        BitmapManager::Instance().Destroy(picture);
        return log.Error("LoadAvatars: Avatar count set to less than 1.");
    }
    // A picture 640 wide with 8 avatars gives clips 80 wide; a remainder of the division is left
    // over at the right edge.
    int const width = picture->GetWidth() / count;
    int const height = picture->GetHeight() / 2;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < count; ++column)
            if (BitmapClip* clip = BitmapManager::Instance().CreateClip(
                    picture, render::Rectangle<int>(column * width, row * height, width, height)))
                m_avatars.emplace_back(clip);
    BitmapManager::Instance().Destroy(picture);
    return true;
}

void PlayerInfoView::SetAvatarImage()
{
    // The sign is tested first, because a negative index would turn into a huge number in the cast
    // to size_t.
    if (m_avatarIndex < 0 || size_t(m_avatarIndex) >= m_avatars.size()) {
        log.Error("SetAvatarImage: Avatar index out of range (%d)", m_avatarIndex);
        return;
    }
    BitmapClip const* clip = m_avatars[size_t(m_avatarIndex)].get();
    // The same clip is used for all four bitmaps of the control.
    if (CControlBase* control = m_dialog.GetCtrl(kAvatar))
        control->SetBitmap(clip, clip, clip, clip);
    m_dialog.Invalidate();
}

void PlayerInfoView::StepAvatar(int delta)
{
    int const count = static_cast<int>(m_avatars.size());
    if (count == 0)
        return;
    // Adding count before the second remainder keeps the result from going negative: with 16
    // avatars, a step back from 0 gives (-1 + 16) % 16 = 15, and a step on from 15 gives 0.
    m_avatarIndex = ((m_avatarIndex + delta) % count + count) % count;
    SetAvatarImage();
}

// Moves the avatar to the first one of the chosen gender's row, unless it is in that row already.
void PlayerInfoView::GenderJump(int32_t control)
{
    int const perRow = m_services.Settings().avatarCount;
    // With 8 per row, choosing male at index 11 goes to 0 and choosing female at index 3 goes to
    // 8; choosing male at index 3 changes nothing.
    if (control == kMale && m_avatarIndex >= perRow)
        m_avatarIndex = 0;
    else if (control == kFemale && m_avatarIndex < perRow)
        m_avatarIndex = perRow;
    else
        return;
    SetAvatarImage();
}

} // namespace installer
