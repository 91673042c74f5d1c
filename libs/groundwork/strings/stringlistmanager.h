#pragma once

#include "groundwork/strings/stringlist.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ResourceStrings {

// The named string lists of the process, with one unnamed default list that
// GetString consults first. List names are taken in lower case. A text may
// refer to another key's text as "<key>" ("\<" is a plain '<'); references
// nest, a reference to a key being expanded (a cycle) stays as it stands,
// and expansion stops at a fixed depth and amount, since texts come from
// the server. Not locked: main thread only.
class StringListManager {
public:
    static constexpr int kMaxReferenceDepth = 16;
    static constexpr int kMaxReferences = 4096; // per GetString
    static constexpr size_t kMaxExpandedSize = 1 << 20;

    StringListManager() = default;

    // The process-wide instance, created on first use.
    static StringListManager& GetSharedInstance();

    [[nodiscard]] std::string GetString(std::string_view key, std::string_view list);
    // Second texts, with references expanded from the (first) strings.
    [[nodiscard]] std::string GetSecondString(std::string const& key, std::string const& list);
    // True when the unnamed default list gives a text for the key, which
    // then hides the key's text in every named list.
    [[nodiscard]] bool HasDefaultString(std::string const& key) const;
    void SetString(std::string const& key, std::string const& text, std::string const& list);
    // Sets the text and the second text of the key at once; an empty second
    // text only replaces one that the list holds.
    void SetStrings(
        std::string const& key, std::string const& text, std::string const& second, std::string const& list);
    void SetSecondString(std::string const& key, std::string const& text, std::string const& list);
    // The named list itself, made when missing, for setting many strings at
    // once (StringList::SetStrings). Valid until Clear.
    [[nodiscard]] StringList& EditList(std::string const& list);
    // The unnamed default list, or null when there is none; for asking
    // HasDefaultString of many keys. Valid until Clear.
    [[nodiscard]] StringList const* DefaultList() const;
    // The list merged with the default list: the list's own texts win.
    [[nodiscard]] StringList GetStringList(std::string const& list);

    // "[name][[key][text]...]" per non-empty list in name order.
    [[nodiscard]] std::string ToString() const;
    bool FromString(std::string const& text);
    void Clear() { m_lists.clear(); }

private:
    struct Expansion {
        std::vector<std::string> active; // keys being expanded, outermost first
        int references { 0 };
    };

    // The key's text as stored, valid until a list changes.
    [[nodiscard]] std::string_view Raw(std::string_view key, std::string_view lowerList) const;
    [[nodiscard]] std::string Compile(std::string const& text, std::string const& lowerList, std::string const& key);
    void RecursiveCompile(
        std::string const& text, std::string const& lowerList, Expansion& expansion, std::string& result);

    // Found by views too: look-ups need not copy the list name.
    std::map<std::string, StringList, std::less<>> m_lists;
};

} // namespace ResourceStrings
