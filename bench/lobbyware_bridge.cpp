// A message's round trip through the outside message bridge to its peer
// process and back (bus, outgoing block, peer, incoming block, bus) beside
// its peer: the same texts answered by a child process over a local record
// socket. The bridge's passes run back to back here, as a busy main loop
// would run them, so the figure is the mechanism's cost, not the timer's.
// Then the process's CPU time over 10 s of an idle main loop with the bridge
// on (and a peer taking its keep-alives) and off.
#include "common/bridge/externalmessages.h"
#include "groundwork/core/tick.h"
#include "groundwork/frame/timer.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "lobbyware_bridge_paths.h"
#include "platform/programfolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using common::ExternalMessages;

std::vector<std::string> const kTexts = { "Lobby.Show", "Game.Start 12 table___three", "Tournament.Register 4711 full",
    "Player.Balance 1234.50 EUR", std::string("Chat.Say ") + std::string(200, 'x') };

pid_t StartPeer(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), LOBBYWARE_BRIDGE_PEER);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // What the peer prints is of no interest here.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, LOBBYWARE_BRIDGE_PEER, &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void StopPeer(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The messages that came back from outside.
class Catcher {
public:
    Catcher() { m_hookup.Sniff(&Catcher::Catch); }
    size_t m_caught { 0 };

private:
    void Catch(msgcoord::Message const& message)
    {
        if (message.IsFromOutside())
            ++m_caught;
    }
    msgcoord::SubscriptionHookup<Catcher> m_hookup { this };
};

// An installation with the bridge's marker file, names of its own.
struct BridgeSetup {
    HostGlobals globals;
    ScratchFolder folder;
    std::string suffix = "-bench" + std::to_string(::getpid());
    ExternalMessages bridge;

    explicit BridgeSetup(bool on)
    {
        platform::SetProgramFolderForTesting(folder.Path());
        if (on)
            std::ofstream(folder / ExternalMessages::kMarkerFile) << "";
        bridge.SetNameSuffixForTesting(suffix);
        // The peer answers with the name prefixed, so that an answer is not
        // copied out again.
        std::set<std::string> names;
        std::set<std::string> answers;
        for (std::string const& text : kTexts) {
            names.insert(text.substr(0, text.find(' ')));
            answers.insert("Re." + text.substr(0, text.find(' ')));
        }
        bridge.SetIncomingAllowed(answers);
        bridge.SetOutgoingAllowed(names);
        if (on && !bridge.Init())
            std::abort();
    }
    ~BridgeSetup()
    {
        bridge.Exit();
        platform::SetProgramFolderForTesting("");
    }
};

msgcoord::Message MessageOf(std::string const& text)
{
    auto const [name, arguments] = ExternalMessages::ParseText(text);
    msgcoord::Message message(name);
    for (std::string const& argument : arguments)
        message.AddArgument(argument);
    return message;
}

void BM_BridgeRoundTrip(benchmark::State& state)
{
    BridgeSetup setup(true);
    Catcher catcher;
    pid_t const peer = StartPeer({ setup.suffix, "answer", "100000000" });
    std::vector<msgcoord::Message> messages;
    for (std::string const& text : kTexts)
        messages.push_back(MessageOf(text));
    size_t next = 0;
    for (auto _ : state) {
        size_t const before = catcher.m_caught;
        msgcoord::Coordinator::Instance().SendAsync(messages[next++ % messages.size()]);
        msgcoord::Coordinator::Instance().ProcessQueue();
        // Passes until the answer is on the bus.
        while (catcher.m_caught == before) {
            setup.bridge.TimerHandler(ExternalMessages::kReadInterval, 0, false);
            msgcoord::Coordinator::Instance().ProcessQueue();
        }
    }
    StopPeer(peer);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMicrosecond);

// The peer: the same texts answered over a record socket by a child process.
void BM_SocketRoundTrip(benchmark::State& state)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    pid_t const child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        char buffer[ExternalMessages::kBlockSize];
        for (;;) {
            std::memcpy(buffer, "Re.", 3);
            ssize_t const got = ::recv(fds[1], buffer + 3, sizeof buffer - 3, 0);
            if (got <= 0 || ::send(fds[1], buffer, static_cast<size_t>(got) + 3, MSG_NOSIGNAL) != got + 3)
                ::_exit(0);
        }
    }
    ::close(fds[1]);
    char buffer[ExternalMessages::kBlockSize];
    size_t next = 0;
    for (auto _ : state) {
        std::string const& text = kTexts[next++ % kTexts.size()];
        if (::send(fds[0], text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())
            || ::recv(fds[0], buffer, sizeof buffer, 0) != static_cast<ssize_t>(text.size() + 3))
            std::abort();
        benchmark::DoNotOptimize(buffer);
    }
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketRoundTrip)->Unit(benchmark::kMicrosecond);

double ProcessCpuMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// 10 s of an idle main loop at about 100 passes a second (object timers and
// the message queue), the bridge on with a peer taking its keep-alives, or
// off. Counter cpu_ms: this process's CPU time over the 10 s.
void BM_IdleMainLoop(benchmark::State& state)
{
    bool const on = state.range(0) != 0;
    BridgeSetup setup(on);
    pid_t const peer = on ? StartPeer({ setup.suffix, "receive", "100000" }) : -1;
    double cpu = 0;
    for (auto _ : state) {
        double const start = ProcessCpuMilliseconds();
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            Tick(true).Update();
            xUpdateObjTimers();
            msgcoord::Coordinator::Instance().ProcessQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cpu = ProcessCpuMilliseconds() - start;
    }
    if (peer > 0)
        StopPeer(peer);
    state.counters["cpu_ms"] = cpu;
}
BENCHMARK(BM_IdleMainLoop)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
