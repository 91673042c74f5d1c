#pragma once

#include <cstdint>
#include <set>
#include <string>

// What the demo server answers to one application-server request.
struct ServiceReply {
    std::string xml;
    // A binary attachment behind the XML (LZSS-compressed file), or empty.
    std::string raw;
    // One line for the request log: the service and what it did.
    std::string logLine;
};

// The operator's application-server services as far as the installer uses
// them, answered from the files of the demo site's folder: the signed server
// list "srvmap.lst" and the country list "countries.lst" (each sent only when
// the client's checksum differs from the file's), the cluster's addresses
// (every server on this one host and port, the main server reached through
// it as a proxy), the login check, the registration of a player and the
// licence address. Registered names are kept for the server's life; a name
// already taken is answered with error 24101, a player under 18 on the
// server's date (or without a readable birth date) with error 24120.
// Passwords are never logged.
class AppServices {
public:
    struct Settings {
        // Where srvmap.lst and countries.lst are.
        std::string siteFolder;
        std::string host { "127.0.0.1" };
        uint16_t port { 0 };
        // Names taken before anyone registered (lower case).
        std::set<std::string> takenNames;
        // The server's date as year * 10000 + month * 100 + day; 0 takes the
        // local calendar's date at each request.
        int32_t today { 0 };
    };

    static constexpr int kNameTaken = 24101;
    static constexpr int kUnderAge = 24120;
    static constexpr int kAdultAge = 18;

    explicit AppServices(Settings settings);

    // The answer to a request body (the XML of a parameter document).
    ServiceReply Answer(std::string const& body);

    [[nodiscard]] size_t RegisteredCount() const { return m_registered.size(); }

private:
    ServiceReply Filemap(std::string const& root, class ParamIO& request);
    ServiceReply Countries(std::string const& root, ParamIO& request);
    ServiceReply CheckLogin(std::string const& root, ParamIO& request);
    ServiceReply Create(std::string const& root, ParamIO& request);
    ServiceReply LicenseUrl(std::string const& root);
    // The file's bytes compressed when its CRC-32 differs from `clientCrc`;
    // false when the file cannot be read.
    bool Attachment(std::string const& file, std::string const& clientCrc, std::string& raw, bool& sent) const;
    [[nodiscard]] bool Taken(std::string const& login) const;
    [[nodiscard]] int32_t Today() const;

    Settings m_settings;
    std::set<std::string> m_registered;
};
