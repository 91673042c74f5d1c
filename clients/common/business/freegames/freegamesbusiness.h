#pragma once

#include "common/business/freegames/freegameround.h"
#include "common/business/freegames/requestbackoff.h"
#include "common/task/statemachine.h"

#include <vector>

class ParamIO;

namespace common {

// The free-game offers of the logged-in player. The main casino program asks
// for the offers and activates one; answers come back on the bus
// ("FreeGames.OffersUpdated", "FreeGames.OfferActivated", and
// "GameExecuter.NewGame" to start an activated offer's game). A request the
// application server fails posts "FreeGames.Failed" with the service's name.
// A failed offers request is asked again after a back-off, unless a new
// request replaced it; a failed activation is not: only the player starts a
// game, so the program offers the activation again. Main thread only: the
// casino business initialises it once and ticks it.
class FreeGamesBusiness {
public:
    static FreeGamesBusiness& Instance();
    FreeGamesBusiness() = default;
    virtual ~FreeGamesBusiness() = default;
    FreeGamesBusiness(FreeGamesBusiness const&) = delete;
    FreeGamesBusiness& operator=(FreeGamesBusiness const&) = delete;

    void Init();
    // Runs the current step; true (also before Init).
    bool Tick();
    void Exit() { }

    void RequestFreeGameOffers();
    void ActivateFreeGame(int free_game_id);
    std::vector<FreeGameRound>& GetFreeGameOffers() { return m_offers; }
    // A copy of the offer; a default one when the list has none with that id.
    [[nodiscard]] FreeGameRound GetOfferInformation(int free_game_id) const;

    // The retry of a failed request, for those who show its progress.
    [[nodiscard]] RequestBackOff const& GetBackOff() const { return m_backOff; }

private:
    bool Idle();
    bool WaitingForOffers();
    bool WaitingForActivation();
    // One poll of the request to `service` that the step `step` waits for:
    // the answer goes to `read`, a failure to `failed`.
    bool Wait(char const* step, char const* service, void (FreeGamesBusiness::*read)(ParamIO& answer),
        void (FreeGamesBusiness::*failed)());

    bool AskOffers();
    bool AskActivation(int free_game_id);
    void ReadOffers(ParamIO& answer);
    void ReadActivation(ParamIO& answer);
    void OffersFailed();
    void ActivationFailed();
    void ReportFailure(char const* service);

    ox2::common::StateMachine<FreeGamesBusiness> m_machine;
    std::vector<FreeGameRound> m_offers;
    // The retry of a failed offers request.
    RequestBackOff m_backOff;
};

} // namespace common
