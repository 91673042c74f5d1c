/*
 * Turns the updater's command line into settings. FindUpdateConf cuts out the text behind the
 * first '=' after "updateconf", GetUpdateConfValue looks up one key in that text, and
 * ReadUpdateConfSettings fills the struct from such lookups. ArgumentsBeforeUpdateConf works on
 * the separate arguments instead and keeps what stands in front of that word.
 */
#include "tools/patchrunner/updateconf.h"

#include "tools/programnames.h"

#include <climits>
#include <cstdint>

namespace patchrunner {

namespace {

    constexpr std::string_view kUpdateConf = "updateconf";

    // Only the number 1 turns a setting on: "2" or "yes" gives false even where the fallback is
    // true. The fallback serves a missing key or an empty value.
    bool IntegerOn(std::string_view settings, std::string_view key, bool fallback)
    {
        auto const value = GetUpdateConfValue(settings, key);
        return value ? ReadDecimal(*value) == 1 : fallback;
    }

} // namespace

std::optional<std::string> GetUpdateConfValue(std::string_view settings, std::string_view key)
{
    if (key.empty())
        return std::nullopt;
    // For "restart" in "restart_app=x,restart=1", the hit at 0 fails on the '_' behind it, and the
    // hit at 14 yields "1".
    for (size_t at = settings.find(key); at != std::string_view::npos; at = settings.find(key, at + 1)) {
        if (at != 0 && settings[at - 1] != ',')
            continue;
        size_t const equals = at + key.size();
        if (equals >= settings.size() || settings[equals] != '=')
            continue;
        size_t const end = settings.find(',', equals + 1);
        std::string_view const value
            = settings.substr(equals + 1, end == std::string_view::npos ? end : end - equals - 1);
        if (!value.empty())
            return std::string(value);
    }
    return std::nullopt;
}

int ReadDecimal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so that value is at most INT_MAX before the next
        // multiplication and cannot overflow 64 bits.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

std::optional<std::string_view> FindUpdateConf(std::string_view commandLine)
{
    size_t const at = commandLine.find(kUpdateConf);
    if (at == std::string_view::npos)
        return std::nullopt;
    size_t const equals = commandLine.find('=', at + kUpdateConf.size());
    if (equals == std::string_view::npos || equals + 1 >= commandLine.size())
        return std::nullopt;
    return commandLine.substr(equals + 1);
}

UpdateConfSettings ReadUpdateConfSettings(std::string_view commandLine)
{
    UpdateConfSettings settings;
    // Without a settings text the struct's own defaults stand, where silent is false; with one, a
    // missing silent counts as true.
    if (auto const text = FindUpdateConf(commandLine)) {
        settings.sleep = IntegerOn(*text, "sleep", true);
        settings.restart = IntegerOn(*text, "restart", false);
        settings.silent = IntegerOn(*text, "silent", true);
        settings.restartApp = GetUpdateConfValue(*text, "restart_app").value_or("");
        settings.restartArgument = GetUpdateConfValue(*text, "restart_argument");
        settings.message = GetUpdateConfValue(*text, "message");
    }
    if (settings.restartApp.empty())
        settings.restartApp = tools::kCasinoProgram;
    return settings;
}

std::vector<std::string> ArgumentsBeforeUpdateConf(std::vector<std::string> const& arguments)
{
    std::vector<std::string> before;
    for (auto const& argument : arguments) {
        size_t const at = argument.find(kUpdateConf);
        if (at == std::string::npos) {
            before.push_back(argument);
            continue;
        }
        // The arguments "-a", "xupdateconf=sleep=0", "-b" give "-a", "x".
        if (at > 0)
            before.push_back(argument.substr(0, at));
        break;
    }
    return before;
}

} // namespace patchrunner
