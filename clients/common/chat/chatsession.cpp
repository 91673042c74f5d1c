/*
 * Forwards each call to the one Player instance and keeps no state of its own. The getters read
 * what the player holds at that moment, so a value that a request brings is there only after its
 * answer.
 */
#include "common/chat/chatsession.h"

#include "common/player/player.h"

#include <limits>

namespace common {

void PlayerChatSession::GetCashierChatConfiguration() { Player::Instance().GetCashierChatConfiguration({}); }

void PlayerChatSession::PLXGetGameClientUID() { Player::Instance().PLXGetGameClientUID({}); }

void PlayerChatSession::PLXGetAuthenticationToken() { Player::Instance().PLXGetAuthenticationToken({}); }

std::string PlayerChatSession::GetGPMessageServer() const { return Player::Instance().GetGPMessageServer(); }

int PlayerChatSession::GetGPMessageServerPort() const
{
    // Compared before the cast, since a value above 2147483647 does not fit an int: 5222 passes
    // unchanged, 4000000000 becomes -1.
    uint32_t const port = Player::Instance().GetGPMessageServerPort();
    // A port the answer could not have meant: let the connection refuse it.
    return port > static_cast<uint32_t>(std::numeric_limits<int>::max()) ? -1 : static_cast<int>(port);
}

std::string PlayerChatSession::GetUsername() const { return Player::Instance().GetUsername(); }

std::string PlayerChatSession::GetPLXGameClientUID() const { return Player::Instance().GetPLXGameClientUID(); }

std::string PlayerChatSession::GetPLXAuthenticationToken() const
{
    return Player::Instance().GetPLXAuthenticationToken();
}

} // namespace common
