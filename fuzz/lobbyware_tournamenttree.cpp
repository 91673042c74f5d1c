// Tournament service answers as trees the XML reader would never build:
// elements with both a value and children, prefixed and nameless elements,
// names that begin other names, values of any bytes. The first byte picks the
// service and the root's name; the rest is a list of steps that each add an
// element. The service holds a few tournaments first, so that details,
// results and names reach a record.
#include "common/business/tournament/tournamentbusiness.h"
#include "groundwork/core/globals.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "xml/tree/xmlnode.h"
#include "groundwork/testing/hostglobals.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

char const* const kServices[] = {
    "DEDEVOTournament.GetAvailableTournaments",
    "DEDEVOTournament.GetTournamentInfo",
    "DEDEVOTournament.GetTournamentResult",
    "DEDEVOTournament.GetPlayerNames",
    "DEDEVOTournament.GetQueuePos",
    "DEDEVOTournament.CompleteRegistration",
    "DEDEVOTournament.CompleteWithdraw",
    "DEDEVOTournament.CompleteRebuy",
    "DEDEVOTournament.Rollback",
    "DEDEVOTournament.ServerDownTimeout",
};

// Some names begin others here, as player_id does player_id0 and tournament does tournament_id, so
// a lookup that compares only the beginning of a name would meet the wrong element.
char const* const kFields[] = { "count", "tournament_id", "tournament_name", "game_short_name", "reg_start", "reg_end",
    "tournament_start", "tournament_end", "tournament_status", "visible_only_for_qualified",
    "has_qualifying_tournament", "players_PINs", "is_qualifying_for", "feature_flag", "description", "player_status",
    "player_id", "rebuycount", "chip_stack", "roundsplayed", "roundsleft", "startchips", "minrounds", "maxrounds",
    "registeredplayers", "minplayers", "maxplayers", "buyin_local", "fee_local", "buyin_euro", "fee_euro", "maxrebuy",
    "rebuy_buyin_local", "rebuy_fee_local", "rebuy_buyin_euro", "rebuy_fee_euro", "rebuy_rounds", "rebuy_chips",
    "settings", "totalprizes_euro", "totalprizes_local", "prizetype", "prizecount", "startpos", "endpos", "prize_local",
    "prize_euro", "prize_share", "cancelled_info", "player_result", "player_name", "queue_pos", "request_type",
    "result", "timeout", "serverdown", "player_id0", "tournament", "p" };

// Numbers at and beyond the 32-bit range, one too long for 64 bits, text that is only partly a
// number, and separated lists both complete and cut short.
char const* const kValues[] = { "0", "1", "2", "3", "4", "-1", "5", "10000", "10001", "2000000000", "-2147483648",
    "99999999999999999999", "12.50", "-0.5", "1e9", "ten", " 7", "+3", "7;1500;0;0;2;9;2300;10;12;1;", "7;1500;0;0",
    "11,12 13", "1,,x", "" };

// The fields of both tournaments are siblings under one root. Their ids, 1 and 2, are also in
// kValues, so generated answers can readily name a tournament that is held.
char const kSeedList[] = "<DEDEVOTournament.GetAvailableTournaments><count>2</count>"
                         "<tournament_id>1</tournament_id><game_short_name>POKER</game_short_name>"
                         "<player_status>1</player_status><player_id>900</player_id><prizecount>0</prizecount>"
                         "<tournament_id>2</tournament_id><tournament_status>3</tournament_status>"
                         "<minrounds>5</minrounds><prizecount>0</prizecount>"
                         "</DEDEVOTournament.GetAvailableTournaments>";

class Input {
public:
    Input(uint8_t const* data, size_t size)
        : m_at(data)
        , m_end(data + size)
    {
    }
    [[nodiscard]] bool Empty() const { return m_at == m_end; }
    // Past the end this gives 0 and stays put, so a step whose bytes run out is still completed,
    // for example with kFields[0] as its name.
    uint8_t Byte() { return m_at == m_end ? 0 : *m_at++; }
    std::string Text(size_t most)
    {
        size_t const size = std::min<size_t>(Byte() % (most + 1), static_cast<size_t>(m_end - m_at));
        std::string text(reinterpret_cast<char const*>(m_at), size);
        m_at += size;
        return text;
    }

private:
    uint8_t const* m_at;
    uint8_t const* m_end;
};

std::string Value(Input& input)
{
    uint8_t const pick = input.Byte();
    // Bytes below 200 fold onto the 23 table entries, so 25 gives entry 2; the other 56 take raw
    // text from the input.
    if (pick < 200)
        return kValues[pick % std::size(kValues)];
    return input.Text(24);
}

std::string Name(Input& input)
{
    uint8_t const pick = input.Byte();
    // Only bytes from 240 up spell out a name of their own, of at most 12 bytes. A length of 0
    // makes the nameless element.
    if (pick < 240)
        return kFields[pick % std::size(kFields)];
    return input.Text(12);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    Input input(data, size);
    uint8_t const first = input.Byte();
    char const* const service = kServices[first % std::size(kServices)];
    // Now and then a root that only begins the service's name, or another one.
    std::string rootName = service;
    // The remainder is smaller than the length, so the name is always cut short. Byte 241 picks
    // the second service, 34 characters long, and leaves 241 % 34 = 3 of them, "DED"; byte 240
    // leaves an empty name.
    if (first >= 240)
        rootName = rootName.substr(0, first % rootName.size());
    auto root = std::make_unique<ox::xml::XmlNode>(rootName, std::string(), false);

    // The root stays at the front for good, since the pop below needs more than one entry. These
    // pointers own nothing.
    std::vector<ox::xml::XmlNode*> open { root.get() };
    // Each pass uses up at least the step byte, so the loop ends with the input if not at 64 open
    // elements.
    while (!input.Empty() && open.size() < 64) {
        uint8_t const step = input.Byte();
        std::string const name = Name(input);
        std::string const prefix = (step & 0x10) ? "p" : "";
        // Bit 0x20 leaves the element without a value and reads no value bytes, so the next step
        // starts right after the name.
        auto node = std::make_unique<ox::xml::XmlNode>(
            name, prefix, prefix.empty() ? "" : "urn:p", (step & 0x20) ? std::string() : Value(input), false);
        ox::xml::XmlNode* const added = node.get();
        // Low bits: add to the root, to the last element, or step back out.
        ox::xml::XmlNode* const parent = (step & 3) == 1 ? open.back() : open.front();
        // A refused element is still held by the unique_ptr and is freed here, and the open list
        // stays as it was. Only after a successful add may release() give it up to the tree.
        if (!parent->AddNode(node.get()))
            continue;
        node.release();
        // An opened element was itself added to the root, so the tree has at most three levels.
        // Steps 2, 1, 3 open an element, put a child in it, then add a sibling to the root and
        // close it.
        if ((step & 3) == 2)
            open.push_back(added);
        else if ((step & 3) == 3 && open.size() > 1)
            open.pop_back();
    }

    static common::TournamentBusiness& business = common::TournamentBusiness::Instance();
    // The service object outlives each input, so the seed list is handed in again every time
    // before the generated answer.
    business.TakeAnswer(kServices[0], kSeedList);
    // The service is named in full even when the root's name was cut, so the two can disagree. The
    // tree still belongs to root here.
    business.TakeAnswerTree(service, root.get());
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
