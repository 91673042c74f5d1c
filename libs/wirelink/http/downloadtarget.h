#pragma once

#include "platform/file/nativefile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The local file a download writes. Nothing planted at its name is written
// through: a fresh download removes whatever entry stands at the name and
// creates the file exclusively, and a resumed one opens only a plain file
// with no other name, never through a link. A relative name goes where the
// file layer writes it (the relocated copy while relocation is on).
class CDownloadTarget {
public:
    enum class Entry { Missing, PlainFile, NotPlain, Unreadable };

    // What stands at `name`, links not followed: nothing, a plain file of
    // one name (with its size, made writable for the resume), something
    // else (a link, a folder, a FIFO, a file with a second hard link), which
    // a fresh download replaces, or a file that cannot be opened.
    static Entry Probe(char const* name, uint32_t& size);

    bool OpenFresh(std::string const& name);
    bool OpenExisting(std::string const& name);
    void Close() { m_file.Close(); }
    [[nodiscard]] bool IsOpen() const { return m_file.IsOpen(); }
    bool GetSize(uint64_t& size) { return m_file.GetSize(size); }
    bool SeekTo(uint64_t position);
    bool Write(char const* data, size_t size);

private:
    platform::NativeFile m_file;
};
