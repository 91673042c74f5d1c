#pragma once

#include <map>
#include <string>

// The process's table between the special character codes of the system's
// texts and the Unicode characters the fonts draw. A code without an entry
// maps to itself, so the empty table changes nothing. Filled once at start
// on the main thread, then only read.
class CharacterConvert {
public:
    static CharacterConvert& Instance();

    CharacterConvert() = default;
    CharacterConvert(CharacterConvert const&) = default;
    CharacterConvert& operator=(CharacterConvert const&) = default;
    virtual ~CharacterConvert() = default;

    // Reads the pairs of the resource document's chunk "Convert" once: each
    // item's value 0 is the special code, value 1 the character, each a
    // decimal number or else the first UTF-8 character of the text (so "0"
    // is the character '0'). A file that cannot be loaded leaves the table
    // empty but loaded (true); a document without the chunk gives false and
    // stays unloaded.
    bool Load(std::string& fileName);
    // The special code of a Unicode character, or the character itself.
    [[nodiscard]] int Convert2Special(int character) const;
    // The Unicode character of a special code, or the code itself.
    [[nodiscard]] int Convert2USC4(int code) const;
    // Empties both directions and marks the table unloaded.
    void Reset();

    // One pair of the table, in both directions; a key already present keeps
    // its first mapping. The resource reader fills the table through it.
    void AddPair(int special, int character);
    [[nodiscard]] bool IsLoaded() const { return m_loaded; }
    void SetLoaded() { m_loaded = true; }

private:
    bool m_loaded { false };
    std::map<int, int> m_toSpecial;
    std::map<int, int> m_toUnicode;
};
