/*
 * Turns the lines of an HTTP response header into typed fields. ParseLine steers by m_status: the
 * first line goes to the status-line parser, which leaves either a code or -2 behind, and later
 * lines go to the header parser or are refused. The helpers work on string views that they shorten
 * from the front, so a parser moves through its line by taking one piece after another. The parsed
 * values are copied into members, so nothing keeps pointing into the caller's line.
 */
#include "wirelink/http/httpresponse.h"

#include "wirelink/http/httperrorresolver.h"

#include <charconv>

namespace {

char const* const StatusContext = "CHTTPResponse::ParseStatusLine";
char const* const HeaderContext = "CHTTPResponse::ParseHeaderLine";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimBlanks(std::string_view text)
{
    text = SkipBlanks(text);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only A to Z change, whatever the locale, so other bytes compare exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// When `line` begins with `name` (any case), the rest behind it.
bool TakeName(std::string_view line, std::string_view name, std::string_view& value)
{
    if (line.size() < name.size() || !EqualNoCase(line.substr(0, name.size()), name))
        return false;
    value = line.substr(name.size());
    return true;
}

// Reads the decimal digits at the front of `text` into `value` and drops
// them; false without a digit or beyond 32 bits.
bool TakeNumber(std::string_view& text, uint32_t& value)
{
    size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits]))
        ++digits;
    if (digits == 0)
        return false;
    // from_chars reports an error when the digits exceed 32 bits: 4294967295 is read, 4294967296
    // is refused, and `text` is then left as it was.
    auto const result = std::from_chars(text.data(), text.data() + digits, value);
    if (result.ec != std::errc())
        return false;
    text.remove_prefix(digits);
    return true;
}

} // namespace

int32_t CHTTPResponse::ParseLine(std::string_view line)
{
    if (m_status == -1)
        return ParseStatusLine(line);
    if (m_status == -2)
        return HTTP_ERROR(HTTP_ERROR_PARSE, "Line after a failed HTTP Status-Line", HeaderContext);
    return ParseHeaderLine(line);
}

int32_t CHTTPResponse::ParseStatusLine(std::string_view line)
{
    // Set before the checks so that each early return leaves the failed state; only a line that
    // passes them all replaces it with a code.
    m_status = -2;
    char const* const failure = "Error while parsing HTTP Status-Line";
    // The shortest usual form with a blank behind the code, "HTTP/1.1 200 ", has 13 characters;
    // "HTTP/1.1 200" has 12 and is refused.
    if (line.size() < 13 || line.substr(0, 5) != "HTTP/")
        return HTTP_ERROR(HTTP_ERROR_PARSE, failure, StatusContext);
    std::string_view rest = line.substr(5);
    uint32_t major = 0;
    uint32_t minor = 0;
    if (!TakeNumber(rest, major) || rest.empty() || rest.front() != '.')
        return HTTP_ERROR(HTTP_ERROR_PARSE, failure, StatusContext);
    rest.remove_prefix(1);
    if (!TakeNumber(rest, minor) || rest.empty() || rest.front() != ' ')
        return HTTP_ERROR(HTTP_ERROR_PARSE, failure, StatusContext);
    rest.remove_prefix(1);
    if (rest.size() < 3 || !IsDigit(rest[0]) || !IsDigit(rest[1]) || !IsDigit(rest[2])
        || (rest.size() > 3 && rest[3] != ' '))
        return HTTP_ERROR(HTTP_ERROR_PARSE, failure, StatusContext);
    // Stored only now that the whole line has passed. For "404 Not Found" the reason starts at
    // index 4 and the code is 4 * 100 + 0 * 10 + 4; "404" alone gives an empty reason.
    m_major = major;
    m_minor = minor;
    m_reason = std::string(rest.size() > 4 ? rest.substr(4) : std::string_view());
    m_status = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    return HTTP_OK;
}

// Names are matched with their colon, without a blank before it. A header with no branch here is
// accepted and ignored. A bad value returns an error but leaves m_status alone, so the next line
// is still parsed.
int32_t CHTTPResponse::ParseHeaderLine(std::string_view line)
{
    std::string_view value;
    if (TakeName(line, "Content-Length:", value)) {
        value = SkipBlanks(value);
        uint32_t length = 0;
        // Blanks may follow the number, other text may not: "42 " gives 42, "42x" is an error.
        if (!TakeNumber(value, length) || !TrimBlanks(value).empty())
            return HTTP_ERROR(HTTP_ERROR_PARSE, "Bad Content-Length", HeaderContext);
        m_hasContentLength = true;
        m_contentLength = length;
    } else if (TakeName(line, "Connection:", value)) {
        value = TrimBlanks(value);
        if (EqualNoCase(value, "Keep-Alive"))
            m_keepAlive = true;
        else if (EqualNoCase(value, "Close"))
            m_keepAlive = false;
        else
            return HTTP_ERROR(HTTP_ERROR_PARSE, "Bad Connection", HeaderContext);
    } else if (TakeName(line, "Keep-Alive:", value)) {
        // Time-outs of the server's own; nothing to keep.
    } else if (TakeName(line, "Transfer-Encoding:", value)) {
        value = TrimBlanks(value);
        if (value.empty())
            return HTTP_ERROR(HTTP_ERROR_PARSE, "Bad Transfer-Encoding", HeaderContext);
        m_chunked = EqualNoCase(value, "chunked");
    } else if (TakeName(line, "Accept-Ranges:", value)) {
        value = TrimBlanks(value);
        if (value.empty())
            return HTTP_ERROR(HTTP_ERROR_PARSE, "Bad Accept-Ranges", HeaderContext);
        m_byteRanges = EqualNoCase(value, "bytes");
    } else if (TakeName(line, "Content-Range:", value)) {
        return ParseContentRange(value);
    }
    return HTTP_OK;
}

int32_t CHTTPResponse::ParseContentRange(std::string_view value)
{
    char const* const failure = "Bad Content-Range";
    value = SkipBlanks(value);
    if (value.substr(0, 6) != "bytes ")
        return HTTP_ERROR(HTTP_ERROR_PARSE, failure, HeaderContext);
    value.remove_prefix(6);
    bool hasRange = false;
    uint32_t first = 0;
    uint32_t last = 0;
    if (!value.empty() && value.front() == '*') {
        value.remove_prefix(1);
    } else {
        if (!TakeNumber(value, first) || value.empty() || value.front() != '-')
            return HTTP_ERROR(HTTP_ERROR_PARSE, failure, HeaderContext);
        value.remove_prefix(1);
        if (!TakeNumber(value, last) || last < first)
            return HTTP_ERROR(HTTP_ERROR_PARSE, failure, HeaderContext);
        hasRange = true;
    }
    if (value.empty() || value.front() != '/')
        return HTTP_ERROR(HTTP_ERROR_PARSE, failure, HeaderContext);
    value.remove_prefix(1);
    bool hasTotal = false;
    uint32_t total = 0;
    if (!value.empty() && value.front() == '*')
        value.remove_prefix(1);
    else if (TakeNumber(value, total))
        hasTotal = true;
    else
        return HTTP_ERROR(HTTP_ERROR_PARSE, failure, HeaderContext);
    if (!TrimBlanks(value).empty())
        return HTTP_ERROR(HTTP_ERROR_PARSE, failure, HeaderContext);
    m_hasRange = hasRange;
    m_rangeFirst = first;
    m_rangeLast = last;
    m_hasTotalLength = hasTotal;
    m_totalLength = total;
    return HTTP_OK;
}
