#pragma once

#include "common/clientupdate/foldedname.h"

#include <cstdint>
#include <string>

// The name of a file that a normal module needs and an indirect module holds.
class CFVIndFile {
public:
    CFVIndFile() = default;
    CFVIndFile(CFVIndFile const&) = default;
    CFVIndFile& operator=(CFVIndFile const&) = default;
    virtual ~CFVIndFile() = default;

    // 0 (logged) for a null name.
    int32_t SetFileName(char const* fileNameIn);
    [[nodiscard]] char const* GetFileName() const { return m_fileName.c_str(); }

private:
    friend class CFVModule;

    std::string m_fileName;
    // Where the owning module's name index holds the file.
    FiledUnder m_filed;
};
