/*
 * Keeps the entries of one named block in file order and looks them up by key. The look-ups share
 * two cursors: the entry cursor, which FindItem, ItemExists and FindChunk move, and the chunk
 * cursor, from which GetNextChunk goes on. A typed read goes from RequireItem to the item's value
 * and then through ConvertValue, which adds key and index to the error of a failed conversion.
 * Since even an existence test can move a cursor, the order of calls decides what is found once
 * restart mode is off.
 */
#include "config/entry/chunk.h"

#include "config/entry/array.h"
#include "config/entry/configerror.h"
#include "config/entry/item.h"
#include "config/entry/text.h"
#include "groundwork/money/xmoney.h"

#include <cstring>

namespace ox2::config {

CChunk::CChunk(std::string name, uint32_t depth, std::string path, int32_t scope)
    : CEntry(scope)
    , m_name(std::make_unique<CAlphaNum>(std::move(name)))
    , m_depth(depth)
    , m_path(std::move(path))
{
}

void CChunk::TakeEntries(CChunk& other)
{
    // Appending leaves this chunk's cursors valid, and the moved entries keep their depth and
    // path. The other chunk must not be this one, as the loop would walk the list it grows.
    for (auto& entry : other.m_entries)
        m_entries.push_back(std::move(entry));
    other.m_entries.clear();
    other.m_cursor = 0;
    other.m_chunkCursor = 0;
}

void CChunk::ToText(std::string& out) const
{
    std::string part;
    m_name->GetText(part);
    out = "{ = " + part + "\n";
    // Entries are indented by the chunk's depth and the closing brace by one tab less, which lines
    // it up with the header that the parent has indented. At depth 2 the entries get two tabs and
    // the brace one; at depth 1 the brace gets none and a blank line follows.
    std::string const indent(m_depth, '\t');
    for (auto const& entry : m_entries) {
        entry->ToText(part);
        out += indent + part;
    }
    if (m_depth > 1)
        out.append(m_depth - 1, '\t');
    out += m_depth < 2 ? "}\n\n" : "}\n";
}

bool CChunk::IsKey(std::string const& key) const
{
    return text::EqualsNoCase(m_name->GetRawText(), key);
}

std::unique_ptr<CEntry> CChunk::Clone() const
{
    // The copy starts in restart mode with both cursors at 0. Nested chunks are copied with the
    // depth and path they had.
    auto copy = std::make_unique<CChunk>(m_name->GetRawText(), m_depth, m_path, SCOPE_NONE);
    for (auto const& entry : m_entries)
        copy->AddEntry(entry->Clone());
    return copy;
}

void CChunk::GetKey(std::string& out) const
{
    m_name->GetText(out);
}

void CChunk::SetNesting(uint32_t depth, std::string path)
{
    m_depth = depth + 1;
    m_path = std::move(path) + "{ = " + m_name->GetRawText();
}

void CChunk::GetDebugText(std::string& out) const
{
    // The base call replaces out, so it must come before anything is appended.
    CEntry::GetDebugText(out);
    out += text::Format(" [%1d,%16s]\n", static_cast<int>(m_depth), m_name->GetRawText().c_str());
    std::string part;
    for (auto const& entry : m_entries) {
        entry->GetDebugText(part);
        out += part;
    }
}

void CChunk::GetName(std::string& out)
{
    m_name->GetText(out);
}

CItem* CChunk::FindItem(std::string const& key)
{
    size_t const start = m_restartMode ? 0 : m_cursor;
    for (size_t i = start; i < m_entries.size(); ++i) {
        if (m_entries[i]->GetType() == ENTRY_ITEM && m_entries[i]->IsKey(key)) {
            // With restart mode off the cursor passes the item, so each read uses one up: asking
            // for value 0 and then value 1 of a key takes value 1 from the next item of that key.
            m_cursor = m_restartMode ? i : i + 1;
            return static_cast<CItem*>(m_entries[i].get());
        }
    }
    return nullptr;
}

CItem& CChunk::RequireItem(std::string const& key)
{
    CItem* item = FindItem(key);
    if (!item)
        ThrowConfigError(text::Format("Item \"%s\" not found in chunk \"%s\"", key.c_str(), m_name->GetRawText().c_str()));
    return *item;
}

CChunk* CChunk::FindChunk(std::string const& key)
{
    size_t const start = m_restartMode ? 0 : m_cursor;
    for (size_t i = start; i < m_entries.size(); ++i) {
        if (m_entries[i]->GetType() == ENTRY_CHUNK && m_entries[i]->IsKey(key)) {
            // With an item at 0 and chunks at 1 and 2, finding the first chunk sets the entry
            // cursor to 1 and the chunk cursor to 2, so GetNextChunk returns the second. With
            // restart mode off, items before the found chunk are then passed over.
            m_cursor = i;
            m_chunkCursor = static_cast<uint32_t>(i + 1);
            return static_cast<CChunk*>(m_entries[i].get());
        }
    }
    return nullptr;
}

bool CChunk::ChunkExists(std::string const& key)
{
    return FindChunk(key) != nullptr;
}

IChunk* CChunk::GetChunk(std::string const& key)
{
    CChunk* chunk = FindChunk(key);
    if (!chunk)
        ThrowConfigError(text::Format("Chunk \"%s\" not found in chunk \"%s\"", key.c_str(), m_name->GetRawText().c_str()));
    // This lets the caller walk the sub-chunks of the returned chunk from the first again; its
    // entry cursor and restart mode stay as they were.
    chunk->m_chunkCursor = 0;
    return chunk;
}

IChunk* CChunk::GetNextChunk()
{
    for (size_t i = m_chunkCursor; i < m_entries.size(); ++i) {
        if (m_entries[i]->GetType() == ENTRY_CHUNK) {
            m_chunkCursor = static_cast<uint32_t>(i + 1);
            return static_cast<CChunk*>(m_entries[i].get());
        }
    }
    ThrowConfigError(text::Format("No further chunk in chunk \"%s\"", m_name->GetRawText().c_str()));
}

bool CChunk::HasNextChunk()
{
    for (size_t i = m_chunkCursor; i < m_entries.size(); ++i)
        if (m_entries[i]->GetType() == ENTRY_CHUNK)
            return true;
    return false;
}

bool CChunk::ItemExists(std::string const& key)
{
    size_t const start = m_restartMode ? 0 : m_cursor;
    for (size_t i = start; i < m_entries.size(); ++i) {
        if (m_entries[i]->GetType() == ENTRY_ITEM && m_entries[i]->IsKey(key)) {
            // The cursor stays on the item, not behind it, so that a getter called next finds this
            // same item with restart mode off too. The getters with a default rely on this.
            m_cursor = i;
            return true;
        }
    }
    return false;
}

void CChunk::SetRestartMode(bool restart)
{
    m_restartMode = restart ? 1 : 0;
    // The chunk cursor is left alone, so a walk with GetNextChunk goes on where it was.
    m_cursor = 0;
}

template <typename Convert>
auto CChunk::ConvertValue(std::string const& key, uint32_t index, Convert convert)
{
    // This stands outside the try, since the errors of RequireItem and GetScalar name the key
    // already.
    CAlphaNum const& value = RequireItem(key).GetScalar(index);
    try {
        return convert(value);
    } catch (std::string const& reason) {
        ThrowConfigError(text::Format("Value %u of item \"%s\": %s", static_cast<unsigned>(index), key.c_str(), reason.c_str()));
    }
}

bool CChunk::GetBool(std::string const& key, uint32_t index, bool defaultValue)
{
    return CChunk::ItemExists(key) ? GetBool(key, index) : defaultValue;
}

bool CChunk::GetBool(std::string const& key, uint32_t index)
{
    return ConvertValue(key, index, [](CAlphaNum const& value) { return value.ToBool(); });
}

void CChunk::GetString(std::string& out, std::string const& key, uint32_t index, std::string const& defaultValue)
{
    if (CChunk::ItemExists(key))
        GetString(out, key, index);
    else
        out = defaultValue;
}

void CChunk::GetString(std::string& out, std::string const& key, uint32_t index)
{
    RequireItem(key).GetScalar(index).ToString(out);
}

char* CChunk::GetCString(std::string const& key, uint32_t index)
{
    std::string value;
    GetString(value, key, index);
    char* copy = new char[value.size() + 1];
    // The extra byte is the terminating zero.
    std::memcpy(copy, value.c_str(), value.size() + 1);
    return copy;
}

double CChunk::GetDouble(std::string const& key, uint32_t index, double defaultValue)
{
    return CChunk::ItemExists(key) ? GetDouble(key, index) : defaultValue;
}

double CChunk::GetDouble(std::string const& key, uint32_t index)
{
    return ConvertValue(key, index, [](CAlphaNum const& value) { return value.ToDouble(); });
}

void CChunk::GetMoney(xmoney& out, std::string const& key, uint32_t index, xmoney const& defaultValue)
{
    if (CChunk::ItemExists(key))
        GetMoney(out, key, index);
    else
        out = defaultValue;
}

void CChunk::GetMoney(xmoney& out, std::string const& key, uint32_t index)
{
    ConvertValue(key, index, [&out](CAlphaNum const& value) {
        value.ToMoney(out);
        return true;
    });
}

int32_t CChunk::GetLong(std::string const& key, uint32_t index, int32_t defaultValue)
{
    return CChunk::ItemExists(key) ? GetLong(key, index) : defaultValue;
}

int32_t CChunk::GetLong(std::string const& key, uint32_t index)
{
    return ConvertValue(key, index, [](CAlphaNum const& value) { return value.ToLong(); });
}

uint32_t CChunk::GetULong(std::string const& key, uint32_t index, uint32_t defaultValue)
{
    return CChunk::ItemExists(key) ? GetULong(key, index) : defaultValue;
}

uint32_t CChunk::GetULong(std::string const& key, uint32_t index)
{
    return ConvertValue(key, index, [](CAlphaNum const& value) { return value.ToULong(); });
}

IArray* CChunk::GetArray(std::string const& key, uint32_t index)
{
    return RequireItem(key).GetArrayValue(index);
}

} // namespace ox2::config
