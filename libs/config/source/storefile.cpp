/*
 * Feeds the line reader single bytes from a buffer that one ReadString call at a time refills.
 */
#include "config/source/storefile.h"

#include "config/entry/configerror.h"

namespace ox2::config {

CStoreFile::CStoreFile(std::string const& file)
    : CStore(file)
{
    if (!m_file.Open(file.c_str(), XFILE_READ))
        ThrowConfigError("CStoreFile: Unable to open file: " + file);
}

int CStoreFile::ReadByte()
{
    if (m_position >= m_length) {
        // A failure is final: no further read is tried.
        if (m_failed)
            return s_endOfInput;
        m_position = 0;
        m_length = m_file.ReadString(m_buffer, static_cast<int32_t>(sizeof(m_buffer)));
        if (m_length <= 0) {
            m_length = 0;
            // Nothing read before the end of the file means a failure, which GetLine turns into an
            // error.
            m_failed = !m_file.IsEndOfFile();
            return s_endOfInput;
        }
    }
    return static_cast<unsigned char>(m_buffer[m_position++]);
}

} // namespace ox2::config
