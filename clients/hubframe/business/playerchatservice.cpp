/*
 * Starts the chat through its Task interface and ends it only after an Init, even one that
 * returned false.
 */
#include "hubframe/business/playerchatservice.h"

#include "common/chat/playerchat.h"

namespace hubframe::business {

bool PlayerChatService::Init()
{
    m_started = true;
    common::Task& task = common::PlayerChat::Instance();
    return task.Init();
}

void PlayerChatService::Exit()
{
    if (m_started)
        common::PlayerChat::Instance().Exit();
}

} // namespace hubframe::business
