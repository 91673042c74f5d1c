#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The record an install writes before it touches an installed file, so that
// a crash at any later moment can be rolled back: for every file the target,
// the staged new file and the backup link of the old one, each relative to
// the installation's write root, and whether the target existed.
//
// Text, one line per file after a fixed first line:
//   "INSTALL-JOURNAL 1"
//   "<0|1> <TAB> target <TAB> staged <TAB> backup"
// Parse takes bytes from disk and trusts nothing: every name must be a
// relative path without "..", "." or empty components and without control
// characters, targets lie outside "download/", and the staged and backup
// names below their own folders; anything else refuses the whole journal.
class CInstallJournal {
public:
    struct Entry {
        bool existed { false };
        std::string target;
        std::string staged;
        std::string backup;
    };

    static constexpr char const* kFileName = "download/install.journal";
    static constexpr char const* kStagingFolder = "download/staging";
    static constexpr char const* kBackupFolder = "download/backup";
    static constexpr size_t kMaxSize = 64u << 20;
    static constexpr size_t kMaxName = 4096;

    [[nodiscard]] std::string Serialize() const;
    // Replaces the entries; false (logged on "clientupdate.installjournal")
    // when the bytes are not a journal, leaving it empty.
    bool Parse(char const* data, size_t size);

    // True when `name` may appear in a journal.
    [[nodiscard]] static bool IsSafeName(std::string const& name);
    // True when `name` is safe and lies outside the transaction's own
    // "download/" folder.
    [[nodiscard]] static bool IsInstallable(std::string const& target);

    std::vector<Entry> entries;
};
