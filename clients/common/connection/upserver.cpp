/*
 * Answers account and table requests that arrive as packets on one node, using the practice
 * database. Each Ticker call takes at most one packet, and m_loginState decides whether the
 * pre-login or the post-login handlers see it. Handlers find an item by name, read its values by
 * position, and usually reply with an item of the request's name followed by "Success" or
 * "Message". m_userId and m_user carry the logged-in user from one packet to the next. StartUp
 * must run first, since the handlers use the node and database it creates without testing for
 * them.
 */
#include "common/connection/upserver.h"

#include "db/conn/dbconn.h"
#include "db/file/practicepath.h"
#include "db/record/c2dberror.h"
#include "db/record/c2dbuser.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "platform/window/messagebox.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/node/commnode.h"

#include <cstring>
#include <filesystem>
#include <string>

static ox::log::Log const log("common.upserver");

namespace common {

namespace {

    // A text value cut to the record field, as the field's fixed width holds it.
    template<size_t N> void Store(char (&field)[N], char const* text)
    {
        // Zeroing first removes the tail of a longer old value and keeps the last byte as
        // terminator, because at most N - 1 characters are copied: "abcdef" in a field of 4
        // becomes "abc". A null text leaves the field empty.
        std::memset(field, 0, N);
        if (text)
            std::strncpy(field, text, N - 1);
    }

    // Goes back to the main chunk and its first item before searching, so the result does not
    // depend on where an earlier search stopped. On success the handlers read the values of the
    // item found here.
    bool Find(CKCBL& packet, char const* item)
    {
        packet.MainChunk();
        packet.FirstItem();
        return packet.FindItem(item) != 0;
    }

    // Compares against ASCII ranges, so the locale plays no part and accented letters are refused.
    // An empty text passes.
    bool IsAlphanumeric(char const* text)
    {
        for (; *text; ++text) {
            char const c = *text;
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        }
        return true;
    }

    // The text fields that the account items carry first, in their order.
    template<typename Visit> void ForEachAccountText(c2dbUser& user, Visit const& visit)
    {
        // The order of the calls is the order of the values in the packet: the user name is value
        // 0 and m_about value 16. Adding or moving a call shifts the values after it, and both
        // users of ReadAccountTexts continue at 17 on the strength of this count.
        visit(user.m_userName, sizeof user.m_userName);
        visit(user.m_password, sizeof user.m_password);
        visit(user.m_firstName, sizeof user.m_firstName);
        visit(user.m_middleName, sizeof user.m_middleName);
        visit(user.m_lastName, sizeof user.m_lastName);
        visit(user.m_address1, sizeof user.m_address1);
        visit(user.m_address2, sizeof user.m_address2);
        visit(user.m_address3, sizeof user.m_address3);
        visit(user.m_region, sizeof user.m_region);
        visit(user.m_postalCode, sizeof user.m_postalCode);
        visit(user.m_town, sizeof user.m_town);
        visit(user.m_state, sizeof user.m_state);
        visit(user.m_country, sizeof user.m_country);
        visit(user.m_phone, sizeof user.m_phone);
        visit(user.m_email, sizeof user.m_email);
        visit(user.m_nickName, sizeof user.m_nickName);
        visit(user.m_about, sizeof user.m_about);
    }

    // Values 0 to 16 of an account item into the record, cut to their
    // fields; false at the first missing one.
    bool ReadAccountTexts(CKCBL const& packet, c2dbUser& user)
    {
        int32_t n = 0;
        bool complete = true;
        ForEachAccountText(user, [&](char* field, size_t size) {
            // Once a value is missing, no further one is asked for: text stays null, so complete
            // stays false for the remaining visits and their fields are not touched.
            char const* text = complete ? packet.GetString(n++) : nullptr;
            complete = text != nullptr;
            if (!complete)
                return;
            std::memset(field, 0, size);
            std::strncpy(field, text, size - 1);
        });
        return complete;
    }

    // Reads values in order until the first one that is missing (or does not
    // read as its type); the fields of the values after it are left alone.
    class ValueReader {
    public:
        // `next` is the position of the first value to read. `going` carries over the result of an
        // earlier read, so a gap among the account texts also stops everything read here.
        explicit ValueReader(CKCBL const& packet, int32_t next, bool going)
            : m_packet(packet)
            , m_next(next)
            , m_going(going)
        {
        }
        template<size_t N> void Text(char (&field)[N])
        {
            // When reading has stopped, text is null, which keeps m_going false; no later call can
            // start it again.
            char const* text = m_going ? m_packet.GetString(m_next++) : nullptr;
            m_going = text != nullptr;
            if (m_going)
                Store(field, text);
        }
        // A skipped value must still be present; if it is missing, reading ends here as it would
        // for a stored one.
        void Skip() { m_going = m_going && m_packet.GetString(m_next++) != nullptr; }
        void Long(int32_t& field)
        {
            // Read into a local, so a failed conversion cannot alter the field.
            int32_t value = 0;
            m_going = m_going && m_packet.GetLong(m_next++, &value);
            if (m_going)
                field = value;
        }
        void ULong(uint32_t& field)
        {
            uint32_t value = 0;
            m_going = m_going && m_packet.GetULong(m_next++, &value);
            if (m_going)
                field = value;
        }
        void Bool(int32_t& field)
        {
            int value = 0;
            m_going = m_going && m_packet.GetBool(m_next++, &value);
            // Stored as exactly 1 or 0, whatever nonzero number the packet gave.
            if (m_going)
                field = value ? 1 : 0;
        }
        // Gives an empty string when the value is missing or reading has already stopped, so the
        // caller never handles null.
        std::string TextValue()
        {
            char const* text = m_going ? m_packet.GetString(m_next++) : nullptr;
            m_going = text != nullptr;
            return text ? text : "";
        }

    private:
        CKCBL const& m_packet;
        int32_t m_next;
        bool m_going;
    };

} // namespace

UPServer::UPServer()
    : m_request(std::make_unique<AppServerRequest>())
    , m_user(std::make_unique<c2dbUser>())
{
}

UPServer::~UPServer() = default;

// Gives 1 when both the node and the database are ready and 0 at the first step that fails. The
// first parameter is ignored.
int32_t UPServer::StartUp(int32_t /*unused*/, int32_t nodeId)
{
    m_nodeId = nodeId;
    auto node = std::make_unique<CCommNode>(false, "InfoNode");
    node->SetId(static_cast<uint32_t>(nodeId));
    node->SetObjName("UserProcessInfoNode");
    if (!node->InitCommNode(CNODE_SERVER))
        return 0;
    node->recvKCBL.RestartMode(0);
    // The member is set only after the node has been initialised. If that failed it stays null,
    // and Ticker then does nothing.
    m_infoNode = std::move(node);

    std::error_code ignored;
    // Tested before the database is opened, so the flag tells whether the file was there ahead of
    // this start; Login uses it to decide on the cash top-up. With the error_code overload a
    // failed check does not throw and counts as "not there".
    m_userFileExisted = std::filesystem::exists(db::PracticePath("c2user.db"), ignored);

    m_database = std::make_unique<CDBConn>();
    if (!m_database->Init())
        return 0;
    // The practice database takes no account; none is built in.
    return m_database->Connect(nullptr, "", "", "UserProcess") != 0 ? 1 : 0;
}

// The state is looked at once per call, so a login takes effect on the choice of handlers from the
// next packet on. The result is 1 in either case, also when there is no node.
int32_t UPServer::Ticker()
{
    if (!m_infoNode)
        return 1;
    if (m_loginState == 0)
        NodeProcessingPreLogin();
    else
        NodeProcessingPostLogin();
    return 1;
}

// Can be called when StartUp stopped before creating the database; the node is not touched here.
int32_t UPServer::ShutDown()
{
    if (m_database)
        m_database->Exit();
    return 1;
}

void UPServer::ShowError(char const* text)
{
    platform::ShowMessageBox("Server", text ? text : "", platform::MessageBoxIcon::Error);
}

// Adds the first database error as a "Message" to the reply under construction and logs the rest.
// The caller must already have called SendInit and does the sending itself. When no error is
// waiting, the reply gets nothing from here.
void UPServer::SendDbError(char const* caller)
{
    if (!m_database)
        return;
    c2dbError* error = m_database->GetLastDBError();
    if (!error)
        return;
    log.Error("SendDbError: %s: Unable to make db call:%s", caller, error->m_message);
    // The item must be added before the error is deleted, because its text belongs to that object.
    // Each error from GetLastDBError is owned by this method.
    bool const added = m_infoNode->sendKCBL.NewItem("Message", KSTRING, error->m_message, KEND) != 0;
    delete error;
    if (!added) {
        log.Error("SendDbError : Node->sendKCBL.NewItem failed.");
        return;
    }
    // Takes out the remaining errors so that they are not reported with some later failure. The
    // loop depends on each call handing over another error, and null at the end.
    while ((error = m_database->GetLastDBError()) != nullptr) {
        log.Error("SendDbError: %s: Unable to make db call:%s", caller, error->m_message);
        delete error;
    }
}

// ---- before login ----

void UPServer::NodeProcessingPreLogin()
{
    if (!m_infoNode->IsDataAvailable(false))
        return;
    if (!m_infoNode->RecvKCBLPacket()) {
        // The receive side is released on the failure path as well as after normal handling.
        m_infoNode->RecvKCBLFree();
        log.Error("NodeProcessingPreLogin: UserProcess-->Unable to receive KCBL packet, This is an unstable state!\n");
        return;
    }
    CKCBL& packet = m_infoNode->recvKCBL;
    packet.RestartMode(1);
    // The tests are independent, so a packet with several items has each one handled, in this
    // fixed order. A "ProductId" beside a "Login" is stored after the login has used m_productId,
    // and so counts from the next login.
    if (Find(packet, "UsernameCheck"))
        UsernameCheckPreLogin(packet);
    if (Find(packet, "Login"))
        Login(packet);
    if (Find(packet, "MachineIP")) {
        char const* address = packet.GetString(0);
        log.Info("NodeProcessingPreLogin: Node-->Recv MachineIP Msg:%s\n", address ? address : "");
    }
    if (Find(packet, "SetUserInfo"))
        CreateUser(packet);
    if (Find(packet, "ProductId"))
        ReadProductId(packet);
    // Released only after the last handler, as they all read their values directly from this
    // packet.
    m_infoNode->RecvKCBLFree();
}

// Checks the characters first and asks the database only about a name that passes. The reply then
// holds "Success" for a free name, or a "Message" for bad characters, a failed call or a name
// already taken.
void UPServer::UsernameCheckPreLogin(CKCBL& packet)
{
    char const* name = packet.GetString(0);
    log.Info("NodeProcessingPreLogin: Node-->Recv UsernameCheck Msg:%s\n", name ? name : "");
    // The reply is opened before any lookup; if that fails, the request ends without a database
    // call.
    CKCBL& reply = m_infoNode->sendKCBL;
    if (!m_infoNode->SendInit() || !reply.NewItem("UsernameCheck", KEND)) {
        log.Error("NodeProcessingPreLogin: Unable to send KCBL packet on node\n");
        return;
    }
    std::string const text = name ? name : "";
    if (!IsAlphanumeric(text.c_str())) {
        reply.NewItem("Message", KSTRING, "Username may only consist of alphanumeric charachters\n", KEND);
    } else {
        uint32_t id = 0;
        int32_t found = 0;
        if (!m_database->GetUserId(text.c_str(), id, found))
            reply.NewItem("Message", KSTRING, "DataBase error, please contact the administrator...\n", KEND);
        else if (found)
            reply.NewItem("Message", KSTRING, "This name allready exists! please, choose another one.\n", KEND);
        else
            reply.NewItem("Success", KEND);
        // Only a name that was found supplies an id. A successful Login sets m_userId again.
        if (found)
            m_userId = id;
    }
    if (!m_infoNode->SendKCBLPacket(false))
        log.Error("NodeProcessingPreLogin: Unable to send KCBL packet on node\n");
}

// Checks the name and password, loads the user's record and moves to the post-login state. That
// state is reached only if the login call worked, the credentials were accepted and the record was
// read and found; otherwise m_loginState is 0 and the reply carries the reason where there is one.
void UPServer::Login(CKCBL& packet)
{
    CKCBL& reply = m_infoNode->sendKCBL;
    if (!m_infoNode->SendInit() || !reply.NewItem("Login", KEND)) {
        log.Error("NodeProcessingPreLogin: Unable to send KCBL packet on node\n");
        return;
    }
    // A missing value becomes an empty string, since a std::string must not be built from null.
    auto const value = [&packet](int32_t n) {
        char const* text = packet.GetString(n);
        return std::string(text ? text : "");
    };
    // Values 0, 1, 3 and 4 are used; value 2 is not read.
    std::string const name = value(0);
    std::string const password = value(1);
    std::string const currency = value(3);
    std::string const language = value(4);
    uint32_t id = 0;
    uint32_t two = 2;
    std::string out;
    int32_t success = 0;
    bool flag = false;
    std::string text;
    // Two results come back: the return value tells whether the call worked, and `success` whether
    // the user was accepted. Both are needed below.
    int32_t const loggedIn
        = m_database->UserLogin(name.c_str(), password.c_str(), nullptr, nullptr, nullptr, nullptr, 0, id, two, nullptr,
            nullptr, nullptr, currency.c_str(), language.c_str(), m_productId, out, success, flag, text, false);
    int32_t read = 0;
    int32_t found = 0;
    // Also taken when the call itself failed and left `success` at 0. In that case SendDbError
    // below can add a second "Message" with the database's own text.
    if (!success) {
        reply.NewItem("Message", KSTRING, "Wrong username or password.\n", KEND);
        m_loginState = 0;
    } else {
        // The record is reset along with the new id, so nothing of a previous user is left if the
        // read that follows fails.
        m_userId = id;
        *m_user = c2dbUser();
        read = m_database->GetUserInfo(m_userId, m_user.get(), found, nullptr);
        // Play money is granted only if the database file was absent at StartUp and the balance is
        // at or below the minimum. With a minimum of 100 and a grant of 1000, a balance of 100
        // becomes 1100 and one of 101 stays. The flag holds for the whole run, so a later login
        // with a low balance is topped up again.
        if (read && found && m_user->m_cash <= m_minForFunCash && !m_userFileExisted) {
            int32_t set = 0;
            m_database->SetUserCash(m_userId, m_user->m_cash + m_forFunCash, set);
            // Read again so that the reply shows the balance the database now holds, even if the
            // update did not go through.
            read = m_database->GetUserInfo(m_userId, m_user.get(), found, nullptr);
        }
        m_reconnect = 0;
    }
    if (loggedIn && success && read && found) {
        int32_t const userId = static_cast<int32_t>(m_userId);
        // The receiver gets these values by position, so their order and types are part of the
        // protocol. The cash is passed by address, unlike the numbers around it.
        reply.NewItem("Success", KLONG, userId, KMONEY, &m_user->m_cash, KSTRING, m_user->m_nickName, KSTRING,
            m_user->m_country, KLONG, m_user->m_sex, KLONG, m_user->m_picture, KLONG, m_reconnect, KLONG, 0, KSTRING,
            "PLAY FOR FUN ONLY", KEND);
        reply.NewItem("PP", KBOOL, false, KBOOL, false, KBOOL, false, KLONG, 7, KEND);
        // Set before the packet is sent: a failed send is logged, but the next packet still goes
        // to the post-login handlers.
        m_loginState = 1;
    } else {
        SendDbError("NodeProcessingPreLogin");
        m_loginState = 0;
    }
    if (!m_infoNode->SendKCBLPacket(false))
        log.Error("NodeProcessingPreLogin: Unable to send KCBL packet on node\n");
}

// Builds a fresh record from the item and creates the user before the reply is opened. If the
// reply cannot be started, the user may therefore exist without the client having been told.
void UPServer::CreateUser(CKCBL& packet)
{
    c2dbUser user;
    uint32_t cin = 0;
    ValueReader values(packet, 17, ReadAccountTexts(packet, user));
    // Value 17 is passed over. From there 18 is the birth date, 19 to 21 sex, age and picture, 22
    // the number for `cin` and 23 the information flag. UpdateUserInfo has a different layout
    // after the account texts.
    values.Skip();
    values.Text(user.m_birthDate);
    values.Long(user.m_sex);
    values.Long(user.m_age);
    values.Long(user.m_picture);
    values.ULong(cin);
    values.Bool(user.m_sendInformation);
    // Values 24 to 27 carry nothing the practice database keeps.
    for (int n = 24; n < 28; ++n)
        values.Skip();
    // This is value 28, and it is empty if any value before it was missing. The database call is
    // made all the same, with whatever was read up to the gap.
    std::string const language = values.TextValue();
    int32_t created = 0;
    int32_t const called = m_database->CreateUser(&user, cin, "", "", "", "", "", language.c_str(), "", created);
    CKCBL& reply = m_infoNode->sendKCBL;
    if (!m_infoNode->SendInit() || !reply.NewItem("SetUserInfo", KEND)) {
        log.Error("NodeProcessingPreLogin: Unable to send KCBL packet on node\n");
        return;
    }
    // The call can work and still create nobody, so both results must be nonzero for "Success".
    if (called && created)
        reply.NewItem("Success", KEND);
    else
        reply.NewItem("Message", KSTRING, "DatabaseError, please contact the administrator.\n", KEND);
    if (!m_infoNode->SendKCBLPacket(false))
        log.Error("NodeProcessingPreLogin: Unable to send KCBL packet on node\n");
}

// Sends no reply. The id is kept for the next Login, and an unreadable value leaves the earlier id
// in place.
void UPServer::ReadProductId(CKCBL& packet)
{
    uint32_t product = 0;
    if (packet.GetULong(0, &product))
        m_productId = product;
    else
        log.Error("NodeProcessingPreLogin: UserProcess-->Unable to receive product id!\n");
}

// ---- after login ----

void UPServer::NodeProcessingPostLogin()
{
    if (!m_infoNode->IsDataAvailable(false))
        return;
    if (!m_infoNode->RecvKCBLPacket()) {
        m_infoNode->RecvKCBLFree();
        log.Error("NodeProcessingPostLogin: UserProcess-->Unable to receive KCBL packet, This is an unstable state!\n");
        return;
    }
    CKCBL& packet = m_infoNode->recvKCBL;
    packet.RestartMode(1);
    // As before login, each item is tested on its own, and each handler sends its own reply
    // packet.
    if (Find(packet, "GetUserInfo"))
        GetUserInfo();
    if (Find(packet, "NamePassChange"))
        NamePassChange(packet);
    if (Find(packet, "UsernameCheck"))
        UsernameCheckPostLogin(packet);
    if (Find(packet, "SetUserInfo"))
        UpdateUserInfo(packet);
    if (Find(packet, "Logout"))
        Logout();
    // Joining and creating get the same positive answer; they differ only in the name of the
    // reply's first item.
    if (Find(packet, "JoinTable"))
        AnswerTableRequest("RequestAnswer");
    if (Find(packet, "CreateTable"))
        AnswerTableRequest("ProcessCreated");
    // "UserQuit" needs nothing here.
    m_infoNode->RecvKCBLFree();
}

// Reads the record afresh into m_user, which is also the record that UpdateUserInfo later changes,
// and replies with its contents.
void UPServer::GetUserInfo()
{
    CKCBL& reply = m_infoNode->sendKCBL;
    if (!m_infoNode->SendInit()) {
        log.Error("NodeProcessingPostLogin: Unable to send Userinfo KCBL packet.\n");
        return;
    }
    int32_t found = 0;
    c2dbUser& user = *m_user;
    // A call that works may still find no row, so `found` is tested too before the record is used.
    if (m_database->GetUserInfo(m_userId, &user, found, nullptr) && found) {
        int32_t const id = static_cast<int32_t>(m_userId);
        int32_t const send = user.m_sendInformation ? 1 : 0;
        // The order is fixed for the receiver: the texts from first name to m_about are values 0
        // to 14, the birth date 15, the id 16, then sex, age, picture and the information flag as
        // 17 to 20. User name and password are left out.
        reply.NewItem("UserInfo", KSTRING, user.m_firstName, KSTRING, user.m_middleName, KSTRING, user.m_lastName,
            KSTRING, user.m_address1, KSTRING, user.m_address2, KSTRING, user.m_address3, KSTRING, user.m_region,
            KSTRING, user.m_postalCode, KSTRING, user.m_town, KSTRING, user.m_state, KSTRING, user.m_country, KSTRING,
            user.m_phone, KSTRING, user.m_email, KSTRING, user.m_nickName, KSTRING, user.m_about, KSTRING,
            user.m_birthDate, KLONG, id, KLONG, user.m_sex, KLONG, user.m_age, KLONG, user.m_picture, KLONG, send,
            KEND);
    } else {
        // The reply then holds just the database's error, and it is sent below even if no error
        // was waiting.
        SendDbError("NodeProcessingPostLogin");
    }
    if (!m_infoNode->SendKCBLPacket(false))
        log.Error("NodeProcessingPostLogin: Unable to send Userinfo KCBL packet.\n");
}

// Replaces the name and password of the logged-in user. `message` stays null as long as each step
// works, so one test at the end chooses between "Success" and the reason for the failure.
void UPServer::NamePassChange(CKCBL& packet)
{
    CKCBL& reply = m_infoNode->sendKCBL;
    if (!m_infoNode->SendInit()) {
        log.Error("UPServer::NodeProcessingPostLogin: Unable to send NamePassChange KCBL packet. (Node->SendInit "
                  "failed)");
        return;
    }
    if (!reply.NewItem("NamePassChange", KEND)) {
        log.Error("UPServer::NodeProcessingPostLogin: Unable to send NamePassChange KCBL packet. "
                  "(Node->sendKCBL.NewItem failed)");
        return;
    }
    int32_t found = 0;
    char const* message = nullptr;
    // The whole record is written back by the update, so it is read first; the fields not changed
    // here then keep their stored values.
    if (!m_database->GetUserInfo(m_userId, m_user.get(), found, nullptr)) {
        message = "Unable to get old name / pass";
    } else if (!found) {
        message = "Unable to set new name / pass";
    } else {
        Store(m_user->m_userName, packet.GetString(0));
        Store(m_user->m_password, packet.GetString(1));
        int32_t updated = 0;
        // A zero return means the call failed; a zero `updated` means it ran but changed nothing.
        // Each has its own message.
        if (!m_database->UpdateUserInfo(m_userId, m_user.get(), "", "", "", false, updated))
            message = "Unable to update database with new name / pass";
        else if (!updated)
            message = "Unable to set new name / pass";
    }
    if (message)
        reply.NewItem("Message", KSTRING, message, KEND);
    else
        reply.NewItem("Success", KEND);
    if (!m_infoNode->SendKCBLPacket(false))
        log.Error("NodeProcessingPostLogin: Unable to send NamePassChange KCBL packet on node "
                  "(Node->SendKCBLPacket failed");
}

// Differs from the pre-login check: a missing name is refused outright, and the characters are not
// examined.
void UPServer::UsernameCheckPostLogin(CKCBL& packet)
{
    char const* name = packet.GetString(0);
    log.Info("NodeProcessingPostLogin: Node-->Recv UsernameCheck Msg:%s\n", name ? name : "");
    CKCBL& reply = m_infoNode->sendKCBL;
    if (!m_infoNode->SendInit() || !reply.NewItem("UsernameCheck", KEND)) {
        log.Error("NodeProcessingPostLogin: Unable to send KCBL packet on node\n");
        return;
    }
    if (!name) {
        reply.NewItem("Message", KSTRING, "Unable to parse login information!\n", KEND);
    } else {
        // The id found stays local. m_userId must go on naming the logged-in user, as the later
        // reads and updates use it.
        uint32_t id = 0;
        int32_t found = 0;
        if (!m_database->GetUserId(name, id, found)) {
            log.Error("NodeProcessingPostLogin: Node-->UsernameCheck Database error\n");
            reply.NewItem("Message", KSTRING, "DataBase error, please contact the administrator...\n", KEND);
        } else if (found) {
            reply.NewItem("Message", KSTRING, "This name allready exists! please, choose another one.\n", KEND);
        } else {
            reply.NewItem("Success", KEND);
        }
    }
    if (!m_infoNode->SendKCBLPacket(false))
        log.Error("NodeProcessingPostLogin: Unable to send KCBL packet on node\n");
}

void UPServer::UpdateUserInfo(CKCBL& packet)
{
    // Into the record as last read; reading stops at the first missing value
    // and the fields after it keep the record's values.
    c2dbUser& user = *m_user;
    // Here the birth date follows directly as value 17, with sex, age and picture as 18 to 20 and
    // the information flag as 21; no value is skipped as in CreateUser.
    ValueReader values(packet, 17, ReadAccountTexts(packet, user));
    values.Text(user.m_birthDate);
    values.Long(user.m_sex);
    values.Long(user.m_age);
    values.Long(user.m_picture);
    values.Bool(user.m_sendInformation);
    int32_t updated = 0;
    // The update is made even if reading stopped early, and before the reply is opened, so a reply
    // that cannot be started does not undo it.
    int32_t const called = m_database->UpdateUserInfo(m_userId, &user, "", "", "", false, updated);
    CKCBL& reply = m_infoNode->sendKCBL;
    if (!m_infoNode->SendInit() || !reply.NewItem("SetUserInfo", KEND)) {
        log.Error("NodeProcessingPostLogin: Unable to send KCBL packet on node\n");
        return;
    }
    if (!called) {
        log.Error("NodeProcessingPostLogin: Node-->UsernameCheck Database error\n");
        reply.NewItem("Message", KSTRING, "DataBase error, please contact the administrator...\n", KEND);
    } else if (!updated) {
        reply.NewItem("Message", KSTRING, "Unable to update user information.\n", KEND);
    } else {
        reply.NewItem("Success", KEND);
    }
    if (!m_infoNode->SendKCBLPacket(false))
        log.Error("NodeProcessingPostLogin: Unable to send KCBL packet on node\n");
}

void UPServer::Logout()
{
    // The chain stops at the first step that fails, so an incomplete reply is not sent; one log
    // entry covers all four steps.
    if (!m_infoNode->SendInit() || !m_infoNode->sendKCBL.NewItem("Logout", KEND)
        || !m_infoNode->sendKCBL.NewItem("Success", KEND) || !m_infoNode->SendKCBLPacket(false))
        log.Error("NodeProcessingPostLogin: Unable to send KCBL packet on node\n");
}

void UPServer::AnswerTableRequest(char const* first)
{
    // A failed send is not logged: the game start has its own time-out.
    if (m_infoNode->SendInit() && m_infoNode->sendKCBL.NewItem(first, KEND)
        && m_infoNode->sendKCBL.NewItem("Answer", KLONG, 1, KEND))
        m_infoNode->SendKCBLPacket(false);
}

} // namespace common
