/*
 * Finds out where the cluster is by asking a configured list of servers in turn and copying the
 * first usable answer into the start-up parameters. Init must run first, since it loads the list
 * and the checksum each question carries. A request message then sets the index to the first
 * server, RequestServer sends the question, and the repeating timer drives WaitingForResponse
 * until an answer is taken or the list runs out. The index, the current request and the timer are
 * the state these steps share: a false result anywhere in checking or taking an answer moves the
 * index on by one.
 */
#include "common/connection/filemapclient.h"

#include "common/config/configmainxrs.h"
#include "common/connection/filemapclientmessages.h"
#include "common/connection/initparams.h"
#include "common/connection/serviceanswer.h"
#include "common/settings/userfile.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/resource/resdata.h"
#include "wirelink/appserver/appserverrequest.h"
#include "xml/paramio/paramio.h"

static ox::log::Log const log("common.filemapclient");

namespace common {

namespace {

    char const* const kConfigFile = "xrs/config_filemap.xrs";
    char const* const kMapFile = "srvmap.lst";
    char const* const kService = "DEDEVOFilemap.GetInfo";

    void Post(char const* name, std::list<std::string> const& arguments = {})
    {
        msgcoord::Message message(name);
        message.AddArgumentList(arguments);
        msgcoord::Coordinator::Instance().SendAsync(std::move(message));
    }

    // Key("CRC") gives "DEDEVOFilemap.GetInfo:CRC"; the colon is the same one the ParamIO tree in
    // RequestServer is constructed with.
    std::string Key(char const* name) { return std::string(kService) + ":" + name; }

    bool ValidPort(uint32_t port) { return port >= 1 && port <= 65535; }

} // namespace

FilemapClient& FilemapClient::Instance()
{
    static FilemapClient instance;
    return instance;
}

FilemapClient::FilemapClient()
    : Task("FilemapClient")
    , m_hookup(std::make_unique<msgcoord::SubscriptionHookup<FilemapClient>>(this))
{
    // This only binds the callback. The timer first runs when RequestServer has got a question
    // out.
    m_pollTimer.SetNotify(this, &FilemapClient::WaitingForResponse, "FilemapClient::WaitingForResponse");
    m_hookup->SubscribeMessage(messages::kFilemapClientRequest, &FilemapClient::OnRequest);
}

FilemapClient::~FilemapClient()
{
    Exit();
    m_hookup.reset();
    m_pollTimer.Stop();
}

void FilemapClient::Exit()
{
    m_servers.clear();
    m_current = 0;
    if (m_request)
        m_request->Exit();
    m_request.reset();
}

bool FilemapClient::Init()
{
    Exit();
    // A missing map is no error: m_mapCrc keeps its value, 0 in a new client, and that is what the
    // request sends. A map that exists but cannot be read fails Init.
    if (xFileExists(kMapFile) && !xCalcFileCrc(kMapFile, m_mapCrc))
        return log.Error("Init: Failed to calculate checksum of '%s'.", kMapFile);
    if (!xFileExists(kConfigFile))
        return log.Error("Init: File '%s' does not exist.", kConfigFile);
    CResData document;
    if (!document.Load(kConfigFile))
        return log.Error("Init: Failed to load '%s'.", kConfigFile);
    document.MainChunk();
    document.FirstItem();
    // The loop below handles an item before it calls NextItem, so the first one has to exist. An
    // empty chunk therefore fails Init, while a chunk whose items are all skipped passes and
    // leaves an empty server list.
    if (!document.FindSubChunk("Servers") || !document.EnterChunk() || !document.ItemExists())
        return log.Error("Init: Couldn't enter chunk '%s'.", "Servers");
    // The switch changes only the name sent: "alpha" goes out as "alpha_test", with host and port
    // as configured.
    bool const test = InitParams::Instance().testServers;
    for (bool more = true; more; more = document.NextItem(0) != 0) {
        char const* keyword = document.GetKeyword();
        if (!keyword || std::string_view(keyword) != "Server")
            continue;
        // Declared inside the loop so that no item inherits values from the one before. The 256
        // passed to GetItem must stay equal to these array sizes. An item GetItem refuses is
        // skipped, and the continue still runs the loop's NextItem.
        char name[256] = {};
        char host[256] = {};
        char proxyHost[256] = {};
        uint32_t port = 0;
        uint32_t proxyPort = 0;
        int ssl = 0;
        int useProxy = 0;
        int compress = 0;
        if (!document.GetItem(nullptr, KSTRING, 256, name, KSTRING, 256, host, KULONG, &port, KBOOL, &ssl, KBOOL,
                &useProxy, KSTRING, 256, proxyHost, KULONG, &proxyPort, KBOOL, &compress, KEND))
            continue;
        auto server = std::make_unique<FilemapServerConnectInfo>();
        server->name = std::string(name) + (test ? "_test" : "");
        server->SetHost(host);
        server->SetPort(port);
        server->SetSSL(ssl != 0);
        // Without this flag the proxy host and port of the item are not passed on, so a
        // meaningless port there does not get the server rejected in RequestServer.
        if (useProxy) {
            server->SetProxyHost(proxyHost, compress != 0);
            server->SetProxyPort(proxyPort);
        }
        server->SetPermConn(false);
        server->SetConnectTimeout(8000);
        server->SetSendTimeout(12000);
        server->SetReceiveTimeout(60000);
        // The framing every filemap server and web server in front of one takes.
        server->SetSendHTTP(true);
        m_servers.push_back(std::move(server));
    }
    if (!document.ExitChunk())
        return log.Error("Init: Failed to exit chunk '%s'.", "Servers");
    return true;
}

// Null means the list is exhausted: with three servers, index 3 gives null, which is also what
// ends the loop in RequestServer. The pointer is borrowed from m_servers and dies when Exit clears
// the list.
FilemapClient::FilemapServerConnectInfo const* FilemapClient::Current() const
{
    return m_current < m_servers.size() ? m_servers[m_current].get() : nullptr;
}

void FilemapClient::OnRequest(msgcoord::Message const& message)
{
    if (message.IsFromOutside()) {
        log.Warning("OnRequest: Ignored a request from outside the process.");
        return;
    }
    // With fixed settings no server is asked. Success still goes out, but with "FALSE", where an
    // accepted answer sends "TRUE".
    if (InitParams::Instance().serverSettingsFixed) {
        Post(messages::kFilemapClientSuccess, { "FALSE" });
        return;
    }
    // Every search starts at the first server again, even if the last one ran off the end. A
    // request still in flight is dropped by RequestServer.
    m_current = 0;
    RequestServer();
}

// Starts at m_current, which the caller has already set: 0 for a new search, the next index after
// a failure. It returns either with a question out and the timer running, or with the list used up
// and "UnableToConnect" posted.
void FilemapClient::RequestServer()
{
    // Stopped before the request is replaced and started again only after a successful Ask, so a
    // pass through servers that cannot be asked leaves no polling behind.
    m_pollTimer.Stop();
    // A server whose request cannot even start is passed over like one
    // that does not answer.
    for (; FilemapServerConnectInfo const* server = Current(); ++m_current) {
        m_errorMessage.clear();
        // The connection takes 16 bits: 70000 would dial 4464.
        bool const proxied = server->GetProxyHost() && *server->GetProxyHost();
        if (!ValidPort(server->GetPort()) || (proxied && !ValidPort(server->GetProxyPort()))) {
            log.Error("RequestServer: Port %u or proxy port %u of server '%s' is outside 1 to 65535.",
                server->GetPort(), server->GetProxyPort(), server->name.c_str());
            continue;
        }
        if (m_request)
            m_request->Exit();
        m_request = std::make_unique<AppServerRequest>();
        ParamIO tree(":");
        tree.write(Key("Name").c_str(), server->name);
        tree.write(Key("CRC").c_str(), std::to_string(m_mapCrc));
        if (m_request->Init(*server) && m_request->Ask(tree, nullptr, false)) {
            log.Info("RequestServer: Requesting filemap");
            // The clock starts after Ask has succeeded, so time spent on servers passed over is
            // not charged to this one.
            m_requestClock = ::Tick(true);
            m_pollTimer.Start(100, -1);
            return;
        }
        log.Error("RequestServer: Ask failed.");
    }
    log.Info("RequestServer: No filemap servers left to try!");
    // Each server tried clears the text and nothing else in the loop sets it, so there is text
    // here only when the loop body did not run at all.
    if (m_errorMessage.empty())
        Post("UnableToConnect");
    else
        Post("UnableToConnect", { m_errorMessage });
}

void FilemapClient::WaitingForResponse()
{
    // True covers two cases: still waiting, with the timer left running, and search over, with the
    // timer already stopped by CheckForResponse. Neither needs anything more here.
    if (CheckForResponse())
        return;
    ++m_current;
    RequestServer();
}

bool FilemapClient::CheckForResponse()
{
    if (!m_request)
        return false;
    AppServerCommData answer;
    AppServerRequest::E_ASK_RESULT const result = m_request->AskTicker(kService, &answer, false);
    uint32_t total = 0;
    uint32_t used = 0;
    // Read before the result is looked at, because total is both the first progress argument and
    // the limit for the clock below: a total of 30000 gives the server up at the first poll after
    // 30 seconds. The poll that brings the final result posts progress too.
    m_request->GetProgress(total, used);
    Post(messages::kFilemapClientProgress, { std::to_string(total), std::to_string(used) });
    if (result == AppServerRequest::ASK_RESULT_WORKING) {
        // An answer under another service leaves the request with nothing
        // in flight, still "working": the time budget ends that wait too.
        if (!m_requestClock.Timeout(total))
            return true;
        m_pollTimer.Stop();
        return log.Error("Request: No answer within %u ms.", total);
    }
    // Polling ends here whatever the result. If the answer is refused, RequestServer restarts the
    // timer for the next server.
    m_pollTimer.Stop();
    if (result != AppServerRequest::ASK_RESULT_ANSWER)
        return log.Error("Request: AskTicker returned error.");
    if (!answer.GetXML() || answer.GetXMLSize() == 0)
        return log.Error("FilemapClient::Request: No XML in response.");
    // Raw bytes are optional at this point; StoreMap insists on them only when the answer
    // announces a map.
    uint8_t const* raw = nullptr;
    uint32_t rawSize = 0;
    answer.GetRaw(raw, rawSize);
    return TakeAnswer(std::string(answer.GetXML(), answer.GetXMLSize()), raw, rawSize);
}

// Fields go into the members as they are read, but the start-up parameters are written only after
// every check has passed, so a refused answer leaves them as they were.
bool FilemapClient::TakeAnswer(std::string const& xml, uint8_t const* raw, uint32_t rawSize)
{
    ServiceAnswer const answer(xml, kService);
    std::string error;
    if (answer.Text("Error", error)) {
        m_errorMessage = error;
        FilemapServerConnectInfo const* server = Current();
        // Returning false leads to RequestServer, which finds no server either and posts
        // "UnableToConnect" with the text just kept.
        if (!server) {
            log.Info("RequestServer: No filemap servers left to try!");
            return false;
        }
        log.Error("Request: Got error '%s' when requesting game server info '%s' from host '%s, %u", error.c_str(),
            server->name.c_str(), server->GetHost() ? server->GetHost() : "", server->GetPort());
        Post(messages::kFilemapClientFailed, { error });
        return true;
    }

    // These addresses are optional: a missing "AP" or "MP" keeps the port held so far, whereas a
    // missing "NW-" field below refuses the whole answer.
    uint32_t port = 0;
    answer.Text("AH", m_appServerHosts);
    if (answer.Number("AP", port))
        m_appServerPort = static_cast<int>(port);
    answer.Text("MH", m_mainServerHosts);
    if (answer.Number("MP", port))
        m_mainServerPort = static_cast<int>(port);
    bool const defaultCompress = ConfigMainXrs::Instance().GetDefaultProxyCompress();
    // Host, port and compression keys are built from the prefix, so "M-" reads "M-H", "M-P" and
    // "M-Z". The two flag keys are passed whole because they do not follow one pattern: the
    // application server's is "AC", without the dash. Compression starts from the configured
    // default, everything else from off, empty or 0.
    auto const block = [&answer, defaultCompress](char const* on, char const* secure, std::string const& prefix) {
        int32_t enabled = 0;
        int32_t encrypted = 0;
        std::string host;
        uint32_t proxyPort = 0;
        int32_t compress = defaultCompress ? 1 : 0;
        answer.Number(on, enabled);
        answer.Number(secure, encrypted);
        answer.Text((prefix + "H").c_str(), host);
        answer.Number((prefix + "P").c_str(), proxyPort);
        answer.Number((prefix + "Z").c_str(), compress);
        return ProxyConfig::Settings(enabled != 0, encrypted != 0, host, static_cast<int>(proxyPort), compress != 0);
    };
    ProxyConfig::Settings const main = block("M-", "M-C", "M-");
    ProxyConfig::Settings const user = block("U-", "U-C", "U-");
    ProxyConfig::Settings const app = block("A-", "AC", "A-");
    m_proxyConfig.SetMainServerProxy(main.enabled, main.secure, main.host, main.port, main.compression);
    m_proxyConfig.SetUserProcessProxy(user.enabled, user.secure, user.host, user.port, user.compression);
    m_proxyConfig.SetAppServerProxy(app.enabled, app.secure, app.host, app.port, app.compression);

    if (!answer.Text("NW-H", m_notewireHost))
        return log.Error("Request: Failed to read '%s'.", "NW-H");
    if (!answer.Number("NW-P", port))
        return log.Error("Request: Failed to read '%s'.", "NW-P");
    m_notewirePort = static_cast<int>(port);
    int32_t crypt = 0;
    if (!answer.Number("NW-C", crypt))
        return log.Error("Request: Failed to read '%s'.", "NW-C");
    // Only 1 switches this on, while the proxy flags above take any non-zero value: a 2 is off
    // here and on there.
    m_notewireCrypt = crypt == 1;
    if (!answer.Text("NW-D", m_notewireDomain))
        return log.Error("Request: Failed to read '%s'.", "NW-D");

    // The presence of "CRC" alone announces a map; its value is not read. The map is stored before
    // the parameters are touched, so a bad map sends the search to the next server with nothing
    // half applied.
    if (answer.Has("CRC") && !StoreMap(raw, rawSize))
        return false;

    InitParams& parameters = InitParams::Instance();
    if (!parameters.serverSettingsFixed) {
        parameters.mainServerHosts = m_mainServerHosts;
        parameters.mainServerPort = m_mainServerPort;
        parameters.appServerHosts = m_appServerHosts;
        parameters.appServerPort = m_appServerPort;
        parameters.proxyConfig = m_proxyConfig;
        parameters.notewireConfig.SetSettings(m_notewireHost, m_notewirePort, m_notewireCrypt, m_notewireDomain);
    }
    Post(messages::kFilemapClientSuccess, { "TRUE" });
    log.Info("Requesting filemap done");
    return true;
}

// Expands in two passes, the first without a target just to learn the size, so the buffer can be
// checked against the limit and allocated exactly.
bool FilemapClient::StoreMap(uint8_t const* raw, uint32_t rawSize)
{
    if (!raw || rawSize == 0)
        return log.Error("Request: No raw data.");
    LZSS expander;
    uint32_t size = 0;
    bool const counted = expander.ExpandBuffer(raw, rawSize, nullptr, size, true);
    if (size == 0)
        return log.Error("Request: Expanded size is NULL.");
    if (!counted)
        return log.Error("Request: Failed to expand buffer.");
    // Must come before the allocation, since the size is dictated by the answer. With the default
    // limit 16777216 bytes still pass and one more is refused.
    if (size > m_maxMapSize)
        return log.Error("Request: Expanded size of %u bytes is over the limit of %u bytes.", size, m_maxMapSize);
    std::string bytes(size, '\0');
    // Goes in as the room available and is compared afterwards: a second pass that yields any
    // other count than the first is a failure.
    uint32_t length = size;
    if (!expander.ExpandBuffer(raw, rawSize, reinterpret_cast<uint8_t*>(bytes.data()), length, true) || length != size)
        return log.Error("Request: Failed to expand buffer.");
    // The file is written before m_mapCrc changes, so after a failed write the next request still
    // reports the checksum held before.
    if (!WriteUserFile(kMapFile, bytes, false))
        return log.Error("Request: Failure writing %u bytes to '%s'.", size, kMapFile);
    // Taken over the expanded bytes, the same content Init checksums in the file, so later
    // requests report the new map without reading it back.
    xCalcCRC(reinterpret_cast<unsigned char const*>(bytes.data()), size, m_mapCrc, 1);
    return true;
}

} // namespace common
