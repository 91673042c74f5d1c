/*
 * Keeps the symbols in a list in order of definition, with an index from lower-cased key to places
 * in that list. Add stores clones and the lookups return clones or text, so nothing inside the
 * table is used without its lock. Places stay valid because symbols are only appended, except when
 * ClearForTesting empties list and index together.
 */
#include "config/globalsymbols/globalsymbols.h"

#include "config/entry/chunk.h"
#include "config/entry/entry.h"
#include "config/entry/text.h"
#include "groundwork/log/log.h"

#include <atomic>

namespace ox2::config {

namespace {

ox::log::Log const log("config.globalsymbols");

// A second way to the table, which lets HasSymbols look without creating it. The release store and
// acquire load make sure that a thread seeing the pointer also sees the finished table.
std::atomic<CGlobalSymbols*> s_table { nullptr };

} // namespace

CGlobalSymbols::~CGlobalSymbols() = default;

CGlobalSymbols& CGlobalSymbols::Instance()
{
    // Made on first use and never destroyed: parsers on other threads may
    // still use it while static objects are torn down at exit.
    static CGlobalSymbols* const table = [] {
        auto* made = new CGlobalSymbols();
        s_table.store(made, std::memory_order_release);
        return made;
    }();
    return *table;
}

bool CGlobalSymbols::HasSymbols()
{
    CGlobalSymbols* table = s_table.load(std::memory_order_acquire);
    if (!table)
        return false;
    std::lock_guard lock(table->m_cs);
    return !table->m_symbols.empty();
}

void CGlobalSymbols::Add(CEntry const& entry)
{
    std::lock_guard lock(m_cs);
    std::unique_ptr<CEntry> copy = entry.Clone();
    // A chunk copy drops its scope; the table's copies are all symbols.
    copy->SetScope(entry.GetScope());
    std::string key;
    copy->GetKey(key);
    // An item and a chunk may share a key, so each key has a list of places.
    std::vector<size_t>& places = m_byKey[text::ToLower(key)];
    for (size_t const place : places) {
        if (m_symbols[place]->IsSame(copy.get())) {
            if (!m_quiet) {
                std::string textForm;
                copy->ToText(textForm);
                log.Debug("CGlobalSymbols::InternalAdd: Symbol '%s' already defined.", textForm.c_str());
            }
            return;
        }
    }
    // The place is the size before the append, so it has to be noted before the symbol is pushed.
    places.push_back(m_symbols.size());
    m_symbols.push_back(std::move(copy));
}

CEntry const* CGlobalSymbols::FindFirst(std::string const& name, bool chunksOnly) const
{
    // Keys are indexed in their text form, which writes a line feed as "\n".
    std::string key = name;
    text::ReplaceAll(key, "\n", "\\n");
    // The index only narrows the choice; IsKey decides, and it gets the name as the caller wrote
    // it. The caller must hold m_cs for as long as it uses the result.
    auto const found = m_byKey.find(text::ToLower(key));
    if (found == m_byKey.end())
        return nullptr;
    for (size_t const place : found->second) {
        CEntry const& symbol = *m_symbols[place];
        if ((!chunksOnly || symbol.GetType() == ENTRY_CHUNK) && symbol.IsKey(name))
            return &symbol;
    }
    return nullptr;
}

std::unique_ptr<CChunk> CGlobalSymbols::FindChunk(std::string const& name)
{
    std::lock_guard lock(m_cs);
    CEntry const* symbol = FindFirst(name, true);
    if (!symbol)
        return nullptr;
    std::unique_ptr<CEntry> copy = symbol->Clone();
    // The cast holds because the lookup was limited to entries of type ENTRY_CHUNK.
    return std::unique_ptr<CChunk>(static_cast<CChunk*>(copy.release()));
}

std::string CGlobalSymbols::GetValueText(std::string const& name)
{
    std::lock_guard lock(m_cs);
    CEntry const* symbol = FindFirst(name, false);
    if (!symbol)
        return std::string();
    std::string textForm;
    symbol->ToText(textForm);
    size_t const equals = textForm.find('=');
    if (equals == std::string::npos)
        return std::string();
    // The blank behind "=" stays and the final line feed becomes a blank: "%a = 1" gives " 1 ".
    std::string value = textForm.substr(equals + 1);
    for (char& c : value)
        if (c == '\n')
            c = ' ';
    return value;
}

void CGlobalSymbols::SetQuiet(bool quiet)
{
    std::lock_guard lock(m_cs);
    m_quiet = quiet;
}

void CGlobalSymbols::ClearForTesting()
{
    CGlobalSymbols& table = Instance();
    std::lock_guard lock(table.m_cs);
    table.m_symbols.clear();
    table.m_byKey.clear();
    table.m_quiet = false;
}

} // namespace ox2::config
