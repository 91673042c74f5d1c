#pragma once

#include "platform/file/nativefile.h"

#include <bzlib.h>
#include <cstdint>
#include <string>
#include <vector>

// One bzip2 stream read from a file, starting at a given offset: the three
// blocks of a delta patch are three such streams in one file, each read
// through a handle of its own. Reads stop at the end of the stream; a
// damaged stream fails and stays failed.
class CBzipStreamReader {
public:
    CBzipStreamReader();
    ~CBzipStreamReader();
    CBzipStreamReader(CBzipStreamReader const&) = delete;
    CBzipStreamReader& operator=(CBzipStreamReader const&) = delete;

    // `path` is used as given (the caller has found the file). False when the
    // file does not open, the offset cannot be reached or the decoder cannot
    // start.
    bool Open(std::string const& path, int64_t offset);
    // Fills `buffer` with exactly `count` bytes; false when the stream ends
    // early or is damaged.
    [[nodiscard]] bool ReadExactly(uint8_t* buffer, size_t count);

private:
    platform::NativeFile m_file;
    bz_stream m_stream {};
    bool m_open { false };
    bool m_ended { false };
    bool m_failed { false };
    bool m_inputDone { false };
    std::vector<char> m_input;
};
