#pragma once

#include <set>
#include <string>

// The download site of the demo operator: answers "GET /<name>" with the file
// of that name under its folder, whole or from a "Range: bytes=<first>-"
// offset (206), as a module download resumes. Names with "..", a backslash
// or an absolute form are refused. Names in the damaged set are served with
// their bytes changed, to show what the client does with a bad mirror.
class FileSite {
public:
    struct Answer {
        std::string head;
        std::string body;
        // For the request log: status and size.
        std::string logLine;
    };

    FileSite(std::string folder, std::set<std::string> damaged);

    [[nodiscard]] Answer Get(std::string const& path, std::string const& header) const;

private:
    static Answer Status(int code, char const* reason);

    std::string m_folder;
    std::set<std::string> m_damaged;
};
