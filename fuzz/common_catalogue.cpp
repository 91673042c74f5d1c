// The catalogue's resource files are data files of the installation: any
// text in them must be read or skipped cleanly, whichever file it is.
#include "common/clientupdate/games.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "platform/file/relocation.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const ready = [] {
        std::filesystem::path const folder = std::filesystem::temp_directory_path() / "fuzz_catalogue";
        std::filesystem::create_directories(folder / "xrs");
        std::filesystem::current_path(folder);
        platform::SetRelocationEnabledForTesting(false);
        return true;
    }();
    (void)ready;
    if (size > (1u << 20))
        return 0;
    char const* const files[] = { "games.xrs", "xrs/config_game_order.xrs", "xrs/config_jackpots.xrs" };
    for (char const* file : files)
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    CKCBLModStatus::ResetForTesting();
    CGames games("en");
    games.ReadGames(nullptr, 0);
    CKCBLModStatus::ResetForTesting();
    return 0;
}
