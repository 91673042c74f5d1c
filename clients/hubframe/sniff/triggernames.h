#pragma once

#include "groundwork/msgcoord/nameindex.h"

#include <set>
#include <string>
#include <string_view>

namespace hubframe {

// The message names that configured texts wait for, so that a sniffer that
// sees every message of the process can pass over the others with one hash
// look-up before it builds a message's text. One object is filled in one of
// two ways: with Add, for texts that also match by their first word, or with
// AddWhole, for texts that only match a message's whole text.
class TriggerNames {
public:
    TriggerNames() = default;
    // The index refers into the set.
    TriggerNames(TriggerNames const&) = delete;
    TriggerNames& operator=(TriggerNames const&) = delete;

    // Files the text under its first word: a message can only match it when
    // the first word of its own name is the same. Asked with MayMatch.
    void Add(std::string_view text) { Insert(FirstWord(text)); }
    // Files a text that only matches a message as a whole under every name
    // such a message can have: each part of the text that ends before a
    // space, and the whole text. Such names are then asked about with
    // MayMatchWhole, which need not look for a space in the message's name.
    void AddWhole(std::string_view text)
    {
        for (size_t space = text.find(' '); space != std::string_view::npos; space = text.find(' ', space + 1))
            Insert(text.substr(0, space));
        Insert(text);
    }
    void Clear()
    {
        m_index = {};
        m_names.clear();
    }
    // For texts filed with Add: true when some text may match a message of this name.
    [[nodiscard]] bool MayMatch(std::string_view messageName) const
    {
        return m_index.Find(FirstWord(messageName)) != nullptr;
    }

    // For names filed with AddWhole.
    [[nodiscard]] bool MayMatchWhole(std::string_view messageName) const
    {
        return m_index.Find(messageName) != nullptr;
    }

    [[nodiscard]] static std::string_view FirstWord(std::string_view text) { return text.substr(0, text.find(' ')); }

private:
    void Insert(std::string_view name)
    {
        if (m_index.Find(name))
            return;
        std::string const& kept = *m_names.emplace(name).first;
        m_index.Insert(kept, &kept);
    }

    std::set<std::string> m_names;
    msgcoord::NameIndex<std::string const> m_index;
};

} // namespace hubframe
