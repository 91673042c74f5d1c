#pragma once

#include <cstdint>
#include <string>

// Appends raw text to a file whose name carries the current hour
// ("logs/comm.txt" at 14:25 on 3 March 2009 writes logs/comm2009030314.txt),
// so one file is written per hour; or, with truncation enabled, to the file
// named itself, emptied whenever it would reach the truncation size. Every
// write opens and closes the file, so readers always see it whole and several
// LogFile objects may share one file. What cannot be written is dropped.
// Logs may tell what a user typed, so the files are the owner's alone (0600)
// and a folder made for them is closed to others (0700).
class LogFile {
public:
    LogFile() = default;

    // Splits the name at the last '.' of its last component into base and
    // extension. With `createFolders`, the folders of the name are created
    // when it cannot be read, and again on a failed write.
    void SetName(char const* name, bool createFolders);
    void EnableTruncation(bool enable) { m_truncation = enable; }
    void SetTruncationSize(int bytes) { m_truncationSize = bytes; }

    // The file the next write goes to.
    std::string const& GetFileName();
    // Size of the file named by SetName; 0 when it cannot be read.
    [[nodiscard]] int GetFileSize() const;
    // The text before the last '/' or '\' of `path`; empty when there is none.
    [[nodiscard]] std::string GetFolder(std::string const& path) const;

    void Write(char const* data, int size);

    // Makes the folders of `file`, the one that holds it closed to others.
    static bool CreateFoldersFor(std::string const& file);

private:
    std::string m_name;
    std::string m_base;
    std::string m_extension;
    bool m_createFolders { false };
    bool m_truncation { false };
    int m_truncationSize { 0 };
    std::string m_current;
    int64_t m_nextChange { 0 };
};
