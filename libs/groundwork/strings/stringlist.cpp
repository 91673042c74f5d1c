/*
 * Keeps first and second texts in two separate tables and answers reads from either through one
 * Find, which falls back to the entry under the empty key. The setters drop empty keys, so such an
 * entry comes in only through FromString, which writes to the table directly, or by assignment
 * from a list that has one. The text form and Merge deal with first texts alone.
 */
#include "groundwork/strings/stringlist.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ResourceStrings {

StringList::StringList(StringList const& other)
{
    other.m_strings.ForEach([this](std::string_view key, std::string_view text) {
        if (!key.empty())
            m_strings.Set(key, text);
    });
    other.m_secondStrings.ForEach([this](std::string_view key, std::string_view text) {
        if (!key.empty())
            m_secondStrings.Set(key, text);
    });
}

bool StringList::Find(Table const& table, std::string_view key, std::string_view& text)
{
    // A read never adds an entry: the list's text form must not change by it.
    if (table.IsEmpty())
        return false;
    // The fallback is for absent keys, not for empty texts: a key stored with an empty text gives
    // that empty text even when the empty key holds one.
    return (!key.empty() && table.Find(key, text)) || table.Find(std::string_view(), text);
}

std::string StringList::GetString(std::string const& key) const { return std::string(GetStringView(key)); }

std::string_view StringList::GetStringView(std::string_view key) const
{
    std::string_view text;
    return Find(m_strings, key, text) ? text : std::string_view();
}

std::string StringList::GetSecondString(std::string const& key) const
{
    std::string_view text;
    return Find(m_secondStrings, key, text) ? std::string(text) : std::string();
}

bool StringList::GivesText(std::string_view key) const
{
    std::string_view text;
    return Find(m_strings, key, text) && !text.empty();
}

void StringList::SetString(std::string const& key, std::string const& text)
{
    if (!key.empty())
        m_strings.Set(key, text);
}

void StringList::SetSecondString(std::string const& key, std::string const& text)
{
    if (!key.empty())
        m_secondStrings.Set(key, text);
}

void StringList::SetStrings(std::string_view key, std::string_view text, std::string_view second)
{
    if (key.empty())
        return;
    m_strings.Set(key, text);
    // An empty second text blanks the old one but leaves its entry, so HasSecondString stays true
    // for that key.
    if (!second.empty())
        m_secondStrings.Set(key, second);
    else if (!m_secondStrings.IsEmpty())
        m_secondStrings.Replace(key, std::string_view());
}

std::string StringList::ToString() const
{
    std::vector<std::pair<std::string_view, std::string_view>> sorted;
    sorted.reserve(m_strings.Size());
    m_strings.ForEach([&sorted](std::string_view key, std::string_view text) { sorted.emplace_back(key, text); });
    // The table gives its entries in the order they were added; sorting makes the text form
    // independent of it. Adding b = 2 and then a = 1 gives "[a][1][b][2]". The views stay valid
    // because the table does not change here.
    std::sort(sorted.begin(), sorted.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    std::string text;
    for (auto const& [key, value] : sorted) {
        text += '[';
        text += key;
        text += "][";
        text += value;
        text += ']';
    }
    return text;
}

bool StringList::FromString(std::string const& text)
{
    std::string_view const all(text);
    size_t position = 0;
    while (position < all.size()) {
        size_t const keyOpen = all.find('[', position);
        // A bracket that is not found passes npos down the chain, so the one test of valueClose
        // covers all four. "[a][1][b]" stores a and then returns false, as b has no value.
        size_t const keyClose = keyOpen == std::string::npos ? keyOpen : all.find(']', keyOpen + 1);
        size_t const valueOpen = keyClose == std::string::npos ? keyClose : all.find('[', keyClose + 1);
        size_t const valueClose = valueOpen == std::string::npos ? valueOpen : all.find(']', valueOpen + 1);
        if (valueClose == std::string::npos)
            return false;
        // Set directly, so "[][x]" stores x as the fallback text, and a repeated key keeps its
        // last text.
        m_strings.Set(
            all.substr(keyOpen + 1, keyClose - keyOpen - 1), all.substr(valueOpen + 1, valueClose - valueOpen - 1));
        position = valueClose + 1;
    }
    return true;
}

StringList StringList::Merge(StringList const& other) const
{
    StringList result;
    m_strings.ForEach([&result](std::string_view key, std::string_view text) {
        if (!key.empty())
            result.m_strings.Set(key, text);
    });
    // GivesText asks this list, not the result. A key held here with an empty text takes the other
    // list's text, while a non-empty text under this list's empty key answers for every key
    // missing here and so keeps those of the other list out.
    other.m_strings.ForEach([this, &result](std::string_view key, std::string_view text) {
        if (!key.empty() && !GivesText(key))
            result.m_strings.Set(key, text);
    });
    return result;
}

} // namespace ResourceStrings
