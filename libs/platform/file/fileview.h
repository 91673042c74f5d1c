#pragma once

#include "platform/file/nativefile.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// The first bytes of an open file mapped for reading and writing, shared
// with every process that maps the same file: a store is seen by the others
// at once, and reaches the disk with the file's other writes (DataSync). The
// file must stay at least as long as the view while it is mapped.
class FileView {
public:
    FileView() = default;
    ~FileView() { Unmap(); }
    FileView(FileView const&) = delete;
    FileView& operator=(FileView const&) = delete;

    // Maps the first `size` bytes of `file`, which must be open for reading
    // and writing and at least that long. False with errno set on failure.
    [[nodiscard]] bool Map(NativeFile const& file, size_t size);
    void Unmap();
    [[nodiscard]] bool IsMapped() const { return m_data != nullptr; }
    [[nodiscard]] uint8_t* Data() const { return m_data; }
    [[nodiscard]] size_t Size() const { return m_size; }

private:
    uint8_t* m_data { nullptr };
    size_t m_size { 0 };
};

} // namespace platform
