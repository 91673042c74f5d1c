/*
 * Tests ExternalMessages against a real second process that shares its memory blocks and named
 * semaphores. Incoming texts are picked up by the bridge's timer, checked against the allow list
 * and posted to the message coordinator; outgoing messages go from the coordinator into a queue,
 * through a backlog and into the block the peer reads. Neither direction moves by itself, so tests
 * call RunUntil to play the main loop, or drive the timer and the queue by hand. The allow lists
 * are set before Init, and the fixture gives each test process its own object names and program
 * folder.
 */
#include "common/bridge/externalmessages.h"

#include "groundwork/core/tick.h"
#include "groundwork/frame/timer.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "lobbyware_fixture_paths.h"
#include "outsidemarkedrecorder.h"
#include "platform/file/programfolder.h"
#include "platform/ipc/namedsemaphore.h"
#include "platform/ipc/sharedblock.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so the peer inherits the test's environment; POSIX leaves this declaration
// to the program.
extern char** environ;

namespace {

using common::ExternalMessages;

// The bridge's other side: the peer program, its standard output read as it
// comes.
class Peer {
public:
    // Starts the peer with its standard output on a pipe. If the pipe cannot be made, both members
    // stay at -1, and then Lines returns nothing and Wait returns -1.
    explicit Peer(std::vector<std::string> arguments)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe is close-on-exec, so the peer inherits neither original end; the duplicate made
        // as descriptor 1 does not carry that flag and survives the exec.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // Inserted before the pointers are collected, since growing the vector afterwards would
        // leave them dangling. The program's own path serves as argv[0].
        arguments.insert(arguments.begin(), LOBBYWARE_BRIDGE_PEER);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, LOBBYWARE_BRIDGE_PEER, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        // The parent's write end is closed next. If it stayed open, the pipe would never report
        // end of file after the peer exits.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
    }
    // Kills and reaps a peer that is still held, so a failed assertion leaves no process behind.
    // After a successful Wait, m_pid is -1 and no signal goes to a process number that may have
    // been reused.
    ~Peer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    // The object owns a process and a descriptor; a copy would kill and close them a second time.
    Peer(Peer const&) = delete;
    Peer& operator=(Peer const&) = delete;

    // Reads what is there without blocking; the lines so far.
    std::vector<std::string> Lines()
    {
        // A timeout of 0 makes poll return at once. When the peer has gone, poll still reports the
        // pipe as ready, read returns 0 and the loop ends.
        pollfd ready { m_out, POLLIN, 0 };
        char buffer[4096];
        while (m_out >= 0 && ::poll(&ready, 1, 0) > 0) {
            ssize_t const got = ::read(m_out, buffer, sizeof buffer);
            if (got <= 0)
                break;
            m_text.append(buffer, static_cast<size_t>(got));
        }
        std::vector<std::string> lines;
        size_t start = 0;
        // Only finished lines are returned, and m_text is never trimmed, so each call gives all
        // lines from the start. With "a\nbc" the result is "a"; "bc" waits in m_text until its
        // newline arrives.
        for (size_t end = m_text.find('\n'); end != std::string::npos; end = m_text.find('\n', start)) {
            lines.push_back(m_text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    // The exit status; -1 when it was killed or never started.
    int Wait()
    {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        // Marks the process as reaped; a second Wait then returns -1 instead of the exit status.
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        Wait();
    }

private:
    pid_t m_pid { -1 };
    int m_out { -1 };
    std::string m_text;
};

// Takes the place of the log sink for its lifetime and then puts the previous one back, so nested
// instances must end in reverse order, as locals do.
class LogLines final : public ox::log::Sink {
public:
    LogLines() { m_previous = ox::log::SetSink(this); }
    ~LogLines() override { ox::log::SetSink(m_previous); }
    LogLines(LogLines const&) = delete;
    LogLines& operator=(LogLines const&) = delete;
    void Write(ox::log::Level, std::string const& channel, std::string const& text) override
    {
        m_lines.push_back(channel + ": " + text);
    }
    std::vector<std::string> m_lines;

private:
    ox::log::Sink* m_previous { nullptr };
};

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test runs going on at the same time from sharing block and
        // semaphore names.
        m_suffix = "-test" + std::to_string(::getpid());
        platform::SetProgramFolderForTesting(m_folder.Path());
        // Init refuses to open the bridge without this file; an empty one is enough.
        std::ofstream(m_folder / ExternalMessages::kMarkerFile) << "";
        m_bridge.SetNameSuffixForTesting(m_suffix);
    }
    void TearDown() override
    {
        // Also runs after tests that never opened the bridge or have already called Exit, so Exit
        // has to accept both.
        m_bridge.Exit();
        platform::SetProgramFolderForTesting("");
    }

    // Main-loop passes (object timers, then the message queue) until `done`.
    static bool RunUntil(std::function<bool()> const& done, int milliseconds = 10000)
    {
        // The condition is tested before the deadline, so one that already holds returns true
        // without a pass. A condition that is never true simply runs the loop for the given time,
        // which several tests use.
        auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            // The tick is brought up to date before the timers run, and the queue comes last, so
            // what a timer posts can be delivered in the same pass.
            Tick(true).Update();
            xUpdateObjTimers();
            msgcoord::Coordinator::Instance().ProcessQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static void Post(std::string const& name, std::vector<std::string> const& arguments = {})
    {
        msgcoord::Message message(name);
        for (std::string const& argument : arguments)
            message.AddArgument(argument);
        // Only queues the message; the bridge does not see it until ProcessQueue runs.
        msgcoord::Coordinator::Instance().SendAsync(message);
    }
    std::string ObjectPath(char const* name, bool semaphore) const
    {
        // Linux shows shared memory objects as files in /dev/shm, and named semaphores there with
        // "sem." in front. ObjectName begins with a slash, which substr(1) removes: "/X" becomes
        // "/dev/shm/X" or "/dev/shm/sem.X".
        return std::string("/dev/shm/") + (semaphore ? "sem." : "")
            + platform::SharedBlock::ObjectName((name + m_suffix).c_str()).substr(1);
    }

    // m_bridge is declared last and so destroyed first, while the globals and the folder still
    // exist.
    HostGlobals m_globals;
    ScratchFolder m_folder;
    std::string m_suffix;
    ExternalMessages m_bridge;
};

TEST_F(BridgeTest, IncomingTextsBecomeMessagesOnlyWhenAllowedAndNeverWhenForbidden)
{
    // URL, GIZMO and TaskHandler.Setup are allowed here on purpose: the cases below show that they
    // are dropped all the same. The entry with a leading space is needed because such a text is
    // taken whole as the name.
    m_bridge.SetIncomingAllowed({ "Lobby.Show", " Lobby.Show a", "URL", "GIZMO", "TaskHandler.Setup" });
    ASSERT_TRUE(m_bridge.Init());
    OutsideMarkedRecorder recorder;
    LogLines log;
    struct Case {
        char const* text;
        char const* posted; // nullptr: dropped with a log line
    };
    // In the expected strings the bars separate the name and the arguments. Three underscores
    // stand for a space inside an argument, so "a___b c" gives "a b" and "c". One space separates,
    // and a second one belongs to the next argument, so "x  y" gives "x" and " y".
    Case const cases[] {
        { "Lobby.Show a___b c", "outside:Lobby.Show|a b|c" },
        { "Lobby.Show", "outside:Lobby.Show" },
        { " Lobby.Show a", "outside: Lobby.Show a" },
        { "Lobby.Show x  y", "outside:Lobby.Show|x| y" },
        { "Other.Thing 1", nullptr },
        { "URL http://example.invalid/", nullptr },
        { "GIZMO page", nullptr },
        { "TaskHandler.Setup lib", nullptr },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so that a message or log line left from the one before cannot
        // satisfy the wait.
        recorder.m_messages.clear();
        log.m_lines.clear();
        Peer peer({ m_suffix, "send", c.text });
        ASSERT_EQ(peer.Wait(), 0);
        if (c.posted) {
            ASSERT_TRUE(RunUntil([&] { return !recorder.m_messages.empty(); }));
            EXPECT_EQ(recorder.m_messages, std::vector<std::string> { c.posted });
        } else {
            // Waiting for the log line proves that the text was handled; only then does an empty
            // recorder mean that it was dropped.
            ASSERT_TRUE(RunUntil([&] { return !log.m_lines.empty(); }));
            EXPECT_NE(log.m_lines.front().find("Dropped message"), std::string::npos) << log.m_lines.front();
            EXPECT_TRUE(recorder.m_messages.empty());
        }
    }
}

TEST_F(BridgeTest, OutgoingMessagesReachThePeerInOrderAndHonourTheIgnoreList)
{
    m_bridge.SetOutgoingAllowed({ "Game.A", "Game.B", "ExtMessages.AddIgnore" });
    ASSERT_TRUE(m_bridge.Init());
    // Must be posted before Game.B, as messages are handled in order. The command is on the allow
    // list itself, yet the peer is expected to receive nothing but the Game.A texts.
    Post("ExtMessages.AddIgnore", { "Game.B" });
    Post("Game.B", { "dropped" });
    Post("Game.C", { "not allowed" });
    // More than the current message and the nine backlog slots hold at once.
    std::vector<std::string> expected;
    for (int i = 0; i < 25; ++i) {
        // Arguments are joined with single spaces, so the peer gets "Game.A 0 two words" and
        // cannot tell where one argument ends.
        Post("Game.A", { std::to_string(i), "two words" });
        expected.push_back("Game.A " + std::to_string(i) + " two words");
    }
    Peer peer({ m_suffix, "receive", std::to_string(expected.size()) });
    ASSERT_TRUE(RunUntil([&] { return peer.Lines().size() >= expected.size(); }));
    std::vector<std::string> texts;
    for (std::string const& line : peer.Lines()) {
        // The peer prints each text, a tab and the time sent with it, which has the eight
        // characters of hh:mm:ss.
        texts.push_back(line.substr(0, line.find('\t')));
        std::string const time = line.substr(line.find('\t') + 1);
        EXPECT_EQ(time.size(), 8u) << line;
        EXPECT_EQ(time[2], ':');
        EXPECT_EQ(time[5], ':');
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(peer.Wait(), 0);
}

// The reader's side done by hand, one timer pass per text taken: the texts
// left in the backlog once the queue is empty must move on pass by pass, not
// wait for the next queued entry (a keep-alive, a second later).
TEST_F(BridgeTest, TheBacklogDrainsWithoutWaitingForNewEntries)
{
    m_bridge.SetOutgoingAllowed({ "Game.A" });
    ASSERT_TRUE(m_bridge.Init());
    for (int i = 0; i < 12; ++i)
        Post("Game.A", { std::to_string(i) });
    // Hands all twelve messages to the bridge. RunUntil is not used in this test, so the only
    // timer passes are the explicit calls below.
    msgcoord::Coordinator::Instance().ProcessQueue();
    // A second opening of the outgoing block, through which the test plays the reader.
    platform::SharedBlock out;
    bool created = false;
    ASSERT_TRUE(out.Open((ExternalMessages::kOutgoingBlock + m_suffix).c_str(), ExternalMessages::kBlockSize, created));
    std::vector<std::string> taken;
    for (int pass = 0; pass < 12; ++pass) {
        m_bridge.TimerHandler(ExternalMessages::kReadInterval, 0, false);
        uint8_t current[ExternalMessages::kTextSize];
        std::string const text = ExternalMessages::ReadText(current, out.Read(0, current, sizeof current));
        if (text.empty())
            break;
        taken.push_back(text);
        // A zero first byte makes the text empty, which tells the bridge that it was taken and the
        // next one may be written.
        uint8_t const zero = 0;
        out.Write(0, &zero, 1);
    }
    // One current text and nine backlog slots hold ten, so two of the twelve start out in the
    // queue. The last texts therefore leave the backlog after the queue has run empty.
    ASSERT_EQ(taken.size(), 12u);
    EXPECT_EQ(taken.front(), "Game.A 0");
    EXPECT_EQ(taken.back(), "Game.A 11");
    EXPECT_EQ(m_bridge.QueuedCount(), 0u);
}

TEST_F(BridgeTest, AnIdleBridgeSendsAKeepAliveAboutOnceASecond)
{
    // No allow list is set, so the keep-alives are the only texts to expect; they carry a time of
    // 00:00:00.
    ASSERT_TRUE(m_bridge.Init());
    auto const start = std::chrono::steady_clock::now();
    Peer peer({ m_suffix, "receive", "2" });
    ASSERT_TRUE(RunUntil([&] { return peer.Lines().size() >= 2; }));
    EXPECT_EQ(peer.Lines(), (std::vector<std::string> { "keepAlive\t00:00:00", "keepAlive\t00:00:00" }));
    // Two keep-alives need one full interval between them; 900 milliseconds leaves some slack
    // below the second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(BridgeTest, AStaleTextFromAKilledPeerIsClearedAndTheObjectsArePrivate)
{
    m_bridge.SetIncomingAllowed({ "Lobby.Show" });
    {
        // Runs before Init, so the peer leaves its text in objects the bridge has yet to open. The
        // peer's first output line is the sign to go on, and killing it gives it no chance to
        // clean up.
        Peer peer({ m_suffix, "stale", "Lobby.Show stale" });
        ASSERT_TRUE(RunUntil([&] { return !peer.Lines().empty(); }));
        peer.Kill();
    }
    // Created before Init, so a stale text posted during Init itself would be caught too.
    OutsideMarkedRecorder recorder;
    ASSERT_TRUE(m_bridge.Init());
    RunUntil([] { return false; }, 100);
    EXPECT_TRUE(recorder.m_messages.empty());

    for (auto const& [name, semaphore] : { std::pair { ExternalMessages::kIncomingBlock, false },
             std::pair { ExternalMessages::kOutgoingBlock, false }, std::pair { ExternalMessages::kClientEvent, true },
             std::pair { ExternalMessages::kServerEvent, true } }) {
        struct stat info { };
        ASSERT_EQ(::stat(ObjectPath(name, semaphore).c_str(), &info), 0) << name;
        // The mask drops the file type bits; 0600 lets only the owner read and write.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        EXPECT_EQ(info.st_uid, ::geteuid()) << name;
    }
    // A fresh text after the stale one still comes through.
    Peer fresh({ m_suffix, "send", "Lobby.Show fresh" });
    ASSERT_EQ(fresh.Wait(), 0);
    ASSERT_TRUE(RunUntil([&] { return !recorder.m_messages.empty(); }));
    EXPECT_EQ(recorder.m_messages, std::vector<std::string> { "outside:Lobby.Show|fresh" });

    m_bridge.Exit();
    struct stat info { };
    // Exit also removes the names, not just the bridge's own handles.
    EXPECT_NE(::stat(ObjectPath(ExternalMessages::kIncomingBlock, false).c_str(), &info), 0);
    EXPECT_NE(::stat(ObjectPath(ExternalMessages::kServerEvent, true).c_str(), &info), 0);
}

// Another process of the user cuts both blocks to nothing while the bridge
// runs: each access once ended the client with SIGBUS.
TEST_F(BridgeTest, BlocksCutShortByAnotherProcessAreMadeWholeAgain)
{
    m_bridge.SetIncomingAllowed({ "Lobby.Show" });
    m_bridge.SetOutgoingAllowed({ "Game.A" });
    ASSERT_TRUE(m_bridge.Init());
    OutsideMarkedRecorder recorder;
    LogLines log;
    // Shrinks the object behind the bridge's mapping. The mapping itself stays, but its pages then
    // lie past the end of the object, and touching them is what raises SIGBUS.
    auto const cut = [this](char const* name) {
        int const fd = ::shm_open(platform::SharedBlock::ObjectName((name + m_suffix).c_str()).c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0) << name;
        EXPECT_EQ(::ftruncate(fd, 0), 0);
        ::close(fd);
    };
    // There is no reader yet, so both texts are still undelivered when the blocks are cut. The
    // receiver later expects "Game.A 1" first, so a text already placed in the block has to be
    // placed again.
    Post("Game.A", { "1" });
    Post("Game.A", { "2" });
    RunUntil([] { return false; }, 50);
    cut(ExternalMessages::kIncomingBlock);
    cut(ExternalMessages::kOutgoingBlock);
    // A signal over the empty incoming block, and more to send out.
    {
        // Signalling the client event makes the bridge look into the incoming block, which is how
        // the cut is noticed on that side.
        platform::NamedSemaphore client;
        ASSERT_TRUE(client.Open((ExternalMessages::kClientEvent + m_suffix).c_str()));
        client.Signal();
    }
    Post("Game.A", { "3" });
    RunUntil([] { return false; }, 50);
    for (char const* name : { ExternalMessages::kIncomingBlock, ExternalMessages::kOutgoingBlock }) {
        struct stat info { };
        ASSERT_EQ(::stat(ObjectPath(name, false).c_str(), &info), 0);
        EXPECT_EQ(static_cast<size_t>(info.st_size), ExternalMessages::kBlockSize) << name;
    }
    auto const said = [&log](char const* what) {
        return std::any_of(log.m_lines.begin(), log.m_lines.end(),
            [what](std::string const& line) { return line.find(what) != std::string::npos; });
    };
    EXPECT_TRUE(said("CheckForMessages: The block CasinoExternalMessages"));
    EXPECT_TRUE(said("SendOutMessages: The block CasinoExternalMessagesOut"));
    // The recorder listens to the same coordinator that the test posts to, so only texts marked as
    // coming from outside are counted. The rfind call with position 0 tests for the prefix.
    auto const fromOutside = [&recorder] {
        std::vector<std::string> found;
        for (std::string const& text : recorder.m_messages)
            if (text.rfind("outside:", 0) == 0)
                found.push_back(text);
        return found;
    };
    // The signal found a block without a text, and that must not turn into a message.
    EXPECT_TRUE(fromOutside().empty());

    // Nothing queued is lost, and both ways work on.
    Peer receiver({ m_suffix, "receive", "3" });
    ASSERT_TRUE(RunUntil([&] { return receiver.Lines().size() >= 3; }));
    std::vector<std::string> texts;
    for (std::string const& line : receiver.Lines())
        texts.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(texts, (std::vector<std::string> { "Game.A 1", "Game.A 2", "Game.A 3" }));
    Peer sender({ m_suffix, "send", "Lobby.Show after" });
    ASSERT_EQ(sender.Wait(), 0);
    ASSERT_TRUE(RunUntil([&] { return !fromOutside().empty(); }));
    EXPECT_EQ(fromOutside(), std::vector<std::string> { "outside:Lobby.Show|after" });
}

// Another user may take the names first; the bridge stays off and its line
// says who holds which name. Without a second user the names are taken by
// this one with the mode open to others (and, as root, given to nobody).
TEST_F(BridgeTest, NamesTakenFirstByAnotherUserKeepTheBridgeOffAndAreNamed)
{
    struct Case {
        char const* name;
        bool semaphore;
        // Both blocks fail with the same words, so the path that follows them in the log line
        // tells the two apart.
        char const* failure;
    } const cases[] = {
        { ExternalMessages::kIncomingBlock, false, "Init: Unable to create the file mapping: " },
        { ExternalMessages::kClientEvent, true, "Init: Unable to create the client event: " },
        { ExternalMessages::kOutgoingBlock, false, "Init: Unable to create the file mapping: " },
        { ExternalMessages::kServerEvent, true, "Init: Unable to create the server event: " },
    };
    m_bridge.SetIncomingAllowed({});
    m_bridge.SetOutgoingAllowed({});
    for (bool const otherUser : { false, true }) {
        // Only root may give a file to another user, so the second round is skipped for everyone
        // else.
        if (otherUser && ::geteuid() != 0)
            continue;
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (otherUser ? " (nobody)" : ""));
            std::string const path = ObjectPath(c.name, c.semaphore);
            {
                // O_EXCL makes the case fail if the name is still there, which also checks the
                // clean-up after the previous case.
                int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::ftruncate(fd, 8192), 0);
                // The mode given to open is reduced by the umask, so it is set again explicitly to
                // be sure of 0644.
                ASSERT_EQ(::fchmod(fd, 0644), 0);
                if (otherUser) {
                    ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
                }
                ::close(fd);
            }
            LogLines log;
            EXPECT_FALSE(m_bridge.Init());
            EXPECT_FALSE(m_bridge.IsOpen());
            std::string const owner = otherUser ? " belongs to user " : " is open to other users (mode 0644)";
            std::string const expected = std::string("common.externalmessages: ") + c.failure + path + owner;
            // Exactly one line: Init reports the name that stopped it and nothing more.
            ASSERT_EQ(log.m_lines.size(), 1u);
            // Only the beginning is compared, because the text after it depends on the case and
            // the system.
            EXPECT_EQ(log.m_lines.front().substr(0, expected.size()), expected);
            if (otherUser) {
                EXPECT_NE(log.m_lines.front().find("(uid 65534)"), std::string::npos) << log.m_lines.front();
            }
            // Init made the names before the squatted one.
            for (Case const& made : cases)
                ::unlink(ObjectPath(made.name, made.semaphore).c_str());
        }
    }
}

TEST_F(BridgeTest, WithoutTheMarkerFileOrAnAllowListNothingCrosses)
{
    // Without the marker Init fails before it creates any object, as the missing incoming block
    // shows.
    std::filesystem::remove(m_folder / ExternalMessages::kMarkerFile);
    EXPECT_FALSE(m_bridge.Init());
    struct stat info { };
    EXPECT_NE(::stat(ObjectPath(ExternalMessages::kIncomingBlock, false).c_str(), &info), 0);

    std::ofstream(m_folder / ExternalMessages::kMarkerFile) << "";
    // With the marker back and both lists empty the bridge does open, but a posted message is not
    // even queued.
    m_bridge.SetIncomingAllowed({});
    m_bridge.SetOutgoingAllowed({});
    ASSERT_TRUE(m_bridge.Init());
    Post("Game.A");
    RunUntil([] { return false; }, 50);
    EXPECT_EQ(m_bridge.QueuedCount(), 0u);
}

TEST_F(BridgeTest, TheQueueKeepsTheNewestFiveHundred)
{
    m_bridge.SetOutgoingAllowed({ "Game.A" });
    ASSERT_TRUE(m_bridge.Init());
    // More messages than the queue may hold. No timer pass runs here, so none leave for the
    // outgoing block, and the count shows the cap alone.
    for (int i = 0; i < 600; ++i)
        Post("Game.A", { std::to_string(i) });
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(m_bridge.QueuedCount(), ExternalMessages::kMaxQueued);
}

TEST(BridgeTextTest, ReadingStopsAtTheBlocksEnd)
{
    // A block without a terminating zero: the text ends with the given size instead of running
    // past it. With a zero at index 3 it is the three characters before it.
    std::vector<uint8_t> block(ExternalMessages::kBlockSize, 'x');
    EXPECT_EQ(ExternalMessages::ReadText(block.data(), block.size()).size(), ExternalMessages::kBlockSize);
    block[3] = 0;
    EXPECT_EQ(ExternalMessages::ReadText(block.data(), block.size()), "xxx");
    // An empty text parses to an empty name and no arguments, not to one empty argument.
    auto const [name, arguments] = ExternalMessages::ParseText("");
    EXPECT_EQ(name, "");
    EXPECT_TRUE(arguments.empty());
}

} // namespace
