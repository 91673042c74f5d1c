// Reading a tournament list answer (count records of 45 fields each) into the
// tournament service, beside expat alone with empty handlers on the same XML.
// "ratio" is expat's time divided by ours (the goal: at least 0.5, that is at
// most twice expat's time). "per_record_ns" shows how reading scales: 4,000
// tournaments should cost at most 2.2 times 2,000. Thread CPU time on both
// sides, so that other load on the machine does not tilt the figures.
#include "common/business/tournament/tournamentbusiness.h"

#include "groundwork/core/globals.h"
#include "groundwork/msgcoord/messagecoordinator.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <expat.h>
#include <string>
#include <time.h>

namespace {

// Chrono-style clock over the calling thread's CPU time, so differences of two `now()` values
// convert with `std::chrono::duration`. Two readings compare only when both were taken on the same
// thread.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now()
    {
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        // The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns become
        // 2000000005.
        return time_point(duration(static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec));
    }
};

// Builds the answer as one flat element: the fields of all records are siblings under the root,
// with no element around each record, so only the repeating field order, starting at
// `tournament_id`, separates them.
std::string ListAnswer(int count)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DEDEVOTournament.GetAvailableTournaments>"
                      "<count>"
        + std::to_string(count) + "</count>";
    // Writes the value without escaping, so it must hold no markup characters such as `<` or `&`.
    auto field = [&out](char const* name, std::string const& value) {
        out += "<";
        out += name;
        out += ">" + value + "</";
        out += name;
        out += ">";
    };
    for (int i = 0; i < count; ++i) {
        // Ids are distinct within one answer: 2000 records run from 1000 to 2999.
        field("tournament_id", std::to_string(1000 + i));
        field("tournament_name", "Weekend Cup " + std::to_string(i));
        field("game_short_name", "POKER");
        field("reg_start", "1800000000");
        field("reg_end", "1800003600");
        field("tournament_start", "1800003600");
        field("tournament_end", "1800090000");
        field("tournament_status", std::to_string(i % 6));
        field("visible_only_for_qualified", "0");
        field("has_qualifying_tournament", "0");
        field("is_qualifying_for", "0");
        field("feature_flag", std::to_string(i % 2));
        field("player_status", "0");
        field("player_id", "0");
        field("startchips", "1500");
        field("minrounds", "10");
        field("maxrounds", "200");
        field("registeredplayers", std::to_string(i % 90));
        field("minplayers", "2");
        field("maxplayers", "100");
        field("buyin_local", "10.50");
        field("fee_local", "1.05");
        field("buyin_euro", "10");
        field("fee_euro", "1");
        field("maxrebuy", "3");
        field("rebuy_buyin_local", "5.25");
        field("rebuy_fee_local", "0.50");
        field("rebuy_buyin_euro", "5");
        field("rebuy_fee_euro", "0.5");
        field("rebuy_rounds", "20");
        field("rebuy_chips", "1000");
        field("settings", "MinBet=1;MaxBet=100;Timeout=120;");
        field("totalprizes_euro", "1000");
        field("totalprizes_local", "1050");
        field("prizetype", "1");
        field("prizecount", "1");
        field("startpos", "1");
        field("endpos", "3");
        field("prize_local", "350");
        field("prize_euro", "333.33");
        field("prize_share", "0.3333");
        field("cancelled_info", "0");
    }
    out += "</DEDEVOTournament.GetAvailableTournaments>";
    return out;
}

struct Host {
    Host()
    {
        glb = new SGlobals;
        sglb = new SSysGlobals;
        xThreadLocalData_GlobalInit();
        xThreadLocalData_LocalInit();
    }
};

// Installed although empty, so that expat still prepares the names and text and makes each
// callback.
void XMLCALL EmptyStart(void*, XML_Char const*, XML_Char const**) { }
void XMLCALL EmptyEnd(void*, XML_Char const*) { }
void XMLCALL EmptyText(void*, XML_Char const*, int) { }

// Times a whole parser life, from creation to release, so set-up cost counts on the peer's side
// too.
double ExpatSeconds(std::string const& text)
{
    auto const start = Clock::now();
    // Namespace processing is switched on, with the triplet form for prefixed names; the names in
    // this XML have no namespace and arrive unchanged.
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetReturnNSTriplet(parser, 1);
    XML_SetElementHandler(parser, EmptyStart, EmptyEnd);
    XML_SetCharacterDataHandler(parser, EmptyText);
    // The text goes in as one final buffer, so an unclosed document is an error here and ends the
    // program instead of giving a time.
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK)
        std::abort();
    XML_ParserFree(parser);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

static void ReadListBesideExpat(benchmark::State& state)
{
    // Static because the library may enter this function several times, for each argument and
    // while it settles the iteration count; the globals are set up once.
    static Host const host;
    auto const count = static_cast<int>(state.range(0));
    std::string const text = ListAnswer(count);
    auto& business = common::TournamentBusiness::Instance();
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        peer += ExpatSeconds(text);
        auto const start = Clock::now();
        business.TakeAnswer("DEDEVOTournament.GetAvailableTournaments", text);
        double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ours += seconds;
        // Only our reading is reported as the case's time; expat's share shows up in the ratio
        // alone.
        state.SetIterationTime(seconds);
        // Runs after the time was taken, so the queue's work is in neither figure.
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // The service is shared by all iterations, so this also shows that an answer replaces the
    // earlier list: appending 2000 twice would leave 4000.
    if (business.GetTournaments().size() != static_cast<size_t>(count))
        state.SkipWithError("the list was not stored");
    state.counters["ratio"] = peer / ours;
    // For example, 0.008 s over 2 iterations of 2000 records gives 2000 ns.
    state.counters["per_record_ns"] = ours / static_cast<double>(state.iterations()) / count * 1e9;
}
BENCHMARK(ReadListBesideExpat)->Arg(2000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);
