#include "groundwork/text/characterconvert.h"

#include "groundwork/resource/resdata.h"
#include "groundwork/text/unicode.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A decimal number, or else the first UTF-8 character of the text (-1 when
// it does not decode).
int ReadCode(char const* value)
{
    // atoi's reading, without its undefined overflow: far values are clamped.
    int64_t const read = std::strtoll(value, nullptr, 10);
    int const number = int(read < INT32_MIN ? INT32_MIN : read > INT32_MAX ? INT32_MAX : read);
    if (number != 0)
        return number;
    int position = 0;
    return ConvertUTF8toUSC4Char(value, position);
}

} // namespace

CharacterConvert& CharacterConvert::Instance()
{
    static CharacterConvert table;
    return table;
}

bool CharacterConvert::Load(std::string& fileName)
{
    if (m_loaded)
        return true;
    CResData document;
    if (!document.Load(fileName.c_str())) {
        m_loaded = true;
        return true;
    }
    if (!document.EnterChunk("Convert", true))
        return false;
    for (int32_t more = document.FirstItem(); more; more = document.NextItem(0)) {
        if (document.IsComment() || document.GetNumStrings() < 2)
            continue;
        char const* special = document.GetString(0);
        char const* character = document.GetString(1);
        if (special && character)
            AddPair(ReadCode(special), ReadCode(character));
    }
    document.ExitChunk();
    m_loaded = true;
    return true;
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
