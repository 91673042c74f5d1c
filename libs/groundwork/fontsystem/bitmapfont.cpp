/*
 * Draws text with glyphs cut from one picture. Create reads the glyph table from a resource item
 * and then loads the picture; Print looks up each byte with GetCharacter, collects a line and
 * hands it to PrintLine, which measures, aligns and blits it. m_characters owns the glyph objects,
 * while the line lists only borrow them. Destroy runs at the start of Create and at destruction.
 */
#include "groundwork/fontsystem/bitmapfont.h"

#include "groundwork/log/log.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"

#include <algorithm>
#include <limits>
#include <memory>

static ox::log::Log const log("font.bitmapfont");

namespace {

// A 32-bit position from 64-bit arithmetic, kept in range: the blitter then
// refuses what lies outside the picture or the target.
int ToInt(int64_t value)
{
    return int(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

CBitmapFont::~CBitmapFont()
{
    Destroy();
}

int32_t CBitmapFont::Destroy()
{
    m_characters.KillAllData<CBitmapCharacter>();
    BitmapManager::Instance().Destroy(m_picture);
    return 1;
}

int32_t CBitmapFont::Create(char const* name, CResData* resources, uint32_t orientation)
{
    Destroy();
    m_orientation = orientation;
    if (!resources || !resources->EnterDataChunk())
        return log.Error("CBitmapFont::Create: Couldn't find datachunk in res script.");
    if (!name || !resources->FindItem(name))
        return log.Error("CBitmapFont::Create: Unable to find font data.");
    char const* file = resources->GetString(0);
    uint32_t groups = 0;
    uint32_t height = 0;
    uint32_t spacing = 0;
    if (!file || !resources->GetULong(1, &groups) || !resources->GetULong(2, &height) || !resources->GetULong(3, &spacing))
        return log.Error("CBitmapFont::Create: Couldn't start of font data.");
    // Copied before the cursor moves on: the value lives in the document.
    std::string const picture = file;
    m_height = height;
    m_spacing = spacing;
    for (uint32_t i = 0; i < groups; ++i) {
        // The item starts with file, group count, height and spacing at 0 to 3. Each group then
        // takes four values, so group 2 has its characters at 12 and x, y and width at 13 to 15.
        int32_t const at = int32_t(4 + 4 * int64_t(i));
        char const* characters = resources->GetString(at);
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t width = 0;
        // Positions past the 32-bit range cannot hold a value.
        if (int64_t(4) + 4 * int64_t(i) > std::numeric_limits<int32_t>::max() - 3 || !characters
            || !resources->GetULong(at + 1, &x) || !resources->GetULong(at + 2, &y) || !resources->GetULong(at + 3, &width))
            return log.Error("CBitmapFont::Create: Couldn't get character coords.");
        auto character = std::make_unique<CBitmapCharacter>();
        // This value asks for an x computed from the group's index: group 3 with width 8 starts at
        // 24.
        if (x == 4294967295u)
            x = uint32_t(uint64_t(i) * width);
        character->characters = characters;
        character->x = x;
        character->y = y;
        character->width = uint8_t(width);
        character->height = uint8_t(height);
        if (!m_characters.InsertLast(character.get()))
            return log.Error("CBitmapFont::Create: Unable to create character object.");
        character.release();
    }
    if (!resources->ExitDataChunk())
        return log.Error("CBitmapFont::Create: Couldn't exit data chunk.");
    m_picture = BitmapManager::Instance().Load(picture, true);
    if (!m_picture)
        return log.Error("CBitmapFont::Create: Unable to load bitmap.");
    return 1;
}

CBitmapFont::CBitmapCharacter* CBitmapFont::GetCharacter(char character)
{
    // First and Next move the list's own cursor, so Push and Pop bracket the walk, and a match
    // ends the loop instead of returning between them. When two groups hold the byte, the earlier
    // one wins.
    m_characters.Push();
    CBitmapCharacter* found = nullptr;
    for (int32_t more = m_characters.First(); more && !found; more = m_characters.Next()) {
        auto* candidate = static_cast<CBitmapCharacter*>(m_characters.Get());
        if (candidate && candidate->characters.find(character) != std::string::npos)
            found = candidate;
    }
    m_characters.Pop();
    return found;
}

void CBitmapFont::Print(Bitmap* target, POINT* position, uint32_t width, uint32_t lineGap, char* text, uint32_t row)
{
    if (!position || !text)
        return;
    POINT at = *position;
    CLList line;
    for (char const* c = text; *c; ++c) {
        if (*c == '\n') {
            PrintLine(target, &at, width, &line, row);
            // The list must be emptied without deleting the glyphs, which m_characters owns. An
            // empty line steps down too: with height 12 and gap 2, y goes from 10 to 24.
            line.KillAll();
            at.y = ToInt(int64_t(at.y) + int64_t(m_height) + int64_t(lineGap));
            continue;
        }
        if (CBitmapCharacter* character = GetCharacter(*c))
            line.InsertLast(character);
    }
    PrintLine(target, &at, width, &line, row);
}

void CBitmapFont::PrintLine(Bitmap* target, POINT const* position, uint32_t width, CLList* line, uint32_t row)
{
    if (!line || !position || line->GetNumNodes() == 0)
        return;
    uint32_t lineWidth = 0;
    for (int32_t more = line->First(); more; more = line->Next())
        lineWidth += static_cast<CBitmapCharacter*>(line->Get())->width;
    // Spacing stands between glyphs only: widths 8, 6 and 8 with spacing 1 give 24. The list is
    // not empty here, so the subtraction cannot wrap.
    lineWidth += uint32_t(line->GetNumNodes() - 1) * m_spacing;
    int64_t x = position->x;
    if (m_orientation == 1)
        x += int32_t(width - lineWidth);
    else if (m_orientation == 2)
        x += int64_t((double(width) - double(lineWidth)) / 2);
    Render& render = Render::Instance();
    for (int32_t more = line->First(); more; more = line->Next()) {
        auto const* glyph = static_cast<CBitmapCharacter const*>(line->Get());
        // Rows of the glyph set lie one font height apart: row 1 with height 12 and glyph y 3
        // reads from 15.
        int64_t const sourceY = int64_t(m_height) * row + glyph->y;
        render.Blit(m_picture, target, ToInt(x), position->y, ToInt(glyph->x), ToInt(sourceY), glyph->width, glyph->height, 255);
        x += int64_t(glyph->width) + m_spacing;
    }
}
