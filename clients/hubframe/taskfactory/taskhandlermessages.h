#pragma once

// The bus names of the task handler's family ("TaskHandler.*").

namespace hubframe::messages {

constexpr char const* kTaskHandlerSetup = "TaskHandler.Setup";
constexpr char const* kTaskHandlerSetupDone = "TaskHandler.Setup.Done";
constexpr char const* kTaskHandlerSetupFailed = "TaskHandler.Setup.Failed";

} // namespace hubframe::messages
