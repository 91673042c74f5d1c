// The settings merger over two texts: the input, cut at "%%DEFAULTS%%", is
// the user's text and the defaults. Merged in memory, and through the files
// with the user's file plain or scrambled (the first byte chooses).
#include "common/settings/settingsfilemerger.h"
#include "groundwork/file/scramble.h"
#include "support/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

void Setup()
{
    static std::string const folder = fuzzsupport::EnterScratchFolder("settings");
    (void)folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    if (size < 1)
        return 0;
    bool const scrambled = data[0] & 1;
    std::string_view const input(reinterpret_cast<char const*>(data) + 1, size - 1);
    constexpr std::string_view kCut = "%%DEFAULTS%%";
    size_t const cut = input.find(kCut);
    std::string const user(input.substr(0, cut));
    std::string const defaults(cut == std::string_view::npos ? std::string_view() : input.substr(cut + kCut.size()));

    std::string const merged = common::MergeSettingsText(user, defaults);
    if (merged.size() < user.size())
        std::abort();

    // A plain text that happens to end in the marker reads as scrambled.
    if (!scrambled && xIsCrypt(user.data(), static_cast<uint32_t>(user.size())))
        return 0;
    std::ofstream("user.xrs", std::ios::binary | std::ios::trunc) << user;
    std::ofstream("defaults.xrs", std::ios::binary | std::ios::trunc) << defaults;
    if (scrambled && !xCryptFile("user.xrs"))
        std::abort();
    if (!common::SettingsFileMerger("user.xrs", "defaults.xrs"))
        std::abort();
    std::ifstream in("user.xrs", std::ios::binary);
    std::string const written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (written != merged + (scrambled ? std::string(14, ' ') : std::string()))
        std::abort();
    return 0;
}
