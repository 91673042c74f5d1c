/*
 * Finds texts in named lists, asking the list with the empty name, the default one, before the
 * list the caller names. List names are lowered before they reach m_lists, so that setters and
 * look-ups agree. A text found is then expanded: Compile starts an Expansion and RecursiveCompile
 * replaces each key in angle brackets by its own text, fetched through Raw from the same two
 * lists. The Expansion carries the active keys and the reference count through the whole
 * recursion.
 */
#include "groundwork/strings/stringlistmanager.h"

#include "groundwork/text/stringhelpers.h"

#include <algorithm>

namespace ResourceStrings {

namespace {

    std::string Lower(std::string text)
    {
        MakeLower(text);
        return text;
    }

} // namespace

// Built on the first call; the language guards only that construction, and the methods take no
// lock of their own.
StringListManager& StringListManager::GetSharedInstance()
{
    static StringListManager instance;
    return instance;
}

// Expects the list name in lower case already. If the default list has "Yes" for a key and the
// named list "Okay", the result is "Yes"; the named list is asked only when the default text is
// empty. Since each list falls back to its empty key, a text stored there in the default list also
// comes before the named list. The view lasts until the list it came from changes.
std::string_view StringListManager::Raw(std::string_view key, std::string_view lowerList) const
{
    // Lookups do not create lists: an empty list would change the text form.
    auto const defaults = m_lists.find(std::string_view());
    std::string_view text = defaults == m_lists.end() ? std::string_view() : defaults->second.GetStringView(key);
    if (text.empty()) {
        auto const named = m_lists.find(lowerList);
        if (named != m_lists.end())
            text = named->second.GetStringView(key);
    }
    return text;
}

std::string StringListManager::GetString(std::string_view key, std::string_view list)
{
    // List names are mostly file names in lower case already, which no
    // locale's lower case changes.
    bool const lower = std::none_of(list.begin(), list.end(),
        [](char c) { return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; });
    // A named local because lowerList may view it until the end of the method.
    std::string const lowered = lower ? std::string() : Lower(std::string(list));
    std::string_view const lowerList = lower ? list : std::string_view(lowered);
    std::string_view const text = Raw(key, lowerList);
    // A text without references is its own expansion.
    if (text.find('<') == std::string_view::npos)
        return std::string(text);
    // The key goes along so that a text referring to itself is recognised at the first reference.
    return Compile(std::string(text), std::string(lowerList), std::string(key));
}

std::string StringListManager::GetSecondString(std::string const& key, std::string const& list)
{
    std::string const lowerList = Lower(list);
    auto const defaults = m_lists.find(std::string());
    std::string text = defaults == m_lists.end() ? std::string() : defaults->second.GetSecondString(key);
    if (text.empty()) {
        auto const named = m_lists.find(lowerList);
        if (named != m_lists.end())
            text = named->second.GetSecondString(key);
    }
    // References in a second text are filled with first texts. No key is passed as active, so a
    // second text may refer to the first text of its own key.
    return Compile(text, lowerList, std::string());
}

bool StringListManager::HasDefaultString(std::string const& key) const
{
    StringList const* defaults = DefaultList();
    return defaults && defaults->GivesText(key);
}

void StringListManager::SetString(std::string const& key, std::string const& text, std::string const& list)
{
    // Tested before the list is indexed, so that an ignored key does not create a list.
    if (!key.empty())
        m_lists[Lower(list)].SetString(key, text);
}

void StringListManager::SetStrings(
    std::string const& key, std::string const& text, std::string const& second, std::string const& list)
{
    if (!key.empty())
        m_lists[Lower(list)].SetStrings(key, text, second);
}

// Creates the list when the name is new; an empty name gives the default list.
StringList& StringListManager::EditList(std::string const& list) { return m_lists[Lower(list)]; }

StringList const* StringListManager::DefaultList() const
{
    auto const defaults = m_lists.find(std::string());
    return defaults == m_lists.end() ? nullptr : &defaults->second;
}

void StringListManager::SetSecondString(std::string const& key, std::string const& text, std::string const& list)
{
    if (!key.empty())
        m_lists[Lower(list)].SetSecondString(key, text);
}

StringList StringListManager::GetStringList(std::string const& list)
{
    auto const named = m_lists.find(Lower(list));
    auto const defaults = m_lists.find(std::string());
    StringList const empty;
    StringList const& own = named == m_lists.end() ? empty : named->second;
    // The named list's texts win here and the default list fills in what they lack, the reverse of
    // the order in Raw.
    return own.Merge(defaults == m_lists.end() ? empty : defaults->second);
}

std::string StringListManager::ToString() const
{
    std::string text;
    for (auto const& [name, list] : m_lists) {
        // Looks at first texts only: a list with nothing but second texts is left out.
        if (list.IsEmpty())
            continue;
        text += '[';
        text += name;
        text += "][";
        text += list.ToString();
        text += ']';
    }
    return text;
}

bool StringListManager::FromString(std::string const& text)
{
    size_t position = 0;
    while (position < text.size()) {
        size_t const nameOpen = text.find('[', position);
        size_t const nameClose = nameOpen == std::string::npos ? nameOpen : text.find(']', nameOpen + 1);
        // In "[menu][[a][1]]" the name closes at 5, "[[" is found at 6 and "]]" at 12, so the six
        // characters from 7 on, "[a][1]", go to the list.
        size_t const listOpen = nameClose == std::string::npos ? nameClose : text.find("[[", nameClose + 1);
        size_t const listClose = listOpen == std::string::npos ? listOpen : text.find("]]", listOpen + 1);
        if (listClose == std::string::npos)
            return false;
        std::string const name = Lower(text.substr(nameOpen + 1, nameClose - nameOpen - 1));
        // From the second '[' of "[[" to the first ']' of "]]": the pairs.
        m_lists[name].FromString(text.substr(listOpen + 1, listClose - listOpen));
        position = listClose + 2;
    }
    return true;
}

std::string StringListManager::Compile(std::string const& text, std::string const& lowerList, std::string const& key)
{
    Expansion expansion;
    if (!key.empty())
        expansion.active.push_back(key);
    std::string result;
    RecursiveCompile(text, lowerList, expansion, result);
    return result;
}

// Appends to one result shared by all levels, so texts come out in reading order.
void StringListManager::RecursiveCompile(
    std::string const& text, std::string const& lowerList, Expansion& expansion, std::string& result)
{
    size_t position = 0;
    for (;;) {
        size_t const open = text.find('<', position);
        if (open == std::string::npos)
            break;
        if (open > 0 && text[open - 1] == '\\') {
            // Copies up to the backslash and leaves it out. The count cannot go negative: position
            // is 0 or just past a bracket, so the backslash lies at or after it.
            result.append(text, position, open - 1 - position);
            result += '<';
            position = open + 1;
            continue;
        }
        size_t const close = text.find('>', open + 1);
        if (close == std::string::npos)
            break;
        result.append(text, position, open - position);
        std::string const key = text.substr(open + 1, close - open - 1);
        // Only keys on the current path count as a cycle; the same key twice side by side is
        // expanded twice.
        bool const cycle = std::find(expansion.active.begin(), expansion.active.end(), key) != expansion.active.end();
        // A refused reference stays in the text with its brackets. The depth limit bounds the
        // nesting, while the reference count, never lowered, bounds texts that branch widely. Size
        // is tested before a reference is expanded, so the result can end above the limit.
        if (cycle || static_cast<int>(expansion.active.size()) >= kMaxReferenceDepth
            || expansion.references >= kMaxReferences || result.size() > kMaxExpandedSize)
            result.append(text, open, close + 1 - open);
        else {
            ++expansion.references;
            expansion.active.push_back(key);
            // A key without a text gives an empty string, so its reference vanishes from the
            // result.
            RecursiveCompile(std::string(Raw(key, lowerList)), lowerList, expansion, result);
            expansion.active.pop_back();
        }
        position = close + 1;
    }
    // Adds the tail, including a '<' that has no closing bracket; position may equal the size,
    // which appends nothing.
    result.append(text, position, std::string::npos);
}

} // namespace ResourceStrings
