// Registration, account data, password changes and the other account
// requests of the player session.
#include "common/player/player.h"

#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/player/answerreading.h"
#include "common/player/keycode.h"
#include "common/player/playermessages.h"
#include "groundwork/core/tick.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/process/systeminfo.h"
#include "wirelink/node/commnode.h"
#include "xml/paramio/paramio.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Sends the account requests of the player session and turns their answers into messages for the
// rest of the client. A request method checks its preconditions, writes the member data into a
// KCBL item or a ParamIO tree and hands it over under a request kind; the waiting method bound to
// that kind later polls for the answer, updates the members and posts success or failure.
// BindAccountPolls makes that link, so it has to run before answers can be picked up. The flag
// m_infoChanged is shared by reading and writing account data: while it is false, both report
// success without sending anything.
static ox::log::Log const log("common.player");

namespace common {

namespace {

    using answer::Find;
    using answer::Text;

    // The birth date as the account items and trees carry it: "%4d%02d%02d".
    std::string BirthDateText(TDate const& date)
    {
        // The parts stand at fixed places, which ReadUserInfo relies on when it cuts the text at
        // 0, 4 and 6. 7 May 1980 becomes "19800507". A year below 1000 is padded with blanks
        // instead of zeros, which the number reader skips.
        char text[100] = {};
        std::snprintf(text, sizeof text, "%4d%02d%02d", date.year, date.month, date.day);
        return text;
    }

    // A number at the start of `text` as atol reads it (leading blanks and a
    // sign; the first other character ends it), within `width` characters.
    int16_t Number(std::string const& text, size_t from, size_t width)
    {
        // Text that ends before the part begins counts as 0. The test also keeps substr from
        // throwing, as it does for a start beyond the end.
        if (from >= text.size())
            return 0;
        // The cut to the width is what stops strtol from running into the next part: of "19800507"
        // the year must see "1980" only. Near the end of the text substr simply returns fewer
        // characters.
        std::string const part = text.substr(from, width);
        int32_t const value = static_cast<int32_t>(std::strtol(part.c_str(), nullptr, 10));
        // Values outside the 16-bit range are held at its limits, as a plain cast would wrap them
        // into an unrelated number: 40000 becomes 32767.
        return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
    }

    // The answer of an application-server kind: success when "<root>:Success"
    // exists, otherwise the failure with "<root>:ErrorID" when there is one.
    void PostSuccessOrError(ParamIO& answer, char const* root, char const* success, char const* failure)
    {
        std::string const prefix = std::string(root) + ":";
        // The presence of the node decides, whatever value it holds.
        if (answer.NodeExist((prefix + "Success").c_str())) {
            msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(success));
            return;
        }
        msgcoord::Message message(failure);
        int32_t error = 0;
        std::string text;
        // Reading the node as text first tells whether it is there, so that a failure without an
        // error number goes out with no argument rather than with a made-up 0.
        if (answer.read((prefix + "ErrorID").c_str(), text)) {
            answer.read((prefix + "ErrorID").c_str(), error);
            message.AddArgument(std::to_string(error));
        }
        msgcoord::Coordinator::Instance().SendAsync(message);
    }

} // namespace

// Ties the request kinds sent in this file to the methods that wait for their answers. A new kind
// needs its line here as well as its request and waiting methods, and the kind named for the poll
// must match the one given to Bind.
void Player::BindAccountPolls()
{
    Poll(RequestKind::CreateReal).Bind(this, &Player::WaitingForCreateRealResponse, RequestKind::CreateReal);
    Poll(RequestKind::CreateFun).Bind(this, &Player::WaitingForCreateFunResponse, RequestKind::CreateFun);
    Poll(RequestKind::UsernameCheck).Bind(this, &Player::WaitingForUsernameCheckResponse, RequestKind::UsernameCheck);
    Poll(RequestKind::GetInfo).Bind(this, &Player::WaitingForGetInfoResponse, RequestKind::GetInfo);
    Poll(RequestKind::SetInfo).Bind(this, &Player::WaitingForSetInfoResponse, RequestKind::SetInfo);
    Poll(RequestKind::ChangePassword)
        .Bind(this, &Player::WaitingForChangePasswordResponse, RequestKind::ChangePassword);
    Poll(RequestKind::ChangePasswordCheck)
        .Bind(this, &Player::WaitingForChangePasswordCheckResponse, RequestKind::ChangePasswordCheck);
    Poll(RequestKind::LostPassword).Bind(this, &Player::WaitingForLostPasswordResponse, RequestKind::LostPassword);
    Poll(RequestKind::ReferAFriend).Bind(this, &Player::WaitingForReferAFriendResponse, RequestKind::ReferAFriend);
    Poll(RequestKind::AcceptTermsAndConditions)
        .Bind(this, &Player::WaitingForAcceptTermsAndConditionsResponse, RequestKind::AcceptTermsAndConditions);
    Poll(RequestKind::LicenseUrl).Bind(this, &Player::WaitingForLicenseUrlResponse, RequestKind::LicenseUrl);
}

// ---- registration ----

bool Player::Create()
{
    // The connection decides who creates the account: online it is the application server with the
    // full form, otherwise the local user process with the short one.
    if (m_connection.IsOnline())
        return CreateReal();
    // A creation already under way counts as success. Nothing is sent again, and the caller learns
    // the outcome from the message that ends the first request.
    if (Poll(RequestKind::CreateFun).IsActive())
        return true;
    // The creation form of play for fun: what the local user process keeps.
    std::string const empty;
    auto const write = [&](CKCBL& items) {
        // Values are known by their place, each after its type tag, up to KEND. The empty strings
        // therefore have to stay: they keep the nickname in sixteenth place, where UpdateInfo puts
        // it in its own "SetUserInfo" item. Dropping one would shift the values behind it.
        return items.NewItem("SetUserInfo", KSTRING, m_username, KSTRING, m_password, KSTRING, empty, KSTRING, empty,
            KSTRING, empty, KSTRING, empty, KSTRING, empty, KSTRING, empty, KSTRING, empty, KSTRING, empty, KSTRING,
            empty, KSTRING, empty, KSTRING, empty, KSTRING, empty, KSTRING, empty, KSTRING, m_nickname, KSTRING, empty,
            KSTRING, empty, KSTRING, empty, KLONG, 0, KLONG, 0, KLONG, 0, KULONG, m_cin, KBOOL, false, KLONG, 1,
            KSTRING, empty, KSTRING, empty, KSTRING, empty, KSTRING, m_languageIso, KSTRING, empty, KEND);
    };
    return SendRequest(RequestKind::CreateFun, "Create", write, nullptr, "Create ");
}

// Builds the registration tree from the members and sends it to the application server. True means
// only that the request is on its way or was already waiting; the result comes through
// WaitingForCreateRealResponse.
bool Player::CreateReal()
{
    if (Poll(RequestKind::CreateReal).IsActive())
        return true;
    std::string const birthDate = BirthDateText(m_birthDate);
    ConfigMainXrs& config = ConfigMainXrs::Instance();
    // Where the configuration demands a key code, it must be obtainable before a registration is
    // sent. If it is not, the method ends here and no poll is started.
    std::string code;
    if (config.IsKeyCodeMandatory() && !KeyCode::Instance().GetKeyCode(code))
        return log.Error("Create(): Unable to retrieve key-code.");
    ::Tick const now(true);
    ParamIO tree(":");
    // Puts each name below the common root, so "Login" is written as "DEDEVOUser.Create:Login".
    // The colon given to the tree separates the levels, and the waiting method looks for its
    // answer below the same root. The value is taken generically because strings and numbers are
    // both written.
    auto const field = [&tree](char const* name, auto const& value) {
        tree.write((std::string("DEDEVOUser.Create:") + name).c_str(), value);
    };
    field("DBConnection", config.GetDefaultDBConnection());
    field("Login", m_username);
    field("Password", m_password);
    field("HashPassword", 0);
    field("IP", xGetMachineIP());
    field("Name", m_firstName);
    field("MiddleName", m_middleName);
    field("LastName", m_lastName);
    field("Address1", m_address1);
    field("Address2", m_address2);
    field("Address3", m_address3);
    field("Zip", m_zip);
    field("Town", m_town);
    field("State", m_state);
    field("Country", m_countryIso);
    field("Phone", m_phone);
    field("Email", m_email);
    field("NickName", m_nickname);
    field("BirthDate", birthDate);
    // The enumeration goes out as its plain number, so reordering its values would change what the
    // server receives.
    field("Sex", static_cast<int32_t>(m_sex));
    field("Age", m_age);
    field("Picture", m_pictureIndex);
    field("About", m_about);
    field("SendInfoByEmail", m_sendInfoByEmail ? 1 : 0);
    field("Region", m_region);
    field("Language", m_languageIso);
    field("ExtXMLInfo", std::string());
    field("CIN", m_cin);
    field("Campaign", m_campaign);
    field("ProductID", GetProductId());
    // The tick taken at the start of this call serves as the number of the request.
    field("RequestID", now.GetValue());
    return AskAppServer(RequestKind::CreateReal, tree);
}

// Success or failure is read below the same root the request was written under. The lambda needs
// no player state, as registration changes no member here.
void Player::WaitingForCreateRealResponse()
{
    PollAppServer(RequestKind::CreateReal, "DEDEVOUser.Create", [](ParamIO& answer) {
        PostSuccessOrError(
            answer, "DEDEVOUser.Create", messages::kPlayerCreateRealSuccess, messages::kPlayerCreateRealFailed);
    });
}

void Player::WaitingForCreateFunResponse()
{
    // The answer is awaited under "SetUserInfo", the name of the item Create sent, and not under
    // "Create". UpdateInfo uses the same item name, so the request kind is what keeps the two
    // waits apart.
    PollInfoNode(RequestKind::CreateFun, "SetUserInfo", [](CKCBL& answer) {
        if (Find(answer, "Success")) {
            Post(messages::kPlayerCreateFunSuccess);
            return;
        }
        // Find comes first because Text takes its value from the item just found. With a reason in
        // the answer the failure message carries it as its argument.
        std::string message;
        if (Find(answer, "Message") && Text(answer, 0, message)) {
            Post(messages::kPlayerCreateFunFailed, { message });
            return;
        }
        // Neither success nor a reason: the caller still hears that it failed.
        Post(messages::kPlayerCreateFunFailed);
    });
}

// Asks the application server whether name and password belong together, without logging in.
// Unlike in CreateReal every write is checked, and the first that fails ends the method before
// anything is sent.
bool Player::CheckUsernamePassword()
{
    if (Poll(RequestKind::UsernameCheck).IsActive())
        return true;
    ParamIO tree(":");
    if (!tree.write("DEDEVOUser.CheckLoginPassword:DBConnection", ConfigMainXrs::Instance().GetDefaultDBConnection()))
        return log.Error("CheckUsernamePassword(): Failed to write database connection.");
    if (!tree.write("DEDEVOUser.CheckLoginPassword:Login", m_username))
        return log.Error("CheckUsernamePassword(): Failed to write username: %s.", m_username.c_str());
    // The log line leaves the value out, unlike those for the user name and the language.
    if (!tree.write("DEDEVOUser.CheckLoginPassword:Password", m_password))
        return log.Error("CheckUsernamePassword(): Failed to write password.");
    if (!tree.write("DEDEVOUser.CheckLoginPassword:Language", m_languageIso))
        return log.Error("CheckUsernamePassword(): Failed to write language: %s.", m_languageIso.c_str());
    // Kept in a variable because both the tree and the log line use it.
    std::string const product = GetProductId();
    if (!tree.write("DEDEVOUser.CheckLoginPassword:ProductID", product))
        return log.Error("CheckUsernamePassword(): Failed to write product: %s.", product.c_str());
    return AskAppServer(RequestKind::UsernameCheck, tree);
}

void Player::WaitingForUsernameCheckResponse()
{
    PollAppServer(RequestKind::UsernameCheck, "DEDEVOUser.CheckLoginPassword", [](ParamIO& answer) {
        PostSuccessOrError(answer, "DEDEVOUser.CheckLoginPassword", messages::kPlayerUsernameCheckSuccess,
            messages::kPlayerUsernameCheckFailed);
    });
}

// ---- account data ----

bool Player::RequestInfo()
{
    // While m_infoChanged is false the members count as up to date, so success is posted at once.
    // Callers must be ready for the message to be posted before this method returns.
    if (!m_infoChanged) {
        Post(messages::kPlayerGetInfoSuccess);
        return true;
    }
    return SendRequest(
        RequestKind::GetInfo, "RequestInfo", [](CKCBL& items) { return items.NewItem("GetUserInfo", KEND) != 0; },
        nullptr, "RequestInfo() ");
}

// The wait ends on "UserInfo", although the request item is called "GetUserInfo".
void Player::WaitingForGetInfoResponse()
{
    PollInfoNode(RequestKind::GetInfo, "UserInfo", [this](CKCBL& answer) { ReadUserInfo(answer); });
}

// Takes the account data from the answer in two stages: first it reads the required values into
// locals, then it copies them to the members. The places are fixed: 0 to 15 are texts, 16 to 19
// numbers, 20 a flag, and 21 an optional text.
void Player::ReadUserInfo(CKCBL& answer)
{
    if (!Find(answer, "UserInfo"))
        return;
    // All values first: an incomplete answer changes nothing.
    std::string texts[16];
    for (int32_t n = 0; n < 16; ++n) {
        if (!Text(answer, n, texts[n])) {
            log.Error("WaitingForGetInfoResponse(): Missing value %d of UserInfo.", static_cast<int>(n));
            return;
        }
    }
    // Places 16 to 19 land in 0 to 3, in the order pin, sex, age and picture: place 18, the age,
    // becomes numbers[2].
    int32_t numbers[4] = {};
    for (int32_t n = 16; n < 20; ++n) {
        if (!answer.GetLong(n, &numbers[n - 16])) {
            log.Error("WaitingForGetInfoResponse(): Missing value %d of UserInfo.", static_cast<int>(n));
            return;
        }
    }
    int sendInfo = 0;
    if (!answer.GetBool(20, &sendInfo)) {
        log.Error("WaitingForGetInfoResponse(): Missing value %d of UserInfo.", 20);
        return;
    }
    // The order of this list is the order of the values in the packet, with the region before the
    // zip code. Its 15 entries take texts 0 to 14; text 15, the birth date, needs splitting and is
    // handled below.
    std::string* const fields[] = { &m_firstName, &m_middleName, &m_lastName, &m_address1, &m_address2, &m_address3,
        &m_region, &m_zip, &m_town, &m_state, &m_countryIso, &m_phone, &m_email, &m_nickname, &m_about };
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = texts[i];
    // "19800507" gives year 1980, month 5 and day 7. A shorter text is no error: the parts it
    // lacks become 0.
    std::string const& birth = texts[15];
    m_birthDate.year = Number(birth, 0, 4);
    m_birthDate.month = Number(birth, 4, 2);
    m_birthDate.day = Number(birth, 6, 2);
    int32_t const pin = numbers[0];
    // With the short name "abc" and the number 42 the pin reads "abc42", or just "42" when the
    // prefix is switched off.
    m_pin = m_appendCasinoShortnameToPin ? m_casinoShortname + std::to_string(pin) : std::to_string(pin);
    int32_t const sex = numbers[1];
    // Zero and negative numbers give SEX_0, 1 gives SEX_1, and 2 or more gives SEX_UNKNOWN.
    m_sex = sex <= 0 ? SEX_0 : sex == 1 ? SEX_1 : SEX_UNKNOWN;
    m_age = numbers[2];
    m_pictureIndex = numbers[3];
    m_sendInfoByEmail = sendInfo == 1;
    // This last text may be missing. The member then keeps its former value and the answer still
    // counts as complete.
    std::string extra;
    if (Text(answer, 21, extra))
        m_extraInfo = extra;
    Post(messages::kPlayerGetInfoSuccess);
    // Cleared only after a complete read, so an answer that was cut short leaves the next
    // RequestInfo free to ask again.
    m_infoChanged = false;
}

// Sends the account data back to the server. The flag m_infoChanged stays set until the answer
// confirms the change, so after a failure the call can be repeated and will send again.
bool Player::UpdateInfo()
{
    if (!m_infoChanged) {
        Post(messages::kPlayerSetInfoSuccess);
        return true;
    }
    if (Poll(RequestKind::SetInfo).IsActive())
        return true;
    std::string code;
    if (ConfigMainXrs::Instance().IsKeyCodeMandatory() && !KeyCode::Instance().GetKeyCode(code))
        return log.Error("UpdateInfo(): Unable to retrieve keycode.");
    std::string const birthDate = BirthDateText(m_birthDate);
    // Only SEX_1 goes out as 1; SEX_0 and SEX_UNKNOWN are both sent as 0.
    int32_t const sex = m_sex == SEX_1 ? 1 : 0;
    auto const write = [&](CKCBL& items) {
        // After name and password the values follow the order in which ReadUserInfo takes them,
        // except that the pin is left out. A change to one order has to be made in the other too.
        return items.NewItem("SetUserInfo", KSTRING, m_username, KSTRING, m_password, KSTRING, m_firstName, KSTRING,
            m_middleName, KSTRING, m_lastName, KSTRING, m_address1, KSTRING, m_address2, KSTRING, m_address3, KSTRING,
            m_region, KSTRING, m_zip, KSTRING, m_town, KSTRING, m_state, KSTRING, m_countryIso, KSTRING, m_phone,
            KSTRING, m_email, KSTRING, m_nickname, KSTRING, m_about, KSTRING, birthDate, KLONG, sex, KLONG, m_age,
            KLONG, m_pictureIndex, KBOOL, m_sendInfoByEmail, KSTRING, m_extraInfo, KEND);
    };
    return SendRequest(RequestKind::SetInfo, "UpdateInfo", write);
}

void Player::WaitingForSetInfoResponse()
{
    PollInfoNode(RequestKind::SetInfo, "SetUserInfo", [this](CKCBL& answer) {
        if (Find(answer, "Success")) {
            // The server now holds what the members hold, so later calls of RequestInfo and
            // UpdateInfo are answered locally. Nickname and icon are announced as well on each
            // success, whether or not they were among the changes.
            m_infoChanged = false;
            Post(messages::kPlayerSetInfoSuccess);
            Post(messages::kPlayerNicknameUpdated);
            Post(messages::kPlayerPlayerIconUpdated);
            return;
        }
        // Without an "ErrorCode" item the failure is reported with code 0.
        int32_t code = 0;
        if (Find(answer, "ErrorCode"))
            answer.GetLong(0, &code);
        Post(messages::kPlayerSetInfoFailed, { std::to_string(code) });
    });
}

// ---- passwords ----

bool Player::ChangePassword(std::string const& newPassword)
{
    // Nothing to change, so success is posted without asking the server. The comparison is with
    // the password this session holds.
    if (newPassword == m_password) {
        Post(messages::kPlayerChangePasswordSuccess);
        return true;
    }
    // Only the user name and the new password travel.
    if (!SendRequest(RequestKind::ChangePassword, "ChangePassword", [&](CKCBL& items) {
            return items.NewItem("NamePassChange", KSTRING, m_username, KSTRING, newPassword, KEND) != 0;
        }))
        return false;
    // The new password is set aside once the request is out, and m_password keeps the old one
    // until the server agrees. A request that could not be sent leaves both untouched.
    m_pendingPassword = newPassword;
    return true;
}

void Player::WaitingForChangePasswordResponse()
{
    PollInfoNode(RequestKind::ChangePassword, "NamePassChange", [this](CKCBL& answer) {
        if (Find(answer, "Success")) {
            // The confirmed password replaces the old one before the message goes out, and the
            // pending copy is emptied so that it does not outlive the change.
            m_password = m_pendingPassword;
            m_pendingPassword.clear();
            // A forced change has a success message of its own, so listeners can tell it from one
            // the player asked for.
            Post(m_forcedPasswordChange ? messages::kPlayerChangePasswordForcedSuccess
                                        : messages::kPlayerChangePasswordSuccess);
            return;
        }
        std::string message;
        if (Find(answer, "Message") && Text(answer, 0, message))
            Post(messages::kPlayerChangePasswordFailed, { message });
        else
            Post(messages::kPlayerChangePasswordFailed);
    });
}

bool Player::ChangePasswordCheck()
{
    return SendRequest(RequestKind::ChangePasswordCheck, "ChangePasswordCheck",
        [](CKCBL& items) { return items.NewItem("ChangePasswordCheck", KEND) != 0; });
}

// Success here is reported as a login success, not under a name of its own. If the item carries a
// number it goes along as the argument; without one the message is still posted.
void Player::WaitingForChangePasswordCheckResponse()
{
    PollInfoNode(RequestKind::ChangePasswordCheck, "ChangePasswordCheck", [](CKCBL& answer) {
        if (!Find(answer, "Success")) {
            Post(messages::kPlayerChangePasswordCheckFailed);
            return;
        }
        int32_t value = 0;
        if (answer.GetLong(0, &value))
            Post(messages::kPlayerLoginSuccess, { std::to_string(value) });
        else
            Post(messages::kPlayerLoginSuccess);
    });
}

bool Player::LostPassword(std::string const& first, std::string const& second)
{
    // Held in a variable because the lambda captures by reference, so the text has to live until
    // SendRequest has written the item.
    std::string const address = xGetMachineIP();
    return SendRequest(RequestKind::LostPassword, "LostPassword", [&](CKCBL& items) {
        return items.NewItem("LostPassword", KSTRING, first, KSTRING, second, KSTRING, address, KEND) != 0;
    });
}

void Player::WaitingForLostPasswordResponse()
{
    PollInfoNode(RequestKind::LostPassword, "LostPassword", [](CKCBL& answer) {
        // The presence of "Success" alone settles the outcome; no reason is passed on.
        Post(Find(answer, "Success") ? messages::kPlayerLostPasswordSuccess : messages::kPlayerLostPasswordFailed);
    });
}

bool Player::ReferAFriend(std::string const& first, std::string const& second)
{
    return SendRequest(RequestKind::ReferAFriend, "ReferAFriend",
        [&](CKCBL& items) { return items.NewItem("ReferAFriend", KSTRING, first, KSTRING, second, KEND) != 0; });
}

void Player::WaitingForReferAFriendResponse()
{
    PollInfoNode(RequestKind::ReferAFriend, "ReferAFriend", [](CKCBL& answer) {
        int result = 0;
        // Finding the item is not enough: its first value must also be readable and true.
        // Otherwise the method goes on to the error code, which is 0 if the answer has none.
        if (Find(answer, "ReferAFriend") && answer.GetBool(0, &result) && result) {
            Post(messages::kPlayerReferAFriendSuccess);
            return;
        }
        int32_t code = 0;
        if (Find(answer, "ErrorCode"))
            answer.GetLong(0, &code);
        Post(messages::kPlayerReferAFriendFailed, { std::to_string(code) });
    });
}

// ---- terms and licence ----

bool Player::SendAcceptTermsAndConditions()
{
    // Accepting the terms needs a logged-in player. Otherwise the method returns false without a
    // message.
    if (!m_loggedIn)
        return false;
    ParamIO tree(":");
    tree.write("integration:accept_tc", std::string("1"));
    return SendXmlRequest(RequestKind::AcceptTermsAndConditions, "SendAcceptTermsAndConditions", tree);
}

void Player::WaitingForAcceptTermsAndConditionsResponse()
{
    // When the user process is connected, the answer needs the info node. If that is missing, the
    // method logs it and returns before polling.
    if (m_connection.IsConnectedToUserprocess() && !m_connection.GetInfoNode()) {
        log.Error("WaitingForAcceptTermsAndConditionsResponse(): infoNode for connection is not created.");
        return;
    }
    PollXml(RequestKind::AcceptTermsAndConditions, "accept_tc", [](ParamIO& answer) {
        int32_t ok = 0;
        std::string text;
        // The text read shows whether the value exists, the second read fetches it as a number.
        // Existence alone leads to the done message, even for 0, so listeners have to look at the
        // argument.
        if (answer.read("accept_tc:generic_response:ok", text)) {
            answer.read("accept_tc:generic_response:ok", ok);
            Post(messages::kAcceptTermsAndCondDone, { std::to_string(ok) });
        } else {
            Post(messages::kAcceptTermsAndCondFailed);
        }
    });
}

// Asks for the licence address of this product. A repeated call while the answer is awaited
// returns true and sends nothing.
bool Player::RequestLicenseUrl()
{
    if (Poll(RequestKind::LicenseUrl).IsActive())
        return true;
    ParamIO tree(":");
    tree.write("DEDEVOUser.GetLicenseUrl:ProductID", GetProductId());
    return AskAppServer(RequestKind::LicenseUrl, tree);
}

void Player::WaitingForLicenseUrlResponse()
{
    PollAppServer(RequestKind::LicenseUrl, "DEDEVOUser.GetLicenseUrl", [this](ParamIO& answer) {
        std::string url;
        if (answer.read("DEDEVOUser.GetLicenseUrl:Result", url)) {
            // Stored before the message is posted, so a listener finds the new address. A failure
            // leaves the former one in place.
            m_licenseUrl = url;
            Post(messages::kPlayerGetLicenseUrlSuccess);
        } else {
            Post(messages::kPlayerGetLicenseUrlFailed);
        }
    });
}

} // namespace common
