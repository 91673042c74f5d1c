// The configuration tables over resource texts: the input, cut at the line
// "%%FILE%%", becomes the common and the language main configuration file;
// the first part is also every single-value table's file, the language list
// and the error message mapping. Every table reads from a fresh unloaded copy.
#include "common/config/configmainxrs.h"
#include "common/config/languagesxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/format/dberrormessage.h"
#include "groundwork/strings/stringlistmanager.h"
#include "support/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// The lambda runs once per process, on the first input. Put() relies on the xrs folder it makes,
// because an ofstream creates no missing directory and would fail silently.
void Setup()
{
    static bool const done = [] {
        fuzzsupport::EnterScratchFolder("lobbyconfig");
        std::filesystem::create_directory("xrs");
        return true;
    }();
    (void)done;
}

// Truncating keeps the tail of a longer earlier input out of the file. The temporary stream closes
// at the end of the statement, so the bytes are on disk before a table reads them.
void Put(char const* name, std::string_view bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each Table type has its own pristine copy, taken from Instance() on the first call. That call
// must come before anything loads the shared instance, or later runs would start from loaded data.
template<typename Table> Table Fresh()
{
    static Table const pristine = Table::Instance();
    return pristine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    constexpr std::string_view kCut = "\n%%FILE%%\n";
    size_t const cut = input.find(kCut);
    // Without the marker, find() gives npos and the whole input becomes the first part. For
    // "a\n%%FILE%%\nb" the cut is 1, so the first part is "a" and the second starts at 1 + 10 = 11
    // with "b". A marker on the very first line does not count, as the newline before it belongs
    // to kCut.
    std::string_view const first = input.substr(0, cut);
    std::string_view const second
        = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kCut.size());
    Put("xrs/config_common_main.xrs", first);
    Put("xrs/config_language_main.xrs", second);
    for (char const* name : { "xrs/config_currency_iso.xrs", "xrs/config_language_iso.xrs", "xrs/config_product_id.xrs",
             "xrs/config_languages.xrs", "xrs/config_message_mapping.xrs" })
        Put(name, first);

    auto config = Fresh<common::ConfigMainXrs>();
    (void)config.GetCasinoPrefix();
    (void)config.PLXOpenPageInGizmo("deposit");
    (void)config.GetLobbyClockFormat();
    (void)config.GetBannerSetOfDialogsOverlappingFlash();
    (void)Fresh<common::CurrencyIsoXrs>().GetCurrencyIso();
    (void)Fresh<common::LanguageIsoXrs>().GetLanguageIso();
    (void)Fresh<common::ProductIdXrs>().GetProductId();
    auto languages = Fresh<common::LanguagesXrs>();
    for (auto const& name : languages.GetLanguages())
        (void)languages.GetLanguage(languages.GetIsoLanguage(name));
    std::string const name = "jack";
    std::string const email = "a@b.c";
    for (int error : { 24101, 24117, 24303, 0 })
        (void)common::GetDBErrorMessage(error, &name, &email, 7);
    // The shared manager outlives this run, so it is emptied before the next input rewrites the
    // files.
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    return 0;
}
