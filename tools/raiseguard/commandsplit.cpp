#include "tools/raiseguard/commandsplit.h"

namespace raiseguard {

namespace {

    bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::vector<std::string> SplitParameters(std::string_view parameters)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < parameters.size()) {
        while (i < parameters.size() && IsBlank(parameters[i]))
            ++i;
        if (i == parameters.size())
            break;
        std::string word;
        bool quoted = false;
        for (; i < parameters.size() && (quoted || !IsBlank(parameters[i])); ++i) {
            if (parameters[i] == '"')
                quoted = !quoted;
            else
                word += parameters[i];
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool SplitRunCommandLine(std::string_view line, RunCommand& command)
{
    command = {};
    size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    size_t end = 0;
    if (i < line.size() && line[i] == '"') {
        end = line.find('"', i + 1);
        if (end == std::string_view::npos)
            return false;
        command.file = line.substr(i + 1, end - i - 1);
        ++end;
    } else {
        end = line.find(' ', i);
        if (end == std::string_view::npos)
            end = line.size();
        command.file = line.substr(i, end - i);
    }
    while (end < line.size() && line[end] == ' ')
        ++end;
    command.parameters = line.substr(end);
    size_t const slash = command.file.find_last_of("/\\");
    if (slash != std::string::npos)
        command.folder = command.file.substr(0, slash);
    return !command.file.empty() && command.file.size() <= kMaxText && command.parameters.size() <= kMaxText;
}

} // namespace raiseguard
