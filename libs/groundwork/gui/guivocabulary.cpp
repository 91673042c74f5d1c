/*
 * Turns flag texts into numbers. ReadGuiFlags cuts a text at its separators, has FindName look up
 * each piece and ors the values; the result reaches the caller only when every piece was known.
 * The two built-in tables are searched through a NameIndex, a hash index built on first use, while
 * a table of the caller's own is walked entry by entry. Both ways ignore ASCII case and let the
 * first of equal names win, and they must stay in step.
 */
#include "groundwork/gui/guivocabulary.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

ox::log::Log const log("gui.vocabulary");

// Names with the value 0, such as CNTRL_TRANSPARENT, are accepted but add no bit. Values repeat
// between the groups: XWIN_CLOSE and CNTRL_HASBITMAP are both 0x4, and nothing here checks which
// group a name belongs to. The XGUI_ values are consecutive numbers, not bits: XGUI_PRESSED (1)
// or-ed with XGUI_RELEASED (2) gives 3, which is XGUI_HIGHLIGHT. The empty name must stay last,
// since it ends the count in NameIndex.
GuiName const s_flags[] = {
    { "XWIN_FRAME", XWIN_FRAME },
    { "XWIN_CLOSE", XWIN_CLOSE },
    { "XWIN_MODAL", XWIN_MODAL },
    { "XWIN_SIZE", XWIN_SIZE },
    { "XWIN_DRAG", XWIN_DRAG },
    { "XWIN_CENTER", XWIN_CENTER },
    { "XWIN_POPUP", XWIN_POPUP },
    { "XWIN_AUTORESIZE", XWIN_AUTORESIZE },
    { "XWIN_BORDER", XWIN_BORDER },
    { "XWIN_ALPHA", XWIN_ALPHA },
    { "XWIN_HIGHLIGHTIFINACTIVE", XWIN_HIGHLIGHTIFINACTIVE },
    { "XWIN_ZORDERFIRST", XWIN_ZORDERFIRST },
    { "XWIN_ZORDERLAST", XWIN_ZORDERLAST },
    { "XWIN_ZORDER", XWIN_ZORDER },
    { "XWIN_ALWAYSLAST", XWIN_ALWAYSLAST },
    { "XWIN_ISSTATIC", XWIN_ISSTATIC },
    { "XWIN_ISHIDDEN", XWIN_ISHIDDEN },
    { "XWIN_ISMOVING", XWIN_ISMOVING },
    { "CNTRL_NONE", CNTRL_NONE },
    { "CNTRL_TRANSPARENT", CNTRL_TRANSPARENT },
    { "CNTRL_HASBITMAP", CNTRL_HASBITMAP },
    { "CNTRL_TILED", CNTRL_TILED },
    { "CNTRL_ANIMNORMAL", CNTRL_ANIMNORMAL },
    { "CNTRL_ANIMPRESSED", CNTRL_ANIMPRESSED },
    { "CNTRL_ANIMHIGHLIGHT", CNTRL_ANIMHIGHLIGHT },
    { "CNTRL_ALPHA", CNTRL_ALPHA },
    { "CNTRL_BMTRANS", CNTRL_BMTRANS },
    { "CNTRL_NOPASTE", CNTRL_NOPASTE },
    { "CNTRL_CHECKED", CNTRL_CHECKED },
    { "CNTRL_HSLIDER", CNTRL_HSLIDER },
    { "CNTRL_CENTERH", CNTRL_CENTERH },
    { "CNTRL_CENTERV", CNTRL_CENTERV },
    { "CNTRL_MULTILINE", CNTRL_MULTILINE },
    { "CNTRL_READONLY", CNTRL_READONLY },
    { "CNTRL_TABSTOP", CNTRL_TABSTOP },
    { "CNTRL_BUTTONBORDER", CNTRL_BUTTONBORDER },
    { "CNTRL_EDITVSLIDER", CNTRL_EDITVSLIDER },
    { "CNTRL_EDITHSLIDER", CNTRL_EDITHSLIDER },
    { "CNTRL_PASSWORD", CNTRL_PASSWORD },
    { "CNTRL_NOWORDWRAP", CNTRL_NOWORDWRAP },
    { "CNTRL_BTNTRANSCLICK", CNTRL_BTNTRANSCLICK },
    { "CNTRL_INITIALCAPITAL", CNTRL_INITIALCAPITAL },
    { "CNTRL_UPPERCASE", CNTRL_UPPERCASE },
    { "CNTRL_LOWERCASE", CNTRL_LOWERCASE },
    { "CNTRL_NUMERIC", CNTRL_NUMERIC },
    { "CNTRL_TRIMLEFT", CNTRL_TRIMLEFT },
    { "CNTRL_TRIMRIGHT", CNTRL_TRIMRIGHT },
    { "CNTRL_CLIPBYPARENT", CNTRL_CLIPBYPARENT },
    { "CNTRL_RIGHTJUSTIFIED", CNTRL_RIGHTJUSTIFIED },
    { "XGUI_PRESSED", XGUI_PRESSED },
    { "XGUI_RELEASED", XGUI_RELEASED },
    { "XGUI_HIGHLIGHT", XGUI_HIGHLIGHT },
    { "XGUI_DISABLED", XGUI_DISABLED },
    { "XGUI_HIDDEN", XGUI_HIDDEN },
    { "XGUI_CHECKED", XGUI_CHECKED },
    { "XGUI_UNCHECKED", XGUI_UNCHECKED },
    { "ANIM_ONCE", ANIM_ONCE },
    { "ANIM_LOOP", ANIM_LOOP },
    { "ANIM_PINGPONG", ANIM_PINGPONG },
    { "ANIM_REVERSE", ANIM_REVERSE },
    { "ANIM_LOOPREVERSE", ANIM_LOOPREVERSE },
    { "ANIM_STOP", ANIM_STOP },
    { "", 0 },
};

// Two names stand for 0 here, which is why a look-up hands back a pointer: null means unknown, a
// pointer to 0 means XKEY_NONE.
GuiName const s_keys[] = {
    { "NULL", XKEY_NONE },
    { "XKEY_NONE", XKEY_NONE },
    { "XKEY_BSPACE", XKEY_BSPACE },
    { "XKEY_TAB", XKEY_TAB },
    { "XKEY_ENTER", XKEY_ENTER },
    { "XKEY_SPACE", XKEY_SPACE },
    { "XKEY_ESC", XKEY_ESC },
    { "XKEY_INSERT", XKEY_INSERT },
    { "XKEY_DELETE", XKEY_DELETE },
    { "XKEY_HOME", XKEY_HOME },
    { "XKEY_END", XKEY_END },
    { "XKEY_PAGEUP", XKEY_PAGEUP },
    { "XKEY_PAGEDOWN", XKEY_PAGEDOWN },
    { "XKEY_LEFT", XKEY_LEFT },
    { "XKEY_UP", XKEY_UP },
    { "XKEY_RIGHT", XKEY_RIGHT },
    { "XKEY_DOWN", XKEY_DOWN },
    { "XKEY_F1", XKEY_F1 },
    { "XKEY_F2", XKEY_F2 },
    { "XKEY_F3", XKEY_F3 },
    { "XKEY_F4", XKEY_F4 },
    { "XKEY_F5", XKEY_F5 },
    { "XKEY_F6", XKEY_F6 },
    { "XKEY_F7", XKEY_F7 },
    { "XKEY_F8", XKEY_F8 },
    { "XKEY_F9", XKEY_F9 },
    { "XKEY_F10", XKEY_F10 },
    { "XKEY_F11", XKEY_F11 },
    { "XKEY_F12", XKEY_F12 },
    { "", 0 },
};

bool IsSeparator(char c) { return c == ' ' || c == '|' || c == '\t'; }

// Changes only A to Z, whatever the locale; other bytes pass through. The index and its look-ups
// must both use it, or their hashes would differ.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, char const* b)
{
    // The length of a is known but b ends in a zero, so b is tested for its end before each
    // compare and not read past it.
    size_t i = 0;
    for (; i < a.size(); ++i) {
        if (b[i] == '\0' || Lower(a[i]) != Lower(b[i]))
            return false;
    }
    // A mere beginning is no match: "XWIN" against "XWIN_CLOSE" stops with b at '_'.
    return b[i] == '\0';
}

// A table's names in lower case, for look-ups without a walk: every control
// of a dialog reads a flag text or two. The first of equal names wins, as in
// a walk.
class NameIndex {
public:
    explicit NameIndex(GuiName const* table)
    {
        size_t count = 0;
        while (table[count].name[0] != '\0')
            ++count;
        // A power of two lets a mask replace the modulo, and at least twice the count leaves empty
        // slots, without which a probe for an unknown name would not end. The 62 flag names get
        // 128 slots, the 29 key names 64.
        size_t slots = 16;
        while (slots < count * 2)
            slots *= 2;
        m_slots.assign(slots, 0);
        m_names.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            std::string name = table[i].name;
            for (char& c : name)
                c = Lower(c);
            m_longest = std::max(m_longest, name.size());
            uint32_t const hash = Hash(name);
            size_t at = hash & (slots - 1);
            bool taken = false;
            for (; m_slots[at] != 0; at = (at + 1) & (slots - 1))
                taken = taken || m_names[m_slots[at] - 1] == name;
            m_names.push_back(std::move(name));
            m_values.push_back(table[i].value);
            // A repeated name keeps its place in both vectors but gets no slot, so Find cannot
            // reach it. The size after the push is the place plus one, which keeps 0 free for
            // empty slots.
            if (!taken)
                m_slots[at] = static_cast<uint32_t>(m_names.size());
        }
    }

    // The value of `name`, compared without regard to case; null when unknown.
    [[nodiscard]] int32_t const* Find(std::string_view name) const
    {
        // A stack buffer saves an allocation per look-up. A name longer than the longest indexed
        // one cannot match, and the last test keeps the copy inside the buffer.
        char lower[64];
        if (name.empty() || name.size() > m_longest || name.size() > sizeof lower)
            return nullptr;
        for (size_t i = 0; i < name.size(); ++i)
            lower[i] = Lower(name[i]);
        std::string_view const wanted(lower, name.size());
        size_t const mask = m_slots.size() - 1;
        for (size_t at = Hash(wanted) & mask; m_slots[at] != 0; at = (at + 1) & mask)
            if (m_names[m_slots[at] - 1] == wanted)
                return &m_values[m_slots[at] - 1];
        return nullptr;
    }

private:
    // FNV-1a: the names are short and this is cheaper than the library's hash.
    static uint32_t Hash(std::string_view text)
    {
        uint32_t hash = 2166136261u;
        for (char const c : text)
            hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
        // The slot is taken from the low bits alone, so the high bits are folded into them.
        return hash ^ hash >> 15;
    }

    std::vector<std::string> m_names; // in lower case, in table order
    std::vector<int32_t> m_values;
    // Open addressing over the names: 0 empty, else a name's place plus
    // one; the first of equal names holds the slot.
    std::vector<uint32_t> m_slots;
    size_t m_longest { 0 };
};

// The value of `name` in `table`; null when unknown.
int32_t const* FindName(GuiName const* table, std::string_view name)
{
    if (table == s_flags || table == s_keys) {
        // Both are built at the first look-up in either table and last until the program ends, so
        // the returned pointers stay valid.
        static NameIndex const flags(s_flags);
        static NameIndex const keys(s_keys);
        return (table == s_flags ? flags : keys).Find(name);
    }
    GuiName const* entry = table;
    while (entry->name[0] != '\0' && !SameName(name, entry->name))
        ++entry;
    return name.empty() || entry->name[0] == '\0' ? nullptr : &entry->value;
}

} // namespace

GuiName const* GuiFlagTable() { return s_flags; }

GuiName const* GuiKeyTable() { return s_keys; }

bool ReadGuiFlags(std::string_view text, GuiName const* table, int32_t& value)
{
    // Cleared first, so that each refusal below leaves 0 even if earlier names were known.
    value = 0;
    if (!text.empty() && text.front() == '0')
        return true;
    size_t position = 0;
    while (position < text.size() && IsSeparator(text[position]))
        ++position;
    int32_t result = 0;
    for (;;) {
        size_t end = position;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        // An empty text, or one of separators only, arrives here as an empty name, which FindName
        // refuses.
        int32_t const* found = FindName(table, text.substr(position, end - position));
        if (!found)
            return log.Error("Unknown flag");
        // "XWIN_CLOSE | xwin_modal" gives 4 | 8 = 12.
        result |= *found;
        if (end >= text.size())
            break;
        // A run of separators between two names counts as one; after the
        // last name it leaves an empty name, which refuses the text.
        position = end;
        while (position < text.size() && IsSeparator(text[position]))
            ++position;
        if (position >= text.size())
            return log.Error("Unknown flag");
    }
    value = result;
    return true;
}
