// Resource loading over file sets: the input, cut at the lines "%%FILE%%",
// becomes "main.xrs" and up to three files "i1.xrs" to "i3.xrs" that it may
// include or name as string files, in a scratch folder. The loader, the
// message dispatcher over the result and the release must fail cleanly.
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/messagedispatcher.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"
#include "platform/relocation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

void Setup()
{
    static bool const done = [] {
        char pattern[] = "/tmp/fuzz-resdata-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0)
            std::abort();
        platform::SetRelocationEnabledForTesting(false);
        msgcoord::Coordinator::Instance().Enable(false);
        return true;
    }();
    (void)done;
}

void Put(std::string const& name, std::string_view bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    std::string_view input(reinterpret_cast<char const*>(data), size);
    constexpr std::string_view kCut = "\n%%FILE%%\n";
    char const* const names[] = { "main.xrs", "i1.xrs", "i2.xrs", "i3.xrs" };
    for (char const* name : names) {
        size_t const cut = input.find(kCut);
        Put(name, input.substr(0, cut));
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kCut.size());
    }

    CResData resources;
    resources.Load("main.xrs");
    msgcoord::MessageDispatcher dispatcher;
    dispatcher.ReadConfig(resources, "Buttons");
    for (int32_t id = 0; id < 4; ++id)
        dispatcher.Dispatch(id);
    resources.Free();
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    return 0;
}
