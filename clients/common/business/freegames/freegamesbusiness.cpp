/*
 * Asks the application server for free-game offers and activations, and polls for the answers from
 * a small state machine. A request accepted by the server object moves the machine from Idle to a
 * waiting step; each Tick then polls once, until an answer or a failure leads back to Idle. Offers
 * land in m_offers, which the activation answer later needs to find the game to start, so the
 * offers should be loaded before one is activated. Init must run before the first request.
 */
#include "common/business/freegames/freegamesbusiness.h"

#include "common/business/appserverservices.h"
#include "common/business/freegames/freegameanswers.h"
#include "common/business/gamestartupcomm/gameexecutermessages.h"
#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/player/player.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "wirelink/appserver/appserverrequest.h"
#include "xml/paramio/paramio.h"

#include <algorithm>
#include <string>

namespace common {

namespace {

    ox::log::Log const log("common.freegames");

    std::string Field(char const* service, char const* field) { return std::string(service) + ":" + field; }

    void Post(msgcoord::Message const& message) { msgcoord::Coordinator::Instance().SendAsync(message); }

    // Starts a request on the session's application-server request; false
    // when there is no request object or it refused.
    bool Ask(ParamIO const& request)
    {
        AppServerRequest* const appServer = Connection::Instance().GetAppServerRequest();
        return appServer && appServer->Ask(request, nullptr, false);
    }

    AppServerRequest::E_ASK_RESULT Poll(char const* service, ParamIO& answer)
    {
        AppServerRequest* const appServer = Connection::Instance().GetAppServerRequest();
        // Without a request object the poll counts as failed, so a waiting step ends instead of
        // waiting forever.
        return appServer ? appServer->AskTicker(service, &answer, false) : AppServerRequest::ASK_RESULT_FAILED;
    }

} // namespace

FreeGamesBusiness& FreeGamesBusiness::Instance()
{
    static FreeGamesBusiness instance;
    return instance;
}

// Sets the owner on which the steps are called and registers all three steps before Idle is
// selected.
void FreeGamesBusiness::Init()
{
    m_machine.SetOwner(this);
    m_machine.AddStep(&FreeGamesBusiness::Idle);
    m_machine.AddStep(&FreeGamesBusiness::WaitingForOffers);
    m_machine.AddStep(&FreeGamesBusiness::WaitingForActivation);
    m_machine.SetStep(&FreeGamesBusiness::Idle);
}

bool FreeGamesBusiness::Tick() { return m_machine.Tick(); }

void FreeGamesBusiness::RequestFreeGameOffers()
{
    // The new request replaces whatever retry waited.
    if (AskOffers())
        m_backOff.Cancel();
}

// An accepted activation also drops a waiting offers retry; a refused one leaves the retry and the
// current step as they were.
void FreeGamesBusiness::ActivateFreeGame(int free_game_id)
{
    if (AskActivation(free_game_id))
        m_backOff.Cancel();
}

// Shared by the public request and the retry in Idle, which treat a refusal differently: the first
// only logs it, the second also counts it as another failure.
bool FreeGamesBusiness::AskOffers()
{
    char const* const service = appserver::kFreeGamesGetAvailableFreeGames;
    ParamIO request;
    request.write(Field(service, "cust_id").c_str(), std::to_string(Player::Instance().GetId()));
    request.write(Field(service, "DBConnection").c_str(), ConfigMainXrs::Instance().GetDefaultDBConnection());
    if (!Ask(request))
        return log.Error("FreeGamesBusiness::RequestFreeGameOffers: Failed to request data from application server.");
    // Set only once the request is accepted, because the waiting step would otherwise poll for an
    // answer to a request that was never started.
    m_machine.SetStep(&FreeGamesBusiness::WaitingForOffers);
    return true;
}

bool FreeGamesBusiness::AskActivation(int free_game_id)
{
    char const* const service = appserver::kFreeGamesActivateOffer;
    ParamIO request;
    request.write(Field(service, "cust_id").c_str(), std::to_string(Player::Instance().GetId()));
    request.write(Field(service, "free_game_id").c_str(), std::to_string(free_game_id));
    request.write(Field(service, "DBConnection").c_str(), ConfigMainXrs::Instance().GetDefaultDBConnection());
    if (!Ask(request))
        return log.Error("FreeGamesBusiness::ActivateFreeGame: Failed to activate offer on application server.");
    m_machine.SetStep(&FreeGamesBusiness::WaitingForActivation);
    return true;
}

// For an unknown id the default offer has game_id 0 and free_game_id 0, which is how a caller can
// tell it from a real one.
FreeGameRound FreeGamesBusiness::GetOfferInformation(int free_game_id) const
{
    auto const found = std::find_if(m_offers.begin(), m_offers.end(),
        [free_game_id](FreeGameRound const& offer) { return offer.free_game_id == free_game_id; });
    return found == m_offers.end() ? FreeGameRound {} : *found;
}

// Idle is where a failed offers request is retried: each tick checks whether the back-off is due,
// and does nothing until then.
bool FreeGamesBusiness::Idle()
{
    if (!m_backOff.Due())
        return true;
    // Acceptance ends the waiting retry; if the answer itself later fails, OffersFailed starts a
    // new one. A refusal goes the same way as a failed answer, so listeners get "FreeGames.Failed"
    // for it too.
    if (AskOffers())
        m_backOff.Cancel();
    else
        OffersFailed();
    return true;
}

bool FreeGamesBusiness::WaitingForOffers()
{
    return Wait("WaitingForOffers", appserver::kFreeGamesGetAvailableFreeGames, &FreeGamesBusiness::ReadOffers,
        &FreeGamesBusiness::OffersFailed);
}

bool FreeGamesBusiness::WaitingForActivation()
{
    return Wait("WaitingForActivation", appserver::kFreeGamesActivateOffer, &FreeGamesBusiness::ReadActivation,
        &FreeGamesBusiness::ActivationFailed);
}

// Both waiting steps share this poll and differ only in the two member functions passed in. While
// the request is working the step stays set and the next tick polls again; the handlers are
// responsible for going back to Idle.
bool FreeGamesBusiness::Wait(char const* step, char const* service, void (FreeGamesBusiness::*read)(ParamIO& answer),
    void (FreeGamesBusiness::*failed)())
{
    ParamIO answer;
    switch (Poll(service, answer)) {
    case AppServerRequest::ASK_RESULT_WORKING:
        break;
    case AppServerRequest::ASK_RESULT_ANSWER:
        // Any answer counts as success for the back-off, an activation's included, whatever result
        // code it contains.
        m_backOff.Succeeded();
        (this->*read)(answer);
        break;
    case AppServerRequest::ASK_RESULT_FAILED:
        log.Error("FreeGamesBusiness::%s: AskTicker returned error.", step);
        (this->*failed)();
        break;
    }
    return true;
}

void FreeGamesBusiness::OffersFailed()
{
    // Updated before the message is posted, so a receiver that reads GetBackOff sees the new
    // retry.
    m_backOff.Failed();
    ReportFailure(appserver::kFreeGamesGetAvailableFreeGames);
}

void FreeGamesBusiness::ActivationFailed()
{
    // Asked again later, a success would start a game the player may have
    // given up on meanwhile.
    ReportFailure(appserver::kFreeGamesActivateOffer);
}

// Leaves the waiting step so that the finished request is not polled again. The service name in
// the message lets receivers tell a failed offers request from a failed activation.
void FreeGamesBusiness::ReportFailure(char const* service)
{
    m_machine.SetStep(&FreeGamesBusiness::Idle);
    msgcoord::Message failed("FreeGames.Failed");
    failed.AddArgument(service);
    Post(failed);
}

void FreeGamesBusiness::ReadOffers(ParamIO& answer)
{
    m_machine.SetStep(&FreeGamesBusiness::Idle);
    // Replaces the whole list. References to the vector from GetFreeGameOffers stay valid, but
    // pointers and iterators to single offers do not.
    m_offers = ReadFreeGameOffers(answer);
    Post(msgcoord::Message("FreeGames.OffersUpdated"));
}

void FreeGamesBusiness::ReadActivation(ParamIO& answer)
{
    OfferActivation const activation = ReadOfferActivation(answer);
    msgcoord::Message activated("FreeGames.OfferActivated");
    activated.AddArgument(activation.free_game_id);
    activated.AddArgument(activation.result);
    // Only result 0 starts a game. The answer carries just the offer's id, so the game id comes
    // from the offers loaded earlier; an offer missing there yields game id 0.
    if (activation.result == 0) {
        msgcoord::Message newGame(messages::kGameExecuterNewGame);
        newGame.AddArgument(GetOfferInformation(activation.free_game_id).game_id);
        // Fixed arguments that follow the game id. They have no names, so their order and number
        // are part of the message's format.
        for (char const* argument : { "2", "1", "1 1 1 0 0 0 0 1 1 1 1", "0", "-1", "0", "0", "0" })
            newGame.AddArgument(argument);
        Post(newGame);
    }
    // The texts follow the id and the result, so the message has five arguments with result 100
    // and two otherwise.
    for (std::string const& text : activation.locked)
        activated.AddArgument(text);
    Post(activated);
    m_machine.SetStep(&FreeGamesBusiness::Idle);
}

} // namespace common
