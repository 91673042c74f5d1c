#pragma once

#include "config/source/store.h"

#include <cstdio>
#include <memory>
#include <string>

namespace ox2::config {

// Lines of a file, opened for reading when the store is made; a file that
// cannot be opened throws the library's error.
class CStoreFile final : public CStore {
public:
    explicit CStoreFile(std::string const& file);

protected:
    int ReadByte() override;
    [[nodiscard]] bool ReadFailed() const override;

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
};

} // namespace ox2::config
