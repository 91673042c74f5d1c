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
        while (i < parameters.size() && (quoted || !IsBlank(parameters[i]))) {
            size_t backslashes = 0;
            while (i < parameters.size() && parameters[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < parameters.size() && parameters[i] == '"') {
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1)
                    word += '"';
                else
                    quoted = !quoted;
                ++i;
            } else if (backslashes > 0) {
                word.append(backslashes, '\\');
            } else {
                word += parameters[i++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string JoinParameters(std::vector<std::string> const& arguments)
{
    std::string text;
    for (auto const& argument : arguments) {
        if (&argument != &arguments.front())
            text += ' ';
        if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
            text += argument;
            continue;
        }
        text += '"';
        size_t backslashes = 0;
        for (char const c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes only need doubling where a quote follows them.
            text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            text += c;
        }
        text.append(backslashes * 2, '\\');
        text += '"';
    }
    return text;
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
