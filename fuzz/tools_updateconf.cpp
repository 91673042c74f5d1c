// The updater's command line and the command-line splitters of the elevation
// library and the launcher files, on text from outside.
#include "tools/patchrunner/updateconf.h"
#include "tools/raiseguard/commandsplit.h"
#include "tools/shortcuts/shortcutinfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    patchrunner::UpdateConfSettings const settings = patchrunner::ReadUpdateConfSettings(input);
    if (settings.restartApp.empty())
        std::abort();
    for (char const* key : { "sleep", "restart", "silent", "restart_app", "message", "" }) {
        auto const value = patchrunner::GetUpdateConfValue(input, key);
        if (value && (value->empty() || value->find(',') != std::string::npos))
            std::abort();
    }
    (void)patchrunner::CutAtUpdateConf(input);

    raiseguard::RunCommand command;
    if (raiseguard::SplitRunCommandLine(input, command)
        && (command.file.empty() || command.file.size() > raiseguard::kMaxText))
        std::abort();
    (void)raiseguard::SplitParameters(input);

    std::string program;
    std::string arguments;
    if (shortcuts::ParseExec(std::string(input), program, arguments)) {
        // What a launcher holds reads back the same after it is written anew.
        std::string program2;
        std::string arguments2;
        if (program.find('\0') == std::string::npos && arguments.find('"') == std::string::npos
            && (!shortcuts::ParseExec(shortcuts::FormatExec(program, arguments), program2, arguments2)
                || program2 != program))
            std::abort();
    }
    return 0;
}
