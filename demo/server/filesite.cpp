#include "server/filesite.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The first byte of a "Range: bytes=N-" header; 0 without one.
bool RangeStart(std::string const& header, size_t& first)
{
    first = 0;
    std::string lower(header);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t const at = lower.find("\r\nrange:");
    if (at == std::string::npos)
        return false;
    size_t p = lower.find("bytes=", at);
    if (p == std::string::npos)
        return false;
    p += 6;
    if (p >= lower.size() || !std::isdigit(static_cast<unsigned char>(lower[p])))
        return false;
    // Past any file's size, a start stays above it rather than overflowing:
    // it is answered 416 (it once fell back to the whole file with the start
    // left at its partial value, and cutting there threw and ended the server).
    size_t constexpr kBeyond = (size_t(1) << 40) + 1;
    for (; p < lower.size() && std::isdigit(static_cast<unsigned char>(lower[p])); ++p)
        first = std::min(first * 10 + static_cast<size_t>(lower[p] - '0'), kBeyond);
    return true;
}

} // namespace

FileSite::FileSite(std::string folder, std::set<std::string> damaged)
    : m_folder(std::move(folder))
    , m_damaged(std::move(damaged))
{
}

FileSite::Answer FileSite::Status(int code, char const* reason)
{
    Answer answer;
    std::string const text = std::to_string(code) + " " + reason;
    answer.body = text + "\n";
    answer.head = "HTTP/1.1 " + text
        + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
    answer.logLine = text;
    return answer;
}

FileSite::Answer FileSite::Get(std::string const& path, std::string const& header) const
{
    std::string name = path.substr(0, path.find('?'));
    while (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    if (name.empty() || name.find("..") != std::string::npos || name.find('\\') != std::string::npos)
        return Status(404, "Not Found");
    // Only files: reading a folder throws, and a request for one ended the server.
    std::error_code error;
    std::string const file = m_folder + "/" + name;
    if (!std::filesystem::is_regular_file(file, error))
        return Status(404, "Not Found");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Status(404, "Not Found");
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (m_damaged.count(name) && !bytes.empty())
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    size_t first = 0;
    bool const ranged = RangeStart(header, first);
    if (ranged && first > bytes.size())
        return Status(416, "Range Not Satisfiable");
    Answer answer;
    answer.body = bytes.substr(first);
    answer.head = std::string(ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n")
        + "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n";
    if (ranged)
        answer.head += "Content-Range: bytes " + std::to_string(first) + "-"
            + std::to_string(bytes.empty() ? 0 : bytes.size() - 1) + "/" + std::to_string(bytes.size()) + "\r\n";
    answer.head += "\r\n";
    answer.logLine = std::string(ranged ? "206" : "200") + " " + std::to_string(answer.body.size()) + " bytes"
        + (ranged ? " from " + std::to_string(first) : "") + (m_damaged.count(name) ? " (damaged)" : "");
    return answer;
}
