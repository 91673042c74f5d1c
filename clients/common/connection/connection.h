#pragma once

#include "common/connection/proxyconfig.h"
#include "common/task/statemachine.h"
#include "groundwork/core/tick.h"
#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class AppServerRequest;
class CCommNode;
class CCommRemoteClient;
struct SXPacket;
struct SXPacketCNode;

namespace msgcoord {
class Message;
template<typename T> class SubscriptionHookup;
}

namespace common {

class AppServerEmulator;
class UPServer;

// The text of a main server naming the player's user process,
// "UserProcess...=host:port", bounded by the packet's `length` (it need not
// be terminated). The host lies between the last "=" and the last ":", the
// port is a decimal from 1 to 65535 after the last ":"; anything else is no
// process information.
bool ReceiveProcessInfo(char const* data, uint32_t length, std::string& host, int& port);

// Whether the packet is the user process's raw "Ping" (the four letters and
// their terminating zero, nothing else), which the connection answers.
bool IsPingPacket(SXPacket* packet);

// The process-wide connection to the operator's server cluster for real
// money. InitRemote starts the search for a cluster node that lets the
// player in: every pair of a main-server proxy host and a server host is
// asked "DEDEVOUser.AllowLogin" (each pair twice, in one shuffled order);
// the first that allows it becomes the application-server request of the
// session ("Connection.ConnectedToAppServer"). Then, when asked to go on,
// the main server names a user process (server type 1) or the user handler
// is dialled straight (type 2), and the info node "InfoNode" is created on
// that connection ("Connection.ConnectedToUserProcess"). Tick advances the
// sequence once per main-loop pass; failures post "UnableToConnect", or
// "Disconnected" once the user process was reached. Main thread only.
class Connection {
public:
    enum CONNECT_RESULT { CONNECTING = 0, CONNECTED = 1, CONNECT_FAILED = 2 };
    enum ERROR_TYPE { ERROR_NONE = 0, ERROR_NO_USER_PROCESS = 1 };

    static constexpr uint32_t kDefaultExitFlushTimeout = 2000;

    static Connection& Instance();
    virtual ~Connection();
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    // Starts the cluster search (the application-server hosts are not
    // used; only the main-server block of the proxy configuration is).
    // Empties what an earlier search left. False, with the step unchanged,
    // without proxy or server hosts, with a port outside 1 to 65535, or when
    // no pair could be asked at all.
    bool InitRemote(std::string const& mainServerHosts, int mainServerPort, std::string const& appServerHosts,
        int appServerPort, ProxyConfig const& proxyConfig);
    // Play for fun: the application-server emulator paired with the
    // request through a loop-back transport, and the local user process with
    // its info node (id 1111) over the practice database; everything then
    // runs inside Tick. Posts "Connection.ConnectedToAppServer" and
    // "Connection.ConnectedToUserProcess". Objects made before a failure stay
    // until Exit.
    bool InitLocal(xmoney initialPlayMoney, xmoney minimumPlayMoney);
    // Runs the current step; always true.
    bool Tick();
    // Releases the request, the connection (after writing what is queued,
    // for at most the flush time-out), the info node and the search.
    void Exit();
    // Whether the packet waiting on the info node holds this KCBL item; the
    // packet stays.
    bool PeekInfoNodeItem(char const* item);

    [[nodiscard]] AppServerRequest* GetAppServerRequest() const { return m_appServerRequest.get(); }
    [[nodiscard]] CCommNode* GetInfoNode() const { return m_infoNode.get(); }
    [[nodiscard]] CCommRemoteClient* GetCommObject() const { return m_comm.get(); }
    [[nodiscard]] ERROR_TYPE GetErrorType() const { return m_errorType; }
    [[nodiscard]] bool IsConnectedToAppServer() const { return m_connectedToAppServer; }
    [[nodiscard]] bool IsConnectedToUserprocess() const { return m_connectedToUserProcess; }
    [[nodiscard]] bool ToUserHandler() const { return m_serverType == 2; }
    void SetOnline(bool online) { m_online = online; }
    [[nodiscard]] bool IsOnline() const { return m_online; }
    [[nodiscard]] bool IsOffline() const { return !m_online; }
    // How long Exit writes what is queued to a peer that does not read.
    void SetExitFlushTimeout(uint32_t ms) { m_exitFlushTimeout = ms; }
    // Whether a search is to go on to the user process once a node is
    // chosen ("Connection.ConnectRemote" sets it).
    void SetGoOnToUserProcess(bool goOn) { m_goOnToUserProcess = goOn; }

    // "Connection.ConnectRemote": the search with the start-up parameters.
    void OnConnectRemote(msgcoord::Message const& message);
    // "Connection.ConnectLocal": play for fun with the configured play
    // money; "Connection.Done" or "Connection.Failed".
    void OnConnectLocal(msgcoord::Message const& message);
    // The local user process of play for fun; null otherwise.
    [[nodiscard]] UPServer* GetLocalUserProcess() const { return m_localUserProcess.get(); }

protected:
    Connection();
    // Takes the info node of a user process reached without the search (a
    // process of our own); the connection counts as connected to it.
    void UseInfoNode(std::unique_ptr<CCommNode> node);
    // Takes an application-server request set up without the search; the
    // connection counts as connected to the application server.
    void UseAppServerRequest(std::unique_ptr<AppServerRequest> request);

private:
    struct ClusterNode {
        ClusterNode(std::string proxy, std::string server);
        ~ClusterNode();
        ClusterNode(ClusterNode const&) = delete;
        ClusterNode& operator=(ClusterNode const&) = delete;

        std::string proxyHost;
        std::string serverHost;
        std::unique_ptr<AppServerRequest> request;
    };

    bool Idle();
    bool ChooseClusterNode();
    bool ConnectToMainServer();
    bool ConnectToMainServerPoll();
    bool GetUserProcessPoll();
    bool ConnectToProcessPoll();
    bool ConnectToUserhandler();
    bool ConnectToUserhandlerPoll();
    bool Error();

    void TestNextClusterNode();
    bool TakeClusterNode(std::list<ClusterNode>::iterator node, int32_t serverType);
    bool CreateConnectionToServer(bool userHandler);
    bool SetProxyOf(CCommRemoteClient& comm, char const* caller);
    CONNECT_RESULT Connect();
    bool CreateInfoNode();
    void DropComm(bool flush);
    static bool AnswerPing(SXPacket* packet, SXPacketCNode* nodePacket, bool& pass, void* user);

    std::list<ClusterNode> m_clusterNodes;
    ::Tick m_testClock;
    ::Tick m_askClock;
    int32_t m_serverType { 0 };
    bool m_goOnToUserProcess { false };
    std::unique_ptr<AppServerRequest> m_appServerRequest;
    std::unique_ptr<CCommNode> m_infoNode;
    bool m_commConnected { false };
    std::unique_ptr<CCommRemoteClient> m_comm;
    std::string m_mainServerHost;
    int m_mainServerPort { 0 };
    int m_appServerPort { 0 };
    ProxyConfig::Settings m_proxy;
    int m_pollCounter { 0 };
    std::string m_userProcessHost;
    int m_userProcessPort { 0 };
    std::unique_ptr<UPServer> m_localUserProcess;
    std::unique_ptr<AppServerEmulator> m_emulator;
    ERROR_TYPE m_errorType { ERROR_NONE };
    ox2::common::StateMachine<Connection> m_machine;
    bool m_connectedToUserProcess { false };
    bool m_connectedToAppServer { false };
    bool m_online { true };
    uint32_t m_exitFlushTimeout { kDefaultExitFlushTimeout };
    std::unique_ptr<msgcoord::SubscriptionHookup<Connection>> m_hookup;
};

} // namespace common
