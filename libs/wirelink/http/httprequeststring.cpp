/*
 * Assembles GET request lines and whole POST requests as text from collected parameters and extra
 * header lines. Both builders check their arguments for line breaks, let CreateParameterString
 * join the parameters, and leave the result in m_request. The reference they return is to that
 * member, so the next build overwrites it. Parameters and header lines stay until Clear and go
 * into each later request that uses them.
 */
#include "wirelink/http/httprequeststring.h"

#include "groundwork/log/log.h"
#include "groundwork/text/stringhelpers.h"

#include <charconv>
#include <cmath>

namespace {

ox::log::Log const logger("com.httprequeststring");

char const* const FormContentType = "application/x-www-form-urlencoded";

} // namespace

bool HasLineBreak(std::string_view text)
{
    // The length is given because the set contains a NUL, at which a plain C string would end.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void CHTTPRequestString::Clear()
{
    m_parameters.clear();
    m_headerLines.clear();
}

bool CHTTPRequestString::AddPostHeaderParameter(std::string const& line)
{
    if (HasLineBreak(line))
        return logger.Error("CHTTPRequestString::AddPostHeaderParameter: Line break in header line: %s", line.c_str());
    // Stored with its line end, so CreatePostRequest can append it as it is.
    m_headerLines.push_back(line + "\r\n");
    return true;
}

std::string CHTTPRequestString::URLEncode(std::string const& text)
{
    // The foundation's encoder stops at a NUL; values here are byte strings.
    static char const hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char const c : text) {
        // Without the unsigned cast, a byte above 127 could give a negative index into hex. Byte
        // 0xE9 becomes "%e9", and CR LF becomes "%0d%0a".
        auto const byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            out += '+';
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

void CHTTPRequestString::CreateParameterString(std::string& out, std::string const& contentType) const
{
    bool const encode = StrICmp(contentType, FormContentType);
    bool first = true;
    for (auto const& [name, value] : m_parameters) {
        // The separator goes before each pair but the first, so none is left at the end.
        if (!first)
            out += '&';
        first = false;
        if (!name.empty()) {
            out += encode ? URLEncode(name) : name;
            out += '=';
        }
        out += encode ? URLEncode(value) : value;
    }
}

void CHTTPRequestString::AddParameterString(std::string& out, std::string const& contentType) const
{
    CreateParameterString(out, contentType);
    out += "\r\n";
}

std::string CHTTPRequestString::VersionText() const
{
    // One decimal whatever the process locale says about the decimal point.
    char text[32];
    // Infinity and NaN have no digits to print, so 1.0 stands in for them.
    float const version = std::isfinite(m_version) ? m_version : 1.0f;
    // 1.1f gives "1.1". A number too long for the buffer makes to_chars fail, and the result is
    // then an empty string.
    auto const result = std::to_chars(text, text + sizeof text, version, std::chars_format::fixed, 1);
    return std::string(text, result.ec == std::errc() ? result.ptr : text);
}

std::string const& CHTTPRequestString::CreateGetRequest(std::string const& path)
{
    // Cleared before the check, so a refused path returns an empty text and not the previous
    // request.
    m_request.clear();
    if (HasLineBreak(path)) {
        logger.Error("CHTTPRequestString::CreateGetRequest: Line break in path: %s", path.c_str());
        return m_request;
    }
    m_request = "GET " + path;
    if (!m_parameters.empty()) {
        m_request += '?';
        CreateParameterString(m_request, FormContentType);
    }
    // Only the request line ends here; the caller still has to add its headers and the empty line.
    m_request += " HTTP/" + VersionText() + "\r\n";
    return m_request;
}

std::string const& CHTTPRequestString::CreatePostRequest(
    std::string const& host, std::string const& path, char const* contentType, std::string const& soapAction)
{
    m_request.clear();
    std::string const type = contentType ? contentType : FormContentType;
    if (HasLineBreak(host) || HasLineBreak(path) || HasLineBreak(type) || HasLineBreak(soapAction)) {
        logger.Error("CHTTPRequestString::CreatePostRequest: Line break in host, path, content type or SOAP action: %s",
            path.c_str());
        return m_request;
    }
    // The body is built first because Content-length needs its size in bytes. Form-encoded, a=1
    // and b="x y" give "a=1&b=x+y", so the length is 9.
    std::string body;
    CreateParameterString(body, type);
    m_request = "POST " + path + " HTTP/" + VersionText() + "\r\n";
    m_request += "Host: " + host + "\r\n";
    m_request += "Content-type: " + type + "\r\n";
    m_request += "Connection: close\r\n";
    m_request += "Content-length: " + std::to_string(body.size()) + "\r\n";
    if (!soapAction.empty())
        m_request += "SOAPAction: \"" + soapAction + "\"\r\n";
    // These lines were checked for line breaks when they were added.
    for (auto const& line : m_headerLines)
        m_request += line;
    // The empty line ends the header; Content-length counts only what follows it.
    m_request += "\r\n";
    m_request += body;
    return m_request;
}
