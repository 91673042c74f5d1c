#pragma once

#include <cstdint>
#include <string>

namespace DownloadManager {

// One mirror the download manager may fetch from.
struct SSite {
    SSite() = default;
    SSite(SSite const&) = default;
    SSite& operator=(SSite const&) = default;
    // The URL goes through ParseURL; a non-empty login name or password given
    // here replaces a parsed one.
    SSite(std::string const& url, std::string const& loginName, std::string const& password, std::string const& path,
        int32_t connectTimeout, int32_t dataTimeout);
    SSite(std::string const& url, std::string const& path, int32_t connectTimeout, int32_t dataTimeout);
    virtual ~SSite() = default;

    // Empty texts, port 0, both time-outs -1 (no limit).
    void Reset();
    // Takes "[scheme://][login:password@]host[:port][/path]": 0, or -3 for a
    // "@" without ":" before it, a bad port or an empty host. Fields not
    // named by the URL keep their values. Without a port the host runs to the
    // end of the URL, path included.
    int32_t ParseURL(std::string const& url);
    // Writes the site to the download log, the password as "****".
    void Print() const;

    // Scheme + "://" + host, without login, password and port.
    std::string address;
    std::string loginName;
    std::string password;
    // Put in front of every remote file name fetched from this site.
    std::string path;
    // 0: the scheme's default.
    uint32_t port { 0 };
    int32_t connectTimeout { -1 };
    int32_t dataTimeout { -1 };
    // The URL's text from the first "/" behind the host; for a server-list
    // entry the file to fetch.
    std::string urlPath;
};

} // namespace DownloadManager
