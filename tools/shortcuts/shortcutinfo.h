#pragma once

#include <cstdint>
#include <string>

namespace shortcuts {

// The properties of one launcher file (".desktop"), kept so that reading a
// launcher and writing it anew gives the same launcher: the target program and
// its arguments (Exec), the description (Comment), the icon (Icon), the working
// folder (Path), and the hot key, show command and icon index in keys of their
// own.
struct ShortcutInfo {
    // The Exec value's words behind the program as they stand there: in the
    // launcher's quoting, with field codes such as %U and "%%" left as they are.
    std::string arguments;
    std::string description;
    uint16_t hotKey { 0 };
    std::string iconLocation;
    int iconIndex { 0 };
    std::string path;
    int showCommand { 0 };
    std::string workingDirectory;

    bool operator==(ShortcutInfo const&) const = default;
};

// Whether `path` is a launcher file that loads.
[[nodiscard]] bool CheckShortcut(std::string const& path);
// Fills `info` from the launcher at `path`; a key that is missing keeps the
// value `info` had. False when the launcher does not load.
[[nodiscard]] bool ReadShortcut(std::string const& path, ShortcutInfo& info);
// Writes a new launcher at `path` whose shown name is the file's name without
// ".desktop", as the desktop shows it.
[[nodiscard]] bool WriteShortcut(std::string const& path, ShortcutInfo const& info);
// Writes the launcher at `path` anew with the file's name (without ".desktop")
// as its shown name; every other line, keys this code does not know included,
// and the file's mode stay as they were. False when it does not load or save.
[[nodiscard]] bool RewriteShortcut(std::string const& path);

// The Exec value of a program and its arguments: the program in double quotes
// with '"', '`', '$' and '\\' escaped by a backslash and '%' doubled, then the
// arguments as they stand (see ShortcutInfo::arguments).
[[nodiscard]] std::string FormatExec(std::string const& program, std::string const& arguments);
// The way back: the program unquoted, and the words behind it from their
// first character on, unchanged. False when the value has no program or a
// quote is not closed.
[[nodiscard]] bool ParseExec(std::string const& exec, std::string& program, std::string& arguments);

} // namespace shortcuts
