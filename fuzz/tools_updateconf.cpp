// The updater's command line and the command-line splitters of the elevation
// library and the launcher files, on text from outside.
#include "tools/patchrunner/updateconf.h"
#include "tools/raiseguard/commandsplit.h"
#include "tools/shortcuts/shortcutinfo.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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
    (void)patchrunner::ArgumentsBeforeUpdateConf(raiseguard::SplitParameters(input));

    raiseguard::RunCommand command;
    if (raiseguard::SplitRunCommandLine(input, command)
        && (command.file.empty() || command.file.size() > raiseguard::kMaxText))
        std::abort();
    // Any argument list (one argument a line) crosses a parameter text unchanged.
    std::vector<std::string> arguments;
    for (size_t begin = 0; begin <= input.size();) {
        size_t const end = std::min(input.find('\n', begin), input.size());
        arguments.emplace_back(input.substr(begin, end - begin));
        begin = end + 1;
    }
    if (raiseguard::SplitParameters(raiseguard::JoinParameters(arguments)) != arguments)
        std::abort();

    std::string program;
    std::string words;
    if (shortcuts::ParseExec(std::string(input), program, words)) {
        // What a launcher holds reads back the same after it is written anew.
        std::string program2;
        std::string words2;
        if (!shortcuts::ParseExec(shortcuts::FormatExec(program, words), program2, words2) || program2 != program
            || words2 != words)
            std::abort();
    }
    return 0;
}
