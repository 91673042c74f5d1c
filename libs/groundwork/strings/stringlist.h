#pragma once

#include <map>
#include <string>

namespace ResourceStrings {

// A table of named texts (and, apart from them, second texts). Keys are
// compared exactly. The text form is "[key][text]" per string in key order;
// keys and texts cannot hold ']'.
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
    [[nodiscard]] std::string GetSecondString(std::string const& key) const;
    // An empty key is ignored.
    void SetString(std::string const& key, std::string const& text);
    void SetSecondString(std::string const& key, std::string const& text);
    [[nodiscard]] bool HasSecondString(std::string const& key) const { return m_secondStrings.count(key) != 0; }
    [[nodiscard]] bool IsEmpty() const { return m_strings.empty(); }
    [[nodiscard]] bool IsSecondEmpty() const { return m_secondStrings.empty(); }

    [[nodiscard]] std::string ToString() const;
    // Reads "[key][text]" pairs; true only when the whole text is pairs.
    // Pairs read before a malformed part stay stored.
    bool FromString(std::string const& text);

    // This list's strings, and the strings of `other` whose keys give no
    // text here. Second strings are not carried over.
    [[nodiscard]] StringList Merge(StringList const& other) const;

private:
    static std::string Find(std::map<std::string, std::string> const& table, std::string const& key);

    std::map<std::string, std::string> m_strings;
    std::map<std::string, std::string> m_secondStrings;
};

} // namespace ResourceStrings
