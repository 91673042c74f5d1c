// User processes on a listening table: the accept hook, each connection's
// hooks, the per-pass tick with ping and silence limit, and the teardown.
#include "common/servertable/servertablebase.h"

#include "common/log/queuedlogwriter.h"
#include "common/servertable/forgedrequestfilter.h"
#include "common/servertable/playerdatafilter.h"
#include "common/servertable/userprocessconnection.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/packet/sxpacket.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
ox::log::Log const log("game.general.servertablebase");

constexpr char const kClientId[] = "ClientID";
constexpr char const kRequestInvite[] = "RequestInvite";
// Sent with its closing zero, so 5 bytes, but compared on receipt over the first 4 only. A ping
// with or without the zero is recognised.
constexpr char const kPing[] = "Ping";

constexpr uint32_t kPingInterval = 10000; // ms
// Five ping intervals. It is a floor: the time-out a user process announces can lengthen its
// silence limit, not shorten it.
constexpr uint32_t kLeastSilenceLimit = 50000; // ms
constexpr uint32_t kFlushTime = 5000; // ms
// Raw messages are short texts; a longer one is not a user process's.
constexpr uint32_t kMaxRawPayload = 64 * 1024;

// The payload of a raw packet: the bytes after the header.
bool RawPayload(SXPacket* packet, char*& data, uint32_t& length)
{
    uint32_t size = 0;
    void* start = nullptr;
    // The size counts the header, so the check against kHeaderSize keeps the unsigned subtraction
    // below from wrapping to a huge length. A packet of just the header gives length 0 and still
    // succeeds.
    if (!packet->GetPacketSize(size) || size < SXPacket::kHeaderSize || !packet->GetDataPtr(start))
        return false;
    data = static_cast<char*>(start);
    length = size - SXPacket::kHeaderSize;
    return true;
}

// The payload of a node packet: the bytes after the node header.
bool NodePayload(SXPacketCNode* packet, char*& data, uint32_t& length)
{
    uint32_t size = 0;
    uint32_t header = 0;
    void* start = nullptr;
    // The node header's size is asked of the packet, not taken as a constant. One larger than the
    // packet itself is refused, or size - header would wrap.
    if (!packet->GetPacketSize(size) || !packet->GetFullNodeHeaderSize(header) || header > size
        || !packet->GetNodeDataPtr(start))
        return false;
    data = static_cast<char*>(start);
    length = size - header;
    return true;
}

// Up to `length` bytes of `data` for a log line.
int Shown(uint32_t length) { return static_cast<int>(std::min<uint32_t>(length, 4096)); }
} // namespace

// ---- set-up ----

void CServerTableBase::SetListenTls(std::string keyFile, std::string certificateFile, std::string caFile)
{
    m_listenKeyFile = std::move(keyFile);
    m_listenCertificateFile = std::move(certificateFile);
    m_listenCAFile = std::move(caFile);
}

// ---- the listening server's accept hook ----

bool CServerTableBase::ServerCallback(CCommRemoteServerBase* server, void* table, int32_t)
{
    auto* self = static_cast<CServerTableBase*>(table);
    // Until the push_back at the end the record belongs to this function, so each early return
    // destroys it together with its half-set-up connection.
    std::unique_ptr<UserProcessConnection> record(new (std::nothrow) UserProcessConnection(self));
    if (!record)
        return log.Error("ServerCallback: out of memory");
    CCommRemoteClient& connection = record->m_connection;
    connection.SetLog(false);
    // Packets of one user process are for this table only.
    connection.SetNeverRouteNode_From_Server(true);
    connection.SetNeverRouteNode_To_Client(true);
    connection.SetPacketTypes(true, true);
    connection.SetPacketCallbackSend(
        static_cast<CommPacketHookUser>(&CServerTableBase::SendPacketCallback), record.get());
    // Both hooks get the bare record pointer as their user argument. It stays valid while
    // m_connections grows or shifts, because the vector moves the unique_ptrs and not the records.
    connection.SetPacketCallbackRecv(&CServerTableBase::RecvPacketCallback, record.get());
    connection.SetObjName("GameToUserProcess");
    if (!connection.Startup())
        return log.Error("ServerCallback: CCommRemoteClient->Startup returned FALSE");
    if (!connection.SetConnectFromServer(server))
        return log.Error("ServerCallback: CCommRemoteClient->SetConnectFromServer returned FALSE");
    self->m_connections.push_back(std::move(record));
    log.Info("ServerCallback: new client connected");
    return true;
}

// ---- a connection's hooks ----

bool CServerTableBase::RecvPacketCallback(SXPacket* packet, SXPacketCNode* nodePacket, bool& keep, void* user)
{
    auto* record = static_cast<UserProcessConnection*>(user);
    CServerTableBase& table = *record->m_table;
    // Whatever arrives counts as a sign of life, even a ping or a packet dropped further down.
    // TickComms measures silence from this moment.
    record->m_lastReceive.Update();
    uint8_t type = 0;
    if (!packet || !packet->GetPacketType(type))
        return false;

    if (type == PACKET_TYPE_RAW) {
        // Raw packets are messages to the table itself and end here, whatever the outcome below.
        keep = false;
        char* data = nullptr;
        uint32_t length = 0;
        if (!RawPayload(packet, data, length))
            return false;
        if (length >= 4 && std::memcmp(data, kPing, 4) == 0)
            return true;
        CKCBL message;
        message.RestartMode(1);
        uint32_t id = 0;
        uint32_t number1 = 0;
        uint32_t number2 = 0;
        uint32_t timeOut = 0;
        // The length is tested first, so an oversized payload is never parsed and the cast to
        // int32_t cannot overflow. If readable is false, both message branches are skipped and the
        // payload ends in the error log.
        bool const readable = length <= kMaxRawPayload && message.Import(data, static_cast<int32_t>(length));
        // ClientID carries five values: the user id, the name, two numbers and the silence
        // time-out in milliseconds. The branch is taken only if all of them can be read, so a
        // partial message leaves the record unchanged.
        if (readable && message.FindItem(kClientId) && message.GetULong(0, &id) && message.GetString(1)
            && message.GetULong(2, &number1) && message.GetULong(3, &number2) && message.GetULong(4, &timeOut)) {
            // The identity is set once per connection. A second ClientID is logged and ignored,
            // and the connection stays open under its first user.
            if (record->m_user != 0) {
                log.Error("RecvPacketCallback: client has already identified itself");
                return true;
            }
            // A user has one process: an older connection of his goes.
            table.DisconnectUser(id);
            // Set only after DisconnectUser: that loop compares m_user, so with the id already
            // stored it would find this connection too and close it.
            record->m_user = id;
            record->m_userName = message.GetString(1);
            record->m_number1 = number1;
            record->m_number2 = number2;
            record->m_timeOut = timeOut;
            log.Info("RecvPacketCallback: client identified itself as %u (%s)", static_cast<unsigned>(id),
                record->m_userName.c_str());
            return true;
        }
        // Go back to the first item of the main chunk, since the search for ClientID may have
        // moved the read position.
        message.MainChunk();
        message.FirstItem();
        if (readable && message.FindItem(kRequestInvite) && message.GetULong(0, &id) && message.GetString(1)
            && message.GetString(2)) {
            // Only the connection's own user may ask to join.
            if (record->m_user == 0 || id != record->m_user) {
                log.Error("RecvPacketCallback: join request for user %u refused on the connection of user %u",
                    static_cast<unsigned>(id), static_cast<unsigned>(record->m_user));
                return true;
            }
            // A user who asks too often gets answer code 3 and his request goes no further.
            // Otherwise it is passed on with its two strings.
            if (table.CheckForRequestFlooding(id))
                table.SendRequestAnswer(static_cast<int32_t>(id), 3);
            else
                table.SendRequestToClient(id, message.GetString(1), message.GetString(2));
            return true;
        }
        log.Error("RecvPacketCallback: bad client identification: %.*s", Shown(length), data);
        return true;
    }

    if (type != PACKET_TYPE_CNODE)
        return true;
    if (record->m_user == 0) {
        char* data = nullptr;
        uint32_t length = 0;
        if (NodePayload(nodePacket, data, length))
            log.Error(
                "RecvPacketCallback: client sending packet before identifying itself:\n%.*s", Shown(length), data);
        else
            log.Error("RecvPacketCallback: client sending packet before identifying itself:\n");
        // Until a ClientID has been accepted there is no user to filter by, so node packets are
        // dropped. The connection itself stays open.
        keep = false;
        return true;
    }
    // A packet that cannot be read, or holds only what is not the sender's, goes.
    if (!FilterPacket(nodePacket, record->m_user)) {
        keep = false;
        return true;
    }
    char* data = nullptr;
    uint32_t length = 0;
    if (!NodePayload(nodePacket, data, length)) {
        keep = false;
        return true;
    }
    // The sender is the user this connection identified itself as, not one named in the packet, so
    // forged requests are judged against a known id.
    RequestSender const sender { record->m_user, static_cast<uint32_t>(table.m_tableOwner),
        static_cast<uint32_t>(table.m_requestId) };
    if (RemoveForgedRequests(data, length, sender) == PacketFilterResult::Drop) {
        keep = false;
        return true;
    }
    char label[32];
    std::snprintf(label, sizeof label, "TableId << %u", static_cast<unsigned>(table.GetTable().tableId()));
    // Logging comes after both filters, so the table's log holds only packets that passed them.
    if (!LogNodePacket(table.m_logQueue, label, nodePacket))
        return log.Error("CTableBase::RecvPacketCallback() failed to log node packet!");
    return true;
}

// Works on packets going out to the user process. Only node packets are held back or filtered,
// here by the receiving user's id; raw ones such as the ping pass, even before the user has
// identified himself.
bool CServerTableBase::SendPacketCallback(SXPacket* packet, SXPacketCNode* nodePacket, bool& keep, void* user)
{
    auto* record = static_cast<UserProcessConnection*>(user);
    uint8_t type = 0;
    if (!packet || !packet->GetPacketType(type) || type != PACKET_TYPE_CNODE)
        return true;
    if (record->m_user == 0 || !FilterPacket(nodePacket, record->m_user)) {
        keep = false;
        return true;
    }
    char label[32];
    std::snprintf(label, sizeof label, "TableId >> %u", static_cast<unsigned>(record->m_table->GetTable().tableId()));
    if (!LogNodePacket(record->m_table->m_logQueue, label, nodePacket))
        return log.Error("SendPacketCallback() failed to log node packet!");
    return true;
}

// Returns 0 if the packet is null or its id, session or payload cannot be read, which both hooks
// turn into an error. Otherwise it returns 1.
int32_t CServerTableBase::LogNodePacket(int32_t queue, char const* label, SXPacketCNode* packet)
{
    uint32_t id = 0;
    uint32_t session = 0;
    char* text = nullptr;
    uint32_t length = 0;
    if (!packet || !packet->GetNodeId(id) || !packet->GetNodeSessionIndex(session)
        || !NodePayload(packet, text, length))
        return 0;
    char const* name = packet->GetNodeName();
    // The text ends at its first zero byte, as a reader sees it.
    size_t const shown = strnlen(text, length);
    // The writer reports its own troubles; a line it could not place is no
    // reason to refuse the packet.
    ox2::config::logMessageF(queue, label, "Name: %s Id: %u Session: %u Data: %.*s", name ? name : "",
        static_cast<unsigned>(id), static_cast<unsigned>(session), static_cast<int>(shown), text);
    return 1;
}

// ---- per pass and teardown ----

bool CServerTableBase::TickComms()
{
    if (m_pListenServer && !m_pListenServer->Handler())
        return log.Error("TickComms: remote server not running");
    bool ping = false;
    // Without user processes there is nobody to ping: a table that takes
    // none (most of them) does not read the clock for it every pass.
    if (!m_connections.empty() && m_pingStart.Timeout(kPingInterval)) {
        m_pingStart.Update();
        ping = true;
    }
    bool const hadConnections = !m_connections.empty();
    // The index advances only past connections that stay. Erasing number 1 of 0, 1, 2 moves number
    // 2 into its place, and the same index then visits it.
    for (size_t at = 0; at < m_connections.size();) {
        UserProcessConnection& record = *m_connections[at];
        // An announced time-out of 20000 gives a limit of 50000, one of 90000 gives 90000. After
        // 60000 ms of silence the first connection is closed and the second kept.
        uint32_t const limit = std::max(record.m_timeOut, kLeastSilenceLimit);
        uint32_t const silence = record.m_lastReceive.Elapsed();
        if (silence > limit && record.m_connection.IsConnected()) {
            log.Info("TickComms: no comm for %u ms from user %u, disconnecting", static_cast<unsigned>(silence),
                static_cast<unsigned>(record.m_user));
            record.m_connection.Disconnect();
        }
        // Tested afresh after the Disconnect above, so a connection closed for silence can be
        // removed in this same pass, like one that the other side closed.
        if (record.m_connection.IsConnected()) {
            if (ping)
                record.m_connection.SendRawData(kPing, sizeof kPing, true, false);
            ++at;
            continue;
        }
        // Copied out because the erase below destroys the record, while the id is still needed for
        // the seat.
        uint32_t const user = record.m_user;
        if (user == 0)
            log.Info("TickComms: unidentified user disconnected");
        else
            log.Info("TickComms: user %u disconnected", static_cast<unsigned>(user));
        m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(at));
        if (user != 0 && IsPlayerSeated(static_cast<int32_t>(user))) {
            DoSaveTournamentPlayerResults(static_cast<int32_t>(user));
            CrashUser(user);
        }
    }
    // False only in the pass that removes the last connection. Going from 2 to 1 gives true, from
    // 2 to 0 false, and a table that had none at the start of the loop gives true.
    return !hadConnections || !m_connections.empty();
}

// Gives unsent data up to kFlushTime in total, not per connection, to go out. After that
// everything is destroyed, flushed or not, the connections before the listening server.
void CServerTableBase::DeleteAllComms()
{
    Tick const start(true);
    while (!start.Timeout(kFlushTime)) {
        bool flushed = true;
        for (auto& record : m_connections) {
            if (!record->m_connection.IsFlushed()) {
                flushed = false;
                // An unflushed connection is driven by hand here, as its data needs handling to
                // leave. The next round checks whether that was enough.
                record->m_connection.Handler();
            }
        }
        if (flushed)
            break;
    }
    m_connections.clear();
    m_pListenServer.reset();
}

// Only closes the connections and leaves the records in place; TickComms removes them later.
// RecvPacketCallback can therefore call this from within a hook without a record being destroyed
// or the vector changing.
void CServerTableBase::DisconnectUser(uint32_t user)
{
    for (auto& record : m_connections) {
        if (record->m_user == user)
            record->m_connection.Disconnect();
    }
}
