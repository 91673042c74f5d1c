/*
 * Keeps the player's messages: it fetches the messenger account from the application server, logs
 * in through the library on a worker thread, and stores, sorts, trims and announces what arrives.
 * Connect sets the folder, loads the stored files and asks for the account; the timer handler then
 * stores the account and calls ConnectToServer, which starts the thread. Library callbacks only
 * post to the bus, and bus handlers take the news up from there. m_messages owns the listed
 * messages, m_shown the last one that was only displayed, and m_loginMutex guards the login data
 * shared with the thread.
 */
#include "common/business/notewire/notewirebusiness.h"

#include "common/business/appserverservices.h"
#include "common/business/notewire/notewirefile.h"
#include "common/business/notewire/notewiremessages.h"
#include "common/business/tournament/tournamentviewmessages.h"
#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/connection/initparams.h"
#include "common/player/player.h"
#include "groundwork/core/tick.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "platform/file/atomicreplace.h"
#include "platform/file/filesystem.h"
#include "platform/system/clock.h"
#include "platform/system/thread.h"
#include "wirelink/appserver/appserverrequest.h"
#include "xml/paramio/paramio.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

namespace common {

namespace {

    ox::log::Log const log("common.notewire");

    // Milliseconds between two looks at a pending answer, and between two library ticks.
    constexpr uint32_t kPollInterval = 100;
    // Milliseconds the login thread rests after a failed try.
    constexpr uint32_t kRetryPause = 10000;
    // -2 is Win32's THREAD_PRIORITY_LOWEST.
    constexpr int kLowestPriority = -2;

    std::string Field(char const* service, char const* field) { return std::string(service) + ":" + field; }

    void Post(msgcoord::Message const& message) { msgcoord::Coordinator::Instance().SendAsync(message); }

    int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

    // A missing application server counts as a failed request, so the callers' back-off covers
    // that case too.
    AppServerRequest::E_ASK_RESULT Poll(char const* service, ParamIO& answer)
    {
        AppServerRequest* const appServer = Connection::Instance().GetAppServerRequest();
        return appServer ? appServer->AskTicker(service, &answer, false) : AppServerRequest::ASK_RESULT_FAILED;
    }

    bool Ask(ParamIO const& request)
    {
        AppServerRequest* const appServer = Connection::Instance().GetAppServerRequest();
        return appServer && appServer->Ask(request, nullptr, false);
    }

    // Text without a leading number gives 0 and so sorts behind all positive timestamps.
    int TimestampOf(Notewire const& message) { return std::atoi(message.timestamp.c_str()); }

    // A stored message file: its name and the folder it was listed in.
    struct StoredFile {
        std::string name;
        size_t folder { 0 };
    };

    // Adds the folder's files named "<plain id>.dat", in name order.
    void CollectMessageFiles(std::string const& folder, size_t index, std::vector<StoredFile>& files)
    {
        std::vector<platform::DirectoryEntry> entries;
        if (!platform::ListFolder(folder, "*.dat", entries))
            return;
        for (auto& entry : entries) {
            // Four characters or fewer leave no id before ".dat"; "12.dat" has six and yields
            // "12".
            if (entry.isFolder || entry.name.size() <= 4)
                continue;
            if (notewirefile::IsPlainId(entry.name.substr(0, entry.name.size() - 4)))
                files.push_back({ std::move(entry.name), index });
        }
    }

    // The files of two folders listed one after the other, in name order with
    // one file per name: a later folder's file replaces an earlier one's, as
    // the file layer prefers a relocated file.
    void MergeMessageFiles(std::vector<StoredFile>& files, size_t firstOfSecond)
    {
        auto const byName = [](StoredFile const& a, StoredFile const& b) { return a.name < b.name; };
        // inplace_merge needs both halves sorted by name already. Names compare as text, "10.dat"
        // before "9.dat"; the order by age comes later from SortMessages.
        auto const middle = files.begin() + static_cast<std::ptrdiff_t>(firstOfSecond);
        // Stable: of two equal names, the first folder's comes first.
        std::inplace_merge(files.begin(), middle, files.end(), byName);
        auto const sameName = [](StoredFile const& a, StoredFile const& b) { return a.name == b.name; };
        // Keeps the last of each run of equal names: 1 and 2 from the first folder with 2 and 3
        // from the second merge to 1, 2, 2, 3, and the first 2 is passed over.
        auto kept = files.begin();
        for (auto file = files.begin(); file != files.end(); ++file) {
            auto const next = std::next(file);
            if (next != files.end() && sameName(*file, *next))
                continue;
            if (kept != file)
                *kept = std::move(*file);
            ++kept;
        }
        files.erase(kept, files.end());
    }

} // namespace

NotewireBusiness& NotewireBusiness::Instance()
{
    static NotewireBusiness instance;
    return instance;
}

// Both clock values start from the local time, so GetServerTime works before the first server time
// arrives. The two "NotewireBusiness.*" names are this object's own posts from the library
// callbacks.
NotewireBusiness::NotewireBusiness()
    : Task("NotewireBusiness")
    , m_serverTime(static_cast<uint32_t>(Now()))
    , m_localTimeAtServerTime(Now())
{
    m_accountTimer.SetNotify(
        this, &NotewireBusiness::HandleGetAccountDetailsMessage, "NotewireBusiness::HandleGetAccountDetailsMessage");
    m_statusTimer.SetNotify(
        this, &NotewireBusiness::HandleSetMessageStatusMessage, "NotewireBusiness::HandleSetMessageStatusMessage");
    m_tickTimer.SetNotify(this, &NotewireBusiness::TickDLL, "NotewireBusiness::TickDLL");
    m_subscriptions = std::make_unique<msgcoord::SubscriptionHookup<NotewireBusiness>>(this);
    m_subscriptions->Subscribe<&NotewireBusiness::ParseNewMessage>("NotewireBusiness.NewMessage");
    m_subscriptions->Subscribe<&NotewireBusiness::OnDisconnect>("NotewireBusiness.Disconnected");
    m_subscriptions->Subscribe<&NotewireBusiness::OnServerClockServerTime>(messages::kServerClockServerTime);
    m_subscriptions->Subscribe<&NotewireBusiness::OnMarkMessageAsRead>(messages::kNotewireMessageRead);
    m_subscriptions->Subscribe<&NotewireBusiness::OnRequestMessage>(messages::kNotewireRequestMessage);
    m_subscriptions->Subscribe<&NotewireBusiness::OnRequestMessageList>(messages::kNotewireRequestMessageList);
    m_subscriptions->Subscribe<&NotewireBusiness::OnNotewireConnect>(messages::kNotewireConnect);
}

NotewireBusiness::~NotewireBusiness()
{
    // The thread uses the library and this object's fields: end it first.
    Stop();
    // Handlers and timers go before the library, since a late TickDLL would use it.
    m_subscriptions.reset();
    m_accountTimer.Stop();
    m_statusTimer.Stop();
    m_tickTimer.Stop();
    m_library.Release();
    if (!m_folder.empty())
        xFileDelete((m_folder + "message.html").c_str());
}

bool NotewireBusiness::Init()
{
    {
        std::lock_guard const lock(m_loginMutex);
        // Without name and password ThreadCallback ends its round before any login, so the old
        // account is not used again.
        m_accountName.clear();
        m_accountPassword.clear();
        m_server.clear();
        m_port = 0;
    }
    // Without the library there is nothing to tick, and ConnectToServer starts no thread.
    if (m_library.Create()) {
        m_library.Get()->SetValue(20);
        m_tickTimer.Start(kPollInterval, -1);
    }
    m_attempts = 0;
    m_attemptLimit = ConfigMainXrs::Instance().GetNotewireReconnectAttempts();
    return true;
}

bool NotewireBusiness::Connect(std::string server, int port, bool crypt, std::string domain)
{
    {
        std::lock_guard const lock(m_loginMutex);
        m_server = std::move(server);
        m_port = port;
        m_crypt = crypt;
    }
    // Must be set before LoadStoredMessages, which refuses an empty folder. Player 42 gets
    // "messages/42/", relative to the current folder.
    m_folder = "messages/" + std::to_string(Player::Instance().GetId()) + "/";
    LoadStoredMessages();
    if (INotewireDLL* const library = m_library.Get())
        library->SetDomain(domain.c_str());
    // The result tells whether the account request went out, not whether a login succeeded; that
    // follows later through the timer and the thread.
    return GetAccountDetails();
}

// Used for the first request and for each retry. When the request cannot go out, the pending flag,
// back-off and timer stay as they are, so a waiting retry remains one. Cancel keeps the delay
// reached so far.
bool NotewireBusiness::GetAccountDetails()
{
    char const* const service = appserver::kMessengerGetNotewireAccount;
    ParamIO request;
    request.write(Field(service, "DBConnection").c_str(), ConfigMainXrs::Instance().GetNotewireDBConnection());
    request.write(Field(service, "custid").c_str(), std::to_string(Player::Instance().GetId()));
    if (!Ask(request))
        return log.Error("GetAccountDetails: Failed to request data from application server.");
    m_accountPending = false;
    m_accountBackOff.Cancel();
    m_accountTimer.Start(kPollInterval, -1);
    return true;
}

// Timer step with two states: polling a request that is out, or, while m_accountPending is set,
// waiting for the back-off. The timer runs on through both. Two failures in a row wait 5 s, then
// 10 s, before the next request.
void NotewireBusiness::HandleGetAccountDetailsMessage()
{
    if (m_accountPending) {
        if (m_accountBackOff.Due() && !GetAccountDetails())
            m_accountBackOff.Failed();
        return;
    }
    char const* const service = appserver::kMessengerGetNotewireAccount;
    ParamIO answer;
    switch (Poll(service, answer)) {
    case AppServerRequest::ASK_RESULT_WORKING:
        return;
    case AppServerRequest::ASK_RESULT_FAILED:
        log.Error("HandleGetAccountDetailsMessage: AskTicker returned error.");
        m_accountPending = true;
        m_accountBackOff.Failed();
        RequestFailed(service);
        return;
    case AppServerRequest::ASK_RESULT_ANSWER:
        break;
    }
    // Any answer ends the polling; one that is malformed or lacks a name or password is logged and
    // not asked for again.
    m_accountTimer.Stop();
    m_accountBackOff.Succeeded();
    std::string name;
    std::string password;
    if (!answer.read(Field(service, "username").c_str(), name) || !answer.read(Field(service, "password").c_str(), password)) {
        log.Error("OnRequestAccountDetailsResponse: Incoming response had incorrect format.");
        return;
    }
    if (name.empty() || password.empty()) {
        log.Error("OnRequestAccountDetailsResponse: User account could not be registered");
        return;
    }
    {
        std::lock_guard const lock(m_loginMutex);
        m_accountName = name;
        m_accountPassword = password;
    }
    ConnectToServer();
}

// Starts the login thread unless one runs or the connection stands. Returns true in every case, so
// the result tells nothing about the connection.
bool NotewireBusiness::ConnectToServer()
{
    INotewireDLL* const library = m_library.Get();
    if (Running() || (library && library->IsConnected()))
        return true;
    if (!library)
        return true;
    log.Info("Player Message: Trying to connect.");
    // A thread that ended on its own is collected before the next one starts.
    CThread::Stop();
    if (Start() && GetWin32Handle())
        (void)platform::SetThreadPriority(*GetWin32Handle(), kLowestPriority);
    return true;
}

// One login try. The result asks for another round: true while no connection stands, false to end
// the thread. A limit of -1 means no limit; with 3, three rounds try and the fourth ends here.
bool NotewireBusiness::ThreadCallback()
{
    if (m_attemptLimit != -1) {
        if (m_attempts >= m_attemptLimit)
            return false;
        ++m_attempts;
    }
    // A copy: the main thread may take a new account or server while this
    // thread still retries.
    std::string name;
    std::string password;
    std::string server;
    int port = 0;
    bool crypt = true;
    {
        std::lock_guard const lock(m_loginMutex);
        name = m_accountName;
        password = m_accountPassword;
        server = m_server;
        port = m_port;
        crypt = m_crypt;
    }
    if (name.empty() || password.empty())
        return false;
    // Not null here: ConnectToServer starts the thread only with a library, and the destructor
    // ends the thread before releasing it.
    INotewireDLL* const library = m_library.Get();
    library->Configure(server.c_str(), port, "casino", crypt);
    library->SetListener(this);
    // "anna@host" logs in as "anna"; without an "@", find gives npos and the whole name is used.
    std::string const user = name.substr(0, name.find('@'));
    if (library->Login(user.c_str(), password.c_str())) {
        log.Info("Player Message: Connection established.");
    } else {
        char const* const reason = library->GetLastError();
        log.Error("ThreadCallback: %s", reason ? reason : "");
        log.Info("Player Message: Failed to connect.");
        Pause(kRetryPause);
    }
    return !library->IsConnected();
}

// Sleeps in steps of 1 ms so that stopping the thread cuts the wait short instead of leaving it to
// run for the full 10 s.
void NotewireBusiness::Pause(uint32_t ms)
{
    ::Tick const start(true);
    while (Running() && ::Tick(true) - start < ms)
        platform::SleepMilliseconds(1);
}

void NotewireBusiness::TickDLL()
{
    if (INotewireDLL* const library = m_library.Get())
        library->Tick();
}

// The text is handed on through the bus, so parsing and list changes happen in ParseNewMessage
// rather than in the library's callback.
void NotewireBusiness::NW_MessageReceived(std::string const& message)
{
    msgcoord::Message received("NotewireBusiness.NewMessage");
    received.AddArgument(message);
    Post(received);
}

void NotewireBusiness::NW_Disconnected(int const& code, std::string const& reason)
{
    log.Error("Jabber Disconnect. Reason: %s (%d)", reason.c_str(), code);
    Post(msgcoord::Message("NotewireBusiness.Disconnected"));
}

void NotewireBusiness::OnDisconnect(std::list<std::string> const&)
{
    log.Info("Player Message: Disconnected.");
    ConnectToServer();
}

void NotewireBusiness::OnServerClockServerTime(std::list<std::string> const& arguments)
{
    uint32_t time = 0;
    if (!msgcoord::Message::GetArgument(time, arguments, 0))
        return;
    // The two values belong together: GetServerTime adds to the first the local time passed since
    // the second.
    m_serverTime = time;
    m_localTimeAtServerTime = Now();
}

void NotewireBusiness::OnNotewireConnect(std::list<std::string> const&)
{
    if (!ConfigMainXrs::Instance().UseNotewire())
        return;
    NotewireConfig const& config = InitParams::Instance().notewireConfig;
    Connect(config.GetIP(), config.GetPort(), config.GetCrypt(), config.GetDomain());
}

// SaveFile and LoadStoredMessages both take the key from here, so stored files are read with the
// key they were written with as long as the setting stays the same.
std::string NotewireBusiness::FileKey() const
{
    std::string const key = ConfigMainXrs::Instance().GetNotewireFileKey();
    return key.empty() ? notewirefile::kDefaultKey : key;
}

Notewire* NotewireBusiness::SaveMessage(std::string xml, bool save)
{
    return SaveMessage(xml, save, nullptr);
}

// Files a message by priority: 0 is listed, 1 is listed and also displayed, others are displayed
// and kept only in m_shown. Returns null when the text holds no message, the message has expired,
// or trimming removed it at once. The pointer belongs to m_messages or m_shown and must not be
// kept across later changes to them. `listedIds` collects the ids met during a load.
Notewire* NotewireBusiness::SaveMessage(std::string const& xml, bool save, std::unordered_set<int>* listedIds)
{
    auto message = std::make_unique<Notewire>();
    if (!notewirefile::ParseMessageData(xml, m_folder, *message))
        return nullptr;
    if (!message->expireTime.empty()) {
        // Both times must be positive, so a conversion that gives 0 or less does not expire the
        // message. Expiry at exactly the current second counts as expired.
        int64_t const expiry = ConvertDateString(message->expireTime);
        int64_t const now = GetServerTime();
        if (expiry > 0 && now > 0 && expiry <= now)
            return nullptr;
    }
    if (message->priority != 0) {
        msgcoord::Message forced("NotewireView.ShowForcedMessage");
        forced.AddArgument(message->priority == 3 ? "1" : "0");
        forced.AddArgument(message->body);
        forced.AddArgument(message->topic);
        forced.AddArgument(message->id);
        // A message already marked read is not displayed again, for example when its stored file
        // is loaded.
        if (!message->read) {
            message->read = true;
            Post(forced);
        }
        if (message->priority != 1) {
            m_shown = std::move(message);
            return m_shown.get();
        }
    }
    // A message that arrives again replaces the one listed under its id.
    int const id = message->id;
    // During a load the set recognises a new id at once and spares the search through the list;
    // without a set the search runs each time.
    if (!listedIds || !listedIds->insert(id).second)
        m_messages.erase(std::remove_if(m_messages.begin(), m_messages.end(),
                             [id](std::unique_ptr<Notewire> const& other) { return other->id == id; }),
            m_messages.end());
    m_messages.push_back(std::move(message));
    Notewire* const listed = m_messages.back().get();
    if (save) {
        SaveFile(*listed);
        RemoveOldMessages();
        // Trimming may have deleted the new message if its timestamp is the oldest. The addresses
        // are compared without reading through `listed`, which may dangle here.
        if (GetStoredMessage(id) != listed)
            return nullptr;
    }
    return listed;
}

bool NotewireBusiness::SaveFile(Notewire const& message)
{
    std::string path;
    if (!xWritePath(message.file.c_str(), path))
        return log.Error("NotewireBusiness::SaveFile: Cannot write %s", message.file.c_str());
    std::vector<uint8_t> const bytes = notewirefile::Scramble(notewirefile::FormatMessage(message), FileKey());
    // Replacing atomically keeps the old file whole if writing is interrupted.
    if (!platform::ReplaceFileAtomically(path, bytes.data(), bytes.size()))
        return log.Error("NotewireBusiness::SaveFile: Failed to write %s", message.file.c_str());
    return true;
}

void NotewireBusiness::ParseNewMessage(std::list<std::string> const& arguments)
{
    std::string xml;
    if (!msgcoord::Message::GetArgument(xml, arguments, 0))
        return;
    Notewire* const message = SaveMessage(xml, true);
    if (!message)
        return;
    int const priority = message->priority;
    // Sorting moves the owning pointers, not the messages, so `message` stays valid.
    SortMessages();
    // The state of a free-game message is kept in its file alone, while that of others is also
    // sent to the application server. From priority 2 up the message is not listed, so no file is
    // written.
    if (message->freeGameId > 0) {
        if (priority < 2)
            SaveFile(*message);
    } else {
        SetMessageStatus(message->id, false);
    }
    PostStatusUpdate(true);
    if (priority == 0)
        Post(msgcoord::Message("NotewireView.NewMessage"));
}

void NotewireBusiness::SortMessages()
{
    // Each timestamp is read once, not at every comparison.
    std::vector<std::pair<int, std::unique_ptr<Notewire>>> keyed;
    keyed.reserve(m_messages.size());
    for (auto& message : m_messages) {
        int const key = TimestampOf(*message);
        keyed.emplace_back(key, std::move(message));
    }
    // Newest first; equal timestamps keep their order: 100, 300a, 300b become 300a, 300b, 100.
    std::stable_sort(keyed.begin(), keyed.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        m_messages[i] = std::move(keyed[i].second);
}

void NotewireBusiness::RemoveOldMessages()
{
    // A negative limit means no limit; 0 keeps nothing.
    int const limit = ConfigMainXrs::Instance().GetNotewireMaxCount();
    if (limit < 0 || m_messages.size() <= static_cast<size_t>(limit))
        return;
    // Puts the oldest at the back, where the loop takes them off together with their files.
    SortMessages();
    while (m_messages.size() > static_cast<size_t>(limit)) {
        xFileDelete(m_messages.back()->file.c_str());
        m_messages.pop_back();
    }
}

bool NotewireBusiness::LoadStoredMessages()
{
    if (m_folder.empty())
        return log.Error("NotewireBusiness::LoadStoresMessages: Message path has not yet been set.");
    m_messages.clear();
    std::string folders[2];
    std::vector<StoredFile> files;
    std::string current;
    if (platform::GetCurrentFolder(current)) {
        folders[0] = current + "/" + m_folder;
        CollectMessageFiles(folders[0], 0, files);
    }
    // Where the file layer writes the folder when it relocates written files.
    size_t const firstOfSecond = files.size();
    std::string written;
    // The name serves only to learn the folder: cutting the five characters of "0.dat" from
    // ".../42/0.dat" leaves ".../42/".
    if (xWritePath((m_folder + "0.dat").c_str(), written)) {
        folders[1] = written.substr(0, written.size() - 5);
        CollectMessageFiles(folders[1], 1, files);
    }
    // One folder alone is in name order already. If both paths lead to the same folder, the merge
    // removes the doubles.
    if (firstOfSecond != 0 && firstOfSecond != files.size())
        MergeMessageFiles(files, firstOfSecond);
    std::string const key = FileKey();
    // The listing gave each file's real path: it is read once, straight.
    std::vector<uint8_t> buffer;
    std::string path;
    std::string text;
    std::unordered_set<int> listed;
    listed.reserve(files.size());
    for (StoredFile const& file : files) {
        path.assign(folders[file.folder]).append(file.name);
        size_t size = 0;
        if (!notewirefile::ReadStoredFile(path, buffer, size)) {
            log.Error("NotewireBusiness::LoadStoredMessages: Skipped %s%s: unreadable file.", m_folder.c_str(),
                file.name.c_str());
            continue;
        }
        if (!notewirefile::Unscramble(std::span(buffer.data(), size), key, text)) {
            log.Error("NotewireBusiness::LoadStoredMessages: Skipped %s%s: damaged file.", m_folder.c_str(),
                file.name.c_str());
            continue;
        }
        // Not saved again, as the text came from the file; sorting and trimming follow once for
        // all files after the loop.
        if (!SaveMessage(text, false, &listed))
            log.Error("NotewireBusiness::LoadStoredMessages: Skipped %s%s: no message in it.", m_folder.c_str(),
                file.name.c_str());
    }
    SortMessages();
    RemoveOldMessages();
    PostStatusUpdate(false);
    return true;
}

void NotewireBusiness::PostStatusUpdate(bool arrived)
{
    int unread = 0;
    int total = 0;
    GetMessageCount(unread, total);
    msgcoord::Message update(messages::kNotewireMessageStatusUpdate);
    update.AddArgument(unread > 0 ? "1" : "0");
    update.AddArgument(arrived ? "1" : "0");
    Post(update);
}

void NotewireBusiness::OnMarkMessageAsRead(std::list<std::string> const& arguments)
{
    if (arguments.size() != 2)
        return;
    int id = 0;
    int force = 0;
    msgcoord::Message::GetArgument(id, arguments, 0);
    msgcoord::Message::GetArgument(force, arguments, 1);
    // Forced: the request goes to the server without a look at the list, which also works for a
    // message that was only displayed.
    if (force == 1) {
        SetMessageStatus(id, true);
        return;
    }
    Notewire* const message = GetStoredMessage(id);
    if (!message)
        return;
    if (message->freeGameId > 0) {
        message->read = true;
        PostStatusUpdate(false);
        SaveFile(*message);
    } else {
        // Here the flag changes only when the server's answer comes back, in
        // HandleSetMessageStatusMessage.
        SetMessageStatus(id, true);
    }
}

bool NotewireBusiness::SetMessageStatus(int id, bool read)
{
    char const* const service = appserver::kMessengerMessageStatus;
    ParamIO request;
    request.write(Field(service, "DBConnection").c_str(), ConfigMainXrs::Instance().GetNotewireDBConnection());
    request.write(Field(service, "custid").c_str(), std::to_string(Player::Instance().GetId()));
    request.write(Field(service, "messageid").c_str(), std::to_string(id));
    request.write(Field(service, "read").c_str(), std::string(read ? "1" : "0"));
    // Remembered before asking so that a retry repeats the same request; a newer call replaces the
    // pair.
    m_statusId = id;
    m_statusRead = read;
    if (!Ask(request))
        return log.Error("SetMessageStatus: Failed to request data from application server.");
    m_statusPending = false;
    m_statusBackOff.Cancel();
    m_statusTimer.Start(kPollInterval, -1);
    return true;
}

// Works like HandleGetAccountDetailsMessage, with its own timer, flag and back-off, and repeats
// the remembered request when one failed.
void NotewireBusiness::HandleSetMessageStatusMessage()
{
    if (m_statusPending) {
        if (m_statusBackOff.Due() && !SetMessageStatus(m_statusId, m_statusRead))
            m_statusBackOff.Failed();
        return;
    }
    char const* const service = appserver::kMessengerMessageStatus;
    ParamIO answer;
    switch (Poll(service, answer)) {
    case AppServerRequest::ASK_RESULT_WORKING:
        return;
    case AppServerRequest::ASK_RESULT_FAILED:
        log.Error("HandleSetMessageStatusMessage: AskTicker returned error.");
        m_statusPending = true;
        m_statusBackOff.Failed();
        RequestFailed(service);
        return;
    case AppServerRequest::ASK_RESULT_ANSWER:
        break;
    }
    m_statusTimer.Stop();
    m_statusBackOff.Succeeded();
    std::string result;
    int id = 0;
    int read = 0;
    if (!answer.read(Field(service, "result").c_str(), result) || !answer.read(Field(service, "messageid").c_str(), id)
        || !answer.read(Field(service, "read").c_str(), read)) {
        log.Error("OnSetMessageStatusResponse: Incoming response had incorrect format.");
        return;
    }
    // Id and state come from the answer, not from the remembered pair. The message may have been
    // deleted meanwhile or never listed, and then there is nothing to update.
    Notewire* const message = GetStoredMessage(id);
    if (!message)
        return;
    message->read = read == 1;
    PostStatusUpdate(false);
    SaveFile(*message);
}

void NotewireBusiness::RequestFailed(char const* service)
{
    msgcoord::Message failed(messages::kNotewireFailed);
    failed.AddArgument(service);
    Post(failed);
}

void NotewireBusiness::OnRequestMessage(std::list<std::string> const& arguments)
{
    if (arguments.size() != 1)
        return;
    int id = 0;
    msgcoord::Message::GetArgument(id, arguments, 0);
    Notewire const* const message = GetStoredMessage(id);
    if (!message)
        return;
    msgcoord::Message answer(messages::kNotewireMessage);
    answer.AddArgument(message->topic);
    answer.AddArgument(message->body);
    Post(answer);
}

void NotewireBusiness::OnRequestMessageList(std::list<std::string> const&)
{
    int unread = 0;
    int total = 0;
    GetMessageCount(unread, total);
    // Total and unread come first, then four arguments per message in list order: the second
    // message starts at argument 6, counted from 0.
    msgcoord::Message list(messages::kNotewireMessageList);
    list.AddArgument(total);
    list.AddArgument(unread);
    for (auto const& message : m_messages) {
        list.AddArgument(message->id);
        list.AddArgument(message->read ? "1" : "0");
        list.AddArgument(message->dateTime);
        list.AddArgument(message->topic);
    }
    Post(list);
}

// Searches the list alone, so a message held in m_shown is not found.
Notewire* NotewireBusiness::GetStoredMessage(int id)
{
    auto const found = std::find_if(
        m_messages.begin(), m_messages.end(), [id](std::unique_ptr<Notewire> const& message) { return message->id == id; });
    return found == m_messages.end() ? nullptr : found->get();
}

void NotewireBusiness::GetMessageCount(int& unread, int& total) const
{
    total = static_cast<int>(m_messages.size());
    unread = static_cast<int>(std::count_if(
        m_messages.begin(), m_messages.end(), [](std::unique_ptr<Notewire> const& message) { return !message->read; }));
}

void NotewireBusiness::DeleteMessage(int id)
{
    auto const found = std::find_if(
        m_messages.begin(), m_messages.end(), [id](std::unique_ptr<Notewire> const& message) { return message->id == id; });
    if (found == m_messages.end())
        return;
    (*found)->read = true;
    // The message was marked read first, so this update, sent while it is still listed, no longer
    // counts it as unread.
    PostStatusUpdate(false);
    xFileDelete((*found)->file.c_str());
    m_messages.erase(found);
}

// Adds the local time passed since the last server time: server 1000 received at local 990 gives
// 1060 at local 1050. A server time of 0 is replaced by the local clock.
int64_t NotewireBusiness::GetServerTime()
{
    if (m_serverTime == 0) {
        log.Error("NotewireBusiness::GetServerTime : time value is less or equals zero!");
        m_serverTime = static_cast<uint32_t>(Now());
        m_localTimeAtServerTime = Now();
    }
    return static_cast<int64_t>(m_serverTime) + (Now() - m_localTimeAtServerTime);
}

int64_t NotewireBusiness::ConvertDateString(std::string text) { return notewirefile::ConvertDateString(text); }

// Writes the content to one fixed file, replaced on each call and deleted by the destructor, and
// returns its file URL, or an empty text on failure.
std::string NotewireBusiness::SaveTemporaryFile(std::string content)
{
    if (m_folder.empty())
        return {};
    log.Debug("Size: %d, Content:\r\n%s", static_cast<int>(content.size()), content.c_str());
    std::string const relative = m_folder + "message.html";
    std::string path;
    if (!xWritePath(relative.c_str(), path) || !platform::ReplaceFileAtomically(path, content.data(), content.size()))
        return {};
    if (path.empty() || path[0] != '/') {
        std::string current;
        if (!platform::GetCurrentFolder(current))
            return {};
        path = current + "/" + path;
    }
    return "file://" + path;
}

} // namespace common
