/*
 * Keeps the colours in one process-wide map under lower-case names, so storing and looking up both
 * fold the case first; the map owns a colour until it is replaced or Free clears it.
 */
#include "groundwork/fontsystem/textcolormanager.h"

#include "groundwork/text/stringhelpers.h"

TextColorManager& TextColorManager::Instance()
{
    static TextColorManager manager;
    return manager;
}

TextColorManager::~TextColorManager()
{
    Free();
}

void TextColorManager::AddColor(std::string name, TRGBA* colour)
{
    if (!colour)
        return;
    MakeLower(name);
    m_colours[name].reset(colour);
}

bool TextColorManager::GetColor(char const* name, TRGBA& colour) const
{
    // Most resource files name no colours: no lower-case copy for nothing.
    if (!name || m_colours.empty())
        return false;
    auto const found = m_colours.find(MakeLowerCase(name));
    if (found == m_colours.end())
        return false;
    colour = *found->second;
    return true;
}

void TextColorManager::Free()
{
    m_colours.clear();
}
