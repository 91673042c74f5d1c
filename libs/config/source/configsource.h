#pragma once

#include "config/entry/mainchunk.h"
#include "config/source/configmonitortimer.h"

#include <memory>
#include <string>

namespace ox2::config {

// One configuration read from directory + name + extension (by default
// "./" and ".cfg") into a root chunk, after the server globals. Every failure
// throws the library's error. Belongs to the thread that made it.
class ConfigSource {
public:
    // Makes sure the global symbol table exists.
    ConfigSource();

    void SetDirectory(std::string directory) { m_directory = std::move(directory); }
    void SetExtension(std::string extension) { m_extension = std::move(extension); }

    // Reads "./serverglobals.cfg" for its global symbols (quietly when the
    // table already holds symbols) and takes its "monitorinterval" (seconds,
    // 60 when missing) as the interval of this source's monitor timer.
    void ReadServerGlobals();
    // Reads the file of `name` into the root, behind what the root already
    // holds, and watches that file from now on. On failure the root keeps
    // what it held.
    void Load(std::string const& name);

    // Valid as long as the source; null when there is no root.
    [[nodiscard]] IChunk* GetMainChunk() { return m_root.get(); }
    [[nodiscard]] ConfigMonitorTimer& GetMonitorTimer() { return *m_timer; }

    static constexpr char const* s_serverGlobalsFile = "./serverglobals.cfg";

private:
    std::unique_ptr<CMainChunk> m_root;
    std::unique_ptr<ConfigMonitorTimer> m_timer;
    std::string m_extension { ".cfg" };
    std::string m_directory { "./" };
};

} // namespace ox2::config
