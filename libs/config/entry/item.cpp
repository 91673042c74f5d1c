/*
 * Holds one key with its list of values, and writes, copies and hands them out. Readers reach the
 * values through GetScalar and GetArrayValue, which check the index and then the kind before they
 * cast, and throw with the key and index in the text.
 */
#include "config/entry/item.h"

#include "config/entry/array.h"
#include "config/entry/configerror.h"
#include "config/entry/text.h"

namespace ox2::config {

CItem::CItem(std::string key, int32_t scope)
    : CEntry(scope)
    , m_key(std::make_unique<CAlphaNum>(std::move(key)))
{
}

void CItem::ToText(std::string& out) const
{
    std::string part;
    // A symbol k with the values 1 and 2 becomes "%k = 1, 2"; an item of another scope starts with
    // a space instead.
    out.assign(1, GetScope() == SCOPE_SYMBOL ? '%' : ' ');
    m_key->GetText(part);
    out.append(part).append(" = ");
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (i > 0)
            out += ", ";
        m_values[i]->GetText(part);
        out += part;
    }
    out += "\n";
}

bool CItem::IsKey(std::string const& key) const
{
    // The raw key is compared, while GetKey gives the form with line feeds written as \n.
    return text::EqualsNoCase(m_key->GetRawText(), key);
}

std::unique_ptr<CEntry> CItem::Clone() const
{
    // Unlike the clone of a chunk, the copy keeps its scope.
    auto copy = std::make_unique<CItem>(m_key->GetRawText(), GetScope());
    for (auto const& value : m_values)
        copy->AddValue(value->Clone());
    return copy;
}

void CItem::GetKey(std::string& out) const
{
    m_key->GetText(out);
}

void CItem::GetDebugText(std::string& out) const
{
    CEntry::GetDebugText(out);
    // The key is padded or cut to 18 characters, so that the values line up.
    out += text::Format(" [%18.18s] ", m_key->GetRawText().c_str());
    std::string part;
    for (auto const& value : m_values) {
        value->GetDebugText(part);
        out.append(part).append(" ");
    }
}

CAlphaNum const& CItem::GetScalar(uint32_t index) const
{
    if (index >= m_values.size())
        ThrowConfigError(text::Format("Item \"%s\" has no value %u", m_key->GetRawText().c_str(), static_cast<unsigned>(index)));
    if (m_values[index]->GetType() != VALUE_SCALAR)
        ThrowConfigError(text::Format("Value %u of item \"%s\" is an array", static_cast<unsigned>(index), m_key->GetRawText().c_str()));
    return static_cast<CAlphaNum const&>(*m_values[index]);
}

CArray* CItem::GetArrayValue(uint32_t index) const
{
    if (index >= m_values.size())
        ThrowConfigError(text::Format("Item \"%s\" has no value %u", m_key->GetRawText().c_str(), static_cast<unsigned>(index)));
    if (m_values[index]->GetType() != VALUE_ARRAY)
        ThrowConfigError(text::Format("Value %u of item \"%s\" is not an array", static_cast<unsigned>(index), m_key->GetRawText().c_str()));
    // The item still owns the array, so the pointer must not be deleted or kept longer than the
    // item.
    return static_cast<CArray*>(m_values[index].get());
}

} // namespace ox2::config
