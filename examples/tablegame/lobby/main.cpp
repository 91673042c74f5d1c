// lobby: the smallest lobby program over the client core. It makes the
// globals and the GUI as a host does, starts the casino business over the
// process's real lobby services with the resource strings in "xrs/" beside
// the program, runs the main loop until the business ends it, and takes
// everything down again in the host's order. The end is asked for at once
// with "Application.ShutDown", as a lobby's exit button would.
#include "host/host.h"
#include "hubframe/business/casinobusiness.h"

#include "groundwork/core/globals.h"
#include "groundwork/core/tick.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "platform/file/filesystem.h"
#include "platform/file/programfolder.h"
#include "timer/alarm/timer.h"

#include <cstdio>
#include <memory>

namespace {

int Run()
{
    Host host("lobby");
    if (!host.Started()) {
        std::fprintf(stderr, "lobby: the GUI could not start\n");
        return 1;
    }
    // Made before every lobby service, so that it outlives their alarms.
    timer::Timer::Instance();
    auto business = std::make_unique<hubframe::CasinoBusiness>();
    if (!business->Init()) {
        std::fprintf(stderr, "lobby: the resource strings could not be loaded\n");
        return 1;
    }
    auto& bus = msgcoord::Coordinator::Instance();
    bus.SendAsync(msgcoord::Message("Application.ShutDown"));
    int passes = 0;
    for (;; ++passes) {
        timer::Timer::Instance().Tick(::Tick(true));
        if (!business->Tick())
            break;
        bus.ProcessQueue();
        if (xHandler() != 0)
            break;
    }
    business->Exit();
    business.reset();
    std::printf("lobby: started and ended after %d passes\n", passes + 1);
    return 0;
}

} // namespace

int main()
{
    if (!platform::SetCurrentFolder(platform::ProgramFolder())) {
        std::fprintf(stderr, "lobby: cannot change to the program's folder\n");
        return 1;
    }
    return Run();
}
