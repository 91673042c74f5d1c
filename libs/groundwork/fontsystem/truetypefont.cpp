/*
 * Lays out, measures and draws text with one face at one size. Loading a face measures the letter
 * A, and that height serves as baseline and line height in the later layout. Text picks the
 * single-line or the wrapped path; the wrapped one asks checkLineBreak how many codes fit on a
 * line and passes them to RenderText, which sets up the shared renderer anew. UTF-8 text is first
 * turned into zero-terminated UCS-4 codes and then takes the same path. The last functions read a
 * font file into memory and decrypt such a buffer.
 */
#include "groundwork/fontsystem/truetypefont.h"

#include "groundwork/crypto/blowfish.h"
#include "groundwork/fontsystem/textoverlay.h"
#include "groundwork/log/log.h"
#include "groundwork/text/unicode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

static ox::log::Log const log("font.truetypefont");

namespace {

// Keeps FreeType initialised for as long as the library is loaded.
CFreeType const s_freetypeLib;

std::string& FontBufferKey()
{
    static std::string key("D93F0E4C51B6D08", 16);
    return key;
}

int Length(int const* text)
{
    return text ? GetStringLength(text) : 0;
}

// Drops the high bits without clamping: 40000 becomes -25536.
int16_t Short(int64_t value)
{
    return int16_t(value);
}

} // namespace

TrueTypeFont::TrueTypeFont(int32_t size, int32_t lineAdvance)
    : m_render(s_freetypeLib)
{
    m_fontDesc.size = size;
    m_size = int16_t(size);
    m_lineAdvance = int16_t(lineAdvance < 1 ? size : lineAdvance);
    m_widthA = 0;
    m_heightA = 0;
}

std::vector<int> TrueTypeFont::ToUcs4(char const* text)
{
    std::string const utf8 = text ? text : "";
    // One more code than the text has, zeroed, so the result ends in a terminator and a null text
    // gives just that terminator.
    std::vector<int> codes(size_t(GetStringUTF8Length(utf8)) + 1, 0);
    ConvertUFT8StringToUCS4(utf8, codes.data(), int(codes.size()));
    return codes;
}

bool TrueTypeFont::SetFont(char const* fileName)
{
    if (m_fontDesc.size == 0) {
        log.Error("TrueTypeFont::SetFont: m_fontDesc.size");
        return false;
    }
    // The result replaces the old face even on failure, so after a failed load the font has no
    // face.
    m_fontDesc.face = FontManager::Instance().LoadFont(fileName, m_fontDesc.size, 0);
    return bool(m_fontDesc.face);
}

int32_t TrueTypeFont::LoadFace(SmartPointer<FontManager::Font> face)
{
    if (!face)
        return 0;
    m_fontDesc.face = std::move(face);
    // The pixel size has to be set before the A is measured, since m_widthA and m_heightA are
    // taken from the face at that size.
    m_render.SetCharacterSize(m_fontDesc.face, m_fontDesc.size, m_fontDesc.size, 0, 0);
    int const a[] = { 65, 0 };
    CRect const box = GetTextBoundingBox(a);
    m_widthA = Short(box.Width());
    // The box runs from the lowest glyph bottom to the highest glyph top, so the height is taken
    // without its sign.
    m_heightA = Short(int64_t(box.bottom) - box.top < 0 ? int64_t(box.top) - box.bottom : int64_t(box.bottom) - box.top);
    return 1;
}

int32_t TrueTypeFont::Load(char const* fileName, int16_t)
{
    if (!SetFont(fileName)) {
        log.Error("TrueTypeFont::Load(\"%s\") failed", fileName ? fileName : "");
        return 0;
    }
    return LoadFace(m_fontDesc.face);
}

int32_t TrueTypeFont::CreateColor(TRGBA colour)
{
    SetColor(colour);
    return 1;
}

void TrueTypeFont::SetColor(TRGBA const& colour)
{
    // The caller's alpha is dropped: (10, 20, 30, 40) is stored as (10, 20, 30, 255).
    m_fontDesc.colour = TRGBA(colour.r, colour.g, colour.b, 255);
}

CRect TrueTypeFont::GetTextBoundingBox(int const* text)
{
    CRect box;
    if (text)
        m_render.GetStringBoundingBox(m_fontDesc.face, text, box, 0, true);
    return box;
}

CRect TrueTypeFont::GetTextBoundingBox(char const* text)
{
    std::vector<int> const codes = ToUcs4(text);
    return GetTextBoundingBox(codes.data());
}

int TrueTypeFont::Measure(int const* text, int length, CRect& box)
{
    m_render.GetStringBoundingBox(m_fontDesc.face, text, box, length, true);
    return box.right - box.left;
}

void TrueTypeFont::RenderText(int const* text, Bitmap* target, int x, int y, bool right, int length, CRect const& clip)
{
    // The face can be shared with other fonts, so its size is set again for each drawing. This
    // also empties the clip, which the string call then fills.
    m_render.SetCharacterSize(m_fontDesc.face, m_fontDesc.size, m_fontDesc.size, 0, 0);
    m_render.SetRenderMode(FontRender::RENDER_ANTIALIASED);
    m_render.SetBaseline(m_heightA);
    m_render.SetCursorY(y * 64);
    Pixel const pixel { m_fontDesc.colour.b, m_fontDesc.colour.g, m_fontDesc.colour.r, m_fontDesc.colour.a };
    if (right) {
        // Right-aligned text is drawn backwards, so the pen starts at the right end, x plus the
        // clip's width, in 1/64 pixels: x 10 and width 100 give 7040.
        m_render.SetCursorX((x + clip.right - clip.left) * 64);
        m_render.RightRenderString(m_fontDesc.face, text, target, pixel, clip, length);
    } else {
        m_render.SetCursorX(x * 64);
        m_render.RenderString(m_fontDesc.face, text, target, pixel, clip, length);
    }
}

void TrueTypeFont::renderTextNoWordWrapped(
    Bitmap* target, int const* text, int16_t& x, int16_t& y, int32_t w, int32_t h, int32_t flags)
{
    CRect const box = GetTextBoundingBox(text);
    int32_t const boxHeight = std::abs(box.bottom - box.top);
    // A height of -1 means no limit and leaves nothing to centre in. With h 30 and m_heightA 12
    // the text moves down by 9; the two branches differ just in how an odd difference is rounded.
    if ((flags & TEXT_VCENTER) && h != -1) {
        if (boxHeight > h)
            y = Short(y - ((m_heightA - h) >> 1));
        else
            y = Short(y + ((h - m_heightA) >> 1));
    } else {
        // Puts the spare height of the line above the letters: an advance of 16 with m_heightA 12
        // moves the text down by 4.
        y = Short(y + m_lineAdvance - m_heightA);
    }
    // Limited to the area, so that centred text wider than w starts at x and not to its left.
    int32_t const textWidth = std::min<int32_t>(box.right - box.left, w);
    if (flags & TEXT_CENTER)
        x = Short(x + ((w - textWidth) >> 1));
    RenderText(text, target, x, y, (flags & TEXT_RIGHT) != 0, 0, CRect(0, 0, w, h));
}

void TrueTypeFont::renderTextWordWrapped(
    Bitmap* target, int const* text, int16_t& x, int16_t& y, int32_t w, int32_t h, int32_t flags)
{
    int const callerX = x;
    int const callerY = y;
    int lines = 0;
    CRect const box = getWordWrapBB(text, w, lines);
    int lineY = y + m_lineAdvance - m_heightA;
    if ((flags & TEXT_VCENTER) && h != -1) {
        // The last line counts just its letter height: 3 lines with advance 16 and m_heightA 12
        // make 44, so an h of 60 starts them 8 lower. Text taller than the area keeps its start at
        // the top.
        int const block = (lines - 1) * m_lineAdvance + m_heightA;
        if (std::abs(box.bottom - box.top) <= h)
            lineY = y + ((h - block) >> 1);
    }
    int lineX = x;
    int const length = Length(text);
    int p = 0;
    CRect const clip(callerX, callerY, callerX + w, callerY + h);
    while (p < length) {
        if (text[p] == 10) {
            lineY += m_lineAdvance;
            ++p;
        }
        CRect lineBox;
        int const k = checkLineBreak(text + p, w, lineBox);
        CRect measured;
        int const lineWidth = std::min(Measure(text + p, k, measured), int(w));
        lineX = (flags & TEXT_CENTER) ? x + ((w - lineWidth) >> 1) : x;
        RenderText(text + p, target, lineX, lineY, (flags & TEXT_RIGHT) != 0, k, clip);
        p += k;
        // The space at the break belongs to neither line; one is dropped so that the next line
        // does not start with it.
        if (p < length && text[p] == 32)
            ++p;
        if (p >= length) {
            // The y handed back thus lies one line advance below the last line drawn, while x is
            // where that line started.
            lineY += m_lineAdvance;
            break;
        }
        // With no code taken the loop would repeat the same line forever.
        if (k == 0)
            break;
        lineY += m_lineAdvance;
    }
    x = Short(lineX);
    y = Short(lineY);
}

// Returns how many codes the first line takes and puts its measured box into `box`. It works on a
// copy because it shortens the text by writing terminators into it.
int TrueTypeFont::checkLineBreak(int const* text, int width, CRect& box)
{
    std::vector<int> copy(text, text + Length(text));
    auto const lineEnd = std::find_if(copy.begin(), copy.end(), [](int c) { return c == 13 || c == 10; });
    // Text before the first line end is fitted by itself. If it fits whole, the line end is
    // counted too, so the caller steps over it: "ab", a line feed and "cd" give 3. A line end at
    // the very start is not cut off here, and the cut copy holds none, so the recursion goes one
    // level deep.
    if (lineEnd != copy.end() && lineEnd != copy.begin()) {
        int const i = int(lineEnd - copy.begin());
        copy.resize(size_t(i));
        copy.push_back(0);
        int const k = checkLineBreak(copy.data(), width, box);
        return k == i ? i + 1 : k;
    }
    int length = int(copy.size());
    copy.push_back(0);
    CRect measured;
    if (Measure(copy.data(), length, measured) <= width) {
        box = measured;
        return length;
    }
    // Goes back from one space or tab to the one before until the text fits: "aa bb cc" is tried
    // with 8, 5 and 2 codes. The break itself is not counted. A break at index 0 would leave an
    // empty line, so it ends the search.
    for (;;) {
        int space = length - 1;
        while (space >= 0 && copy[size_t(space)] != 32 && copy[size_t(space)] != 9)
            --space;
        if (space <= 0)
            break;
        length = space;
        copy[size_t(length)] = 0;
        if (Measure(copy.data(), length, measured) <= width) {
            box = measured;
            return length;
        }
    }
    // The first word alone is too wide and is cut within: of 10 codes with room for 6, the result
    // is 6.
    for (int cut = length; cut >= 1; --cut) {
        if (Measure(copy.data(), cut, measured) <= width) {
            box = measured;
            return cut;
        }
    }
    return 0;
}

// Walks the lines in the same steps as renderTextWordWrapped, without drawing; the two have to
// stay in step, or centring goes by a wrong line count.
CRect TrueTypeFont::getWordWrapBB(int const* text, int width, int& lines)
{
    lines = 0;
    CRect box(0, 0, 0, 0);
    int const length = Length(text);
    if (length == 0)
        return box;
    // A width of -1 means no wrapping: the measured width comes back with m_unlimitedHeight as the
    // height.
    if (width == -1) {
        CRect const measured = GetTextBoundingBox(text);
        return CRect(0, 0, measured.right, m_unlimitedHeight);
    }
    int p = 0;
    for (;;) {
        if (text[p] == 10) {
            box.bottom += m_lineAdvance;
            ++p;
            ++lines;
        }
        ++lines;
        CRect lineBox;
        int const k = checkLineBreak(text + p, width, lineBox);
        box.right = std::max(box.right, lineBox.right);
        p += k;
        if (p < length && text[p] == 32)
            ++p;
        if (k > 0)
            box.bottom += m_lineAdvance;
        if (p >= length || k == 0)
            break;
    }
    // A closing line feed opens one more, empty line: "ab" and a line feed are two line advances
    // high.
    if (text[length - 1] == 10)
        box.bottom += m_lineAdvance;
    return box;
}

uint32_t TrueTypeFont::Text(Bitmap* target, int const* text, int16_t x, int16_t y, int16_t w, int16_t h, TRGBA* colour,
    TTextInfo* info, int32_t flags)
{
    if (!target || !text)
        return 0;
    if (colour)
        SetColor(*colour);
    if (auto const draw = GetTextOverlayHooks().drawBoundingRect)
        draw(target, w, h, this);
    CRect box;
    // Measured without wrapping, so the size reported and returned is that of the text as given,
    // even when it is drawn wrapped below.
    m_render.GetStringBoundingBox(m_fontDesc.face, text, box, 0, true);
    if (flags & TEXT_SINGLELINE)
        renderTextNoWordWrapped(target, text, x, y, w, h, flags);
    else
        renderTextWordWrapped(target, text, x, y, w, h, flags);
    int32_t const width = box.right - box.left;
    int32_t const height = std::abs(box.bottom - box.top);
    if (info) {
        // The drawing methods have moved x and y by now, so this is the position they left, not
        // the caller's.
        info->x = x;
        info->y = y;
        info->width = Short(width);
        info->height = Short(height);
        info->width2 = Short(width);
    }
    // Height in the upper 16 bits, width in the lower: 12 and 100 give 786532.
    return uint32_t(height & 0xFFFF) << 16 | uint32_t(width & 0xFFFF);
}

uint32_t TrueTypeFont::Text(Bitmap* target, char const* text, int16_t x, int16_t y, int16_t w, int16_t h,
    TRGBA* colour, TTextInfo* info, int32_t flags)
{
    if (!target || !text)
        return 0;
    std::vector<int> const codes = ToUcs4(text);
    return Text(target, codes.data(), x, y, w, h, colour, info, flags);
}

int TrueTypeFont::DoLineBreak(std::string& text, std::vector<std::string>& lines, int16_t width)
{
    std::vector<int> const codes = ToUcs4(text.c_str());
    int const length = Length(codes.data());
    int p = 0;
    while (p < length) {
        if (codes[size_t(p)] == 10) {
            lines.emplace_back();
            ++p;
            continue;
        }
        CRect box;
        int const k = checkLineBreak(codes.data() + p, width, box);
        // Too narrow for a single code: the lines found so far stay in the list, and the result is
        // still 1.
        if (k == 0)
            break;
        // A line end that checkLineBreak counted stays at the end of its line; a line feed met at
        // the start of a pass becomes an empty line instead.
        std::vector<int> line(codes.begin() + p, codes.begin() + p + k);
        line.push_back(0);
        std::string utf8;
        ConvertUCS2StringToUTF8(line.data(), utf8);
        lines.push_back(std::move(utf8));
        p += k;
        if (p < length && codes[size_t(p)] == 32)
            ++p;
    }
    return 1;
}

int16_t TrueTypeFont::GetTextWidth(int const* text, int16_t w, int16_t, int32_t)
{
    int lines = 0;
    CRect const box = getWordWrapBB(text, w, lines);
    return Short(int64_t(box.right) - box.left);
}

int16_t TrueTypeFont::GetTextWidth(char const* text, int16_t w, int16_t h, int32_t flags)
{
    std::vector<int> const codes = ToUcs4(text);
    return GetTextWidth(codes.data(), w, h, flags);
}

int16_t TrueTypeFont::GetTextHeight(int const* text, int16_t w, int16_t, int32_t)
{
    int lines = 0;
    getWordWrapBB(text, w, lines);
    return Short(int64_t(lines - 1) * m_lineAdvance + m_heightA);
}

int16_t TrueTypeFont::GetTextHeight(char const* text, int16_t w, int16_t h, int32_t flags)
{
    std::vector<int> const codes = ToUcs4(text);
    return GetTextHeight(codes.data(), w, h, flags);
}

void TrueTypeFont::SetFontBufferKey(std::string const& key)
{
    FontBufferKey() = key;
}

// Decrypts in place with chained blocks of 8 bytes: a decrypted block is combined with the
// encrypted block before it. Bytes after the last full block stay as they are, so of 20 bytes the
// last 4 are left alone.
void TrueTypeFont::DecryptFontBuffer(char* buffer, int size)
{
    if (!buffer || size < 8)
        return;
    std::string const& key = FontBufferKey();
    CBlowfish cipher;
    cipher.Init(reinterpret_cast<uint8_t const*>(key.data()), int32_t(key.size()));
    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    uint32_t chainLeft = 0;
    uint32_t chainRight = 0;
    for (int at = 0; at + 8 <= size; at += 8) {
        auto word = [&](int offset) {
            return uint32_t(bytes[at + offset]) | uint32_t(bytes[at + offset + 1]) << 8
                | uint32_t(bytes[at + offset + 2]) << 16 | uint32_t(bytes[at + offset + 3]) << 24;
        };
        // Saved before the bytes are overwritten, because the next block needs the encrypted words
        // for its chain.
        uint32_t const cipherLeft = word(0);
        uint32_t const cipherRight = word(4);
        uint32_t left = cipherLeft;
        uint32_t right = cipherRight;
        cipher.Decrypt(&left, &right);
        left ^= chainLeft;
        right ^= chainRight;
        chainLeft = cipherLeft;
        chainRight = cipherRight;
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = uint8_t(left >> (8 * i));
            bytes[at + 4 + i] = uint8_t(right >> (8 * i));
        }
    }
}

char* TrueTypeFont::LoadFontFile(char const* path, int& size)
{
    size = 0;
    if (!path)
        return nullptr;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    int64_t const length = std::ftell(file.get());
    // Turns away an empty file and a failed ftell (-1), and leaves room for rounding up within an
    // int.
    if (length < 1 || length > INT32_MAX - 3 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return nullptr;
    // Rounded up to a multiple of 4, so 10 bytes become 12; the buffer is zeroed, which makes the
    // added bytes 0.
    int const rounded = int((length + 3) & ~int64_t(3));
    std::unique_ptr<char[]> buffer(new char[size_t(rounded)]());
    if (std::fread(buffer.get(), 1, size_t(length), file.get()) != size_t(length))
        return nullptr;
    size = rounded;
    // The caller now owns the buffer and frees it with delete[]; `size` is the rounded length, and
    // 0 on failure.
    return buffer.release();
}
