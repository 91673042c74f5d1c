#pragma once

#include "common/business/gamestartupcomm/gameexecutermessages.h"
#include "common/task/task.h"

#include <cstdint>

namespace common {

// A short task that agrees with the server where the player will sit before
// a game module starts for a table. When done it posts
// "GameExecuter.GameStartupCommAck" with the answer and the table id and
// leaves the task manager.
class GameStartupCommBase : public Task {
public:
    GameStartupCommBase();
    ~GameStartupCommBase() override = default;

    [[nodiscard]] bool Error() const { return m_error; }
    void SetError(bool error) { m_error = error; }

    static char const* GetNotificationMessageName() { return messages::kGameExecuterGameStartupCommAck; }
    // Posts the acknowledgement: the answer, then the table id.
    static void SendNotificationMessage(int32_t answer, int32_t tableId);

private:
    bool m_error { false };
};

} // namespace common
