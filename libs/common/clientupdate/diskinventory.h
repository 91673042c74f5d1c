#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// The files of an installation with their sizes, by relative path in lower
// case with '/' between folders. Built with one walk of the installation
// folder and, while relocation is on, one of the relocation folder, whose
// entries win: the file layer reads the relocated copy first. Both walks use
// absolute paths (the current folder never changes) and follow no link to a
// folder, so a loop of links ends.
class CDiskInventory {
public:
    // Walks `installFolder` (absolute) and `mirrorFolder` (absolute, or
    // empty for none). Unreadable folders are skipped.
    void Build(std::string const& installFolder, std::string const& mirrorFolder);
    // The installation as the file layer sees it: the current folder and
    // the relocation folder when relocation is on.
    void BuildForCurrentFolder();

    // True with the size when the file is there (`name` in any letter case,
    // with '/' or '\').
    [[nodiscard]] bool Find(char const* name, uint64_t& size) const;
    [[nodiscard]] size_t Count() const { return m_files.size(); }

private:
    void Walk(std::string const& root);

    std::unordered_map<std::string, uint64_t> m_files;
};
