// The game package file is data of the installation: any text in it must be
// read or refused cleanly, and what is read must keep the list's promises.
#include "installer/presentation/gamepackages.h"

#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/strings/stringlistmanager.h"
#include "support/scratchfolder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

void Setup()
{
    static bool const done = [] {
        fuzzsupport::EnterScratchFolder("gamepackages", "/dev/shm");
        msgcoord::Coordinator::Instance().Enable(false);
        return true;
    }();
    (void)done;
}

bool Unique(std::vector<std::string> const& names) { return std::set(names.begin(), names.end()).size() == names.size(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    if (size > (1u << 20))
        return 0;
    std::ofstream("packages.xrs", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    installer::GamePackages packages;
    bool const read = packages.Init("packages.xrs", "en");
    auto const& mandatory = packages.GetMandatoryModules();
    if (read && (mandatory.empty() || mandatory.back() != "Lang_en"))
        std::abort();
    std::set<std::string> names;
    for (auto const& package : packages.GetPackages()) {
        if (!Unique(package.GetModules()))
            std::abort();
        // Only the first package of a display name is ever returned.
        if (!names.insert(package.GetName()).second)
            continue;
        std::vector<std::string> const modules = packages.GetModules(package.GetName(), true);
        // Every module of the package and every mandatory one, each once.
        if (!Unique(modules) || modules.size() < package.GetModules().size())
            std::abort();
        for (std::string const& module : mandatory)
            if (!modules.empty() && std::find(modules.begin(), modules.end(), module) == modules.end())
                std::abort();
    }
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    return 0;
}
