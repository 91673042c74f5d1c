#include "config/source/storefile.h"

#include "config/entry/configerror.h"

namespace ox2::config {

CStoreFile::CStoreFile(std::string const& file)
    : CStore(file)
    , m_file(std::fopen(file.c_str(), "rb"))
{
    if (!m_file)
        ThrowConfigError("CStoreFile: Unable to open file: " + file);
}

int CStoreFile::ReadByte()
{
    int const byte = std::getc(m_file.get());
    return byte == EOF ? s_endOfInput : byte;
}

bool CStoreFile::ReadFailed() const
{
    return std::ferror(m_file.get()) != 0;
}

} // namespace ox2::config
