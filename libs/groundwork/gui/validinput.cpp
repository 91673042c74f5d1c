/*
 * Reads named character filters from a config chunk and answers whether a code point is allowed.
 * LoadConfig turns the strings of an item into inclusive ranges through Decode and AddEntry and
 * stores the filter under the item's keyword, by which GetFilter finds it. ResetFilters empties
 * the table but keeps the filter objects.
 */
#include "groundwork/gui/validinput.h"

#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/unicode.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

ox::log::Log const log("gui.validinput");

constexpr int kHyphen = 45;
constexpr int kOpenEnd = 65535;

// The code points of one entry; none when a byte does not decode, so that a
// broken entry counts as one of the ignored forms.
std::optional<std::vector<int>> Decode(std::string const& text)
{
    std::vector<int> points;
    int position = 0;
    while (position < static_cast<int>(text.size())) {
        int const ch = ConvertUTF8toUSC4Char(text, position);
        if (ch < 0)
            return std::nullopt;
        points.push_back(ch);
        // No accepted form is longer than three code points, so decoding gives up at the fourth.
        if (points.size() > 3)
            return std::nullopt;
    }
    return points;
}

// "A" gives 65 to 65, "0-" gives 48 to 65535 and "a-z" gives 97 to 122. An empty entry, or a
// longer one without a hyphen in second place, adds nothing.
void AddEntry(ValidInput::Filter& filter, std::string const& entry)
{
    std::optional<std::vector<int>> const points = Decode(entry);
    if (!points)
        return;
    std::vector<int> const& p = *points;
    if (p.size() == 1)
        filter.SetValidCharacters(p[0], p[0]);
    else if (p.size() == 2 && p[1] == kHyphen)
        filter.SetValidCharacters(p[0], kOpenEnd);
    else if (p.size() == 3 && p[1] == kHyphen)
        filter.SetValidCharacters(p[0], p[2]);
}

} // namespace

bool ValidInput::Filter::SetValidCharacters(int low, int high)
{
    m_ranges.emplace_back(low, high);
    return true;
}

// Both bounds count. A filter without ranges rejects every character, and a reversed range such as
// 122 to 97 matches none.
bool ValidInput::Filter::IsUCS4CharacterValid(int ch) const
{
    return std::any_of(m_ranges.begin(), m_ranges.end(),
        [ch](std::pair<int, int> const& range) { return range.first <= ch && ch <= range.second; });
}

ValidInput& ValidInput::Instance()
{
    static ValidInput registry;
    return registry;
}

bool ValidInput::LoadConfig(std::string const& fileName)
{
    static char const* const kChunk = "ValidInput";
    CResData document;
    if (!document.Load(fileName.c_str()))
        return log.Error("ValidInput::LoadConfig() : failed to load(%s)", fileName.c_str());
    if (!document.EnterChunk(kChunk, false))
        return log.Error("ValidInput::LoadConfig() : failed enter chunk(%s), filename(%s)", kChunk, fileName.c_str());
    document.RestartMode(0);
    for (int32_t more = document.FirstItem(); more; more = document.NextItem(0)) {
        char const* keyword = document.GetKeyword();
        if (!keyword || document.IsComment() || document.ItemType() == 2)
            continue;
        std::string const name(keyword);
        // The first definition of a name wins, within a file and across loads, so replacing a
        // known filter takes a ResetFilters before the load.
        if (m_filters.count(name))
            continue;
        auto filter = std::make_unique<Filter>();
        int32_t const count = document.GetNumStrings();
        for (int32_t i = 0; i < count; ++i)
            if (char const* value = document.GetString(i))
                AddEntry(*filter, value);
        m_filters.emplace(name, std::move(filter));
    }
    document.ExitChunk();
    return true;
}

ValidInput::Filter const* ValidInput::GetFilter(std::string const& name) const
{
    auto const found = m_filters.find(name);
    return found == m_filters.end() ? nullptr : found->second.get();
}

// Callers may still hold pointers from GetFilter, so the filters move to m_retired instead of
// being destroyed. The moves leave null entries behind, which the clear removes.
void ValidInput::ResetFilters()
{
    for (auto& entry : m_filters)
        m_retired.push_back(std::move(entry.second));
    m_filters.clear();
}
