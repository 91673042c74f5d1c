#pragma once

#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <memory>

class AppServerRequest;
class CCommNode;
class CDBConn;
class CKCBL;
struct c2dbUser;

namespace common {

// The player's user process when the player plays for fun: it holds the
// server side of the info node inside the process and answers the session's
// account, login and table items from the practice database. One packet per
// pass; every item found in it gets a reply packet of its own. Reads of
// what arrives are bounded (texts cut to their record fields), though only
// the session of the same process writes there. Main thread only.
class UPServer {
public:
    UPServer();
    ~UPServer();
    UPServer(UPServer const&) = delete;
    UPServer& operator=(UPServer const&) = delete;

    // The play money a new player of a fresh database gets at the first
    // login (5000 unless set), and the cash at or below which it is given.
    void SetForFunCash(xmoney const& amount) { m_forFunCash = amount; }
    void SetMinForFunCash(xmoney const& amount) { m_minForFunCash = amount; }

    // Creates the server node "InfoNode" with `nodeId` and opens the
    // practice database; 1 on success, 0 on failure. The first argument is
    // not used.
    int32_t StartUp(int32_t unused, int32_t nodeId);
    // One pass: answers at most one packet. Always 1.
    int32_t Ticker();
    int32_t ShutDown();
    // A message box with the caption "Server".
    static void ShowError(char const* text);
    // Kept for callers that ask for it; the emulation sends nothing there.
    [[nodiscard]] AppServerRequest& GetRequestObject() { return *m_request; }

    [[nodiscard]] bool IsLoggedIn() const { return m_loginState == 1; }

private:
    void NodeProcessingPreLogin();
    void NodeProcessingPostLogin();
    // Adds the database's pending error to the reply being built, and logs
    // every pending error.
    void SendDbError(char const* caller);

    // Each handles one item found in `packet` and sends its reply.
    void UsernameCheckPreLogin(CKCBL& packet);
    void Login(CKCBL& packet);
    void CreateUser(CKCBL& packet);
    void ReadProductId(CKCBL& packet);
    void GetUserInfo();
    void NamePassChange(CKCBL& packet);
    void UsernameCheckPostLogin(CKCBL& packet);
    void UpdateUserInfo(CKCBL& packet);
    void Logout();
    void AnswerTableRequest(char const* first);

    std::unique_ptr<AppServerRequest> m_request;
    std::unique_ptr<CCommNode> m_infoNode;
    std::unique_ptr<CDBConn> m_database;
    int m_loginState { 0 };
    int32_t m_reconnect { 0 };
    int32_t m_nodeId { 0 };
    uint32_t m_userId { 0xFFFFFFFFu };
    std::unique_ptr<c2dbUser> m_user;
    uint32_t m_productId { 0 };
    xmoney m_forFunCash { 5000 };
    xmoney m_minForFunCash;
    bool m_userFileExisted { false };
};

} // namespace common
