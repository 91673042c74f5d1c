#pragma once

#include "common/business/downloader/downloader.h"
#include "common/task/taskmanager.h"
#include "hubframe/condition/conditionhandler.h"
#include "hubframe/states/statehandler.h"
#include "hubframe/taskfactory/taskhandler.h"

// For a test that runs the casino business over the real services: at its
// end the process-wide handlers those services made go, with their
// subscriptions, states and component libraries, and so do the tasks, so
// that a later test of the same process meets none of them.
class RealServicesScope {
public:
    RealServicesScope() = default;
    ~RealServicesScope()
    {
        // Tasks added since the last pass wait outside the running ones.
        auto& tasks = common::TaskManager::Instance();
        tasks.EndAllTasks();
        tasks.Update();
        tasks.EndAllTasks();
        hubframe::taskfactory::TaskHandler::ResetForTesting();
        hubframe::states::StateHandler::ResetForTesting();
        hubframe::condition::ConditionHandler::ResetForTesting();
        common::Downloader::ResetForTesting();
    }
    RealServicesScope(RealServicesScope const&) = delete;
    RealServicesScope& operator=(RealServicesScope const&) = delete;
};
