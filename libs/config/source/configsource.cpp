/*
 * Loads a configuration in two steps: the server globals pass through a temporary root that leaves
 * behind their symbols and the monitor interval, then the named file is parsed into the lasting
 * root.
 */
#include "config/source/configsource.h"

#include "config/globalsymbols/globalsymbols.h"
#include "config/source/storefile.h"

namespace ox2::config {

ConfigSource::ConfigSource()
    : m_root(std::make_unique<CMainChunk>())
    , m_timer(std::make_unique<ConfigMonitorTimer>())
{
    (void)CGlobalSymbols::Instance();
}

void ConfigSource::ReadServerGlobals()
{
    CGlobalSymbols& symbols = CGlobalSymbols::Instance();
    // Symbols an earlier read defined would otherwise be reported again.
    symbols.SetQuiet(CGlobalSymbols::HasSymbols());
    // Ends the quiet mode on every way out, also when the load below throws.
    struct QuietEnd {
        CGlobalSymbols& symbols;
        ~QuietEnd() { symbols.SetQuiet(false); }
    } const quietEnd { symbols };

    CMainChunk globals;
    CStoreFile store(s_serverGlobalsFile);
    globals.Load(store);
    m_timer->SetInterval(globals.GetULong("monitorinterval", 0, 60));
}

void ConfigSource::Load(std::string const& name)
{
    std::string const file = m_directory + name + m_extension;
    // Set before the file is read, so that a write during the load still shows as a change.
    m_timer->SetMonitor(std::make_unique<SConfigMonitorFile>(file));
    CStoreFile store(file);
    m_root->Load(store);
}

} // namespace ox2::config
