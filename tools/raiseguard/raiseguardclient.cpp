#include "tools/raiseguard/raiseguardclient.h"

#include "platform/file/programfolder.h"
#include "platform/process/sharedlibrary.h"
#include "tools/programnames.h"
#include "tools/raiseguard/raiseguard.h"

namespace raiseguard {

namespace {

    char const* OrNull(std::string const& text) { return text.empty() ? nullptr : text.c_str(); }

    template<typename Function, typename Call>
    bool WithExport(std::string const& path, char const* name, Call const& call)
    {
        platform::SharedLibrary library;
        if (path.empty() || !library.Open(path))
            return false;
        auto const function = reinterpret_cast<Function>(library.Symbol(name));
        return function && call(function);
    }

} // namespace

RaiseguardClient::RaiseguardClient(std::string libraryPath)
    : m_path(std::move(libraryPath))
{
    if (m_path.empty() && !platform::LibraryPathInProgramFolder(tools::kElevationLibrary, m_path))
        m_path.clear();
}

bool RaiseguardClient::IsElevated() const
{
    return WithExport<IsElevatedFunction>(m_path, "IsElevated", [](IsElevatedFunction function) {
        int elevated = 0;
        function(&elevated);
        return elevated == 1;
    });
}

bool RaiseguardClient::RunElevated(
    std::string const& file, std::string const& parameters, std::string const& folder) const
{
    return WithExport<RunElevatedFunction>(m_path, "RunElevated", [&](RunElevatedFunction function) {
        return function(nullptr, file.c_str(), OrNull(parameters), OrNull(folder)) != 0;
    });
}

bool RaiseguardClient::RunNonElevated(
    std::string const& file, std::string const& parameters, std::string const& folder) const
{
    return WithExport<RunNonElevatedFunction>(m_path, "RunNonElevated", [&](RunNonElevatedFunction function) {
        return function(nullptr, file.c_str(), OrNull(parameters), OrNull(folder)) != 0;
    });
}

bool RaiseguardClient::RunNonElevatedA(std::string const& commandLine) const
{
    return WithExport<RunNonElevatedAFunction>(m_path, "RunNonElevatedA", [&](RunNonElevatedAFunction function) {
        function(nullptr, nullptr, commandLine.c_str(), 1);
        return true;
    });
}

} // namespace raiseguard
