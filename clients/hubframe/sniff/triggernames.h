#pragma once

#include "groundwork/msgcoord/nameindex.h"

#include <set>
#include <string>
#include <string_view>

namespace hubframe {

// The message names that configured texts wait for, so that a sniffer that
// sees every message of the process can pass over the others with one hash
// look-up before it builds a message's text. A text "Name arg arg" is filed
// under its first word: a message can only match it when the first word of
// its own name is the same.
class TriggerNames {
public:
    TriggerNames() = default;
    // The index refers into the set.
    TriggerNames(TriggerNames const&) = delete;
    TriggerNames& operator=(TriggerNames const&) = delete;

    void Add(std::string_view text)
    {
        std::string_view const word = FirstWord(text);
        if (m_index.Find(word))
            return;
        std::string const& kept = *m_names.emplace(word).first;
        m_index.Insert(kept, &kept);
    }
    void Clear()
    {
        m_index = {};
        m_names.clear();
    }
    // True when some text may match a message of this name.
    [[nodiscard]] bool MayMatch(std::string_view messageName) const
    {
        return m_index.Find(FirstWord(messageName)) != nullptr;
    }

    [[nodiscard]] static std::string_view FirstWord(std::string_view text) { return text.substr(0, text.find(' ')); }

private:
    std::set<std::string> m_names;
    msgcoord::NameIndex<std::string const> m_index;
};

} // namespace hubframe
