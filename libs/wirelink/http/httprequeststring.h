#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// True when `text` holds CR, LF or NUL, which would let a value end a header
// line and start another.
bool HasLineBreak(std::string_view text);

// Builds the text of a GET request line or a whole POST request with
// parameters. Texts have no size limit; a host, path, content type, SOAP
// action or extra header line holding CR, LF or NUL is refused.
class CHTTPRequestString {
public:
    CHTTPRequestString() = default;
    CHTTPRequestString(CHTTPRequestString const&) = default;
    CHTTPRequestString& operator=(CHTTPRequestString const&) = default;
    virtual ~CHTTPRequestString() = default;

    void SetHttpVersion(float version) { m_version = version; }
    float GetHttpVersion() const { return m_version; }

    void AddParameter(std::string const& name, std::string const& value) { m_parameters.emplace_back(name, value); }
    size_t GetNumOfParam() const { return m_parameters.size(); }
    // Empties the parameters and the extra header lines.
    void Clear();
    // Appends `line` and CR LF to the extra header lines of a POST; false
    // (nothing added) for a line holding CR, LF or NUL.
    bool AddPostHeaderParameter(std::string const& line);

    // Form encoding: ' ' becomes '+', letters and digits stay, every other
    // byte becomes '%' and two lower-case hex digits.
    static std::string URLEncode(std::string const& text);

    // Appends "name=value" pairs joined by '&' (a pair without a name gives
    // its value alone), form-encoded when `contentType` is
    // "application/x-www-form-urlencoded" (any case), else unchanged.
    void CreateParameterString(std::string& out, std::string const& contentType) const;
    // The same followed by CR LF.
    void AddParameterString(std::string& out, std::string const& contentType) const;

    // "GET path[?parameters] HTTP/x.y" CR LF; stored and returned. Empty
    // when the path holds CR, LF or NUL.
    std::string const& CreateGetRequest(std::string const& path);
    // The whole POST request: request line, Host, Content-type (the form type
    // when `contentType` is null), "Connection: close", Content-length, the
    // SOAPAction when `soapAction` is not empty, the extra header lines, an
    // empty line and the parameters as body; stored and returned. Empty when
    // a header value holds CR, LF or NUL.
    std::string const& CreatePostRequest(
        std::string const& host, std::string const& path, char const* contentType, std::string const& soapAction);

    std::string const& GetRequest() const { return m_request; }

private:
    std::string VersionText() const;

    float m_version { 1.0f };
    std::string m_request;
    std::vector<std::pair<std::string, std::string>> m_parameters;
    std::vector<std::string> m_headerLines;
};
