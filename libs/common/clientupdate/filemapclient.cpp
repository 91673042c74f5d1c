/*
 * Asks a list of servers, one after the other, where the application and main servers are and
 * whether the local server list is up to date. Init must run first: it computes the checksum of
 * the local list and reads the product id and the servers for that product. Request then walks
 * those servers; AskServer sends the question and polls for the reply, and TakeAnswer checks the
 * reply, writes a new list if one came, and stores the connection data. Each step reports success,
 * stop or next server, which decides whether the walk goes on.
 */
#include "common/clientupdate/filemapclient.h"

#include "common/clientupdate/expandattachment.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/serverlistcheck.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/core/globals.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/keyboard.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/process/quitrequest.h"
#include "groundwork/resource/resdata.h"
#include "platform/file/atomicreplace.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/socket/socketticker.h"
#include "xml/paramio/paramio.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

ox::log::Log const log("common.filemapclient");

constexpr char kFilemapXrs[] = ".\\xrs\\filemap.xrs";
constexpr char kIdXrs[] = "id.xrs";

// Request and reply fields share this form, the service name, a colon and the field name.
std::string Field(char const* name) { return std::string(CFilemapClient::kService) + ":" + name; }

template<typename T> bool ReadField(ParamIO& answer, char const* name, T& value)
{
    return answer.read(Field(name).c_str(), value);
}

// The text of value n of the current item, at most `limit` characters.
bool TextValue(CKCBL const& document, int32_t n, size_t limit, std::string& value)
{
    char const* text = document.GetString(n);
    if (!text || std::strlen(text) > limit)
        return false;
    value = text;
    return true;
}

// `glb` or its keyboard may be null, and the key then counts as not pressed.
bool F11Held() { return glb && glb->keyboard && glb->keyboard->IsSpecialKeyPressed(XKEY_F11); }

// With the values 1, 0, "gate", 8080 and 1, the name "UpProxy" gives "UpProxy=1,0,gate,8080,1;".
// The closing semicolon lets entries be joined without anything between them.
std::string ProxyEntry(char const* name, int on, int ssl, std::string const& host, uint32_t port, int compress)
{
    char buffer[1028];
    std::snprintf(buffer, sizeof(buffer), "%s=%d,%d,%s,%u,%d;", name, on, ssl, host.c_str(), port, compress);
    return buffer;
}

} // namespace

CFilemapClient::~CFilemapClient()
{
    if (!Exit())
        log.Error("CFilemapClient::~CFilemapClient(): Exit call failed.");
}

int32_t CFilemapClient::Exit()
{
    // The list holds untyped pointers, so the type has to be named for the entries to be destroyed
    // properly.
    m_servers.KillAllData<CFilemapServerConnectInfo>();
    m_communicationError.clear();
    return 1;
}

int32_t CFilemapClient::Init()
{
    // Starting from an empty list makes a second Init replace the servers instead of adding them
    // again.
    if (!Exit())
        return log.Error("CFilemapClient::Init: Exit call failed.");
    // Stays 0 when there is no list or the list fails its check, and is sent to the server in that
    // form.
    m_crc = 0;
    if (xFileExists(kServerMapName)) {
        // A local list that is not the operator's counts as no list, so the
        // server sends a good one.
        CServerListCheck check;
        CKCBL document;
        CFVModuleHandler list;
        if (check.CheckFile(kServerMapName, document, list)) {
            if (!xCalcFileCrc(kServerMapName, m_crc, XCRC32_POLYNOMIAL))
                return log.Error("CFilemapClient::Init: Failed to calculate checksum of '%s'.", kServerMapName);
        }
    }
    if (!xFileExists(kFilemapXrs))
        return log.Error("CFilemapClient::Init: File '%s' does not exist.", kFilemapXrs);
    CResData filemap;
    if (!filemap.Load(kFilemapXrs))
        return log.Error("CFilemapClient::Init: Failed to load '%s'.", kFilemapXrs);
    if (!xFileExists(kIdXrs))
        return log.Error("CFilemapClient::Init: File '%s' does not exist.", kIdXrs);
    CResData id;
    if (!id.Load(kIdXrs))
        return log.Error("CFilemapClient::Init: Failed to load '%s'.", kIdXrs);
    id.MainChunk();
    id.RestartMode(1);
    // The id picks the rows in ReadServers, so it has to be known before they are read. One longer
    // than 50 characters is refused, not cut.
    if (!id.FindItem("PRODUCT_ID") || !TextValue(id, 0, 50, m_productId))
        return log.Error("CFilemapClient::Init: Failed to get product id from %s.", kIdXrs);

    if (!filemap.EnterChunk("ErrorMessages", false))
        return log.Error("CCFilemapClient::Init: Couldn't enter chunk '%s'.", "ErrorMessages");
    // The text is tested for null here because a std::string must not be assigned a null pointer
    // below.
    if (!filemap.FindItem("ErrorCommunication") || !filemap.GetString(0))
        return log.Error("CCFilemapClient::Init: Failed to get '%s'.", "ErrorCommunication");
    m_communicationError = filemap.GetString(0);
    // Leaves this chunk before ReadServers enters "Servers" on the same resource.
    if (!filemap.ExitChunk())
        return log.Error("CCFilemapClient::Init: Failed to exit chunk '%s'.", "ErrorMessages");
    return ReadServers(filemap) ? 1 : 0;
}

bool CFilemapClient::ReadServers(CResData& filemap)
{
    {
        if (!filemap.EnterChunk("Servers", false))
            return log.Error("CCFilemapClient::Init: Couldn't enter chunk '%s'.", "Servers");
        // Entries are added in file order, which is also the order in which Request tries them.
        for (int32_t more = filemap.FirstItem(); more && filemap.ItemExists(); more = filemap.NextItem(0)) {
            char const* keyword = filemap.GetKeyword();
            if (!keyword || std::strcmp(keyword, "Server") != 0)
                continue;
            std::string name;
            std::string host;
            std::string proxyHost;
            uint32_t port = 0;
            uint32_t proxyPort = 0;
            int ssl = 0;
            int useProxy = 0;
            int compress = 0;
            // A row has eight values: name, host, port, SSL, proxy on, proxy host, proxy port and
            // compression. A row with a missing or overlong value is passed over and does not make
            // Init fail.
            if (!TextValue(filemap, 0, 255, name) || !TextValue(filemap, 1, 255, host) || !filemap.GetULong(2, &port)
                || !filemap.GetBool(3, &ssl) || !filemap.GetBool(4, &useProxy) || !TextValue(filemap, 5, 255, proxyHost)
                || !filemap.GetULong(6, &proxyPort) || !filemap.GetBool(7, &compress))
                continue;
            // The comparison is exact, letter case included.
            if (name != m_productId)
                continue;
            auto* entry = new (std::nothrow) CFilemapServerConnectInfo;
            if (!entry)
                return log.Error("CCFilemapClient::Init: Out of memory");
            entry->SetGameServerName(name.c_str());
            entry->SetHost(host.c_str());
            entry->SetPort(port);
            entry->SetSSL(ssl != 0);
            // The proxy values must be present in every row but take effect only when the switch
            // is on.
            if (useProxy) {
                entry->SetProxyHost(proxyHost.c_str(), compress != 0);
                entry->SetProxyPort(proxyPort);
            }
            entry->SetPermConn(false);
            entry->SetSendHTTP(true);
            entry->SetConnectTimeout(8000);
            entry->SetSendTimeout(12000);
            entry->SetReceiveTimeout(60000);
            // From here on the list owns the entry and Exit frees it; if the list refuses it, it
            // must be freed on the spot.
            if (!m_servers.InsertLast(entry)) {
                delete entry;
                return log.Error("CCFilemapClient::Init: Failed to insert pointer into list.");
            }
        }
        if (!filemap.ExitChunk())
            return log.Error("CCFilemapClient::Init: Failed to exit chunk '%s'.", "Servers");
        // Also reached when no row matched the product. Init then succeeds, and Request has nobody
        // to ask and returns 0.
        return true;
    }
}

int32_t CFilemapClient::Request(CFilemapClientProgress* progress, int defaultValue)
{
    // Reset so that a cancel from an earlier call does not stop this one on its first pass.
    m_cancel = 0;
    for (CNode const* node = m_servers.GetHeadNode(); node; node = node->next) {
        auto const* server = static_cast<CFilemapServerConnectInfo const*>(node->item);
        if (!server) {
            log.Error("CFilemapClient::Request: Found a NULL connect info pointer.");
            continue;
        }
        switch (AskServer(*server, progress, defaultValue)) {
        case Outcome::Success:
            return 1;
        case Outcome::Stop:
            // A stop means that the user gave up or the server answered with an error of its own;
            // the remaining servers are not asked.
            return 0;
        case Outcome::NextServer:
            break;
        }
    }
    return 0;
}

CFilemapClient::Outcome CFilemapClient::AskServer(
    CFilemapServerConnectInfo const& server, CFilemapClientProgress* progress, int defaultValue)
{
    // Cleared for each server, so after a failed Request the message can only come from the last
    // one asked.
    m_errorMessage.clear();
    // A new object for each server, so nothing of a failed attempt carries over into the next.
    AppServerRequest request;
    if (!request.Init(server)) {
        log.Error("CFilemapClient::Request: Failed to init request object.");
        return Outcome::NextServer;
    }
    ParamIO tree;
    if (!tree.write(Field("Name").c_str(), std::string(server.GetGameServerName()))) {
        log.Error("CFilemapClient::Request: Failed to write '%s'.", "Name");
        return Outcome::NextServer;
    }
    if (!tree.write(Field("CRC").c_str(), std::to_string(m_crc))) {
        log.Error("CFilemapClient::Request: Failed to write '%s'.", "CRC");
        return Outcome::NextServer;
    }
    if (!request.Ask(tree, nullptr, false)) {
        log.Error("CFilemapClient::Request: Ask failed.");
        return Outcome::NextServer;
    }

    AppServerCommData answer;
    // The loop has no time limit of its own and ends with an answer, a failure or a cancel. The
    // timeouts are those ReadServers put into the server entry.
    for (;;) {
        xHandler();
        // The frame's socket wait is not registered in every host; one pass
        // over the sockets keeps the request moving either way.
        SocketTicker(0);
        AppServerRequest::E_ASK_RESULT const result = request.AskTicker(kService, &answer, false);
        // Reported before the result is looked at, so the caller also sees the state of the pass
        // that ends the wait.
        if (progress) {
            uint32_t total = 0;
            uint32_t done = 0;
            request.GetProgress(total, done);
            progress->Progress(total, done);
        }
        if (result == AppServerRequest::ASK_RESULT_ANSWER)
            break;
        if (result == AppServerRequest::ASK_RESULT_FAILED) {
            log.Error("CFilemapClient::Request: AskTicker returned error.");
            return Outcome::NextServer;
        }
        // Comes after the test for an answer, so an answer that arrives in the same pass as the
        // key press is still used.
        if (xDoUserWantToQuit() || F11Held())
            m_cancel = 1;
        // Tests the member and not just the keys, so a cancel set elsewhere during the pass ends
        // the wait as well.
        if (m_cancel)
            return Outcome::Stop;
    }

    switch (TakeAnswer(server, answer, defaultValue)) {
    case kSuccess:
        return Outcome::Success;
    case kStop:
        return Outcome::Stop;
    default:
        return Outcome::NextServer;
    }
}

int32_t CFilemapClient::TakeAnswer(
    CFilemapServerConnectInfo const& server, AppServerCommData const& answer, int defaultValue)
{
    if (!answer.HasXML() || answer.GetXMLSize() == 0) {
        log.Error("CFilemapClient::Request: No XML in response.");
        return kNextServer;
    }
    ParamIO reply;
    reply.readString(std::string(answer.GetXML(), answer.GetXMLSize()));
    std::string error;
    // Looked for first, because an error reply need not carry the other fields. The server has
    // understood and refused, so the result is stop and not next server.
    if (ReadField(reply, "Error", error)) {
        m_errorMessage = error;
        log.Error("CFilemapClient::Request: Got error '%s' when requesting game server info '%s' from host '%s, %u'.",
            error.c_str(), server.GetGameServerName(), server.GetHost(), server.GetPort());
        return kStop;
    }

    // Everything is read into locals, so a reply that turns out incomplete changes none of the
    // stored connection data.
    std::string appHost;
    std::string appProxyHost;
    std::string mainHost;
    std::string mainProxyHost;
    std::string userProxyHost;
    uint32_t appPort = 0;
    uint32_t appProxyPort = 0;
    uint32_t mainPort = 0;
    uint32_t mainProxyPort = 0;
    uint32_t userProxyPort = 0;
    int appSSL = 0;
    int appProxy = 0;
    int mainProxy = 0;
    int mainProxySSL = 0;
    int userProxy = 0;
    int userProxySSL = 0;
    struct Required {
        char const* name;
        bool read;
    };
    // The reads happen while the table is built, in the order written. All sixteen fields must be
    // there, those of a proxy that is switched off too.
    Required const required[] = {
        { "AH", ReadField(reply, "AH", appHost) },
        { "AP", ReadField(reply, "AP", appPort) },
        { "AC", ReadField(reply, "AC", appSSL) },
        { "A-", ReadField(reply, "A-", appProxy) },
        { "A-H", ReadField(reply, "A-H", appProxyHost) },
        { "A-P", ReadField(reply, "A-P", appProxyPort) },
        { "MH", ReadField(reply, "MH", mainHost) },
        { "MP", ReadField(reply, "MP", mainPort) },
        { "M-", ReadField(reply, "M-", mainProxy) },
        { "M-C", ReadField(reply, "M-C", mainProxySSL) },
        { "M-H", ReadField(reply, "M-H", mainProxyHost) },
        { "M-P", ReadField(reply, "M-P", mainProxyPort) },
        { "U-", ReadField(reply, "U-", userProxy) },
        { "U-C", ReadField(reply, "U-C", userProxySSL) },
        { "U-H", ReadField(reply, "U-H", userProxyHost) },
        { "U-P", ReadField(reply, "U-P", userProxyPort) },
    };
    // Names the first missing field in table order and gives up on this server.
    for (Required const& field : required)
        if (!field.read) {
            log.Error("CFilemapClient::Request: Failed to read '%s'.", field.name);
            return kNextServer;
        }
    // Index 0 belongs to the application server's proxy, 1 to the main server's and 2 to the
    // \"U-\" one; the entries below rely on that order. These fields are optional, and the default
    // is set after the failed read so that it has the last word.
    int compress[3] = {};
    char const* const compressNames[3] = { "A-Z", "M-Z", "U-Z" };
    for (int i = 0; i < 3; ++i)
        if (!ReadField(reply, compressNames[i], compress[i])) {
            compress[i] = defaultValue;
            log.Error("CFilemapClient::Request: Failed to read '%s', using default value '%d'.", compressNames[i],
                defaultValue);
        }

    AppServerConnectInfo connect;
    if (!connect.SetHost(appHost.c_str())) {
        log.Error("CFilemapClient::Request: Failed to assign host to application server connect info object.");
        return kNextServer;
    }
    connect.SetPort(appPort);
    connect.SetSSL(appSSL != 0);
    // The connection gets a proxy only when it is switched on, while the text below lists all
    // three and shows the switch as its first number.
    if (appProxy != 0) {
        if (!connect.SetProxyHost(appProxyHost.c_str(), compress[0] != 0)) {
            log.Error("CFilemapClient::Request: Failed to assign proxy host to application server connect info "
                      "object.");
            return kNextServer;
        }
        connect.SetProxyPort(appProxyPort);
    }
    // The application server's entry takes its SSL value from "AC", as the reply is read for no
    // separate one.
    std::string const proxyConfig
        = ProxyEntry("ServerProxy", mainProxy, mainProxySSL, mainProxyHost, mainProxyPort, compress[1])
        + ProxyEntry("UpProxy", userProxy, userProxySSL, userProxyHost, userProxyPort, compress[2])
        + ProxyEntry("ASProxy", appProxy, appSSL, appProxyHost, appProxyPort, compress[0]);

    std::string listCrc;
    // Only the presence of this field matters here: it announces a new list in the raw part, and
    // its value is not compared. Without it the local list stays untouched.
    if (ReadField(reply, "CRC", listCrc)) {
        if (!answer.HasRaw()) {
            log.Error("CFilemapClient::Request: No raw data.");
            return kNextServer;
        }
        uint8_t const* raw = nullptr;
        uint32_t rawSize = 0;
        answer.GetRaw(raw, rawSize);
        std::unique_ptr<uint8_t[]> list;
        uint32_t listSize = 0;
        // The limit keeps an expanded list within what CServerListCheck accepts as a size.
        switch (ExpandAttachment(raw, rawSize, CServerListCheck::kMaxListSize, list, listSize)) {
        case ExpandResult::Ok:
            break;
        case ExpandResult::BadSize:
            log.Error("CFilemapClient::Request: Expanded size is NULL.");
            return kNextServer;
        case ExpandResult::NoMemory:
            log.Error("CFilemapClient::Request: Out of memory.");
            return kNextServer;
        case ExpandResult::BadData:
            log.Error("CFilemapClient::Request: Failed to expand buffer.");
            return kNextServer;
        }
        CServerListCheck check;
        CKCBL document;
        CFVModuleHandler modules;
        // The same class checks the local file in Init. It runs before anything is written, so a
        // list that fails leaves the old file in place.
        if (!check.Check(list.get(), listSize, document, modules)) {
            log.Error("CFilemapClient::Request: Server list from host '%s, %u' failed the check; not written.",
                server.GetHost(), server.GetPort());
            return kNextServer;
        }
        std::string path;
        xRemoveReadOnly(kServerMapName);
        // The replacement is one step, so a failed write does not leave half a list behind.
        if (!xWritePath(kServerMapName, path) || !platform::ReplaceFileAtomically(path, list.get(), listSize)) {
            log.Error("CFilemapClient::Request: Failure writing %u bytes to '%s'.", listSize, kServerMapName);
            return kNextServer;
        }
    }
    // Stored last, when nothing can fail any more; after a failure the values of the last good
    // answer are still there. The checksum is not touched here, and Init computes it from the file
    // when it next runs.
    m_appServer = connect;
    m_mainHost = mainHost;
    m_mainPort = mainPort;
    m_proxyConfig = proxyConfig;
    return kSuccess;
}
