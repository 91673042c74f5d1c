#include "groundwork/text/characterconvert.h"

CharacterConvert& CharacterConvert::Instance()
{
    static CharacterConvert table;
    return table;
}

int CharacterConvert::Convert2Special(int character) const
{
    auto const found = m_toSpecial.find(character);
    return found == m_toSpecial.end() ? character : found->second;
}

int CharacterConvert::Convert2USC4(int code) const
{
    // The drawing path asks for every character: skip the look-up while empty.
    if (m_toUnicode.empty())
        return code;
    auto const found = m_toUnicode.find(code);
    return found == m_toUnicode.end() ? code : found->second;
}

void CharacterConvert::Reset()
{
    m_loaded = false;
    m_toSpecial.clear();
    m_toUnicode.clear();
}

void CharacterConvert::AddPair(int special, int character)
{
    m_toSpecial.emplace(character, special);
    m_toUnicode.emplace(special, character);
}
