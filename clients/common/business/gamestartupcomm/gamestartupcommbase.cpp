/*
 * Posts the acknowledgement shared by the startup tasks: answer 1 for table 5 goes out
 * asynchronously as the texts "1" and "5", in that order.
 */
#include "common/business/gamestartupcomm/gamestartupcommbase.h"

#include "groundwork/msgcoord/messagecoordinator.h"

#include <string>

namespace common {

GameStartupCommBase::GameStartupCommBase()
    : Task("GameStartupCommBaseTask")
{
}

void GameStartupCommBase::SendNotificationMessage(int32_t answer, int32_t tableId)
{
    msgcoord::Message message(GetNotificationMessageName());
    message.AddArgument(std::to_string(answer));
    message.AddArgument(std::to_string(tableId));
    msgcoord::Coordinator::Instance().SendAsync(message);
}

} // namespace common
