// "modstatus.lst" may be damaged by a crash or an editor: reading any text
// must not fault, and a saved table must read back the same.
#include "common/clientupdate/kcblmodstatus.h"
#include "platform/file/relocation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // The folder change must come before the first write, so that a relative kFileName lands in
    // the temporary folder and not where the process was started.
    static bool const ready = [] {
        std::filesystem::path const folder = std::filesystem::temp_directory_path() / "fuzz_modstatus";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        platform::SetRelocationEnabledForTesting(false);
        return true;
    }();
    (void)ready;
    std::ofstream(CKCBLModStatus::kFileName, std::ios::binary)
        .write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    // Instance is shared, so without the reset the previous input's table could be read in place
    // of the file just written.
    CKCBLModStatus::ResetForTesting();
    CKCBLModStatus* status = CKCBLModStatus::Instance();
    std::vector<std::string> first;
    status->GetModules(first);
    std::vector<GameStatus> values;
    for (std::string const& name : first)
        values.push_back(status->GetFlagForThisModule(name.c_str()));
    status->SetFlagForThisModule("fuzz", GAME_INSTALLED);
    if (!status->Save())
        return 0;
    CKCBLModStatus::ResetForTesting();
    status = CKCBLModStatus::Instance();
    // Values are looked up by name, so the order after reloading does not matter. "fuzz" is left
    // out because it was set to GAME_INSTALLED after the values were noted.
    for (size_t i = 0; i < first.size(); ++i)
        if (status->GetFlagForThisModule(first[i].c_str()) != values[i] && first[i] != "fuzz")
            std::abort();
    CKCBLModStatus::ResetForTesting();
    return 0;
}
