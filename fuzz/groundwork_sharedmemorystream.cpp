// The header and ring of a shared-memory stream are written by another
// process: whatever it leaves there, reading, writing and joining must stay
// inside the mapping.
#include "groundwork/ipc/sharedmemorystream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Setup {
    Setup()
    {
        name = "fuzz-" + std::to_string(::getpid());
        mapName = std::string("SMS_{3A7E262D-B83D-41a5-916D-E00317395BEA}") + name;
        ok = creator.Create(name.c_str(), 65536) && raw.Open(mapName.c_str());
        if (ok)
            view = raw.Map(0, 2 * 65536);
        ok = ok && view;
    }
    std::string name;
    std::string mapName;
    SharedMemoryStream creator;
    platform::SharedMemory raw;
    platform::MappedView view;
    bool ok { false };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static Setup setup;
    if (!setup.ok || size < 40)
        return 0;
    // The first 20 bytes become the top header (the creator reads it), the next
    // 20 the bottom header (the creator writes it); the rest goes into the rings.
    uint8_t* top = setup.view.Data();
    uint8_t* bottom = top + 65536;
    std::memcpy(top, data, 16);
    std::memcpy(bottom, data + 20, 16);
    size_t const rest = std::min<size_t>(size - 40, 65536 - 20);
    std::memcpy(top + 20, data + 40, rest);

    static char buffer[1 << 17];
    setup.creator.Read(buffer, static_cast<int>(sizeof buffer));
    (void)setup.creator.IsDataAvailable();
    setup.creator.Write(buffer, static_cast<int>(data[0]) * 300);

    SharedMemoryStream opener;
    if (opener.Open(setup.name.c_str())) {
        opener.Read(buffer, static_cast<int>(sizeof buffer));
        opener.Write(buffer, static_cast<int>(data[1]) * 300);
    }
    return 0;
}
