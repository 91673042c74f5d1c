// A message's round trip through the outside message bridge to its peer
// process and back (bus, outgoing block, peer, incoming block, bus) beside
// its peer: the same texts answered by a child process over a local record
// socket. Both sides wait for the answer the same way, asleep until the
// other process signals: the socket side in recv, the bridge's side on the
// incoming event (which it hands back to the bridge's own pass), so the
// figure is the mechanism's cost, not the timer's nor a busy wait's. Each
// answer is compared with the text expected for it, before timing and on
// every round. Counter cpu_us: both processes' CPU time per round trip,
// which a loaded host leaves as it is where it stretches the wall time. Then the process's CPU time over 10 s of an idle main loop
// with the bridge on (and a peer taking its keep-alives) and off.
#include "common/bridge/externalmessages.h"
#include "groundwork/core/tick.h"
#include "groundwork/frame/timer.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "lobbyware_bridge_paths.h"
#include "platform/file/programfolder.h"
#include "support/outputcheck.h"
#include "support/ratio.h"

#include <benchmark/benchmark.h>

#include "platform/ipc/namedsemaphore.h"

#include <algorithm>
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
#include <sys/resource.h>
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

double ProcessCpuMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The CPU time, user and system, that an ended child used in all its life.
double ChildCpuMilliseconds(pid_t pid)
{
    rusage usage {};
    bench::Require(::wait4(pid, nullptr, 0, &usage) == pid, "a peer process could not be waited for");
    auto const ms = [](timeval const& time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double StopPeer(pid_t pid)
{
    ::kill(pid, SIGKILL);
    return ChildCpuMilliseconds(pid);
}

// Counter cpu_us: the CPU time of both processes per round trip, the
// figure that holds on a loaded host where the wall time does not.
void SetRoundCpu(benchmark::State& state, double ownStart, double childMs)
{
    double const ms = ProcessCpuMilliseconds() - ownStart + childMs;
    state.counters["cpu_us"] = benchmark::Counter(ms * 1e3, benchmark::Counter::kAvgIterations);
}

// The messages that came back from outside, each compared with the answer
// expected next.
class Catcher {
public:
    Catcher() { m_hookup.Sniff(&Catcher::Catch); }
    void Expect(msgcoord::Message const& answer) { m_expected = &answer; }
    size_t m_caught { 0 };
    size_t m_wrong { 0 };
    std::string m_lastWrong;

private:
    void Catch(msgcoord::Message const& message)
    {
        if (!message.IsFromOutside())
            return;
        ++m_caught;
        if (!m_expected || message.Name() != m_expected->Name() || message.Arguments() != m_expected->Arguments()) {
            ++m_wrong;
            m_lastWrong = message.ToString();
        }
    }
    msgcoord::Message const* m_expected { nullptr };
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

// What the peer sends back for a message: its text, the name prefixed.
msgcoord::Message AnswerOf(msgcoord::Message const& message) { return MessageOf("Re." + message.ToString()); }

// One round trip of `message` through the bridge; the answer is on the bus
// when it returns. Apart, so that callgrind can count it alone
// (--toggle-collect='*TimedBridgeRound*').
[[gnu::noinline]] void TimedBridgeRound(BridgeSetup& setup, platform::NamedSemaphore& answered, Catcher const& catcher,
    msgcoord::Message const& message)
{
    size_t const before = catcher.m_caught;
    msgcoord::Coordinator::Instance().SendAsync(message);
    msgcoord::Coordinator::Instance().ProcessQueue();
    setup.bridge.TimerHandler(ExternalMessages::kReadInterval, 0, false);
    while (catcher.m_caught == before) {
        // Asleep until the peer has written; the event goes back for the
        // bridge's own pass to take.
        if (!answered.Take(10000))
            bench::Require(false, "the bridge's peer did not answer within 10 s");
        answered.Signal();
        setup.bridge.TimerHandler(ExternalMessages::kReadInterval, 0, false);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
}

void BM_BridgeRoundTrip(benchmark::State& state)
{
    BridgeSetup setup(true);
    Catcher catcher;
    platform::NamedSemaphore answered;
    bench::Require(answered.Open((std::string(ExternalMessages::kClientEvent) + setup.suffix).c_str()),
        "cannot open the bridge's incoming event");
    pid_t const peer = StartPeer({ setup.suffix, "answer", "100000000" });
    std::vector<msgcoord::Message> messages;
    std::vector<msgcoord::Message> answers;
    for (std::string const& text : kTexts) {
        messages.push_back(MessageOf(text));
        answers.push_back(AnswerOf(messages.back()));
    }
    auto const round = [&](size_t index) {
        catcher.Expect(answers[index]);
        TimedBridgeRound(setup, answered, catcher, messages[index]);
        if (catcher.m_wrong != 0)
            bench::Require(false,
                "the bridge brought back '" + catcher.m_lastWrong + "' for '" + messages[index].ToString() + "'");
    };
    for (size_t i = 0; i < messages.size(); ++i)
        round(i);
    size_t next = 0;
    double const start = ProcessCpuMilliseconds();
    for (auto _ : state)
        round(next++ % messages.size());
    SetRoundCpu(state, start, StopPeer(peer));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMicrosecond);

// One round trip of `text` over the socket, checked against `answer`.
[[gnu::noinline]] void TimedSocketRound(
    int fd, std::string const& text, std::string const& answer, char (&buffer)[ExternalMessages::kBlockSize])
{
    if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
        bench::Require(false, "the socket peer took no text");
    ssize_t const got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got != static_cast<ssize_t>(answer.size()) || std::memcmp(buffer, answer.data(), answer.size()) != 0)
        bench::Require(false,
            "the socket peer brought back '" + std::string(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0)))
                + "' for '" + text + "'");
}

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
    std::vector<std::string> answers;
    for (std::string const& text : kTexts)
        answers.push_back("Re." + text);
    char buffer[ExternalMessages::kBlockSize];
    auto const round = [&](size_t index) { TimedSocketRound(fds[0], kTexts[index], answers[index], buffer); };
    for (size_t i = 0; i < kTexts.size(); ++i)
        round(i);
    size_t next = 0;
    double const start = ProcessCpuMilliseconds();
    for (auto _ : state)
        round(next++ % kTexts.size());
    ::close(fds[0]);
    SetRoundCpu(state, start, ChildCpuMilliseconds(child));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketRoundTrip)->Unit(benchmark::kMicrosecond);
BENCH_RATIO(BM_BridgeRoundTrip, BM_SocketRoundTrip);
BENCH_COUNTER_RATIO(BM_BridgeRoundTrip, BM_SocketRoundTrip, "cpu_us");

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
