/*
 * Brings the client from a list of hosts to a working server connection, as a step machine run by
 * Tick. InitRemote pairs proxies with servers, and ChooseClusterNode keeps the first pair whose
 * AllowLogin answer permits a login. From there the way leads to a main server, which names a user
 * process to connect to, or straight to a userhandler. Both ways end with an info node and the
 * Idle step, which keeps the connection serviced. A step that returns false makes Tick post a
 * failure message and park the machine in Error. The successive connections share m_comm,
 * m_commConnected and m_pollCounter, so each stage has to reset them for the next.
 */
#include "common/connection/connection.h"

#include "common/connection/appserveremulator.h"
#include "common/connection/connectionmessages.h"
#include "common/connection/initparams.h"
#include "common/connection/serviceanswer.h"
#include "common/connection/upserver.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/random/random.h"
#include "platform/system/clock.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/node/commnode.h"
#include "wirelink/packet/sxpacket.h"
#include "xml/paramio/paramio.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

static ox::log::Log const log("common.connection");

namespace common {

namespace {

    // Used as the tree path of the question, as the name AskTicker waits for and as the root of
    // the answer's fields, so the three stay in step.
    char const* const kAllowLogin = "DEDEVOUser.AllowLogin";
    char const kPing[] = "Ping"; // sent and answered with its terminating zero

    void Post(char const* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

    // Pieces of `text` between runs of blanks and plus signs.
    std::vector<std::string> SplitHosts(std::string const& text)
    {
        std::vector<std::string> hosts;
        size_t position = 0;
        while (position < text.size()) {
            size_t const start = text.find_first_not_of(" +", position);
            if (start == std::string::npos)
                break;
            // The last host has no separator after it, and the min turns npos into the text's end.
            // "a +b" gives "a" and "b"; text of separators alone gives an empty list.
            size_t const end = std::min(text.find_first_of(" +", start), text.size());
            hosts.push_back(text.substr(start, end - start));
            position = end;
        }
        return hosts;
    }

    bool ValidPort(int port) { return port >= 1 && port <= 65535; }

} // namespace

// Reads the main server's answer: "UserProcess=host1:4000" has its last "=" at 11 and its last ":"
// at 17, giving host "host1" and port 4000. `host` and `port` are written only after every check
// has passed.
bool ReceiveProcessInfo(char const* data, uint32_t length, std::string& host, int& port)
{
    if (!data)
        return false;
    std::string_view text(data, length);
    // Cuts at the first zero, so a terminator and anything behind it in the packet are not taken
    // for port digits. Without a zero the whole text stays.
    text = text.substr(0, text.find('\0'));
    if (text.rfind("UserProcess", 0) != 0)
        return false;
    size_t const equals = text.rfind('=');
    size_t const colon = text.rfind(':');
    if (equals == std::string_view::npos || colon == std::string_view::npos || colon < equals)
        return false;
    if (text.size() - equals < 3 || text.size() - colon < 2)
        return false;
    std::string_view const digits = text.substr(colon + 1);
    // At most five digits keep the sum at 99999 or less, so the int cannot overflow before
    // ValidPort checks the range.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    int number = 0;
    for (char const digit : digits)
        number = number * 10 + (digit - '0');
    if (!ValidPort(number))
        return false;
    host.assign(text.substr(equals + 1, colon - equals - 1));
    port = number;
    return true;
}

Connection::ClusterNode::ClusterNode(std::string proxy, std::string server)
    : proxyHost(std::move(proxy))
    , serverHost(std::move(server))
{
}

// The pointer is null for a node that was never tested and for the chosen one, whose request
// TakeClusterNode has moved out. All other requests end here when the list drops the node.
Connection::ClusterNode::~ClusterNode()
{
    if (request)
        request->Exit();
}

Connection& Connection::Instance()
{
    static Connection instance;
    return instance;
}

Connection::Connection()
    : m_hookup(std::make_unique<msgcoord::SubscriptionHookup<Connection>>(this))
{
    // Each step that SetStep is given in this file is registered here, so a new step needs its own
    // AddStep. The messages are subscribed last, when the machine is ready to be switched by a
    // handler.
    m_machine.SetOwner(this);
    m_machine.AddStep(&Connection::Idle);
    m_machine.AddStep(&Connection::ChooseClusterNode);
    m_machine.AddStep(&Connection::ConnectToMainServer);
    m_machine.AddStep(&Connection::ConnectToMainServerPoll);
    m_machine.AddStep(&Connection::GetUserProcessPoll);
    m_machine.AddStep(&Connection::ConnectToProcessPoll);
    m_machine.AddStep(&Connection::ConnectToUserhandler);
    m_machine.AddStep(&Connection::ConnectToUserhandlerPoll);
    m_machine.AddStep(&Connection::Error);
    m_machine.SetStep(&Connection::Idle);
    m_hookup->SubscribeMessage(messages::kConnectionConnectRemote, &Connection::OnConnectRemote);
    m_hookup->SubscribeMessage(messages::kConnectionConnectLocal, &Connection::OnConnectLocal);
}

Connection::~Connection()
{
    // The subscriptions go first, so that no message starts a new connection while Exit takes
    // things apart.
    m_hookup.reset();
    Exit();
}

void Connection::OnConnectRemote(msgcoord::Message const& message)
{
    if (message.IsFromOutside()) {
        log.Warning("Connection::OnConnectRemote: Ignored a request from outside the process.");
        return;
    }
    // Makes TakeClusterNode go on to the game connection; without it the machine stops at the
    // application server.
    m_goOnToUserProcess = true;
    InitParams const& parameters = InitParams::Instance();
    // A failure here happens outside the step machine, so it is posted at once. Failures of later
    // steps are reported by Tick.
    if (!InitRemote(parameters.mainServerHosts, parameters.mainServerPort, parameters.appServerHosts,
            parameters.appServerPort, parameters.proxyConfig)) {
        log.Error("CasinoBusiness::InitConnection: Unable to create connection");
        Post(messages::kConnectionFailed);
    }
}

// Builds the list of server and proxy pairs and starts the first test; the answers are collected
// later by ChooseClusterNode. False means that no test is running.
bool Connection::InitRemote(std::string const& mainServerHosts, int mainServerPort,
    std::string const& /*appServerHosts*/, int appServerPort, ProxyConfig const& proxyConfig)
{
    // Dropping the nodes also ends requests still open from an earlier attempt, through
    // ~ClusterNode.
    m_clusterNodes.clear();
    m_pollCounter = 0;
    m_proxy = proxyConfig.GetMainServerConfig();
    std::vector<std::string> const proxies = SplitHosts(m_proxy.host);
    std::vector<std::string> const servers = SplitHosts(mainServerHosts);
    if (proxies.empty() || servers.empty())
        return log.Error("No proxy or server hosts");
    // Every AllowLogin request goes through a proxy; the later connections
    // check their own ports where they are made.
    if (!ValidPort(appServerPort) || !ValidPort(m_proxy.port))
        return log.Error("InitRemote: Application-server port %d or proxy port %d is outside 1 to 65535", appServerPort,
            m_proxy.port);

    // Every proxy is combined with every server: 2 proxies and 3 servers give 6 pairs, and the two
    // rounds below make 12 nodes.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto const& proxy : proxies)
        for (auto const& server : servers)
            pairs.emplace_back(proxy, server);
    // Shuffles the pairs so that clients spread over the cluster. The modulo keeps the partner
    // index within 0 to i whatever number comes back.
    for (size_t i = 1; i < pairs.size(); ++i)
        std::swap(pairs[i], pairs[xRandForFun(static_cast<uint32_t>(i + 1)) % (i + 1)]);
    // The second round repeats the same order, so a pair gets its second try only after all pairs
    // have had their first.
    for (int copy = 0; copy < 2; ++copy) {
        for (auto const& [proxy, server] : pairs) {
            m_clusterNodes.emplace_back(proxy, server);
            log.Debug("Cluster node to test: server %s with proxy %s", server.c_str(), proxy.c_str());
        }
    }
    m_mainServerPort = mainServerPort;
    m_appServerPort = appServerPort;
    TestNextClusterNode();
    // TestNextClusterNode erases each node whose request cannot be started, so an empty list means
    // that none could.
    if (m_clusterNodes.empty())
        return log.Error("Failed to active testing of any cluster nodes");
    m_machine.SetStep(&Connection::ChooseClusterNode);
    return true;
}

// Starts a request for the first node that has none yet. Nodes that fail to start are erased on
// the way, so the list may be empty afterwards and iterators held by the caller may be invalid.
void Connection::TestNextClusterNode()
{
    // Restarted on every call, so the pause before the next test counts from this one.
    m_testClock = ::Tick(true);
    auto node = m_clusterNodes.begin();
    while (node != m_clusterNodes.end()) {
        // Already being tested; ChooseClusterNode polls it and decides its fate.
        if (node->request) {
            ++node;
            continue;
        }
        log.Info("Testing connection to server %s with proxy %s", node->serverHost.c_str(), node->proxyHost.c_str());
        AppServerConnectInfo settings;
        settings.SetHost(node->serverHost.c_str());
        settings.SetPort(static_cast<uint32_t>(m_appServerPort));
        settings.SetSSL(m_proxy.secure);
        settings.SetCompress(true);
        settings.SetProxyHost(node->proxyHost.c_str(), m_proxy.compression);
        settings.SetProxyPort(static_cast<uint32_t>(m_proxy.port));
        // The framing the application servers and the web servers in front of them take.
        settings.SetSendHTTP(true);
        node->request = std::make_unique<AppServerRequest>();
        ParamIO tree(":");
        tree.write(kAllowLogin, std::string("hello"));
        if (!node->request->Init(settings)) {
            log.Error("TestNextClusterNode: AppServerRequest::Init() failed");
        } else if (!node->request->Ask(tree, nullptr, false)) {
            log.Error("TestNextClusterNode: Ask() failed for AllowLogin request");
        } else {
            // Set only when a request really went out, so the overall timeout in ChooseClusterNode
            // counts from the latest question and not from the first.
            m_askClock = ::Tick(true);
            return;
        }
        log.Info("Skipping testing server %s with proxy %s because of errors", node->serverHost.c_str(),
            node->proxyHost.c_str());
        // Destroys the node together with its failed request and goes on with the one after it.
        node = m_clusterNodes.erase(node);
    }
}

// Polls all running tests in one pass and starts another when it is due. Several nodes can
// therefore be under test at once, and the first permitting answer found in list order wins.
bool Connection::ChooseClusterNode()
{
    if (m_askClock.Timeout(30000)) {
        m_machine.SetStep(&Connection::Idle);
        return log.Error("Timeout waiting for answer from any node, giving up connecting to the casino cluster");
    }
    auto const noneLeft = [this] {
        m_machine.SetStep(&Connection::Idle);
        return log.Error("No response from any node, failed connecting to the casino cluster");
    };
    auto node = m_clusterNodes.begin();
    while (node != m_clusterNodes.end()) {
        // Tests start from the front of the list, so the nodes behind the first one without a
        // request are untested too and the scan can end here.
        if (!node->request) {
            // A silent node does not hold up the others: with the first question at 0, the second
            // goes out once the test clock has passed 3000, while the first is still polled.
            if (m_testClock.Timeout(3000))
                TestNextClusterNode();
            // The call above may have erased the element `node` points to, so the loop must not
            // continue with it.
            return m_clusterNodes.empty() ? noneLeft() : true;
        }
        AppServerCommData answer;
        AppServerRequest::E_ASK_RESULT const result = node->request->AskTicker(kAllowLogin, &answer, false);
        // Still waiting for an answer, so the node keeps its place. Any other result either takes
        // the node or erases it below.
        if (result == AppServerRequest::ASK_RESULT_WORKING) {
            ++node;
            continue;
        }
        if (result == AppServerRequest::ASK_RESULT_ANSWER) {
            if (!answer.GetXML() || answer.GetXMLSize() == 0) {
                log.Info("Didn't get any XML response");
            } else {
                ServiceAnswer const fields(std::string(answer.GetXML(), answer.GetXMLSize()), kAllowLogin);
                int32_t allowed = 0;
                int32_t serverType = 0;
                // Both fields are required: a permission without a server type would not tell
                // which way to go on.
                if (!fields.Number("Result", allowed) || !fields.Number("ServerType", serverType))
                    log.Info("Didn't get ok AllowLogin response");
                else if (allowed != 0)
                    return TakeClusterNode(node, serverType);
                else
                    log.Info("Not allowed to login to node %s with proxy %s, skipping it", node->serverHost.c_str(),
                        node->proxyHost.c_str());
            }
        }
        log.Info("Giving up on %s with proxy %s", node->serverHost.c_str(), node->proxyHost.c_str());
        node = m_clusterNodes.erase(node);
    }
    // Reached when every node left has a running request; the next pass polls them again.
    return m_clusterNodes.empty() ? noneLeft() : true;
}

// Settles on one pair: keeps its request as the application-server connection, ends all other
// tests and picks the next step by server type.
bool Connection::TakeClusterNode(std::list<ClusterNode>::iterator node, int32_t serverType)
{
    log.Info("Allowed to login to node %s with proxy %s (server type %d)", node->serverHost.c_str(),
        node->proxyHost.c_str(), serverType);
    m_serverType = serverType;
    m_mainServerHost = node->serverHost;
    // Until now this held the whole list of proxies; from here on it is the single one that the
    // later connections use.
    m_proxy.host = node->proxyHost;
    if (m_appServerRequest)
        m_appServerRequest->Exit();
    // Has to be moved out before the list is cleared, or ~ClusterNode would end the request that
    // is being kept.
    m_appServerRequest = std::move(node->request);
    m_connectedToAppServer = true;
    m_clusterNodes.clear();
    Post(messages::kConnectionConnectedToAppServer);
    if (!m_goOnToUserProcess) {
        m_machine.SetStep(&Connection::Idle);
        return true;
    }
    // Type 1 is a main server that first hands out a user process; type 2 is a userhandler that is
    // connected to directly. Other types fail the step.
    if (serverType == 1)
        m_machine.SetStep(&Connection::ConnectToMainServer);
    else if (serverType == 2)
        m_machine.SetStep(&Connection::ConnectToUserhandler);
    else
        return log.Error("Unknown server type: %d", serverType);
    return true;
}

// Applies the chosen proxy to a connection that has not been started. With the proxy disabled it
// changes nothing and returns true; encryption is switched on only together with a proxy.
bool Connection::SetProxyOf(CCommRemoteClient& comm, char const* caller)
{
    if (!m_proxy.enabled)
        return true;
    // Checked before the cast to 16 bits, which would silently turn 65537 into 1.
    if (!ValidPort(m_proxy.port))
        return log.Error("%s: Proxy port %d is outside 1 to 65535", caller, m_proxy.port);
    comm.SetProxy(m_proxy.host, static_cast<uint16_t>(m_proxy.port), m_proxy.compression);
    if (m_proxy.secure)
        comm.SetEncryption(true);
    return true;
}

// Sets up m_comm for the main server or the userhandler and begins connecting. A true result means
// only that the attempt has started; the poll steps find out through Connect whether it succeeded.
bool Connection::CreateConnectionToServer(bool userHandler)
{
    // Also clears m_commConnected, without which Connect would report the new connection as
    // already made.
    DropComm(false);
    if (!ValidPort(m_mainServerPort))
        return log.Error("Connection::CreateConnectionToServer: Port %d is outside 1 to 65535", m_mainServerPort);
    m_comm = std::make_unique<CCommRemoteClient>();
    m_comm->SetLogFileName("COMM.LOG");
    m_comm->SetLog(false);
    m_comm->SetRemoteLocation(m_mainServerHost.c_str(), m_mainServerPort);
    m_comm->SetInAckMode(false);
    m_comm->SetOutAckMode(false);
    m_comm->SetPacketTypes(true, userHandler);
    m_comm->SetObjName("ClientCommToServer");
    if (!SetProxyOf(*m_comm, "Connection::CreateConnectionToServer"))
        return false;
    if (!m_comm->Startup())
        return log.Error("Connection::CreateConnectionToServer: Startup failed.");
    if (!m_comm->Connect())
        return log.Error("Connection::CreateConnectionToServer: Connect failed.");
    if (!m_proxy.enabled)
        log.Info("Connecting to server %s:%d", m_mainServerHost.c_str(), m_mainServerPort);
    else
        log.Info(m_proxy.secure
                ? "Connecting to server %s:%d (using secure connection to proxy %s:%d, use compression: %d)"
                : "Connecting to server %s:%d (using proxy %s:%d, use compression: %d)",
            m_mainServerHost.c_str(), m_mainServerPort, m_proxy.host.c_str(), m_proxy.port,
            static_cast<int>(m_proxy.compression));
    return true;
}

// Asks about the running attempt and remembers success, so ConnectHandler is not called again once
// the connection stands. Without an m_comm it reports failure.
Connection::CONNECT_RESULT Connection::Connect()
{
    if (m_commConnected)
        return CONNECTED;
    bool connected = false;
    if (!m_comm || !m_comm->ConnectHandler(connected))
        return CONNECT_FAILED;
    m_commConnected = connected;
    return connected ? CONNECTED : CONNECTING;
}

// Runs once per attempt: it starts the connection and hands over to the poll step, since staying
// here would open a new connection on every pass.
bool Connection::ConnectToMainServer()
{
    if (!CreateConnectionToServer(false))
        return false;
    m_machine.SetStep(&Connection::ConnectToMainServerPoll);
    return true;
}

bool Connection::ConnectToUserhandler()
{
    if (!CreateConnectionToServer(true))
        return false;
    m_machine.SetStep(&Connection::ConnectToUserhandlerPoll);
    return true;
}

bool Connection::ConnectToMainServerPoll()
{
    switch (Connect()) {
    case CONNECTED:
        m_machine.SetStep(&Connection::GetUserProcessPoll);
        // The counter is shared with GetUserProcessPoll, which needs its full number of passes.
        m_pollCounter = 0;
        return true;
    case CONNECT_FAILED:
        return log.Error("Connection::ConnectToMainServerPoll: Network error, unable to connect to main-server.");
    case CONNECTING:
        break;
    }
    // The limit counts passes, not time. Starting from 0, the old value is compared, so 2001
    // waiting passes go through and the 2002nd fails.
    if (m_pollCounter++ > 2000)
        return log.Error("Connection::ConnectToMainServerPoll: Network timeout, unable to connect to main-server.");
    return true;
}

// Waits for the main server to name a user process, then replaces the main-server connection with
// one to that process.
bool Connection::GetUserProcessPoll()
{
    if (!m_comm || !m_comm->IsConnected())
        return log.Error("Connection::GetUserProcessPoll(): Is not connected to main-server!");
    if (!m_comm->Handler())
        return log.Error("Connection::GetUserProcessPoll(): Connection error!");
    char* data = nullptr;
    uint32_t length = 0;
    bool found = false;
    if (m_comm->RecvRawData(data, length)) {
        // The received buffer belongs to the caller, and the unique_ptr frees it on each way out,
        // including the refusal below.
        std::unique_ptr<char[]> const packet(data);
        found = ReceiveProcessInfo(data, length, m_userProcessHost, m_userProcessPort);
        constexpr std::string_view refusal = "YouMayNotGetProcess";
        // A refusal gets its own error type, so that a full casino can be told apart from a
        // network failure.
        if (!found && std::string_view(data, length).substr(0, refusal.size()) == refusal) {
            m_errorType = ERROR_NO_USER_PROCESS;
            return log.Error("Connection::GetUserProcessPoll(): The casino has reached its maximum number of players. "
                             "Please try again later.");
        }
    }
    // One packet at most is read per pass. A packet that is neither process information nor a
    // refusal is dropped, and the pass counts as waiting.
    if (!found) {
        if (++m_pollCounter > 2000)
            return log.Error("Connection::ConnectToMainServerPoll: Network timeout, retrieve user-process info.");
        return true;
    }

    // The main server has done its part. Its connection must go first, since m_comm and
    // m_commConnected are used again for the user process.
    DropComm(false);
    m_comm = std::make_unique<CCommRemoteClient>();
    // Registered before Startup, so that a ping among the very first packets is answered.
    m_comm->AddPacketCallbackRecv(&Connection::AnswerPing, this);
    m_comm->SetRemoteLocation(m_userProcessHost.c_str(), m_userProcessPort);
    if (m_proxy.enabled)
        log.Info("Userprocess is using proxy at: %s:%d\n", m_proxy.host.c_str(), m_proxy.port);
    if (!SetProxyOf(*m_comm, "Connection::GetUserProcessPoll()"))
        return false;
    m_comm->SetObjName("ClientCommToUserProcess");
    m_comm->SetPacketTypes(true, true);
    if (!m_comm->Startup())
        return log.Error("Connection::GetUserProcessPoll(): (user-process connection) Unable to call Startup.");
    if (!m_comm->Connect())
        return log.Error("Connection::GetUserProcessPoll(): (user-process connection) Unable to call Connect.");
    if (!m_proxy.enabled)
        log.Info("Connecting to user process IP:%s Port:%d\n", m_userProcessHost.c_str(), m_userProcessPort);
    else
        log.Info(m_proxy.secure ? "Connecting to user process IP:%s Port:%d (using secure connection to proxy %s:%d)\n"
                                : "Connecting to user process IP:%s Port:%d (using proxy %s:%d)\n",
            m_userProcessHost.c_str(), m_userProcessPort, m_proxy.host.c_str(), m_proxy.port);
    // ConnectToProcessPoll starts its own count of waiting passes.
    m_pollCounter = 0;
    m_machine.SetStep(&Connection::ConnectToProcessPoll);
    return true;
}

bool Connection::ConnectToProcessPoll()
{
    switch (Connect()) {
    case CONNECTED:
        // The node is created before success is posted, so whoever reacts to the message finds it
        // in place.
        if (!CreateInfoNode())
            return log.Error("Connection::ConnectToProcessPoll: Failed to create info-node.");
        m_machine.SetStep(&Connection::Idle);
        Post(messages::kConnectionConnectedToUserProcess);
        m_pollCounter = 0;
        // From now on a failing step makes Tick post "Disconnected" instead of "UnableToConnect".
        m_connectedToUserProcess = true;
        return true;
    case CONNECT_FAILED:
        return log.Error("Connection::ConnectToProcessPoll: Network error, unable to connect to user-process.");
    case CONNECTING:
        break;
    }
    if (m_pollCounter++ > 2000)
        return log.Error("Connection::ConnectToProcessPoll: Network timeout, unable to connect to user-process.");
    return true;
}

bool Connection::ConnectToUserhandlerPoll()
{
    switch (Connect()) {
    case CONNECTED:
        // Added only here because CreateConnectionToServer, shared with the main-server way,
        // registers no ping handler.
        m_comm->AddPacketCallbackRecv(&Connection::AnswerPing, this);
        if (!CreateInfoNode())
            return log.Error("ConnectToUserhandlerPoll: Failed to create info-node.");
        m_machine.SetStep(&Connection::Idle);
        Post(messages::kConnectionConnectedToUserProcess);
        m_pollCounter = 0;
        m_connectedToUserProcess = true;
        return true;
    case CONNECT_FAILED:
        return log.Error("Connection::ConnectToUserhandlerPoll: Network error, unable to connect to userhandler.");
    case CONNECTING:
        break;
    }
    if (m_pollCounter++ > 2000)
        return log.Error("Connection::ConnectToUserhandlerPoll: Network timeout, unable to connect to userhandler.");
    return true;
}

// Creates the node through which the client talks to the casino server. m_infoNode is replaced
// only after InitCommNode has succeeded, so a failure leaves the previous node alone.
bool Connection::CreateInfoNode()
{
    auto node = std::make_unique<CCommNode>(false, "InfoNode");
    // On the main-server way the port of the assigned user process serves as the id.
    uint32_t id = static_cast<uint32_t>(m_userProcessPort);
    if (m_serverType == 2) {
        uint16_t const localPort = m_comm ? m_comm->GetLocalPort() : 0;
        if (localPort == 0)
            return log.Error("CreateInfoNode: error getting local socket address");
        // A userhandler assigns no process port, so the id joins 16 random bits above with the
        // local port below: random 0x1234 and port 50000 (0xC350) give 0x1234C350.
        id = (xRandForFun() << 16) | localPort;
    }
    node->SetId(id);
    node->SetObjName("ClientInfoNode");
    if (!node->InitCommNode(CNODE_CLIENT))
        return log.Error("Connection::CreateInfoNode: (casinoserver connection) InitCommNode failed.");
    node->recvKCBL.RestartMode(1);
    node->sendKCBL.RestartMode(1);
    m_infoNode = std::move(node);
    return true;
}

// The order of the checks matters: each getter runs only if the one before succeeded, and the
// exact size is confirmed before memcmp reads the five bytes of "Ping" with its zero.
bool IsPingPacket(SXPacket* packet)
{
    uint8_t type = 0;
    uint32_t size = 0;
    void* data = nullptr;
    return packet && packet->GetPacketType(type) && type == 1 && packet->GetPacketSize(size)
        && size == SXPacket::kHeaderSize + sizeof(kPing) && packet->GetDataPtr(data)
        && std::memcmp(data, kPing, sizeof(kPing)) == 0;
}

// Runs for packets received on m_comm; `user` is the Connection given at registration. Other
// packets leave `pass` untouched, while a ping is answered here and held back from the normal
// receivers.
bool Connection::AnswerPing(SXPacket* packet, SXPacketCNode* /*nodePacket*/, bool& pass, void* user)
{
    if (!IsPingPacket(packet))
        return true;
    pass = false;
    auto* self = static_cast<Connection*>(user);
    return self->m_comm && self->m_comm->SendRawData(kPing, sizeof(kPing), false, true);
}

// The resting step, both before any connection and after a successful one. It services whichever
// parts exist, so a broken connection is noticed here and reaches Tick as false.
bool Connection::Idle()
{
    if (m_comm && !m_comm->Handler())
        return log.Error("Connection::Idle(): Connection error!");
    if (m_emulator && !m_emulator->Tick())
        return false;
    if (m_localUserProcess)
        return m_localUserProcess->Ticker() != 0;
    return true;
}

// Returns true so that Tick posts the failure once and not again on every pass. The machine stays
// here until another step is set.
bool Connection::Error() { return true; }

// Always returns true: callers learn of a failure from the posted message, not from the result.
bool Connection::Tick()
{
    if (!m_machine.Tick()) {
        Post(m_connectedToUserProcess ? "Disconnected" : "UnableToConnect");
        m_machine.SetStep(&Connection::Error);
    }
    return true;
}

// Closes m_comm and clears the connected flag for the next connection. With `flush` it first gives
// outgoing data a limited time to leave.
void Connection::DropComm(bool flush)
{
    if (!m_comm)
        return;
    // A peer that does not read must not hold the shutdown: the flush has a time limit.
    ::Tick const start(true);
    while (flush && !m_comm->IsFlushed() && !start.Timeout(m_exitFlushTimeout)) {
        if (!m_comm->Handler())
            break;
        char* data = nullptr;
        uint32_t length = 0;
        // Incoming packets are read and thrown away while flushing; each buffer belongs to the
        // caller and has to be deleted.
        while (m_comm->RecvRawData(data, length))
            delete[] data;
        // Gives up the processor between rounds, so that waiting for the peer does not spin.
        platform::SleepMilliseconds(1);
    }
    m_comm->Disconnect();
    m_comm.reset();
    m_commConnected = false;
}

// Can be called again, as the destructor does: released parts are null by then and are skipped.
void Connection::Exit()
{
    // The emulator answers this request over a loop-back, so the request leaves the pairing while
    // its peer still exists.
    if (m_appServerRequest && !m_appServerRequest->Exit())
        log.Error("Connection::Exit(): Failed to exit request object.");
    m_appServerRequest.reset();
    if (m_emulator && !m_emulator->Exit())
        log.Error("Connection::Exit(): Failed to exit emulator.");
    // The only call that flushes, so that the last messages to the server still get out.
    DropComm(true);
    if (m_localUserProcess)
        m_localUserProcess->ShutDown();
    m_localUserProcess.reset();
    m_emulator.reset();
    m_infoNode.reset();
    m_clusterNodes.clear();
}

// Takes over a ready-made node in place of the one the steps would create. A null node marks the
// user process as not connected.
void Connection::UseInfoNode(std::unique_ptr<CCommNode> node)
{
    m_infoNode = std::move(node);
    m_connectedToUserProcess = m_infoNode != nullptr;
}

// Takes ownership like UseInfoNode; a null request clears the application-server flag.
void Connection::UseAppServerRequest(std::unique_ptr<AppServerRequest> request)
{
    m_appServerRequest = std::move(request);
    m_connectedToAppServer = m_appServerRequest != nullptr;
}

// Tells whether the waiting packet holds `item` and leaves the packet for the regular reader.
// False also covers no node, no name and no data.
bool Connection::PeekInfoNodeItem(char const* item)
{
    if (!m_infoNode || !item || !m_infoNode->SnoopIsDataAvailable())
        return false;
    bool found = false;
    if (m_infoNode->SnoopRecvKCBLPacket()) {
        // Goes to the first item of the main chunk, so the search does not depend on where an
        // earlier read stopped.
        m_infoNode->recvKCBL.MainChunk();
        m_infoNode->recvKCBL.FirstItem();
        found = m_infoNode->recvKCBL.FindItem(item) != 0;
        m_infoNode->SnoopFreeKCBL();
    }
    // Needed whether or not the packet could be read as KCBL, while SnoopFreeKCBL belongs only to
    // a successful read.
    m_infoNode->SnoopFree();
    return found;
}

} // namespace common
