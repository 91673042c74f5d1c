#include "fixtures/notewirestandin.h"
#include "freegamesserver.h"
#include "lobbyware_fixture_paths.h"

#include "common/business/notewire/notewirebusiness.h"
#include "common/business/notewire/notewiredocument.h"
#include "common/business/notewire/notewirefile.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/value/base64.h"
#include "platform/file/programfolder.h"
#include "xml/paramio/paramio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using common::Notewire;
using common::NotewireBusiness;
namespace file = common::notewirefile;

// These names pick the answer in SetAnswer and count the requests through Asked; an answer also
// has to carry the name of the service it replies to.
constexpr char kAccount[] = "DEDEVOMessenger.GetNotewireAccount";
constexpr char kStatus[] = "DEDEVOMessenger.MessageStatus";

// The fields of one message as the server would send them. The defaults make an unread message of
// normal priority, without expiry and with free game id 0, so a test names only what it is about.
struct Fields {
    // The parameters are not in member order: topic and body come last here but stand before the
    // timestamp below.
    explicit Fields(int id_, char const* priority_ = "normal", char const* read_ = "no", std::string timestamp_ = "100",
        std::string expireTime_ = "", std::string freeGameId_ = "0", std::string topic_ = "Hello",
        std::string body_ = "Welcome")
        : id(id_)
        , priority(priority_)
        , read(read_)
        , topic(std::move(topic_))
        , body(std::move(body_))
        , timestamp(std::move(timestamp_))
        , expireTime(std::move(expireTime_))
        , freeGameId(std::move(freeGameId_))
    {
    }
    int id;
    // This and `read` are plain pointers and are not copied, so the text must outlive the object;
    // the tests pass literals.
    char const* priority;
    char const* read;
    std::string topic;
    std::string body;
    // The list is sorted by this, newest first; messages with the same value keep the order in
    // which they were listed.
    std::string timestamp;
    // Empty leaves the whole element out of the XML, and so it does for freeGameId, whose default
    // "0" is sent.
    std::string expireTime;
    std::string freeGameId;
};

std::string MessageXml(Fields const& f)
{
    // The body travels as Base64, so it may hold line breaks. The topic goes in as it is, so a
    // caller has to escape it: "Tom &amp; Jerry" stands for "Tom & Jerry".
    std::string encoded;
    Base64::Encode(reinterpret_cast<unsigned char const*>(f.body.data()), static_cast<unsigned int>(f.body.size()), encoded);
    std::string xml = "<message id=\"" + std::to_string(f.id) + "\"><dateTime>2026-12-15 10:00</dateTime><timestamp>"
        + f.timestamp + "</timestamp>";
    if (!f.expireTime.empty())
        xml += "<expireTime>" + f.expireTime + "</expireTime>";
    xml += "<topic>" + f.topic + "</topic><body>" + encoded + "</body><priority>" + f.priority + "</priority><read>"
        + f.read + "</read>";
    if (!f.freeGameId.empty())
        xml += "<freeGameId>" + f.freeGameId + "</freeGameId>";
    return xml + "</message>";
}

// The text between the first `open` and the next `close`; empty when absent.
std::string Between(std::string const& text, std::string const& open, std::string const& close)
{
    size_t const start = text.find(open);
    if (start == std::string::npos)
        return {};
    size_t const from = start + open.size();
    // The search begins behind `open`, so an earlier `close` cannot match: "<read>1</read>" gives
    // "1". A missing `close` gives an empty text, just like a missing `open`.
    size_t const end = text.find(close, from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

// The stand-in library as the business loads it, and its control object.
class StandInHandle {
public:
    // The loader keeps one copy of a library for each file, so opening the same path as the
    // business reaches the same control object, and what the tests set here is what the business
    // meets.
    StandInHandle()
        : m_handle(dlopen((std::string(LOBBYWARE_PROGRAM_FOLDER) + "/libnotewire.so").c_str(), RTLD_NOW))
    {
        auto const get = m_handle
            ? reinterpret_cast<NotewireStandInControlFunction>(dlsym(m_handle, "GetNotewireStandInControl"))
            : nullptr;
        m_control = get ? get() : nullptr;
    }
    ~StandInHandle()
    {
        // Gives back only this handle's reference; the library stays loaded while the business
        // holds its own.
        if (m_handle)
            dlclose(m_handle);
    }
    // A copy would close the same handle a second time.
    StandInHandle(StandInHandle const&) = delete;
    StandInHandle& operator=(StandInHandle const&) = delete;
    // Not checked for null: SetUp asserts the handle before its first use.
    NotewireStandInControl* operator->() const { return m_control; }
    explicit operator bool() const { return m_control != nullptr; }

private:
    void* m_handle;
    NotewireStandInControl* m_control { nullptr };
};

class NotewireTest : public LobbyServiceFixture {
protected:
    void SetUp() override
    {
        LobbyServiceFixture::SetUp();
        ASSERT_TRUE(m_standIn) << dlerror();
        // The library may stay loaded between tests with its counters, while the tests expect
        // logins to count from zero.
        m_standIn->Reset();
        platform::SetProgramFolderForTesting(LOBBYWARE_PROGRAM_FOLDER);
        Configure("NOTEWIRE_DBCONNECTION = notes-db\nNOTEWIRE_COUNT = 50\nNOTEWIRE_RECONNECT_ATTEMPTS = 5\n");
        // The account service answers with an account, the status service
        // echoes the message id and read flag it was sent.
        SetAnswer([](ScriptedAppServer::Request const& request) {
            if (request.service == kAccount)
                return Say(kAccount, "<username>bob@chat.example</username><password>pw</password>");
            // Echoing id and flag makes every report succeed: a request with id 2 and read 1 comes
            // back as the order to mark message 2 as read.
            return Say(kStatus,
                "<result>1</result><messageid>" + Between(request.body, "<messageid>", "</messageid>")
                    + "</messageid><read>" + Between(request.body, "<read>", "</read>") + "</read>");
        });
        Connect();
    }
    void TearDown() override
    {
        // First of all, as the business has a thread that still logs and uses the services that
        // the lines below take away.
        m_inbox.reset();
        platform::SetProgramFolderForTesting("");
        LobbyServiceFixture::TearDown();
    }
    // A business started and connected: the stored inbox loaded and the account asked for.
    void Start(bool loggedIn = true)
    {
        m_inbox = std::make_unique<NotewireBusiness>();
        ASSERT_TRUE(m_inbox->Init());
        ASSERT_TRUE(m_inbox->Connect("chat.example", 5222, true, "example.org"));
        // Tests with refused logins or only stored files pass false, since waiting for a
        // connection would fail or serve no purpose. A failed assertion leaves only this helper,
        // not the test.
        if (loggedIn) {
            ASSERT_TRUE(RunUntil([this] { return m_standIn->Connected(); }));
        }
    }
    // Delivers a message through the library and runs until it was handled.
    void Deliver(Fields const& fields)
    {
        // Cleared first, so that the wait below sees this message and not an earlier one, and so
        // that Posted afterwards holds only what this delivery caused.
        m_bus.Clear();
        m_standIn->Deliver(MessageXml(fields));
        ASSERT_TRUE(RunUntil([this] { return m_bus.Count("NotewireBusiness.NewMessage") > 0; }));
        // The new-message notice is not the end of the handling; a few more passes let the
        // display, list and status messages follow.
        Passes(5);
    }
    std::string StoredText(int id) const
    {
        std::ifstream in(Relocated("messages/-1/" + std::to_string(id) + ".dat"), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::string text;
        // A missing file and one that cannot be unscrambled both give an empty text, in which a
        // test's search finds nothing and fails.
        if (bytes.empty() || !file::Unscramble(bytes, file::kDefaultKey, text))
            return {};
        return text;
    }
    // Looks only whether the file is there; StoredText also shows that it can be read.
    bool Stored(int id) const { return std::filesystem::exists(Relocated("messages/-1/" + std::to_string(id) + ".dat")); }

    // Declared first and so destroyed last: the tests' handle on the library stays open until the
    // business and the log sink are gone.
    StandInHandle m_standIn;
    // What the tests read: it goes after m_inbox, whose thread logs until
    // the business ends in TearDown.
    ox::log::CaptureSink m_logged;
    std::unique_ptr<NotewireBusiness> m_inbox;
};

// The message reader alone: the XML reader needs the foundation's globals.
class NotewireFile : public testing::Test {
protected:
    HostGlobals m_globals;
};

} // namespace

TEST_F(NotewireTest, LogsInWithTheAccountAndReconnectsAfterADisconnect)
{
    Start();
    NotewireStandInControl::Seen seen = m_standIn->GetSeen();
    EXPECT_EQ(seen.setupValue, 20);
    EXPECT_EQ(seen.domain, "example.org");
    EXPECT_EQ(seen.host, "chat.example");
    EXPECT_EQ(seen.port, 5222);
    EXPECT_EQ(seen.resource, "casino");
    EXPECT_TRUE(seen.crypt);
    // The name up to its at-sign.
    EXPECT_EQ(seen.user, "bob");
    EXPECT_EQ(seen.password, "pw");
    EXPECT_EQ(seen.logins, 1);
    ASSERT_EQ(Asked(kAccount).size(), 1u);
    // The -1 asked for here as custid is also the name of the folder that holds the stored
    // messages.
    for (char const* field : { "<DBConnection>notes-db</DBConnection>", "<custid>-1</custid>" })
        EXPECT_NE(Asked(kAccount)[0].body.find(field), std::string::npos) << field;
    // The main thread drives the library every 100 ms.
    Passes(50);
    EXPECT_GE(m_standIn->GetSeen().ticks, 5);

    // The test does not call Connect again: the business logs in anew by itself, which raises the
    // login count to 2. The code 7 ends up in brackets behind the reason in the log.
    m_standIn->Disconnect(7, "stream closed");
    ASSERT_TRUE(RunUntil([this] { return m_standIn->Connected(); }));
    EXPECT_EQ(m_standIn->GetSeen().logins, 2);
    EXPECT_TRUE(m_logged.Contains("Jabber Disconnect. Reason: stream closed (7)"));
    EXPECT_TRUE(m_logged.Contains("Player Message: Disconnected."));
}

TEST_F(NotewireTest, RefusedLoginsAreTriedUpToTheLimitTenSecondsApart)
{
    // Here -1 refuses every attempt; the next test passes 1 to refuse only the first.
    m_standIn->RefuseLogins(-1);
    Start(false);
    ASSERT_TRUE(RunUntil([this] { return m_standIn->GetSeen().logins == 1; }));
    for (int attempt = 2; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        // Not before ten seconds have passed since the refusal. The thread
        // starts counting them when it sees the refusal, which a loaded
        // machine may delay: the next attempt has no upper bound here.
        Passes(static_cast<int>(9000 / kPass));
        EXPECT_EQ(m_standIn->GetSeen().logins, attempt - 1);
        ASSERT_TRUE(RunUntil([this, attempt] { return m_standIn->GetSeen().logins == attempt; }));
    }
    // After the fifth refusal's pause the thread ends without a sixth attempt.
    ASSERT_TRUE(RunUntil([this] { return !m_inbox->Running(); }));
    EXPECT_EQ(m_standIn->GetSeen().logins, 5);
    EXPECT_TRUE(m_logged.Contains("ThreadCallback: not authorized"));
    EXPECT_TRUE(m_logged.Contains("Player Message: Failed to connect."));
    // The budget is spent for the object's life: a disconnect starts a thread
    // that ends at once.
    m_standIn->Disconnect(1, "gone");
    // The thread has already ended before the disconnect, so waiting for Running to be false would
    // succeed at once; the log line shows that the disconnect was really handled.
    ASSERT_TRUE(RunUntil([&] { return m_logged.Contains("Player Message: Disconnected.") && !m_inbox->Running(); }));
    EXPECT_EQ(m_standIn->GetSeen().logins, 5);
}

TEST_F(NotewireTest, AnAccountOrServerTakenWhileTheThreadRetriesIsUsedAtItsNextAttempt)
{
    // One refusal puts the thread into its ten-second pause, during which the account and the
    // server are changed.
    m_standIn->RefuseLogins(1);
    Start(false);
    ASSERT_TRUE(RunUntil([this] { return m_standIn->GetSeen().logins == 1; }));
    ASSERT_TRUE(m_inbox->Running());
    // Set before the second Connect, which asks for the account again and must get the new one.
    SetAnswer([](auto const&) { return Say(kAccount, "<username>carol@chat.example</username><password>pw2</password>"); });
    ASSERT_TRUE(m_inbox->Connect("chat2.example", 5223, false, "example.org"));
    ASSERT_TRUE(RunUntil([this] { return m_standIn->Connected(); }));
    NotewireStandInControl::Seen const seen = m_standIn->GetSeen();
    // Two logins in all, the refused one and the retry: the second Connect changes what the
    // running thread uses and adds no attempt of its own.
    EXPECT_EQ(seen.logins, 2);
    EXPECT_EQ(seen.user, "carol");
    EXPECT_EQ(seen.password, "pw2");
    EXPECT_EQ(seen.host, "chat2.example");
    EXPECT_EQ(seen.port, 5223);
    EXPECT_FALSE(seen.crypt);
}

TEST_F(NotewireTest, ArrivingMessagesAreShownListedStoredOrDroppedByPriorityAndExpiry)
{
    Start();
    // Status answers that name no listed message, so that the read flags stay as they arrived.
    SetAnswer([](auto const&) { return Say(kStatus, "<result>1</result><messageid>0</messageid><read>0</read>"); });
    // The server clock: 2026-12-15 12:00 UTC.
    msgcoord::Message clock("ServerClock.ServerTime");
    // The expiry is compared with the time the server announces, not with the machine's clock, so
    // the cases give the same result on any day.
    clock.AddArgument(NotewireBusiness::ConvertDateString("2026-12-15 12:00"));
    msgcoord::Coordinator::Instance().SendAsync(clock);
    Passes(2);
    struct Case {
        char const* what;
        Fields fields;
        // The arguments are 1 for critical or 0, then body, topic and id: "0 Welcome Hello 2" is
        // message 2, not critical.
        std::vector<std::string> shown;
        // Listed and stored go together: the loop expects a file exactly when the message is in
        // the list.
        bool listed;
        // Checked only for listed messages, so false in the other rows says nothing.
        bool storedRead;
    };
    Case const cases[] = {
        { "normal: listed unread and announced", Fields { 1, "normal" }, {}, true, false },
        { "medium: shown, stored read and listed", Fields { 2, "medium" },
            { "NotewireView.ShowForcedMessage 0 Welcome Hello 2" }, true, true },
        { "high: shown once, not listed", Fields { 3, "high" }, { "NotewireView.ShowForcedMessage 0 Welcome Hello 3" },
            false, false },
        { "critical: shown as critical, not listed", Fields { 4, "critical" },
            { "NotewireView.ShowForcedMessage 1 Welcome Hello 4" }, false, false },
        { "high and already read: not shown", Fields { 5, "high", "yes" }, {}, false, false },
        { "expired at the server time: dropped",
            Fields(6, "normal", "no", "100", "2026-12-15 12:00"), {}, false, false },
        { "expiring later: kept", Fields(7, "normal", "no", "100", "2026-12-15 12:01"), {}, true,
            false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Deliver(c.fields);
        EXPECT_EQ(Posted("NotewireView.ShowForcedMessage"), c.shown);
        EXPECT_EQ(m_inbox->GetStoredMessage(c.fields.id) != nullptr, c.listed);
        EXPECT_EQ(Stored(c.fields.id), c.listed);
        if (c.listed) {
            EXPECT_EQ(m_inbox->GetStoredMessage(c.fields.id)->read, c.storedRead);
            auto const updates = Posted("Notewire.MessageStatusUpdate");
            // Searched for and not compared as a whole, because further status updates may arrive
            // within the same passes.
            EXPECT_NE(std::find(updates.begin(), updates.end(), "Notewire.MessageStatusUpdate 1 1"), updates.end());
        }
        // Message 6 has normal priority too, but it expired and is not listed, so it must not be
        // announced either.
        bool const announced = std::string(c.fields.priority) == "normal" && c.listed;
        EXPECT_EQ(Posted("NotewireView.NewMessage").size(), announced ? 1u : 0u);
    }
    // Every message that was not dropped was reported unread to the server.
    ASSERT_TRUE(RunUntil([this] { return Asked(kStatus).size() >= 6; }));
    Passes(20);
    EXPECT_EQ(Asked(kStatus).size(), 6u);
    m_bus.Clear();
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Notewire.RequestMessageList"));
    Passes(2);
    // First the number of messages and of unread ones, 3 and 2, then id, read flag, date and topic
    // of each. Messages 1 and 7 are unread, and 2 was stored as read because it had already been
    // shown.
    EXPECT_EQ(Posted("Notewire.MessageList"),
        std::vector<std::string> { "Notewire.MessageList 3 2 1 0 2026-12-15 10:00 Hello 2 1 2026-12-15 10:00 Hello "
                                   "7 0 2026-12-15 10:00 Hello" });
}

TEST_F(NotewireTest, StoredMessagesLoadBackWithEveryFieldButTheExpiry)
{
    Start();
    Fields const full(42, "medium", "no", "1765800000", "2099-01-01 00:00", "17", "Tom &amp; Jerry &lt;3", "Line one\nLine two");
    Deliver(full);
    // A copy, so the comparison below does not depend on what happens to the list afterwards.
    Notewire const original = *m_inbox->GetStoredMessage(42);
    EXPECT_EQ(original.topic, "Tom & Jerry <3");
    EXPECT_EQ(original.freeGameId, 17);

    // A second business on the same folder. Connect alone loads the stored files, so neither Init
    // nor a login is needed here.
    NotewireBusiness reloaded;
    ASSERT_TRUE(reloaded.Connect("chat.example", 5222, true, "example.org"));
    Notewire const* const loaded = reloaded.GetStoredMessage(42);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->id, original.id);
    EXPECT_EQ(loaded->priority, 1);
    EXPECT_EQ(loaded->topic, original.topic);
    EXPECT_EQ(loaded->body, "Line one\nLine two");
    EXPECT_EQ(loaded->file, "messages/-1/42.dat");
    EXPECT_EQ(loaded->dateTime, original.dateTime);
    EXPECT_EQ(loaded->timestamp, "1765800000");
    // Sent as unread, but a medium message is shown on arrival and stored as read.
    EXPECT_TRUE(loaded->read);
    EXPECT_EQ(loaded->freeGameId, 17);
    // The message came with an expiry in 2099; the stored file does not bring it back.
    EXPECT_EQ(loaded->expireTime, "");
}

TEST_F(NotewireTest, DamagedStoredFilesAreSkippedAndTheRestLoads)
{
    auto const put = [this](std::string const& name, std::vector<uint8_t> const& bytes) {
        Put(Relocated("messages/-1/" + name), std::string(bytes.begin(), bytes.end()));
    };
    // Builds a good file as the business would: read the XML, format it for storage, scramble it.
    // The damaged ones below start from such bytes.
    auto const stored = [](Fields const& fields) {
        Notewire message;
        EXPECT_TRUE(file::ParseMessageData(MessageXml(fields), "messages/-1/", message));
        return file::Scramble(file::FormatMessage(message), file::kDefaultKey);
    };
    put("1.dat", stored(Fields { 1 }));
    std::vector<uint8_t> truncated = stored(Fields { 2 });
    // Half the bytes cut the XML in the middle and lose the closing zero as well.
    truncated.resize(truncated.size() / 2);
    put("2.dat", truncated);
    std::vector<uint8_t> noZero = stored(Fields { 3 });
    // Scrambling also covers a closing zero byte. Without it the text is whole, but the file still
    // counts as damaged.
    noZero.pop_back();
    put("3.dat", noZero);
    Notewire bad;
    ASSERT_TRUE(file::ParseMessageData(MessageXml(Fields { 4 }), "messages/-1/", bad));
    std::string text = file::FormatMessage(bad);
    // The 6 is the length of "<body>", so this replaces the first character of the Base64 text
    // with one that Base64 does not know. The file unscrambles well and fails only when its body
    // is decoded.
    text.replace(text.find("<body>") + 6, 1, "*");
    put("4.dat", file::Scramble(text, file::kDefaultKey));
    put("5.dat", stored(Fields { 5 }));
    // The content is good, but the name is no plain number, so message 6 must not appear.
    put("x5.dat", stored(Fields { 6 }));
    // Planted among them: a FIFO, which no one writes and which once held
    // the load for ever, and a link to a good file elsewhere.
    ASSERT_EQ(::mkfifo(Relocated("messages/-1/6.dat").c_str(), 0600), 0);
    // A good message again, so that its absence from the list can only come from the link.
    std::vector<uint8_t> const elsewhere = stored(Fields { 7 });
    Put(At("elsewhere.dat"), std::string(elsewhere.begin(), elsewhere.end()));
    std::filesystem::create_symlink(At("elsewhere.dat"), Relocated("messages/-1/7.dat"));

    Start(false);
    std::vector<int> ids;
    for (auto const& message : m_inbox->GetMessageList())
        ids.push_back(message->id);
    // The list has an order of its own; sorting makes this a plain check of which messages loaded.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int> { 1, 5 }));
    EXPECT_TRUE(m_logged.Contains("Skipped messages/-1/2.dat"));
    EXPECT_TRUE(m_logged.Contains("Skipped messages/-1/3.dat"));
    EXPECT_TRUE(m_logged.Contains("Skipped messages/-1/6.dat: unreadable file."));
    EXPECT_TRUE(m_logged.Contains("Skipped messages/-1/7.dat: unreadable file."));
    EXPECT_TRUE(m_logged.Contains("ParseMessageData: Could not read body in message."));
    Passes(2);
    EXPECT_EQ(Posted("Notewire.MessageStatusUpdate"), std::vector<std::string> { "Notewire.MessageStatusUpdate 1 0" });
}

TEST_F(NotewireTest, AStoredIdMetAgainReplacesTheOneListedAndGoesLast)
{
    auto const put = [this](std::string const& name, Fields const& fields) {
        Notewire message;
        ASSERT_TRUE(file::ParseMessageData(MessageXml(fields), "messages/-1/", message));
        std::vector<uint8_t> const bytes = file::Scramble(file::FormatMessage(message), file::kDefaultKey);
        Put(Relocated("messages/-1/" + name), std::string(bytes.begin(), bytes.end()));
    };
    // One timestamp, so that sorting keeps the order in which they were listed.
    put("1.dat", Fields(7, "normal", "no", "100", "", "0", "first"));
    put("2.dat", Fields(8));
    put("3.dat", Fields(7, "normal", "no", "100", "", "0", "second"));
    put("4.dat", Fields(9));
    Start(false);
    std::vector<std::pair<int, std::string>> listed;
    for (auto const& message : m_inbox->GetMessageList())
        listed.emplace_back(message->id, message->topic);
    // Loading goes 7, 8, then 7 again, which removes the first one and adds "second" at the end,
    // then 9. That leaves 8, 7, 9 and not two entries for 7.
    EXPECT_EQ(listed, (std::vector<std::pair<int, std::string>> { { 8, "Hello" }, { 7, "second" }, { 9, "Hello" } }));
}

TEST_F(NotewireTest, StoredFilesOfTheInstallationAndTheRelocatedFolderLoadOnceByNameAndTheRelocatedOneWins)
{
    auto const put = [](std::string const& path, Fields const& fields) {
        Notewire message;
        ASSERT_TRUE(file::ParseMessageData(MessageXml(fields), "messages/-1/", message));
        std::vector<uint8_t> const bytes = file::Scramble(file::FormatMessage(message), file::kDefaultKey);
        Put(path, std::string(bytes.begin(), bytes.end()));
    };
    // One timestamp, so that sorting keeps the order in which they were listed.
    put(At("install/messages/-1/1.dat"), Fields(1, "normal", "no", "100", "", "0", "installed"));
    put(At("install/messages/-1/3.dat"), Fields(3, "normal", "no", "100", "", "0", "installed"));
    // With 30 here and 2 in the other folder, the result shows whether the two folders are merged
    // by name or simply read one after the other.
    put(At("install/messages/-1/30.dat"), Fields(30, "normal", "no", "100", "", "0", "installed"));
    put(Relocated("messages/-1/2.dat"), Fields(2, "normal", "no", "100", "", "0", "relocated"));
    put(Relocated("messages/-1/3.dat"), Fields(3, "normal", "no", "100", "", "0", "relocated"));
    Start(false);
    std::vector<std::pair<int, std::string>> listed;
    for (auto const& message : m_inbox->GetMessageList())
        listed.emplace_back(message->id, message->topic);
    // The file 2.dat comes between 1.dat and 3.dat although it lies in the other folder. 3.dat
    // exists in both and is loaded once, from the relocated folder, and it keeps its place before
    // 30.
    EXPECT_EQ(listed,
        (std::vector<std::pair<int, std::string>> {
            { 1, "installed" }, { 2, "relocated" }, { 3, "relocated" }, { 30, "installed" } }));
}

TEST_F(NotewireTest, TheCountLimitTrimsTheOldestOrKeepsAll)
{
    struct Case {
        char const* count; // null: the configuration lacks the key
        std::vector<int> kept;
    };
    for (Case const& c : { Case { "0", {} }, Case { "-1", { 3, 2, 1 } }, Case { "2", { 3, 2 } },
             Case { nullptr, { 3, 2, 1 } } }) {
        SCOPED_TRACE(c.count ? c.count : "absent");
        // No limit during the deliveries, so all three are stored and only the reload below can
        // trim them.
        Configure(std::string("NOTEWIRE_COUNT = -1\nNOTEWIRE_RECONNECT_ATTEMPTS = 5\n"));
        Start();
        for (int id = 1; id <= 3; ++id)
            Deliver(Fields(id, "normal", "no", std::to_string(id * 10)));
        Configure(c.count ? std::string("NOTEWIRE_COUNT = ") + c.count + "\n" : std::string());
        // The new limit takes effect when the stored messages are loaded again.
        ASSERT_TRUE(m_inbox->LoadStoredMessages());
        std::vector<int> kept;
        for (auto const& message : m_inbox->GetMessageList())
            kept.push_back(message->id);
        EXPECT_EQ(kept, c.kept);
        // A trimmed message must lose its file as well, or the next load would bring it back.
        for (int id = 1; id <= 3; ++id)
            EXPECT_EQ(Stored(id), std::find(c.kept.begin(), c.kept.end(), id) != c.kept.end()) << id;
        // The rounds share one folder: a file left here would be loaded by the next round's Start.
        for (int id = 1; id <= 3; ++id)
            m_inbox->DeleteMessage(id);
        // Start builds the new business before it lets go of the old one; without this, two would
        // be alive at once on the same messages.
        m_inbox.reset();
    }
}

TEST_F(NotewireTest, MarkingAsReadAsksTheServerButAFreeGameMessageOnlyChangesItsFile)
{
    Start();
    // The free game id 33 is what sets this message apart from the second one.
    Deliver(Fields(1, "normal", "no", "10", "", "33", "Offer", "Spins"));
    Deliver(Fields { 2, "normal" });
    // The server's answer to the second one's unread report.
    ASSERT_TRUE(RunUntil([this] { return m_bus.Has("Notewire.MessageStatusUpdate 1 0"); }));
    size_t const asked = Asked(kStatus).size();
    auto const send = [this](std::vector<std::string> const& arguments) {
        msgcoord::Message read("Notewire.MessageRead");
        for (auto const& argument : arguments)
            read.AddArgument(argument);
        // Cleared for each call, so that Posted shows the effect of this one alone.
        m_bus.Clear();
        msgcoord::Coordinator::Instance().SendAsync(read);
        Passes(30);
    };
    send({ "1" });
    EXPECT_FALSE(m_inbox->GetStoredMessage(1)->read) << "one argument does nothing";
    send({ "1", "0" });
    EXPECT_TRUE(m_inbox->GetStoredMessage(1)->read);
    EXPECT_NE(StoredText(1).find("<read>yes</read>"), std::string::npos);
    // No request was added: the free-game message is marked in memory and in its file without the
    // server.
    EXPECT_EQ(Asked(kStatus).size(), asked);
    EXPECT_EQ(Posted("Notewire.MessageStatusUpdate"), std::vector<std::string> { "Notewire.MessageStatusUpdate 1 0" });

    send({ "2", "0" });
    // The request carries read 1 and the fixture's answer echoes it, which marks message 2. That
    // takes a round trip, hence the wait.
    ASSERT_TRUE(RunUntil([this] { return m_inbox->GetStoredMessage(2)->read; }));
    EXPECT_EQ(Asked(kStatus).size(), asked + 1);
    EXPECT_NE(Asked(kStatus).back().body.find("<read>1</read>"), std::string::npos);
    EXPECT_TRUE(m_inbox->GetStoredMessage(2)->read);
    EXPECT_NE(StoredText(2).find("<read>yes</read>"), std::string::npos);
}

TEST_F(NotewireTest, AFailedAccountRequestIsAskedAgainAfterTheBackOff)
{
    // A reply marked as failed, in place of an account.
    SetAnswer([](auto const&) { return Reply { {}, true }; });
    Start(false);
    ASSERT_TRUE(RunUntil([this] { return !Posted("Notewire.Failed").empty(); }));
    size_t const asked = Asked(kAccount).size();
    // In place before the back-off ends, so the very next request succeeds.
    SetAnswer([](auto const&) { return Say(kAccount, "<username>bob</username><password>pw</password>"); });
    // After 4.5 seconds there must still be no new request and no second failure notice; the wait
    // that follows has no such bound and then finds exactly one more request.
    Passes(static_cast<int>(4500 / kPass));
    EXPECT_EQ(Asked(kAccount).size(), asked);
    EXPECT_EQ(Posted("Notewire.Failed").size(), 1u);
    ASSERT_TRUE(RunUntil([this] { return m_standIn->Connected(); }));
    EXPECT_EQ(Asked(kAccount).size(), asked + 1);
}

TEST_F(NotewireTest, WithoutTheLibraryTheInboxStaysEmptyAndNothingElseFails)
{
    // As the demo installation has it: no library and no player-message keys, so the inbox is on by default.
    platform::SetProgramFolderForTesting(At("empty"));
    Configure("");
    ox::log::CaptureSink logged;
    // Declared after the sink and so destroyed before it: whatever the business logs at its end
    // still has somewhere to go.
    NotewireBusiness inbox;
    EXPECT_TRUE(inbox.Init());
    // Connects by message, as a host can, and not by calling Connect as Start does.
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Notewire.Connect"));
    // The account is asked for even without the library; the passes that follow make sure that it
    // is asked for only once.
    ASSERT_TRUE(RunUntil([this] { return !Asked(kAccount).empty(); }));
    Passes(50);
    EXPECT_EQ(inbox.GetMessagesFolder(), "messages/-1/");
    EXPECT_EQ(Asked(kAccount).size(), 1u);
    EXPECT_TRUE(inbox.GetMessageList().empty());
    EXPECT_FALSE(inbox.Running());
    std::vector<std::string> lines;
    for (auto const& line : logged.Lines())
        if (line.find("notewire") != std::string::npos)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << "one line and nothing else";
    EXPECT_NE(lines[0].find("No messaging library in the program folder"), std::string::npos);
    EXPECT_EQ(m_standIn->GetSeen().logins, 0);
}

TEST_F(NotewireFile, IdsThatNameFilesAreDigitsOnly)
{
    // The last one is the largest 32-bit signed number; one more, among the bad ones below, no
    // longer fits an int and is refused.
    for (char const* good : { "0", "7", "2147483647" })
        EXPECT_TRUE(file::IsPlainId(good)) << good;
    for (char const* bad : { "", "-1", "+1", "1a", "../1", "2147483648", " 1", "1.5" })
        EXPECT_FALSE(file::IsPlainId(bad)) << bad;
    Notewire message;
    // The id becomes the name of the stored file, so one that holds a path must make the whole
    // message fail.
    EXPECT_FALSE(file::ParseMessageData("<message id=\"../../x\"><dateTime>d</dateTime><topic>t</topic><body>QQ==</body></message>",
        "messages/1/", message));
    // A leading zero names the same file as the plain number, which the stored form writes back (fuzz find).
    ASSERT_TRUE(file::ParseMessageData(
        "<message id=\"04\"><dateTime>d</dateTime><topic>t</topic><body>QQ==</body></message>", "messages/1/", message));
    EXPECT_EQ(message.id, 4);
    EXPECT_EQ(message.file, "messages/1/4.dat");
    // One byte over the limit after decoding; the Base64 text itself is about a third longer.
    std::string const big(file::kMostBodyBytes + 1, 'a');
    std::string encoded;
    Base64::Encode(reinterpret_cast<unsigned char const*>(big.data()), static_cast<unsigned int>(big.size()), encoded);
    EXPECT_FALSE(file::ParseMessageData(
        "<message id=\"1\"><dateTime>d</dateTime><topic>t</topic><body>" + encoded + "</body></message>", "m/", message));
    // One day and one minute after the epoch: 86400 + 60, counted in UTC. A date without a time,
    // as in the next line, gives 0.
    EXPECT_EQ(NotewireBusiness::ConvertDateString("1970-01-02 00:01"), 86460);
    EXPECT_EQ(NotewireBusiness::ConvertDateString("2026-12-15"), 0);
}

TEST_F(NotewireFile, TheMessageReaderFindsWhatParamIOFindsInTheSameText)
{
    // Each text is looked up as the inbox reads a message and then some more
    // (backwards, again, by the start of a name, with a prefix), by both.
    char const* const texts[] = {
        "<message id=\"5\"><dateTime>d</dateTime><topic>t</topic><body>QQ==</body></message>",
        "<p:message xmlns:p=\"urn:x\" id=\"5\"><p:dateTime>d</p:dateTime><topic>t</topic></p:message>",
        "<message xmlns=\"urn:x\" xmlns:a=\"urn:a\" a:id=\"6\"><a:topic>a</a:topic><topic>t</topic></message>",
        "<message a:id=\"6\" id=\"5\" xmlns:a=\"urn:a\"><p:topic xmlns:p=\"urn:p\">p</p:topic></message>",
        // A child with children keeps no text; text around children is dropped.
        "<message id=\"5\">x<topic>t<b>in</b>u</topic>y<topic>second</topic><body>z</body></message>",
        // Entities, character references, CDATA and line ends arrive in pieces.
        "<message id=\"5\"><topic>a &amp; b&#33;<![CDATA[<c>]]>\r\nd</topic><body>\r\n</body></message>",
        // Names that begin with a component, fields out of order, repeated fields.
        "<messages id=\"5\"><readonly>r</readonly><read>yes</read><topicX>1</topicX><dateTime>d</dateTime>"
        "<dateTime>e</dateTime></messages>",
        "<message id=\"5\"><freeGameId> -12x</freeGameId><freeGameId>abc</freeGameId><priority/></message>",
        "<other id=\"5\"><topic>t</topic></other>",
        "\r\n <?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><message id=\"5\"><topic>\xe9</topic></message>\n<!-- -->\n",
        // Not well-formed, or no element at all.
        "<message id=\"5\"><topic>t</message>",
        "<message id=\"5\"/>junk",
        "<?xml version=\"1.0\"?>",
        "",
    };
    char const* const fields[] = { "dateTime", "timestamp", "expireTime", "topic", "body", "priority", "read",
        "freeGameId", "topic", "dateTime", "t", "p", "a" };
    for (std::string const text : texts) {
        SCOPED_TRACE(text);
        // ParamIO sets the standard: the test asks both readers the same questions and does not
        // state the right answers itself.
        ParamIO reference;
        reference.readString(text);
        common::NotewireDocument document;
        document.Read(text);
        // A mark that shows whether a failed lookup touched its output: both readers must leave it
        // or change it alike.
        std::string expected = "-";
        std::string got = "-";
        EXPECT_EQ(document.ReadAttribute("message", "id", got), reference.ReadAttribute("message", "id", expected));
        EXPECT_EQ(got, expected);
        // All lookups go to the same two objects, in this order, so a reader that carried its
        // position from one lookup to the next would show up in the repeated names.
        for (char const* field : fields) {
            // One character each, not a literal: GCC 12 at -O3 warns falsely (-Wrestrict) on assigning a literal here.
            expected = '-';
            got = '-';
            EXPECT_EQ(document.Read("message", field, got), reference.read(("message:" + std::string(field)).c_str(), expected))
                << field;
            EXPECT_EQ(got, expected) << field;
        }
        // The same mark for numbers. Among the texts are " -12x" and "abc" as free game ids, where
        // only agreement with ParamIO is asked for.
        int expectedNumber = 7;
        int gotNumber = 7;
        EXPECT_EQ(document.Read("message", "freeGameId", gotNumber), reference.read("message:freeGameId", expectedNumber));
        EXPECT_EQ(gotNumber, expectedNumber);
    }
}

TEST_F(NotewireFile, ScramblingXorsEveryByteWithTheKeyAndItsZero)
{
    // Stored files written before stay readable: byte i is XOR-ed with key byte i modulo the key's length plus
    // one, whatever the key's length and wherever the text ends.
    for (std::string const& key :
        { std::string(file::kDefaultKey), std::string("ab"), std::string(70, 'k'), std::string(130, 'q') }) {
        // Lengths on both sides of 16 and 64, and keys longer than 64 and 128, catch mistakes
        // where work is done in blocks or the key starts over.
        for (size_t length : { 0u, 1u, 15u, 16u, 63u, 64u, 65u, 127u, 200u, 1000u }) {
            SCOPED_TRACE(std::to_string(key.size()) + "/" + std::to_string(length));
            std::string text;
            for (size_t i = 0; i < length; ++i)
                text.push_back(static_cast<char>('!' + i % 90));
            // The key's own zero takes part in the cycle: "ab" repeats every three bytes, and each
            // third byte stays as it was. The text "!\"#$" is thus met by a, b, zero, a.
            std::string const keyed = key + '\0';
            std::vector<uint8_t> expected;
            // One step past the text for its closing zero, so the result is one byte longer: an
            // empty text gives a single byte, the first of the key.
            for (size_t i = 0; i <= length; ++i)
                expected.push_back(static_cast<uint8_t>((i < length ? text[i] : '\0') ^ keyed[i % keyed.size()]));
            EXPECT_EQ(file::Scramble(text, key), expected);
            std::string back;
            // Reads the expected bytes and not Scramble's output, so an error made alike in both
            // directions cannot cancel itself out.
            ASSERT_TRUE(file::Unscramble(expected, key, back));
            EXPECT_EQ(back, text);
        }
    }
}
