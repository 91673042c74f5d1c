// "xrs/config_casino_conditions.xrs" comes with the casino program's data and
// may be damaged or edited: reading any text into the state and condition
// handlers must not fault, and neither may the messages that follow. Each
// line of the input is also posted as a message, so that the transitions and
// conditions read from it are driven.
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/testing/hostglobals.h"
#include "hubframe/condition/conditionhandler.h"
#include "hubframe/states/statehandler.h"
#include "platform/file/relocation.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class FuzzStates : public hubframe::states::StateHandler {
public:
    FuzzStates() = default;
};

class FuzzConditions : public hubframe::condition::ConditionHandler {
public:
    FuzzConditions() = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static HostGlobals globals;
    static bool const ready = [] {
        std::filesystem::path const folder = std::filesystem::temp_directory_path() / "fuzz_hubframe_conditions";
        std::filesystem::create_directories(folder / "xrs");
        std::filesystem::current_path(folder);
        platform::SetRelocationEnabledForTesting(false);
        return true;
    }();
    (void)ready;
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::ofstream("xrs/config_casino_conditions.xrs", std::ios::binary | std::ios::trunc) << text;

    FuzzStates states;
    FuzzConditions conditions;
    states.Load();
    conditions.Load();
    auto& coordinator = msgcoord::Coordinator::Instance();
    std::istringstream lines(text);
    int posted = 0;
    for (std::string line; posted < 64 && std::getline(lines, line); ++posted)
        hubframe::states::StateHandler::SendMessageW(line);
    for (int pass = 0; pass < 4; ++pass)
        coordinator.ProcessQueue();
    return 0;
}
