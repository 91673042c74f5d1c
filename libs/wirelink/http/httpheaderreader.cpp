/*
 * Splits incoming bytes into header lines for CHTTPResponse, keeping an unfinished line in m_line
 * between calls. Feed stops right after the empty line, so the caller finds the body at data +
 * consumed.
 */
#include "wirelink/http/httpheaderreader.h"

#include "wirelink/http/httperrorresolver.h"
#include "wirelink/http/httpresponse.h"

#include <cstring>
#include <string_view>

namespace {

char const* const Context = "CHTTPHeaderReader::Feed";

} // namespace

int32_t CHTTPHeaderReader::Feed(char const* data, size_t size, size_t& consumed)
{
    consumed = 0;
    if (m_failed)
        return HTTP_ERROR_PARSE;
    while (!m_done && consumed < size) {
        char const* const start = data + consumed;
        size_t const available = size - consumed;
        auto const* const end = static_cast<char const*>(std::memchr(start, '\n', available));
        size_t const take = end ? static_cast<size_t>(end - start) + 1 : available;
        // Checked before anything is stored, which bounds m_line as well, even when no LF ever
        // comes.
        if (m_total + take > MaxHeaderSize) {
            m_failed = true;
            return HTTP_ERROR(HTTP_ERROR_PARSE, "Response header too long", Context);
        }
        m_total += take;
        consumed += take;
        // With "OK\r" in one call and "\n" in the next, the second adds nothing and the CR is
        // dropped below.
        m_line.append(start, end ? take - 1 : take);
        if (!end)
            break;
        std::string_view line(m_line);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty()) {
            // A status code of -1 means that no status line has been parsed yet.
            if (m_response.StatusCode() == -1) {
                m_failed = true;
                return HTTP_ERROR(HTTP_ERROR_PARSE, "Empty line instead of the HTTP Status-Line", Context);
            }
            m_done = true;
        } else if (m_response.ParseLine(line) != HTTP_OK) {
            m_failed = true;
            return HTTP_ERROR_PARSE;
        }
        m_line.clear();
    }
    return HTTP_OK;
}
