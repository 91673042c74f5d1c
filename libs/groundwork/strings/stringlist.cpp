#include "groundwork/strings/stringlist.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ResourceStrings {

StringList::StringList(StringList const& other)
{
    for (auto const& [key, text] : other.m_strings)
        SetString(key, text);
    for (auto const& [key, text] : other.m_secondStrings)
        SetSecondString(key, text);
}

std::string const* StringList::Find(Table const& table, std::string const& key)
{
    if (table.empty())
        return nullptr;
    // A read never adds an entry: the list's text form must not change by it.
    auto found = key.empty() ? table.end() : table.find(key);
    if (found == table.end())
        found = table.find(std::string());
    return found == table.end() ? nullptr : &found->second;
}

std::string StringList::GetString(std::string const& key) const
{
    std::string const* text = Find(m_strings, key);
    return text ? *text : std::string();
}

std::string StringList::GetSecondString(std::string const& key) const
{
    std::string const* text = Find(m_secondStrings, key);
    return text ? *text : std::string();
}

bool StringList::GivesText(std::string const& key) const
{
    std::string const* text = Find(m_strings, key);
    return text && !text->empty();
}

void StringList::SetString(std::string const& key, std::string const& text)
{
    if (!key.empty())
        m_strings[key] = text;
}

void StringList::SetSecondString(std::string const& key, std::string const& text)
{
    if (!key.empty())
        m_secondStrings[key] = text;
}

void StringList::SetStrings(std::string const& key, std::string_view text, std::string_view second)
{
    if (key.empty())
        return;
    m_strings[key].assign(text);
    if (!second.empty()) {
        m_secondStrings[key].assign(second);
    } else if (!m_secondStrings.empty()) {
        if (auto const found = m_secondStrings.find(key); found != m_secondStrings.end())
            found->second.clear();
    }
}

std::string StringList::ToString() const
{
    std::vector<std::pair<std::string const*, std::string const*>> sorted;
    sorted.reserve(m_strings.size());
    for (auto const& [key, value] : m_strings)
        sorted.emplace_back(&key, &value);
    std::sort(sorted.begin(), sorted.end(), [](auto const& a, auto const& b) { return *a.first < *b.first; });
    std::string text;
    for (auto const& [key, value] : sorted) {
        text += '[';
        text += *key;
        text += "][";
        text += *value;
        text += ']';
    }
    return text;
}

bool StringList::FromString(std::string const& text)
{
    size_t position = 0;
    while (position < text.size()) {
        size_t const keyOpen = text.find('[', position);
        size_t const keyClose = keyOpen == std::string::npos ? keyOpen : text.find(']', keyOpen + 1);
        size_t const valueOpen = keyClose == std::string::npos ? keyClose : text.find('[', keyClose + 1);
        size_t const valueClose = valueOpen == std::string::npos ? valueOpen : text.find(']', valueOpen + 1);
        if (valueClose == std::string::npos)
            return false;
        m_strings[text.substr(keyOpen + 1, keyClose - keyOpen - 1)]
            = text.substr(valueOpen + 1, valueClose - valueOpen - 1);
        position = valueClose + 1;
    }
    return true;
}

StringList StringList::Merge(StringList const& other) const
{
    StringList result;
    for (auto const& [key, text] : m_strings)
        result.SetString(key, text);
    for (auto const& [key, text] : other.m_strings)
        if (GetString(key).empty())
            result.SetString(key, text);
    return result;
}

} // namespace ResourceStrings
