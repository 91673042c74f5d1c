// A stand-in for the browser host program, for the tests and the demo: it
// speaks the record protocol and shows no pages. pagehost <socket path>
// Environment:
//   PAGEHOST_STANDIN_LOG   a file that gets one line per start and command
//   PAGEHOST_STANDIN_MODE  "hang": announces itself, then answers nothing;
//                          "stale": before answering a stop, announces a
//                          browser window nobody asked for (id 9999);
//                          "first": announces a new browser window before
//                          it answers the create;
//                          "nowindow": answers a create but never announces
//                          the window; "quit": ends at once
//   PAGEHOST_STANDIN_START_AFTER  a file the stand-in waits for (a minute at
//                          the most) before it connects, so that a test
//                          decides when the host comes up
// Host id: the process id; browser windows are numbered from 100.
#include "common/browser/pagehostrecords.h"
#include "platform/file/filesystem.h"
#include "platform/ipc/packetsocket.h"
#include "platform/system/clock.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

namespace ph = common::pagehost;

void Note(std::string const& line)
{
    char const* path = std::getenv("PAGEHOST_STANDIN_LOG");
    if (!path || !*path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

bool Put(platform::PacketSocket& socket, std::vector<uint8_t> const& record)
{
    return socket.Send(record.data(), record.size());
}

std::string Describe(ph::Command const& command)
{
    switch (command.command) {
    case ph::kCreate: {
        std::string line = "create";
        for (uint32_t const value : command.values) {
            // Two appends: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal plus a temporary.
            line += ' ';
            line += std::to_string(static_cast<int32_t>(value));
        }
        return line;
    }
    case ph::kShowURL:
        return "show " + std::to_string(command.values[0]) + " " + command.url;
    case ph::kStopAndHide:
        return "stop " + std::to_string(command.values[0]);
    case ph::kDestroy:
        return "destroy " + std::to_string(command.values[0]);
    default:
        return "?";
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    char const* modeText = std::getenv("PAGEHOST_STANDIN_MODE");
    std::string const mode = modeText ? modeText : "";
    if (mode == "quit")
        return 0;
    if (char const* gate = std::getenv("PAGEHOST_STANDIN_START_AFTER"))
        for (int waited = 0; waited < 60000 && !platform::FileExists(gate); waited += 5)
            platform::SleepMilliseconds(5);
    platform::PacketSocket socket;
    if (!socket.Connect(argv[1]))
        return 3;
    Note("start " + mode);
    if (!Put(socket, ph::AnnouncementRecord(ph::kHostReady, static_cast<uint32_t>(::getpid()))))
        return 4;
    uint32_t nextWindow = 100;
    uint8_t buffer[ph::kMaxCommandRecord + 1];
    for (;;) {
        size_t size = 0;
        platform::PacketSocket::Result const result = socket.Receive(buffer, sizeof buffer, size, 60000);
        if (result == platform::PacketSocket::Result::Closed)
            return 0;
        if (result == platform::PacketSocket::Result::TimedOut)
            continue;
        if (result != platform::PacketSocket::Result::Record)
            return 5;
        ph::Command command;
        bool const valid = ph::ParseCommand(buffer, size, command);
        Note(valid ? Describe(command) : "invalid");
        // Hung: takes the commands in and never answers, until the client
        // closes the socket.
        if (mode == "hang")
            continue;
        bool const create = valid && command.command == ph::kCreate;
        if (create && mode == "first")
            (void)Put(socket, ph::AnnouncementRecord(ph::kBrowserCreated, nextWindow++));
        if (valid && command.command == ph::kStopAndHide && mode == "stale")
            (void)Put(socket, ph::AnnouncementRecord(ph::kBrowserCreated, 9999));
        if (!Put(socket, ph::ReplyRecord(valid ? 1 : 0)))
            return 4;
        if (create && mode != "nowindow" && mode != "first")
            (void)Put(socket, ph::AnnouncementRecord(ph::kBrowserCreated, nextWindow++));
    }
}
