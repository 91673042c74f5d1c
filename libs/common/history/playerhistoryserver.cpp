/*
 * Turns a player's history request into one answer packet on the request node. HandleCmd checks
 * the command and its parameters and hands over to a FetchSend method, which has the database fill
 * a record list and then builds the answer through Answer: Open, items, Send. Session data takes a
 * detour through BuildSessionBuffer and PackSessionBuffer, which make one text item of all
 * entries. Init has to come first, as the FetchSend methods fail without a database and a node.
 */
#include "common/history/playerhistoryserver.h"

#include "common/history/playerhistoryrecords.h"
#include "common/table/tablebase.h"
#include "common/table/tableprotocol.h"
#include "db/conn/dbconn.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/core/memory.h"
#include "groundwork/log/log.h"
#include "groundwork/text/uucode.h"
#include "wirelink/node/commnode.h"

#include <cstring>
#include <memory>
#include <strings.h>

namespace {

ox::log::Log const log("game.general.playerhistory");

using namespace tableprotocol;

// strnlen stops at the array's end, so a text that fills all N bytes without a NUL is still read
// within its bounds.
template<size_t N> std::string Bounded(char const (&text)[N]) { return std::string(text, strnlen(text, N)); }

// Appends the value low byte first, whatever the byte order of the machine: 258 becomes 02 01 00
// 00 and -2 becomes FE FF FF FF.
void PutNumber(std::vector<uint8_t>& buffer, int32_t value)
{
    // The shifts run on the unsigned bits, so a negative value brings no sign extension into them.
    uint32_t const bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        buffer.push_back(static_cast<uint8_t>(bits >> shift));
}

// The NUL is the only mark of where a text ends, so an empty text still takes one byte.
void PutText(std::vector<uint8_t>& buffer, std::string const& text)
{
    buffer.insert(buffer.end(), text.begin(), text.end());
    buffer.push_back(0);
}

// Owns what the database handed over until the answer is sent.
template<typename Record> struct RecordList {
    std::vector<Record*> records;
    // Frees the records on every way out of a FetchSend method, also when the database call fails
    // after it has added some.
    ~RecordList()
    {
        for (Record* record : records)
            delete record;
    }
};

// One answer: the private chunk "PlayerHistory" for the customer around the
// answer chunk. Opens on construction; Send closes and sends it. A message
// left unsent is dropped from the node's send document.
class Answer {
public:
    Answer(CCommNode& node, char const* method)
        : m_node(node)
        , m_method(method)
    {
    }
    // Covers the early returns between Open and Send: a half-built message is taken out of the
    // node's document.
    ~Answer()
    {
        if (m_started)
            m_node.sendKCBL.Free();
    }
    // A copy's destructor could free the same send document a second time.
    Answer(Answer const&) = delete;
    Answer& operator=(Answer const&) = delete;

    // Starts the message and enters the answer chunk; false after its line.
    template<typename... Values> bool Open(int32_t customer, char const* chunk, Values const&... values)
    {
        if (!m_node.SendInit())
            return Fail("SendInit() failed.");
        // Set only once SendInit has succeeded, so a failed start frees nothing, while a failure
        // in the steps below does.
        m_started = true;
        if (!CTableBase::SendEnterPrivatePlayerData(&m_node, 0, customer, kPlayerHistory)) {
            log.Error("CPlayerHistoryServer::%s: SendEnterPrivatePlayerData(%d) failed.", m_method, customer);
            return false;
        }
        // The answer chunk is nested in the private chunk entered above. Its values come as pairs
        // of a type tag and a value, closed by KEND.
        if (!m_node.sendKCBL.NewChunk(KSTRING, chunk, values..., KEND)) {
            log.Error("CPlayerHistoryServer::%s: Adding new chunk %s failed.", m_method, chunk);
            return false;
        }
        return true;
    }
    // Items belong between Open and Send, while the answer chunk is the current one.
    CKCBL& Document() { return m_node.sendKCBL; }
    bool FailItem(char const* item) const
    {
        return log.Error("CPlayerHistoryServer::%s: Failed to add item %s", m_method, item);
    }
    bool Send()
    {
        // The chunks close in the reverse order of Open: first the answer chunk, then the private
        // chunk around it.
        if (!m_node.sendKCBL.ExitChunk() || !CTableBase::SendExitPrivatePlayerData(&m_node))
            return Fail("SendExitPrivatePlayerData() failed.");
        // The message is complete here. From now on the destructor leaves the document alone, even
        // if the packet can't be sent.
        m_started = false;
        if (!m_node.SendKCBLPacket(false))
            return Fail("SendKCBLPacket() failed.");
        return true;
    }

private:
    bool Fail(char const* step) const { return log.Error("CPlayerHistoryServer::%s: %s", m_method, step); }

    CCommNode& m_node;
    char const* m_method;
    bool m_started { false };
};

} // namespace

// Only stores the pointers. A null is accepted here and reported by the FetchSend method that
// needs it.
int32_t CPlayerHistoryServer::Init(CDBConn* database, CCommNode* node)
{
    m_database = database;
    m_node = node;
    return 1;
}

int32_t CPlayerHistoryServer::DatabaseFailure(char const* withError, char const* noError) const
{
    // The error object is this method's to delete. Its message is printed with the array's size as
    // the limit, so it needs no NUL.
    std::unique_ptr<c2dbError> const error(m_database->GetLastDBError());
    if (error)
        log.Error("%s%.*s", withError, static_cast<int>(sizeof error->m_message), error->m_message);
    else
        log.Error("%s", noError);
    return 0;
}

int32_t CPlayerHistoryServer::HandleCmd(CKCBL& received, int32_t customer)
{
    received.MainChunk();
    received.FirstItem();
    if (!received.FindItem(kPlayerHistory))
        return log.Error("CPlayerHistoryServer::HandleCmd: No %s item", kPlayerHistory);
    char const* const command = received.GetString(0);
    if (!command)
        return log.Error("CPlayerHistoryServer::HandleCmd: No command");
    // Decided before a branch overwrites `customer`. Value 1 is the customer's place even when the
    // caller supplies the id, so the other parameters keep their positions from 2 on.
    bool const readCustomer = customer == -1;

    if (strcasecmp(command, kGetSessions) == 0) {
        if (readCustomer && !received.GetLong(1, &customer))
            return log.Error("CPlayerHistoryServer::HandleCmd: Failed to get GetSessions parameters(cust id).");
        int32_t a = 0;
        int32_t b = 0;
        if (!received.GetLong(2, &a) || !received.GetLong(3, &b))
            return log.Error("CPlayerHistoryServer::HandleCmd: Failed to get GetSessions parameters.");
        return FetchSendSessions(customer, a, b);
    }
    if (strcasecmp(command, kGetPlrSessionGames) == 0) {
        int32_t playerSession = 0;
        // The session number must be readable for the request to succeed, but the answer doesn't
        // depend on it.
        if ((readCustomer && !received.GetLong(1, &customer)) || !received.GetLong(2, &playerSession))
            return log.Error("CPlayerHistoryServer::HandleCmd: Failed to get GetPlrSessionGames parameters.");
        return FetchSendGames(customer);
    }
    if (strcasecmp(command, kGetPlrSessionData) == 0) {
        uint32_t playerSession = 0;
        if ((readCustomer && !received.GetLong(1, &customer)) || !received.GetULong(2, &playerSession))
            return log.Error(
                "CPlayerHistoryServer::HandleCmd: Failed to get GetPlrSessionData parameters (PlayerSessionId).");
        // A session number other than 0 settles the request, and values 3 to 5 are then not looked
        // at. With 0 they must all be readable.
        if (playerSession != 0)
            return FetchSendSessionData(customer, playerSession);
        // An event request (text, long, unsigned long): accepted, not served.
        int32_t number = 0;
        uint32_t event = 0;
        if (!received.GetString(3) || !received.GetLong(4, &number) || !received.GetULong(5, &event))
            return log.Error("CPlayerHistoryServer::HandleCmd: Failed to get GetPlrSessionData parameters(eventId).");
        return 1;
    }
    if (strcasecmp(command, kGetInstantGameReplay) == 0) {
        if (readCustomer && !received.GetLong(1, &customer))
            return log.Error(
                "CPlayerHistoryServer::HandleCmd: Failed to get GetInstantGameReplay parameters(cust id).");
        // As for an event request, only the parameter is checked and no packet goes out.
        return 1;
    }
    return 1;
}

int32_t CPlayerHistoryServer::FetchSendSessions(int32_t customer, int32_t a, int32_t b)
{
    if (!m_database || !m_node)
        return log.Error("CPlayerHistoryServer::FetchSendSessions: No db object!");
    RecordList<c2dbPlayerHistorySession> sessions;
    int32_t result = 0;
    // A negative `result` counts as a failure even when the call itself returned true. Other
    // results travel to the client in the chunk.
    if (!m_database->PlayerHistoryGetPlayerSessions(customer, a, b, sessions.records, result) || result < 0)
        return DatabaseFailure("CPlayerHistoryServer::FetchSendSessions: Db error:",
            "CPlayerHistoryServer::FetchSendSessions: Db call returned false");

    Answer answer(*m_node, "SendSessionList");
    if (!answer.Open(customer, kPhSessionList, KULONG, static_cast<uint32_t>(sessions.records.size()), KLONG, result))
        return 0;
    for (size_t index = 0; index < sessions.records.size(); ++index) {
        c2dbPlayerHistorySession const& s = *sessions.records[index];
        // The items are numbered from 0, so three sessions give Item0, Item1 and Item2, matching
        // the count in the chunk.
        std::string const name = "Item" + std::to_string(index);
        // The values go out by position, and that order differs from the record's: numbers 2, 1,
        // 8, 3, 4, 5, 6, then text 1, number 7 and texts 2 to 6. A new order here would change the
        // meaning of values for the reader without any error.
        if (!answer.Document().NewItem(name.c_str(), KLONG, s.m_number2, KLONG, s.m_number1, KLONG, s.m_number8, KLONG,
                s.m_number3, KLONG, s.m_number4, KLONG, s.m_number5, KLONG, s.m_number6, KSTRING, Bounded(s.m_text1),
                KLONG, s.m_number7, KSTRING, Bounded(s.m_text2), KSTRING, Bounded(s.m_text3), KSTRING,
                Bounded(s.m_text4), KSTRING, Bounded(s.m_text5), KSTRING, Bounded(s.m_text6), KEND))
            return answer.FailItem(name.c_str());
    }
    return answer.Send() ? 1 : 0;
}

int32_t CPlayerHistoryServer::FetchSendGames(int32_t customer)
{
    if (!m_database || !m_node)
        return log.Error("CPlayerHistoryServer::FetchSendGames: No db object!");
    // The database offers no list of a session's games: the list is empty.
    Answer answer(*m_node, "SendGamesList");
    // The chunk holds just the count 0, without the result value that the session list carries.
    if (!answer.Open(customer, kPhGamesList, KULONG, 0u))
        return 0;
    return answer.Send() ? 1 : 0;
}

std::vector<uint8_t> CPlayerHistoryServer::BuildSessionBuffer(std::vector<TPlayerHistoryEntry*> const& entries)
{
    std::vector<uint8_t> buffer;
    if (entries.empty())
        return buffer;
    // Only the last entry's header text is used. back() needs at least one entry, which the return
    // above ensures.
    PutText(buffer, Bounded(entries.back()->m_headerText));
    for (TPlayerHistoryEntry const* entry : entries) {
        for (int number = 0; number < 7; ++number)
            PutNumber(buffer, entry->m_numbers[number]);
        // Index 8 goes before index 7. Both are plain 32-bit numbers, so a reader couldn't notice
        // if they were swapped.
        PutNumber(buffer, entry->m_numbers[8]);
        PutNumber(buffer, entry->m_numbers[7]);
        PutText(buffer, Bounded(entry->m_text));
        // A missing detail text is written as an empty one, so each entry keeps its nine numbers
        // and two texts. With the text "AB" and no detail an entry takes 36 + 3 + 1 = 40 bytes.
        PutText(buffer, entry->m_detailText ? entry->m_detailText : "");
    }
    return buffer;
}

bool CPlayerHistoryServer::PackSessionBuffer(std::vector<uint8_t> const& buffer, std::string& text)
{
    // The upper limit keeps the sizes in 32 bits: UU-encoding needs 62 characters for 45 bytes, so
    // even half of UINT32_MAX grows to less than UINT32_MAX.
    if (buffer.empty() || buffer.size() > UINT32_MAX / 2)
        return false;
    // Goes in as the size of the buffer and serves below as the size of the packed data.
    uint32_t length = static_cast<uint32_t>(buffer.size());
    LZSS packer;
    // The packed block is released with xFreeMem, not with delete.
    std::unique_ptr<uint8_t, void (*)(void*)> const packed(packer.CompressBuffer(buffer.data(), length), xFreeMem);
    if (!packed)
        return log.Error("CPlayerHistoryServer::SendResult: Out of memory allocating pBuffer!");
    // 45 bytes a line: a length character, 60 characters and a line feed.
    text.assign((length / 45 + 1) * 62 + 1, '\0');
    uint32_t const written = UUEncode(reinterpret_cast<char const*>(packed.get()), text.data(), length);
    // The text was sized for the worst case and is cut to what was written. For 100 packed bytes
    // the room is (100 / 45 + 1) * 62 + 1 = 187 characters.
    text.resize(written);
    return true;
}

int32_t CPlayerHistoryServer::FetchSendSessionData(int32_t customer, uint32_t playerSession)
{
    if (!m_database || !m_node)
        return log.Error("CPlayerHistoryServer::FetchSendSessionData: No db object!");
    RecordList<TPlayerHistoryEntry> entries;
    int32_t result = 0;
    if (!m_database->PlayerHistoryGetPlayerSessionData(playerSession, entries.records, result) || result < 0)
        return DatabaseFailure("CPlayerHistoryServer::Fetch: Db error:",
            "CPlayerHistoryServer::FetchSendSessionData: Db call returned false");

    Answer answer(*m_node, "SendSessionData");
    // No entries is a valid answer, sent with length 0, result 0 and no data item. It can't take
    // the path below, since PackSessionBuffer refuses an empty buffer.
    if (entries.records.empty()) {
        if (!answer.Open(customer, kPhSessionData, KULONG, 0u, KLONG, 0))
            return 0;
        return answer.Send() ? 1 : 0;
    }
    std::string text;
    // Packed before Open, so a failure here leaves no started message behind.
    if (!PackSessionBuffer(BuildSessionBuffer(entries.records), text))
        return 0;
    // The announced length includes the closing NUL: a text of 186 characters is announced as 187.
    if (!answer.Open(customer, kPhSessionData, KULONG, static_cast<uint32_t>(text.size() + 1), KLONG, result))
        return 0;
    if (!answer.Document().NewItem(kData, KSTRING, text, KEND))
        return answer.FailItem(kData);
    return answer.Send() ? 1 : 0;
}
