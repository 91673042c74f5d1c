/*
 * Decompresses one bzip2 stream that starts at a given offset of a file, handing out exactly as
 * many bytes as asked for. Open has to succeed once before ReadExactly; input is then fetched in
 * 64 KiB blocks as the decompressor uses it up, and its state carries over between calls.
 */
#include "common/clientupdate/bzipstreamreader.h"

#include <climits>

namespace {

constexpr size_t kInputSize = 64 * 1024;

} // namespace

CBzipStreamReader::CBzipStreamReader()
    : m_input(kInputSize)
{
}

CBzipStreamReader::~CBzipStreamReader()
{
    if (m_open)
        BZ2_bzDecompressEnd(&m_stream);
}

bool CBzipStreamReader::Open(std::string const& path, int64_t offset)
{
    uint64_t position = 0;
    if (m_open || offset < 0 || !m_file.Open(path, true, false, platform::NativeFile::Disposition::OpenExisting, false)
        || !m_file.Seek(offset, platform::NativeFile::Whence::Start, position))
        return false;
    m_stream = bz_stream {};
    if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK)
        return false;
    // Set only once the decompressor is initialised, since the destructor releases it on this
    // flag.
    m_open = true;
    return true;
}

bool CBzipStreamReader::ReadExactly(uint8_t* buffer, size_t count)
{
    if (!m_open || m_failed)
        return false;
    while (count > 0) {
        // The stream ended in an earlier step while bytes are still wanted.
        if (m_ended)
            return false;
        if (m_stream.avail_in == 0 && !m_inputDone) {
            uint32_t got = 0;
            // A read error is treated like the end of the file; output still held by the
            // decompressor can follow.
            if (!m_file.Read(m_input.data(), static_cast<uint32_t>(m_input.size()), got) || got == 0)
                m_inputDone = true;
            else {
                m_stream.next_in = m_input.data();
                m_stream.avail_in = static_cast<unsigned int>(got);
            }
        }
        unsigned int const chunk = count > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(count);
        m_stream.next_out = reinterpret_cast<char*>(buffer);
        m_stream.avail_out = chunk;
        int const status = BZ2_bzDecompress(&m_stream);
        size_t const produced = chunk - m_stream.avail_out;
        buffer += produced;
        count -= produced;
        // No output with no input left would repeat forever with BZ_OK, so a truncated stream
        // fails here, and m_failed makes later calls fail too.
        if (status == BZ_STREAM_END)
            m_ended = true;
        else if (status != BZ_OK || (produced == 0 && m_inputDone && m_stream.avail_in == 0)) {
            m_failed = true;
            return false;
        }
    }
    return true;
}
