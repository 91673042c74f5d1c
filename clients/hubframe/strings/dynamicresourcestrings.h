#pragma once

#include "common/task/task.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "timer/alarm/repeatabletimer.h"

#include <list>
#include <memory>
#include <string>

namespace hubframe {

// Texts of the shared resource strings (default list) from two sources:
// string files ("GlobalStrings" chunk) through LoadStringFile, and, as a
// task, the application server's "DEDEVOUser.GetResourceStrings", fetched
// once per run either before or after login as the main configuration says
// ("DynamicResourceStrings.Request.PreLogin" / ".PostLogin"; the other moment
// answers "DynamicResourceStrings.Done" at once). Results:
// "DynamicResourceStrings.Done", "DynamicResourceStrings.Failed", and
// "Disconnected" when the request could not be made or failed. Strings are
// plain texts: nothing of them is read as a format or a file name. Main
// thread only.
class DynamicResourceStrings : public common::Task {
public:
    DynamicResourceStrings();
    ~DynamicResourceStrings() override;

    // Subscribes the two request messages.
    bool Init() override;

    // Sets each item of the file's "GlobalStrings" chunk (keyword = key,
    // first value = text) in the default list. False when the file cannot be
    // loaded; a file without the chunk sets nothing and gives true.
    static bool LoadStringFile(std::string const& path);

private:
    void OnRequestPreLogin(std::list<std::string> const& arguments);
    void OnRequestPostLogin(std::list<std::string> const& arguments);
    void DoRequest();
    void WaitingForResponse();
    // Loads the answer's string lists; false, changing nothing, when the text
    // does not read as a whole.
    static bool TakeStrings(std::string const& text);

    timer::RepeatableTimer m_pollTimer;
    std::unique_ptr<msgcoord::SubscriptionHookup<DynamicResourceStrings>> m_subscription;
};

} // namespace hubframe
