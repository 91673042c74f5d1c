#pragma once

#include "groundwork/strings/flatstringtable.h"

#include <string>
#include <string_view>

namespace ResourceStrings {

// A table of named texts (and, apart from them, second texts). Keys are
// compared exactly. The text form is "[key][text]" per string in key order;
// keys and texts cannot hold ']'. Hashed flat: resource files set tens of
// thousands of strings at load, and the text form is rarely asked for.
class StringList {
public:
    StringList() = default;
    // Copies the entries through SetString and SetSecondString, so an entry
    // with the empty key is not copied; assignment copies both tables whole.
    StringList(StringList const& other);
    StringList& operator=(StringList const& other) = default;
    ~StringList() = default;

    // The text of the key; for an empty or missing key, the text stored under
    // the empty key (empty unless one was stored).
    [[nodiscard]] std::string GetString(std::string const& key) const;
    // The same text without a copy, valid until the list changes.
    [[nodiscard]] std::string_view GetStringView(std::string_view key) const;
    [[nodiscard]] std::string GetSecondString(std::string const& key) const;
    // An empty key is ignored.
    void SetString(std::string const& key, std::string const& text);
    void SetSecondString(std::string const& key, std::string const& text);
    // Sets the text and the second text of the key at once; an empty second
    // text only replaces one that the list holds. An empty key is ignored.
    void SetStrings(std::string_view key, std::string_view text, std::string_view second);
    // Whether GetString would give a non-empty text, without copying it.
    [[nodiscard]] bool GivesText(std::string_view key) const;
    [[nodiscard]] bool HasSecondString(std::string const& key) const { return m_secondStrings.Contains(key); }
    [[nodiscard]] bool IsEmpty() const { return m_strings.IsEmpty(); }
    [[nodiscard]] bool IsSecondEmpty() const { return m_secondStrings.IsEmpty(); }

    [[nodiscard]] std::string ToString() const;
    // Reads "[key][text]" pairs; true only when the whole text is pairs.
    // Pairs read before a malformed part stay stored.
    bool FromString(std::string const& text);

    // This list's strings, and the strings of `other` whose keys give no
    // text here. Second strings are not carried over.
    [[nodiscard]] StringList Merge(StringList const& other) const;

private:
    using Table = FlatStringTable;
    // The entry GetString reads for the key (the empty key's as the
    // fallback); false when there is neither.
    static bool Find(Table const& table, std::string_view key, std::string_view& text);

    Table m_strings;
    Table m_secondStrings;
};

} // namespace ResourceStrings
