// Records of the browser host's socket, read on both sides: what the host
// sends the client (replies, announcements) and the commands the host reads.
// A command that parses must come out the same when written again.
#include "common/browser/pagehostrecords.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ph = common::pagehost;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // A copy of exactly the input, so that a read past it is a reported fault.
    std::vector<uint8_t> const record(data, data + size);
    ph::HostRecord host;
    (void)ph::ParseHostRecord(record.data(), record.size(), host);

    ph::Command command;
    if (!ph::ParseCommand(record.data(), record.size(), command))
        return 0;
    std::vector<uint8_t> again;
    switch (command.command) {
    case ph::kCreate:
        again = ph::CreateRecord(command.values[0], command.values[1], static_cast<int32_t>(command.values[2]),
            static_cast<int32_t>(command.values[3]), static_cast<int32_t>(command.values[4]),
            static_cast<int32_t>(command.values[5]));
        break;
    case ph::kShowURL:
        again = ph::ShowURLRecord(command.values[0], command.url);
        break;
    default:
        again = ph::WindowRecord(command.command, command.values[0]);
        break;
    }
    ph::Command reread;
    if (!ph::ParseCommand(again.data(), again.size(), reread) || reread.command != command.command
        || reread.url != command.url)
        std::abort();
    for (size_t i = 0; i < ph::kCreateValues; ++i)
        if (reread.values[i] != command.values[i])
            std::abort();
    return 0;
}
