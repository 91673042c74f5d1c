#pragma once

#include "common/connection/cmdlineparser.h"

#include <cstdint>
#include <list>
#include <string>

namespace msgcoord {
class Message;
}

namespace common {

// The operator proxies of the three kinds of connection, read from the
// settings text under "ServerProxy" (main servers), "UpProxy" (user
// processes) and "ASProxy" (application servers): values enabled, secure,
// host, port, compression.
class ProxyConfig : public CmdLineParser {
public:
    class Settings {
    public:
        Settings() = default;
        Settings(bool enabled, bool secure, std::string host, int port, bool compression);
        Settings(Settings const&) = default;
        Settings& operator=(Settings const&) = default;
        virtual ~Settings() = default;

        // Appends enabled and secure ("1"/"0"), the host, the port and the
        // compression flag as five text arguments.
        void WriteArguments(msgcoord::Message& message) const;
        // Reads the five from `arguments` starting at `index`: a flag other
        // than "1" or "0" and a port that is not a number leave their field;
        // the index advances past the first four whether or not the list
        // holds them. The compression flag is read when the list holds a
        // further argument, else the configured default is taken and the
        // index stays.
        void ReadArguments(std::list<std::string> const& arguments, size_t& index);

        bool enabled { false };
        bool secure { false };
        // For the main servers: hosts separated by blanks or plus signs.
        std::string host;
        int port { 0 };
        bool compression { false };
    };

    ProxyConfig() = default;
    ProxyConfig(ProxyConfig const&) = default;
    ProxyConfig& operator=(ProxyConfig const&) = default;
    virtual ~ProxyConfig() = default;

    // False for a null text; otherwise reads the three blocks (each keeps
    // what was read before its first missing value) and gives true.
    bool Parse(char const* text);

    void SetMainServerProxy(bool enabled, bool secure, std::string const& host, int port, bool compression);
    void SetUserProcessProxy(bool enabled, bool secure, std::string const& host, int port, bool compression);
    void SetAppServerProxy(bool enabled, bool secure, std::string const& host, int port, bool compression);
    [[nodiscard]] Settings const& GetMainServerConfig() const { return m_mainServer; }
    [[nodiscard]] Settings const& GetUserProcessConfig() const { return m_userProcess; }
    [[nodiscard]] Settings const& GetAppServerConfig() const { return m_appServer; }

    // The three blocks in the order main server, user process, application server.
    void ReadArguments(std::list<std::string> const& arguments, size_t& index);
    void WriteArguments(msgcoord::Message& message) const;

private:
    bool GetConfig(char const* text, char const* key, Settings& block);

    Settings m_mainServer;
    Settings m_userProcess;
    Settings m_appServer;
};

} // namespace common
