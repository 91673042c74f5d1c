#pragma once

#include "config/source/store.h"
#include "groundwork/file/file.h"

#include <string>

namespace ox2::config {

// Lines of a file, opened for reading through CFile (so the name may use
// either separator and any case) when the store is made; a file that cannot
// be opened throws the library's error. Lines are read as the C library's
// fgets reads them: a NUL byte ends what is taken of a line, and a line that
// starts with one reads as a failed read.
class CStoreFile final : public CStore {
public:
    explicit CStoreFile(std::string const& file);

protected:
    int ReadByte() override;
    [[nodiscard]] bool ReadFailed() const override { return m_failed; }

private:
    CFile m_file;
    char m_buffer[s_lineBufferSize] {};
    int32_t m_length { 0 };
    int32_t m_position { 0 };
    bool m_failed { false };
};

} // namespace ox2::config
