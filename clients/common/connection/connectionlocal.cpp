// Play for fun: the connection's in-process stand-ins for the cluster.
#include "common/connection/connection.h"

#include "common/config/configmainxrs.h"
#include "common/connection/appserveremulator.h"
#include "common/connection/connectionmessages.h"
#include "common/connection/upserver.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/node/commnode.h"

static ox::log::Log const log("common.connection");

namespace common {

namespace {

    constexpr int32_t kLocalNodeId = 1111;

    void Post(char const* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

} // namespace

// On success the bus gets the two connected messages of InitLocal first and then
// "Connection.Done"; on failure "Connection.Failed" is the only one, because InitLocal posts
// nothing until its last step has succeeded.
void Connection::OnConnectLocal(msgcoord::Message const& message)
{
    // InitLocal begins with Exit, so acting on such a message would tear down a connection already
    // in use.
    if (message.IsFromOutside()) {
        log.Warning("Connection::OnConnectLocal: Ignored a request from outside the process.");
        return;
    }
    ConfigMainXrs& config = ConfigMainXrs::Instance();
    if (InitLocal(config.GetInitialForFunMoney(), config.GetMinimumForFunMoney())) {
        Post(messages::kConnectionDone);
        return;
    }
    log.Error("CasinoBusiness::InitForFunMode: Unable to create connection.");
    Post(messages::kConnectionFailed);
}

bool Connection::InitLocal(xmoney initialPlayMoney, xmoney minimumPlayMoney)
{
    // What an earlier attempt left goes first: one set of stand-ins at a time.
    Exit();
    m_localUserProcess = std::make_unique<UPServer>();
    m_emulator = std::make_unique<AppServerEmulator>();
    m_appServerRequest = std::make_unique<AppServerRequest>();

    // Emulator and request are handed to each other as plain pointers while the connection owns
    // both, so both must exist before either is wired. The loop-back is registered only once the
    // request's own Init has succeeded.
    if (!m_emulator->Init(m_appServerRequest.get()))
        return log.Error("Connection::InitLocal: Failed to init application server emulator.");
    if (!m_appServerRequest->Init("localhost", 1, false) || !m_appServerRequest->RegisterLoopBack(m_emulator.get()))
        return log.Error("Connection::InitLocal: Failed to setup loop back.");

    // Both amounts are in place before StartUp runs.
    m_localUserProcess->SetForFunCash(initialPlayMoney);
    m_localUserProcess->SetMinForFunCash(minimumPlayMoney);
    if (!m_localUserProcess->StartUp(111111, kLocalNodeId))
        return log.Error("Connection::InitLocal: Failed to start up local user-process");

    // The node carries the id given to StartUp. It becomes m_infoNode only after InitCommNode
    // succeeds, so after a failure GetInfoNode stays null, as Exit left it.
    auto node = std::make_unique<CCommNode>(false, "InfoNode");
    node->SetId(kLocalNodeId);
    node->SetObjName("ClientInfoNode");
    if (!node->InitCommNode(CNODE_CLIENT))
        return false;
    node->recvKCBL.RestartMode(1);
    m_infoNode = std::move(node);

    Post(messages::kConnectionConnectedToAppServer);
    Post(messages::kConnectionConnectedToUserProcess);
    m_connectedToUserProcess = true;
    m_connectedToAppServer = true;
    return true;
}

} // namespace common
