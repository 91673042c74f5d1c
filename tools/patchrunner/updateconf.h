#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace patchrunner {

// The updater's settings, read once from its command line.
struct UpdateConfSettings {
    bool sleep { true };
    bool restart { false };
    bool silent { false };
    std::string restartApp;
    std::optional<std::string> restartArgument;
    std::optional<std::string> message;
};

// The value of `key` in a settings text of comma-separated "key=value" pairs.
// A key matches only as a whole key (at the start or behind a comma, followed
// by '='), so "restart" is not found in "restart_app=...". A pair with an
// empty value is passed over and the search goes on.
[[nodiscard]] std::optional<std::string> GetUpdateConfValue(std::string_view settings, std::string_view key);

// A decimal value's number; text that is no number counts as 0.
[[nodiscard]] int ReadDecimal(std::string_view text);

// The settings text of a command line: what follows the first '=' behind
// "updateconf", when there is such a '=' with at least one character after it.
[[nodiscard]] std::optional<std::string_view> FindUpdateConf(std::string_view commandLine);

// The settings of a whole command line, with the defaults of a command line
// that names "updateconf" and of one that does not.
[[nodiscard]] UpdateConfSettings ReadUpdateConfSettings(std::string_view commandLine);

// The arguments handed to the main program when no restart was asked: those
// in front of the first argument that holds "updateconf", and the part of that
// argument in front of it when there is one. Every argument stays as it was.
[[nodiscard]] std::vector<std::string> ArgumentsBeforeUpdateConf(std::vector<std::string> const& arguments);

} // namespace patchrunner
