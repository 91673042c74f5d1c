#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Named text values of the current user under a path such as
// "Software\Didiru\Casino", kept across runs (what a per-user registry key
// holds elsewhere). Each path is one file,
// "${XDG_CONFIG_HOME:-~/.config}/Didiru/" + the path with '/' for '\' +
// ".values", readable by its owner only and always replaced as a whole, so a
// crash leaves the old values or the new ones. The folders made for it are
// the owner's alone (0700).
//
// File format: one value per line, "name=value", both escaped so that any
// text without NUL round-trips: "\\" for a backslash, "\n" and "\r" for line
// feed and carriage return, "\=" for an equals sign. Lines that do not read
// so are skipped.
//
// A path with an empty, "." or ".." component, or one that begins with a
// separator, names no store: every call fails. Failures are silent (false),
// as a missing value is an expected miss.
class UserValueStore {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    // Files beyond this size are not read (and so not rewritten).
    static constexpr size_t kMaxFileSize = 1u << 20;

    explicit UserValueStore(std::string const& path);

    [[nodiscard]] bool IsValid() const { return !m_file.empty(); }
    // The file of the store; empty for a refused path or without a home.
    [[nodiscard]] std::string const& FilePath() const { return m_file; }
    // Whether the store's file exists.
    [[nodiscard]] bool Exists() const;

    // False when the value (or the store) is missing.
    bool Get(std::string const& name, std::string& value) const;
    // Creates the store when needed.
    bool Set(std::string const& name, std::string const& value);
    // False when the store does not exist; true when it does, also without
    // the value.
    bool Delete(std::string const& name);

    // The file format. Parse reads what it can and keeps the last of equal
    // names.
    static Values Parse(std::string_view content);
    static std::string Format(Values const& values);

private:
    bool Load(Values& values) const;
    bool Save(Values const& values) const;

    std::string m_folder;
    std::string m_file;
};

} // namespace platform
