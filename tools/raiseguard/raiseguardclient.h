#pragma once

#include <string>

namespace raiseguard {

// Calls into libraiseguard.so, loaded from the program folder by absolute path
// for each call and unloaded after it. A missing library or export answers
// "not elevated" and fails the starts.
class RaiseguardClient {
public:
    // `libraryPath` empty: "<program folder>/libraiseguard.so".
    explicit RaiseguardClient(std::string libraryPath = {});

    [[nodiscard]] bool IsElevated() const;
    [[nodiscard]] bool RunElevated(
        std::string const& file, std::string const& parameters, std::string const& folder) const;
    [[nodiscard]] bool RunNonElevated(
        std::string const& file, std::string const& parameters, std::string const& folder) const;
    // False when the library or its export cannot be loaded.
    [[nodiscard]] bool RunNonElevatedA(std::string const& commandLine) const;

    [[nodiscard]] std::string const& LibraryPath() const { return m_path; }

private:
    std::string m_path;
};

} // namespace raiseguard
