#pragma once

#include "sessionfixture.h"

#include "common/business/gamelist/gamelist.h"
#include "common/business/tournament/tournamentbusiness.h"
#include "groundwork/msgcoord/messagecoordinator.h"

#include <deque>
#include <map>
#include <utility>

// The tournament service over a logged-in session (player 42, "Nick") whose
// application server answers each tournament service from a queue the test
// fills; the last answer of a service is repeated while no other waits.
namespace tournamentfixture {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string Xml(std::string const& service, Fields const& fields)
{
    std::string xml = "<" + service + ">";
    for (auto const& [name, value] : fields)
        xml += "<" + name + ">" + value + "</" + name + ">";
    return xml + "</" + service + ">";
}

// One tournament of a list answer; `changes` replace fields by name.
inline Fields ListRecord(int id, std::string const& game, int status, Fields const& changes = {})
{
    Fields record { { "tournament_id", std::to_string(id) }, { "tournament_name", "Cup " + std::to_string(id) },
        { "game_short_name", game }, { "reg_start", "100" }, { "reg_end", "200" }, { "tournament_start", "300" },
        { "tournament_end", "2000000000" }, { "tournament_status", std::to_string(status) },
        { "visible_only_for_qualified", "0" }, { "has_qualifying_tournament", "0" }, { "is_qualifying_for", "0" },
        { "feature_flag", "0" }, { "player_status", "0" }, { "player_id", "0" }, { "startchips", "1000" },
        { "minrounds", "0" }, { "maxrounds", "50" }, { "registeredplayers", "3" }, { "minplayers", "2" },
        { "maxplayers", "100" }, { "buyin_local", "10" }, { "fee_local", "1" }, { "buyin_euro", "9" },
        { "fee_euro", "0.9" }, { "maxrebuy", "2" }, { "rebuy_buyin_local", "5" }, { "rebuy_fee_local", "0.5" },
        { "rebuy_buyin_euro", "4" }, { "rebuy_fee_euro", "0.4" }, { "rebuy_rounds", "10" },
        { "rebuy_chips", "500" }, { "settings", "MinBet=1;" }, { "totalprizes_euro", "90" },
        { "totalprizes_local", "100" }, { "prizetype", "1" }, { "prizecount", "1" }, { "startpos", "1" },
        { "endpos", "1" }, { "prize_local", "60" }, { "prize_euro", "54" }, { "prize_share", "0.6" },
        { "cancelled_info", "0" } };
    for (auto const& [name, value] : changes)
        for (auto& field : record)
            if (field.first == name)
                field.second = value;
    return record;
}

inline std::string List(std::vector<Fields> const& records, std::string const& count = "")
{
    Fields fields { { "count", count.empty() ? std::to_string(records.size()) : count } };
    for (auto const& record : records)
        fields.insert(fields.end(), record.begin(), record.end());
    return Xml("DEDEVOTournament.GetAvailableTournaments", fields);
}

// Where the service's local clock starts.
constexpr int64_t kLocalStart = 1750000000;

class TournamentFixture : public sessionfixture::SessionFixture<sessionfixture::SessionPlayer> {
protected:
    void TearDown() override
    {
        m_business.reset();
        SessionFixture::TearDown();
    }
    // Logs in with the main configuration `items` and makes the service.
    void StartService(std::string const& items = "")
    {
        Configure(items);
        Start([this](ScriptedAppServer::Request const& request) { return Serve(request); });
        MakeBusiness();
        Passes(3);
        m_messages.Clear();
    }
    // A fresh service that counts with m_localTime.
    void MakeBusiness()
    {
        m_business = std::make_unique<common::TournamentBusiness>(
            m_connection, *m_player, common::GameList::Instance(), [this] { return m_localTime; });
    }
    void Answer(std::string const& service, std::string const& xml)
    {
        std::lock_guard lock(m_answerMutex);
        std::string const key = "DEDEVOTournament." + service;
        // An answer already given only repeats until the test queues another.
        if (m_repeating[key]) {
            m_answers[key].clear();
            m_repeating[key] = false;
        }
        m_answers[key].push_back(xml);
    }
    // Requests of the service are dropped unanswered (a transport failure) while set.
    void Drop(std::string const& service, bool drop = true)
    {
        std::lock_guard lock(m_answerMutex);
        m_dropping["DEDEVOTournament." + service] = drop;
    }
    std::vector<ScriptedAppServer::Request> Asked(std::string const& service) const
    {
        std::vector<ScriptedAppServer::Request> found;
        for (auto const& request : m_proxy->Requests())
            if (request.service == "DEDEVOTournament." + service)
                found.push_back(request);
        return found;
    }
    static void Send(std::string const& text)
    {
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message::CommandLineToMessage(text));
    }
    // Stores the tournaments of a list answer.
    void Load(std::vector<Fields> const& records)
    {
        Answer("GetAvailableTournaments", List(records));
        ASSERT_TRUE(m_business->RequestAvailableTournaments(false));
        ASSERT_TRUE(RunUntilMessage("TournamentBusiness.AvailableTournaments."));
        m_messages.Clear();
    }
    TournamentInfo Stored(int id) const
    {
        TournamentInfo info;
        EXPECT_TRUE(m_business->GetTournament(id, info)) << id;
        return info;
    }
    // The tournament service's messages, without those of the session.
    std::vector<std::string> Posted(std::string const& prefix = "TournamentBusiness.") const
    {
        std::vector<std::string> found;
        for (auto const& message : m_messages.Messages())
            if (message.rfind(prefix, 0) == 0)
                found.push_back(message);
        return found;
    }

    std::unique_ptr<common::TournamentBusiness> m_business;
    // The service's local time in seconds since 1970. Only the test moves it,
    // never a pass: the seconds between two readings are what the test says,
    // wherever the machine's clock is within its second.
    int64_t m_localTime { kLocalStart };

private:
    ScriptedAppServer::Reply Serve(ScriptedAppServer::Request const& request)
    {
        std::lock_guard lock(m_answerMutex);
        if (m_dropping[request.service])
            return ScriptedAppServer::Reply { {}, true };
        auto& queue = m_answers[request.service];
        std::string xml = queue.empty() ? "<" + request.service + "/>" : queue.front();
        if (queue.size() > 1)
            queue.pop_front();
        else
            m_repeating[request.service] = true;
        return ScriptedAppServer::Reply { { ScriptedAppServer::Answer { xml } } };
    }

    std::mutex m_answerMutex;
    std::map<std::string, std::deque<std::string>> m_answers;
    std::map<std::string, bool> m_repeating;
    std::map<std::string, bool> m_dropping;
};

} // namespace tournamentfixture
