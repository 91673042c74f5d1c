/*
 * Separates a response body from its framing while the bytes arrive in pieces of any length.
 * ForResponse picks the mode, then Feed runs a state machine whose position and counters live in
 * the object, so a piece may end in the middle of a size line or a line end. A chunked body loops
 * from SizeDigits through SizeRest, Data and DataEnd until a chunk of size 0 leads to the trailer.
 * When the connection closes the caller must call Finish, since Feed cannot see the end of a body
 * that runs until the close.
 */
#include "wirelink/http/httpbodydecoder.h"

#include "wirelink/http/httperrorresolver.h"
#include "wirelink/http/httpresponse.h"

#include <algorithm>

namespace {

char const* const Context = "CHTTPBodyDecoder::Feed";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

CHTTPBodyDecoder::CHTTPBodyDecoder(Mode mode, uint32_t length)
    : m_mode(mode)
    , m_state(mode == Mode::Chunked ? State::SizeDigits : State::Data)
    , m_remaining(length)
{
    // With no body bytes to come, Feed would have nothing to end on, so the decoder starts out
    // done.
    if (mode == Mode::Length && length == 0)
        m_state = State::Done;
}

CHTTPBodyDecoder CHTTPBodyDecoder::ForResponse(CHTTPResponse const& response)
{
    if (response.IsChunked())
        return CHTTPBodyDecoder(Mode::Chunked, 0);
    if (response.HasContentLength())
        return CHTTPBodyDecoder(Mode::Length, response.ContentLength());
    return CHTTPBodyDecoder(Mode::UntilClose, 0);
}

int32_t CHTTPBodyDecoder::Fail(char const* message)
{
    m_state = State::Failed;
    return HTTP_ERROR(HTTP_ERROR_PARSE, message, Context);
}

int32_t CHTTPBodyDecoder::Feed(char const* data, size_t size, size_t& consumed, Writer const& write)
{
    consumed = 0;
    while (consumed < size) {
        char const c = data[consumed];
        switch (m_state) {
        // The first failing call returns its own code, such as -8 when the writer failed; later
        // calls with data get HTTP_ERROR_PARSE.
        case State::Failed:
            return HTTP_ERROR_PARSE;
        case State::Done:
            return HTTP_OK;
        case State::Data: {
            size_t take = size - consumed;
            // Bytes behind the chunk or the Content-Length body are left alone: with 10 bytes
            // given and 4 remaining, 4 are written.
            if (m_mode != Mode::UntilClose)
                take = static_cast<size_t>(std::min<uint64_t>(take, m_remaining));
            if (!write(data + consumed, take)) {
                m_state = State::Failed;
                return HTTP_ERROR_FILE_WRITE;
            }
            consumed += take;
            m_bodyBytes += take;
            if (m_mode == Mode::UntilClose)
                break;
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = m_mode == Mode::Chunked ? State::DataEnd : State::Done;
            break;
        }
        case State::SizeDigits: {
            int const digit = HexValue(c);
            if (digit >= 0) {
                // Digits add up from the left: "1a" gives 1, then 1 * 16 + 10 = 26. The limit is
                // checked after each digit, so the 64-bit value cannot wrap.
                m_chunkSize = m_chunkSize * 16 + static_cast<uint64_t>(digit);
                if (m_chunkSize > UINT32_MAX)
                    return Fail("Chunk size too large");
                m_sawDigit = true;
                ++consumed;
                if (++m_lineBytes > MaxLineSize)
                    return Fail("Chunk size line too long");
                break;
            }
            if (!m_sawDigit || (c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n'))
                return Fail("Bad chunk size");
            // The character is not consumed, so SizeRest sees it again; it may already be the line
            // feed that ends the line.
            m_state = State::SizeRest;
            break;
        }
        case State::SizeRest:
            ++consumed;
            if (++m_lineBytes > MaxLineSize)
                return Fail("Chunk size line too long");
            if (c != '\n')
                break;
            // The count starts anew for what follows. In the trailer it is not reset between
            // lines, so the limit covers all of them together.
            m_lineBytes = 0;
            m_sawDigit = false;
            if (m_chunkSize == 0) {
                m_state = State::Trailer;
            } else {
                m_remaining = m_chunkSize;
                m_chunkSize = 0;
                m_state = State::Data;
            }
            break;
        case State::DataEnd:
            ++consumed;
            if (c == '\r')
                m_state = State::DataEndLF;
            else if (c == '\n')
                m_state = State::SizeDigits;
            else
                return Fail("Chunk data not followed by a line end");
            break;
        case State::DataEndLF:
            ++consumed;
            if (c != '\n')
                return Fail("Chunk data not followed by a line end");
            m_state = State::SizeDigits;
            break;
        case State::Trailer:
            ++consumed;
            if (c == '\n') {
                m_state = State::Done;
            } else if (c != '\r') {
                m_state = State::TrailerLine;
                ++m_lineBytes;
            }
            break;
        case State::TrailerLine:
            ++consumed;
            if (++m_lineBytes > MaxLineSize)
                return Fail("Chunk trailer too long");
            if (c == '\n')
                m_state = State::Trailer;
            break;
        }
    }
    return m_state == State::Failed ? HTTP_ERROR_PARSE : HTTP_OK;
}

int32_t CHTTPBodyDecoder::Finish()
{
    if (m_state == State::Done)
        return HTTP_OK;
    if (m_mode == Mode::UntilClose && m_state == State::Data) {
        m_state = State::Done;
        return HTTP_OK;
    }
    m_state = State::Failed;
    return HTTP_ERROR(
        HTTP_ERROR_DISCONNECTED, "Connection closed before the end of the body", "CHTTPBodyDecoder::Finish");
}
