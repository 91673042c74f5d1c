/*
 * Turns application-server answers about free games into plain structures. Both readers build each
 * field's key as service name, colon, field name, and read in sequence from the ParamIO they are
 * given, so the answer must belong to the matching service. They post nothing and keep no state;
 * the offers reader also consults the game list for names.
 */
#include "common/business/freegames/freegameanswers.h"

#include "common/business/appserverservices.h"
#include "common/business/gamelist/gamelist.h"
#include "xml/paramio/paramio.h"

#include <algorithm>

namespace common {

namespace {

    std::string Field(char const* service, char const* field) { return std::string(service) + ":" + field; }

} // namespace

std::vector<FreeGameRound> ReadFreeGameOffers(ParamIO& answer)
{
    char const* const service = appserver::kFreeGamesGetAvailableFreeGames;
    std::vector<FreeGameRound> offers;
    int count = 0;
    answer.read(Field(service, "count").c_str(), count, 0);
    // A negative count becomes 0 and skips the loop; 5000 becomes 1000.
    count = std::clamp(count, 0, static_cast<int>(kMostFreeGameOffers));
    for (int i = 0; i < count; ++i) {
        // Made anew in each round, so a field missing from one offer cannot inherit the previous
        // offer's value.
        FreeGameRound offer;
        answer.read(Field(service, "free_game_id").c_str(), offer.free_game_id);
        answer.read(Field(service, "game_id").c_str(), offer.game_id);
        answer.read(Field(service, "round_count").c_str(), offer.round_count);
        answer.read(Field(service, "rounds_left").c_str(), offer.rounds_left);
        answer.read(Field(service, "offer_start").c_str(), offer.offer_start);
        answer.read(Field(service, "offer_end").c_str(), offer.offer_end);
        answer.read(Field(service, "credits_per_line").c_str(), offer.credits_per_line);
        answer.read(Field(service, "line_count").c_str(), offer.line_count);
        std::string denomination;
        answer.read(Field(service, "denomination").c_str(), denomination);
        offer.denomination = xmoney(denomination.c_str());
        answer.read(Field(service, "status").c_str(), offer.status, 0);
        if (GamestxtCFVModule const* game = GameList::Instance().GetModule(offer.game_id))
            offer.gameName = game->GetShowName();
        offers.push_back(std::move(offer));
    }
    // Stable, so offers with equal status stay in the order received: statuses 1, 3, 1 become 3,
    // first 1, second 1.
    std::stable_sort(offers.begin(), offers.end(),
        [](FreeGameRound const& a, FreeGameRound const& b) { return a.status > b.status; });
    return offers;
}

OfferActivation ReadOfferActivation(ParamIO& answer)
{
    char const* const service = appserver::kFreeGamesActivateOffer;
    OfferActivation activation;
    answer.read(Field(service, "free_game_id").c_str(), activation.free_game_id, 0);
    answer.read(Field(service, "result").c_str(), activation.result, 0);
    if (activation.result == 100) {
        // Each field adds an entry even when its text is empty, so locked holds either three texts
        // in this order or none, and readers can go by position.
        for (char const* field : { "pplocked_til_time", "pplocked_limit", "pplocked_period" }) {
            std::string text;
            answer.read(Field(service, field).c_str(), text);
            activation.locked.push_back(text);
        }
    }
    return activation;
}

} // namespace common
