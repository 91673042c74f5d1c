#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A freedesktop ".desktop" launcher file. Only the keys of its
// "[Desktop Entry]" group are read and written; every other line of a loaded
// file (comments, translations, other groups) survives a rewrite unchanged.
class DesktopEntry {
public:
    // Starts an empty launcher of type Application named `name`.
    void Create(std::string const& name);
    // False with errno: ENOENT when missing, EINVAL when the file is no
    // launcher (no "[Desktop Entry]" group) or too large to be one.
    [[nodiscard]] bool Load(std::string const& path);
    // The same for a launcher's text already in memory (EINVAL only).
    [[nodiscard]] bool Parse(std::string_view text);
    // Writes the file whole or not at all (a temporary file renamed over it),
    // mode 0644, creating missing folders with mode 0755. False with errno.
    [[nodiscard]] bool Save(std::string const& path) const;

    // The unescaped value of `key`, empty when absent.
    [[nodiscard]] std::string Value(std::string const& key) const;
    // Stores `value` escaped, so that line ends in it cannot start new keys.
    void SetValue(std::string const& key, std::string const& value);

    // The program of the Exec key (its first argument, unquoted); empty when
    // the key is missing or malformed.
    [[nodiscard]] std::string ExecProgram() const;
    // Sets Exec to `program` alone, quoted so that spaces, quotes, '$', '`',
    // '\\' and '%' in it stay part of the path.
    void SetExecProgram(std::string const& program);

private:
    // Index of the "key=" line inside the first group, or npos.
    [[nodiscard]] size_t FindKey(std::string const& key) const;
    [[nodiscard]] size_t GroupEnd() const;

    std::vector<std::string> m_lines;
    size_t m_group { 0 };
};

} // namespace platform
